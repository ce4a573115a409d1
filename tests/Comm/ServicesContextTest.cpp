/*
 * Shows that the newest ServicesContext supplies services and interaction until it goes out of
 * scope, that its fields are the program's old globals, and that a fallback answers when there is
 * none.
 */
#include "Comm/ServicesContext.h"
#include "ScriptedInteraction.h"

#include <gtest/gtest.h>

namespace {

TEST(ServicesContext, ContextsNestAndBringTheirInteraction) {
    vkrtest::ScriptedInteraction outerUi, innerUi;
    vkr::ServicesContext outer(outerUi);
    EXPECT_EQ(&vkr::Services(), &outer);
    {
        // Leaving the block destroys the inner context, which must make the outer one current
        // again.
        vkr::ServicesContext inner(innerUi);
        EXPECT_EQ(&vkr::Services(), &inner);
        ShowMessage("to the inner one");
    }
    EXPECT_EQ(&vkr::Services(), &outer);
    EXPECT_EQ(&vkr::UI(), &outerUi);
    EXPECT_EQ(innerUi.Texts(), std::vector<std::string>{"to the inner one"});
    EXPECT_TRUE(outerUi.Messages.empty());
}

TEST(ServicesContext, PeriodAndFoldersAreTheProgramsGlobals) {
    vkrtest::ScriptedInteraction ui;
    vkr::ServicesContext ctx(ui);
    ctx.DataYM = "10208";
    ctx.DBPath = "/data/DB/";
    EXPECT_EQ(gDATAYM, "10208");
    EXPECT_EQ(gDBPath, "/data/DB/");
    gTax[0] = 0.05;
    EXPECT_DOUBLE_EQ(vkr::Services().Tax[0], 0.05);
    // These are globals that outlive ctx, so they are emptied for later tests.
    gDATAYM.clear();
    gDBPath.clear();
    gTax[0] = 0;
}

TEST(ServicesContext, WithoutOneTheFallbackUsesTheActiveInteraction) {
    vkrtest::ScriptedInteraction ui;
    EXPECT_EQ(&vkr::Services().Interaction(), &ui);
    EXPECT_EQ(vkr::Services().ValidatorLookups, nullptr);
}

} // namespace
