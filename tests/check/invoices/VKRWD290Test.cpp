// The zero-rate sales list check: records against the sales of the .TXT,
// the error list, the "ZT" rows and the fingerprint.

#include "InvoiceCheckFixture.h"

#include "check/invoices/VKRWD290.h"
#include "Comm/VkrCommonIds.h"
#include "components/kdb/Crc32calc.h"

#include <filesystem>

using namespace invtest;

namespace {

namespace fs = std::filesystem;

// Prepares what a run of the zero-rate check reads: a track row that gives AB invoices of the
// period format 31, and the TdmVKR object, which is released before the base fixture is torn down.
// Error lists meant for display are collected as texts in `lists`.
class ZeroRate : public InvoiceCheck {
protected:
    void SetUp() override {
        InvoiceCheck::SetUp();
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_INVOWORD (INVO_YYMM, INVO_TRACK, INVO_KIND, FORMAT_CD) VALUES (:p0, 'AB', "
             "'1', '31')",
             {period});
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
        chk::InvoiceCheckHooks().ShowText = [this](const std::string& t) { lists.push_back(t); };
    }
    void TearDown() override {
        dm.reset();
        InvoiceCheck::TearDown();
    }
    // Builds one .T02 line with the fields put in by name, so the order of the map does not
    // matter. Without a third argument the seller is `ban`; the tax number is "1" and the seller's
    // BAN. The result is the 83 data bytes without a line end, which WriteLines adds. Tests that
    // spoil a field overwrite it by offset: 8 is HSN_CD, 9 the tax number, 18 the period, 38 the
    // buyer.
    std::string T02(const std::string& invoice, long amount, const std::string& b = "") {
        vkr::MediaRecord r(vkr::MediaKind::T02);
        r.Reset();
        const std::string seller = b.empty() ? ban : b;
        const std::map<std::string, std::string> f = {{"BAN", seller},
                                                      {"HSN_CD", "A"},
                                                      {"VAT_LOSN_X9", "1" + seller},
                                                      {"DATA_YYMM_X5", period},
                                                      {"INVO_YM", period},
                                                      {"INVO_TRACK", invoice},
                                                      {"BUYER_BAN", buyer},
                                                      {"EXPORT_MODE", "4"},
                                                      {"PCTS_MODE", "1"},
                                                      {"ZTX_S_AMT", Num(amount, 12)}};
        for (const auto& [k, v] : f)
            r.Put(k.c_str(), v);
        return r.PlainText().substr(0, 83);
    }
    // The .TXT with one zero-rate sale, as passed by the purchase and sale check.
    void CheckedTxt(const std::string& b, const std::string& invoice, long amount) {
        std::string s = Sale(1, invoice, amount, 0, "2", "31", b);
        s[80] = '1';
        WriteLines(b + ".TXT", {s});
        TCRC32Calc c;
        chk::AddCRCToReg(b, c.CalcFileByName(folder + b + ".TXT"));
    }
    std::unique_ptr<TdmVKR> dm;
    chk::TVKRWD290 job;
    std::vector<std::string> lists;
};

TEST_F(ZeroRate, MatchingRecordPassesWithRowAndFingerprint) {
    CheckedTxt(ban, "AB00000001", 1000);
    WriteLines(ban + ".T02", {T02("AB00000001", 1000)});
    ASSERT_EQ(job.GetFiles(folder, 0).size(), 1u);
    job.Run(folder, {ban});
    EXPECT_EQ(job.Passed, std::vector<std::string>{ban})
        << vkr::Big5ToUtf8(::testing::PrintToString(ui.Texts()));
    EXPECT_EQ(StatRows(ban), std::vector<std::string>{"ZT|2||||1|0|0|0|0|1000|0"});
    // The zero-rate result has its own key, the BAN followed by "ZTX", apart from the one of the
    // .TXT.
    EXPECT_FALSE(Fingerprint(ban + "ZTX").empty());
    EXPECT_TRUE(lists.empty());
    EXPECT_FALSE(fs::exists(gDefault + ban + ".er2"));
    // a second run replaces the rows
    job.Run(folder, {ban});
    EXPECT_EQ(StatRows(ban).size(), 1u);
}

TEST_F(ZeroRate, UnmatchedAmountIsListedAndFails) {
    CheckedTxt(ban, "AB00000001", 1000);
    WriteLines(ban + ".T02", {T02("AB00000001", 1001)});
    // An earlier fingerprint is planted so that the empty value expected below proves that the
    // failed run removed it.
    chk::AddCRCToReg(ban + "ZTX", "OLD");
    job.Run(folder, {ban});
    ASSERT_EQ(job.Failed.size(), 1u);
    EXPECT_EQ(Fingerprint(ban + "ZTX"), "");
    ASSERT_EQ(lists.size(), 1u);
    const std::string er2 = vkrtest::ReadAll(gDefault + ban + ".er2");
    // The text handed over for display is the list's content, byte for byte what the .er2 file
    // holds.
    EXPECT_EQ(er2, lists[0]);
    // the item mark and the totals marks of the not-through-customs lines
    EXPECT_NE(er2.find("    + 0001  "), std::string::npos);
    EXPECT_NE(er2.find(vkr::B5(" 元+")), std::string::npos);
    EXPECT_TRUE(StatRows(ban).empty());
}

TEST_F(ZeroRate, ChangedSalesFileEndsTheRun) {
    CheckedTxt(ban, "AB00000001", 1000);
    WriteLines(ban + ".T02", {T02("AB00000001", 1000)});
    CheckedTxt(buyer, "AB00000002", 500);
    WriteLines(buyer + ".T02", {T02("AB00000002", 500, buyer)});
    // the .TXT changes after its check
    WriteLines(ban + ".TXT", {Sale(1, "AB00000001", 999, 0, "2")});
    job.Run(folder, {ban, buyer});
    EXPECT_EQ(job.Failed.size(), 1u);
    // The second taxpayer's files agree with each other and with their fingerprint, so it would be
    // in Passed if the run had gone on after the first.
    EXPECT_TRUE(job.Passed.empty());
    EXPECT_TRUE(fs::exists(job.FailFile));
    EXPECT_NE(ui.Texts().back().find(vkr::B5("零稅率資料審核件數有1家")), std::string::npos);
}

// The findings of a taxpayer's records come in one message box.
TEST_F(ZeroRate, OneMessageForTheFaultyRecords) {
    CheckedTxt(ban, "AB00000001", 1000);
    std::string a = T02("AB00000001", 1000), b = T02("AB00000001", 1000);
    // Both records get the same wrong tax number, nine bytes over nine, so that the two findings
    // differ only in their record number.
    a.replace(9, 9, "199999999");
    b.replace(9, 9, "199999999");
    WriteLines(ban + ".T02", {a, b});
    job.Run(folder, {ban});
    size_t boxes = 0;
    for (const auto& t : ui.Texts())
        if (t.find(vkr::B5("銷售人稅籍編號 199999999")) != std::string::npos) {
            // Boxes are counted, not findings: a box for each record would give 2 here, and each
            // would lack the other's number.
            ++boxes;
            EXPECT_NE(t.find(vkr::B5("第 < 1 > 筆")), std::string::npos);
            EXPECT_NE(t.find(vkr::B5("第 < 2 > 筆")), std::string::npos);
        }
    EXPECT_EQ(boxes, 1u);
    EXPECT_EQ(job.Failed.size(), 1u);
}

// A period of four characters and a seven-digit buyer BAN followed by a
// blank are each refused with their own message. The short period is also
// refused on a record whose invoice track gives no format code, which skips
// the later period test.
TEST_F(ZeroRate, ShortPeriodAndShortBuyerAreRefused) {
    // `bytes` overwrites as many bytes from offset `at`, so the fields behind it keep their
    // places. A case without an invoice of its own uses the one in the .TXT.
    struct Case {
        size_t at;
        std::string bytes;
        const char* message;
        const char* invoice = "AB00000001";
    } cases[] = {
        {18, period.substr(0, 4) + " ", "資料所屬年月與進入系統時所屬年月不一致"},
        {18, period.substr(0, 4) + " ", "資料所屬年月與進入系統時所屬年月不一致", "ZQ00000009"},
        {38, buyer.substr(0, 7) + " ", "含有不正確買受人統編"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.invoice);
        CheckedTxt(ban, "AB00000001", 1000);
        std::string rec = T02(c.invoice, 1000);
        rec.replace(c.at, c.bytes.size(), c.bytes);
        WriteLines(ban + ".T02", {rec});
        // The message log and the job live through all cases; without clearing them a message or
        // failure of an earlier case would count for this one.
        ui.Clear();
        job.Failed.clear();
        job.Run(folder, {ban});
        // The record number and the reason must stand in the same message, not just somewhere in
        // the log.
        bool said = false;
        for (const auto& t : ui.Texts())
            said = said || (t.find(vkr::B5("檢查出零稅率檔案第 < 1 > 筆")) != std::string::npos &&
                            t.find(vkr::B5(c.message)) != std::string::npos);
        EXPECT_TRUE(said) << c.message;
        EXPECT_EQ(job.Failed.size(), 1u) << c.message;
    }
}

TEST_F(ZeroRate, DoubleByteInvoiceStopsTheRun) {
    CheckedTxt(ban, "AB00000001", 1000);
    // The full-width digit takes two bytes in Big5, so "AB", the digit and six more digits still
    // fill the ten bytes of an invoice number and the buyer stays at offset 38.
    WriteLines(ban + ".T02", {T02("AB" + vkr::B5("１") + "000001", 1000)});
    job.Run(folder, {ban});
    EXPECT_EQ(job.Failed.size(), 1u);
    bool said = false;
    for (const auto& t : ui.Texts())
        said = said || t.find(vkr::B5("發票字軌中含有中文")) != std::string::npos;
    EXPECT_TRUE(said);
}

// Old county codes are offered for conversion once; every converted line is written back.
TEST_F(ZeroRate, OldCountyCodesAreConvertedInTheFile) {
    CheckedTxt(ban, "AB00000001", 1000);
    std::string a = T02("AB00000001", 1000), b = T02("AB00000001", 1000);
    // Two different old codes, so that a question per code or per record would show up as a count
    // of 2.
    a[8] = 'L';
    b[8] = 'R';
    WriteLines(ban + ".T02", {a, b});
    answers = {mrYes};
    job.Run(folder, {ban});
    size_t asked = 0;
    for (const auto& t : ui.Texts())
        if (t.find(vkr::B5("縣市改制更新")) != std::string::npos) ++asked;
    EXPECT_EQ(asked, 1u);
    const std::string after = vkrtest::ReadAll(folder + ban + ".T02");
    // The expected file is the old one with byte 8 of each line replaced through ChangeHSN_CD;
    // order, other bytes and line ends must stay. Whether the records then pass is not tested
    // here.
    a[8] = ChangeHSN_CD("L")[0];
    b[8] = ChangeHSN_CD("R")[0];
    EXPECT_EQ(after, a + "\r\n" + b + "\r\n") << vkr::Big5ToUtf8(::testing::PrintToString(ui.Texts()));
}

} // namespace
