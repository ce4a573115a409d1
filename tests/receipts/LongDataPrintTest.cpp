// The receipt copies, the tax payment notice and the payment slip printed
// with the data of a large company (a 60-byte name, a 30-byte responsible
// person, a 98-byte address, a 47-byte registration text, eleven-digit
// amounts): every text lands inside its box and the page's printable area,
// crosses no rule and lies over no other text, in the laid-out pages and in
// the words the PDF holds; the captions of the forms are all there.

#include "LongData.h"
#include "ReceiptFixture.h"
#include "ReportTestKit.h"
#include "entry/shell/DmFixture.h"

#include "platform/core/Big5.h"
#include "receipts/ReceiptReports.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using vkr::B5;
using vkr::FixedRecord;

// Holds one taxpayer whose texts are as long as the forms must bear, and builds matching receipt
// records. The reports are made, laid out and checked one after another in the test below.
class LongData : public dmtest::DataModule {
protected:
    void SetUp() override {
        // The base set-up comes first, before the taxpayer is added and updated.
        dmtest::DataModule::SetUp();
        // Qt needs a GUI application object before fonts can be used to measure and draw text.
        vkrtest::EnsureGuiApp();
        AddApplyer("12345678", "451234567", "1", "1", "", "B", B5(longdata::kName));
        // Completes the row just added, found by the same BAN. The texts go in as Big5, in which a
        // Chinese character takes two bytes, so that is how their lengths count.
        dmtest::Exec("VKRCODE",
                     "UPDATE VKRDB1_APPLYER SET RESP_NM_X30 = :p0, BAN_ADDR_X100 = :p1, AGENT_TEL_AREA_NO = '04', "
                     "AGENT_TEL_NO = '26581234', AGENT_TEL_EXT_NO = '12345' WHERE BAN = '12345678'",
                     {B5(longdata::kResp), B5(longdata::kAddr)});
    }
public:
    // A receipt record of the return kind with the long data, kept alive
    // with the fixture.
    const FixedRecord& Receipt(const char* tp) {
        // Each record sits behind its own pointer, so a reference handed out earlier stays valid
        // when the vector grows.
        records.push_back(std::make_unique<FixedRecord>(&vkr::ReceiptLayout(), rctest::Receipt(Record(tp))));
        return *records.back();
    }
    // Fills a record in three steps: the values listed here, then the agent's columns, which
    // replace a listed value of the same name, and last the amounts for whatever is still unset.
    std::map<std::string, std::string> Record(const char* tp) {
        std::map<std::string, std::string> v = {{"DATA_TP", tp},
                                                {"BAN", "12345678"},
                                                {"DATA_YYMM_X5", "11312"},
                                                {"VAT_FLG_MODE", "2"},
                                                {"VAT_LOSN_X9", "451234567"},
                                                {"HSN_CD", "B"},
                                                {"TOTAL_PAID_MK", "1"},
                                                {"CHECK_CODE", "ABCDEVWXYZ"},
                                                {"FLG_DATE_X7", "1140115"},
                                                {"FLG_DATE", "1140115235959"},
                                                {"FLG_TMS_X2", "12"},
                                                {"USE_INVO_COPY_N10", "9999999999"},
                                                {"P_S_ITEM_NUMS", "99999999"},
                                                {"AUC_APLY_NUMS", "99999999"},
                                                {"ZTX_S_ITEM_NUM", "99999999"},
                                                {"FAR_APLY_NUMS", "99999999"},
                                                {"MOTO_PS_NUMS", "9999999I"},
                                                {"DCRD_NUMS", "9"},
                                                {"ADJU_TAX_NUMS", "99"},
                                                {"ID_TP", "A"},
                                                {"PAID_TAX_N10", "01185185185B"},
                                                {"NO_CREDIT_RATE", "01E"},
                                                {"FLG_TAX_S10", "118518518B"}};
        for (const auto& [column, value] : longdata::kAgentFiling)
            v[column] = B5(value);
        // Every amount box holds an eleven-digit amount, every tax box a
        // ten-digit one (a sign character for +2 at the end).
        for (const auto& f : vkr::ReceiptLayout()) {
            const std::string name = f.Name;
            // Values already set win over the general fill, and the SPACE fields are left out of
            // it.
            if (v.count(name) || name.rfind("SPACE", 0) == 0) continue;
            // The width alone decides: an unset field of 12 becomes 11,851,851,852 and one of 10
            // becomes 1,185,185,182, the final B standing for the digit 2. A new field of either
            // width that is no amount must be listed above, or it gets one too.
            if (f.Width == 12) v[name] = "01185185185B";
            if (f.Width == 10) v[name] = "118518518B";
        }
        return v;
    }
    vkrtest::TempFolder dir;
    // Lives as long as the fixture, and so outlasts the reports, which are local to the loop in
    // the test.
    std::vector<std::unique_ptr<FixedRecord>> records;
};

struct Print {
    const char* name;
    // Called only when the print's turn comes, so one report exists at a time. It takes the
    // fixture as an argument to get its records.
    std::function<std::unique_ptr<TQuickRep>(LongData&)> make;
    std::vector<std::string> captions; // UTF-8, looked for without blanks
};

TEST_F(LongData, EveryTextLandsInsideItsBoxAndThePage) {
    // A fixed day keeps the printed dates independent of the clock.
    const std::tm today = rctest::Day(2025, 1, 16);
    // Returns a maker for one form. The inner function copies form, condensed and today, because
    // it is called long after this one has returned. Form 1 takes a record of type "1", form 3 of
    // type "3", and any other form of type "4".
    auto copy = [today](int form, bool condensed) {
        return [=](LongData& t) -> std::unique_ptr<TQuickRep> {
            auto rep = std::make_unique<TqrVKRWR300>(form, t.Receipt(form == 1 ? "1" : form == 3 ? "3" : "4"),
                                                     vkr::LoadTaxpayer("12345678"), today);
            // The condensed form is chosen before Prepare lays out the page.
            if (condensed) rep->Resize();
            return rep;
        };
    };
    // Expected on every receipt copy; the amount is the one the record's 12-wide fields hold.
    const std::vector<std::string> common = {longdata::kName, longdata::kResp, "11,851,851,852",
                                             "財政部北區國稅局記帳及報稅代理業務人登錄字第＊號"};
    // Takes its list by value, so it can append the common captions and hand the result back.
    auto with = [&common](std::vector<std::string> more) {
        more.insert(more.end(), common.begin(), common.end());
        return more;
    };
    const std::vector<std::string> c401 = with({"得扣抵進項稅額", "進貨及費用", "固定資產", "營業人申報固定資產退稅清單筆數",
                                                "營業人購買舊乘人小汽車及機車進項憑證明細筆數"});
    const std::vector<std::string> c403 = with({"應比例計算得扣抵進項稅額", "其他固定資產", "元)", "進貨及費用", "固定資產",
                                                "營業人申報固定資產退稅清單筆數", "兼營營業人採用直接扣抵法附件表件數",
                                                "兼營營業人(含採用直接扣抵法)營業稅額調整計算表筆數"});
    const std::vector<std::string> c404 = with({"(6)+(18)", "直接扣抵件數"});
    const Print prints[] = {
        {"401 copy", copy(1, false), c401},
        {"401 copy condensed", copy(1, true), c401},
        {"403 copy", copy(3, false), c403},
        {"403 copy condensed", copy(3, true), c403},
        {"404 copy", copy(4, false), c404},
        {"tax notice",
         [today](LongData& t) -> std::unique_ptr<TQuickRep> {
             auto n = std::make_unique<TqrVKRWR401>();
             n->SetBan("12345678");
             n->Build(t.Receipt("1"), today);
             return n;
         },
         {longdata::kName, longdata::kResp, "1,185,185,182", "公司", "商號", "貴"}},
        {"payment slip",
         [today](LongData& t) -> std::unique_ptr<TQuickRep> {
             // The receipt stays alive in the fixture, but the slip record ends with this
             // function, so the finished report must not refer to it.
             const FixedRecord& receipt = t.Receipt("1");
             const FixedRecord slip(&vkr::SlipLayout(), rctest::Slip({{"DATA_YYMM_X5", "11312"},
                                                                      {"BAN", "12345678"},
                                                                      {"VAT_LOSN_X9", "451234567"},
                                                                      {"FLG_TAX_N10", "9999999999"},
                                                                      {"DUEDATE", "1140115 "}}));
             return std::make_unique<TqrVKRWR302>(vkr::BuildSlip(receipt, slip, today), vkr::LoadTaxpayer("12345678"));
         },
         {longdata::kName, longdata::kResp, "9,999,999,999", "繳款書應有三段條碼，請繳納前檢查。"}},
    };
    int n = 0;
    for (const Print& p : prints) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<TQuickRep> rep = p.make(*this);
        // Lays out the pages; the page count and the layout check that follow depend on it.
        rep->Prepare();
        // Long data that spills onto a second page stops the whole test here, while the faults
        // found below are reported and the remaining prints still run.
        ASSERT_EQ(rep->PageCount(), 1);
        const auto lf = vkrtest::LayoutFaults(*rep);
        EXPECT_TRUE(lf.empty()) << p.name << "\n" << vkrtest::FaultLines(lf);
        // The running number gives each print its own file, print1.pdf to print7.pdf.
        const std::string pdf = dir.Path() + "/print" + std::to_string(++n) + ".pdf";
        rep->ExportToPDF(pdf);
        const auto words = vkrtest::PdfWords(pdf);
        // Without any words the fault check below would pass having looked at nothing.
        ASSERT_FALSE(words.empty());
        const auto wf = vkrtest::PdfWordFaults(*rep, words);
        EXPECT_TRUE(wf.empty()) << p.name << " (PDF)\n" << vkrtest::FaultLines(wf);
        const std::string drawn = vkrtest::PdfDrawnText(pdf);
        const auto missing = vkrtest::MissingCaptions(drawn, p.captions);
        EXPECT_TRUE(missing.empty()) << p.name << " misses\n" << vkrtest::FaultLines(missing);
        // The address, cut into lines, reads whole.
        EXPECT_NE(drawn.find(vkrtest::Squeeze(longdata::kAddr)), std::string::npos);
        // When this variable names a folder, the PDFs are copied there for viewing, since the
        // test's own folder does not last.
        const QByteArray keep = qgetenv("VKR_TEST_KEEP_REPORTS");
        if (!keep.isEmpty()) {
            const QString to = QString::fromUtf8(keep) + "/" + p.name + ".pdf";
            // QFile::copy does not overwrite, so a PDF kept from an earlier run has to go first.
            QFile::remove(to);
            QFile::copy(QString::fromStdString(pdf), to);
        }
    }
}

} // namespace
