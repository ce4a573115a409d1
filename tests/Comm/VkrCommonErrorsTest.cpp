/*
 * Checks the list that collects return codes and the wrapper that runs a callable with a fallback
 * result. InitErrorArray sets the position to -1 and SetErrorArray moves it on, so the position is
 * the index of the last stored code. PassThrough gives the fallback for the other exceptions tried
 * here, but lets a cancel out to the caller.
 */
#include "Comm/VkrCommon.h"

#include <gtest/gtest.h>

TEST(ErrorArray, InitAndAppend) {
    TRtn list;
    int pos = 99;
    InitErrorArray(list, pos);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(list, TRtn({0}));

    SetErrorArray(list, pos, -5);
    SetErrorArray(list, pos, -7);
    EXPECT_EQ(list, TRtn({-5, -7}));
    EXPECT_EQ(pos, 1);

    // re-initialising keeps the old first element until it is overwritten
    InitErrorArray(list, pos);
    EXPECT_EQ(list, TRtn({-5}));
    EXPECT_EQ(pos, -1);
    SetErrorArray(list, pos, -9);
    EXPECT_EQ(list, TRtn({-9}));
    EXPECT_EQ(pos, 0);
}

TEST(ErrorArray, WidensWithSign) {
    TRtn list;
    int pos;
    InitErrorArray(list, pos);
    // The smallest int is written as a difference because 2147483648 alone does not fit an int.
    SetErrorArray(list, pos, -2147483647 - 1);
    EXPECT_EQ(list[0], -2147483648LL);
}

TEST(PassThrough, CancelGoesOnOtherErrorsGiveFailure) {
    auto cancels = [] { return vkr::PassThrough(false, []() -> bool { throw EVkrCancel("stop"); }); };
    try {
        cancels();
        FAIL() << "no cancel";
    } catch (const EVkrCancel& e) {
        EXPECT_EQ(e.Message(), "stop");
    }
    EXPECT_FALSE(vkr::PassThrough(false, []() -> bool { throw ERtnIniErr("x"); }));
    EXPECT_EQ(vkr::PassThrough(-1, []() -> int { throw std::runtime_error("x"); }), -1);
    EXPECT_EQ(vkr::PassThrough(-1, []() -> int { return 7; }), 7);
    EXPECT_EQ(vkr::PassThrough(std::string("src"), [] { return std::string("ok"); }), "ok");
}
