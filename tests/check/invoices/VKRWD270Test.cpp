// The serial renumbering of purchase/sale media files.

#include "InvoiceCheckFixture.h"

#include "check/invoices/VKRWD270.h"

using namespace invtest;

namespace {

// The start-number prompt is scripted: each prompt takes the next entry of `starts`, so a test
// lists its answers in file order, with one more for every repeated question. A nullopt entry, or
// a queue that has run dry, answers as a cancel.
class Renumber : public InvoiceCheck {
protected:
    void SetUp() override {
        InvoiceCheck::SetUp();
        chk::InvoiceCheckHooks().AskStartNumber = [this](const std::string&) -> std::optional<std::string> {
            if (starts.empty()) return std::nullopt;
            auto s = starts.front();
            starts.pop_front();
            return s;
        };
    }
    // Writes n sales with serials from firstSerial on and returns the lines without their line
    // ends, to compare with the file after the run.
    std::vector<std::string> File(const std::string& b, int n, int firstSerial = 77) {
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i)
            lines.push_back(Sale(firstSerial + i, "AB" + Num(i + 1, 8), 1000 + i, 50, "1", "31", b));
        WriteLines(b + ".TXT", lines);
        return lines;
    }
    // Joins a file's serials as "0000077,0000078,". A record takes 83 bytes, 81 of data and CR LF,
    // and its serial is the seven bytes from offset 11. A shorter remainder at the end is left
    // out.
    std::string Serials(const std::string& b) {
        std::string all = vkrtest::ReadAll(folder + b + ".TXT"), s;
        for (size_t at = 0; at + 83 <= all.size(); at += 83)
            s += all.substr(at + 11, 7) + ",";
        return s;
    }
    std::deque<std::optional<std::string>> starts;
    chk::TDMVKRWD270 job;
};

TEST_F(Renumber, OnlyTheSerialsChangeAndTheCounterRunsOn) {
    const auto before = File(ban, 3);
    File(buyer, 2);
    starts = {"1", "500"};
    job.RunChosen(folder, {ban, buyer});
    EXPECT_EQ(Serials(ban), "0000001,0000002,0000003,");
    EXPECT_EQ(Serials(buyer), "0000500,0000501,");
    const std::string after = vkrtest::ReadAll(folder + ban + ".TXT");
    // Bytes 11 to 17 are the serial; the 11 bytes before it and the 63 after it must come through
    // unchanged.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after.substr(i * 83, 11), before[i].substr(0, 11));
        EXPECT_EQ(after.substr(i * 83 + 18, 65), before[i].substr(18) + "\r\n");
    }
    EXPECT_EQ(ui.Texts().back(), vkr::B5("進銷項流水號轉換完成."));
}

TEST_F(Renumber, RefusedStartsAndCancelLeaveTheFile) {
    File(ban, 3);
    File(buyer, 3);
    const std::string original = vkrtest::ReadAll(folder + ban + ".TXT");
    // an empty or zero number is asked again; 取消 renumbers nothing
    starts = {"", "0", std::nullopt, "9999998"};
    // The first file uses up three answers, so 9999998 goes to the second: a cancel at the prompt
    // skips one file, not the run.
    job.RunChosen(folder, {ban, buyer});
    EXPECT_EQ(vkrtest::ReadAll(folder + ban + ".TXT"), original);
    size_t refused = 0;
    for (const auto& t : ui.Texts())
        refused += t == vkr::B5("流水起始號不可為空值或0!");
    EXPECT_EQ(refused, 2u);
    // 9999998 + 3 records would pass 9,999,999: refused, the file unchanged
    EXPECT_EQ(Serials(buyer), "0000077,0000078,0000079,");
}

// The last number the field holds is 9999999: one record from there fits,
// two do not.
TEST_F(Renumber, TheLastSerialFitsOneRecord) {
    File(ban, 1);
    File(buyer, 2);
    starts = {"9999999", "9999999"};
    job.RunChosen(folder, {ban, buyer});
    EXPECT_EQ(Serials(ban), "9999999,");
    EXPECT_EQ(Serials(buyer), "0000077,0000078,");
    const auto texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), vkr::B5("流水號超過 9999999, 無法轉換:") + buyer), texts.end());
}

TEST_F(Renumber, CancelLeavesTheFileAsItWas) {
    File(ban, 250);
    File(buyer, 3);
    const std::string original = vkrtest::ReadAll(folder + ban + ".TXT");
    // Answers true just once, at the second poll made while the progress can be stopped. As later
    // polls answer false, the second file keeps its serials only if the cancel ends the whole run.
    struct CancelSecond : chk::IWaitWindow {
        void ShowAnimation(const std::string&, Clip) override { stop = false; }
        void ShowProgress(const std::string&, int, bool s) override { stop = s; }
        void ShowTransfer(const std::string&, bool) override {}
        void Hide() override {}
        bool ProcessMessages() override { return stop && ++n == 2; }
        bool stop = false;
        int n = 0;
    } window;
    auto* before = chk::SetWaitWindow(&window);
    starts = {"1", "1"};
    job.RunChosen(folder, {ban, buyer});
    // The window is a local object, so the former one must be back in place before it goes out of
    // scope.
    chk::SetWaitWindow(before);
    EXPECT_EQ(vkrtest::ReadAll(folder + ban + ".TXT"), original);
    EXPECT_EQ(Serials(buyer), "0000077,0000078,0000079,");
    const auto texts = ui.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), vkr::B5("進銷項流水號重整作業已被中斷!!")), texts.end());
}

} // namespace
