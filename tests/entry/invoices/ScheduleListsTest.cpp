// The two direct-deduction schedule lists printed with eleven-digit amounts
// in every cell and read back from the PDF: every text within its cell and
// the margins, no two texts overlapping, the form's captions, marks and
// instructions present, each amount in its row and column.
#include "entry/invoices/ReturnLists.h"
#include "entry/shell/ScheduleGrid.h"
#include "MediaFixture.h"
#include "PdfWords.h"
#include "ReportCells.h"
#include "ReportTestKit.h"
#include "ScriptedInteraction.h"

#include <gtest/gtest.h>

namespace {

using vkr::B5;

constexpr const char* kBan = "10000009";
const std::string kLongName = "大中華國際精密機械工業股份有限公司臺中港區分公司第一營業處所";

// The word on the row of `row` (vertically overlapping it) within the
// columns of `column` (horizontally overlapping it) that is `text`.
const vkrtest::PdfWord* WordAt(const vkrtest::PdfBoxes& b, const vkrtest::PdfWord& row,
                               const vkrtest::PdfWord& column, const std::string& text) {
    for (const vkrtest::PdfWord& w : b.Words)
        if (w.Page == row.Page && w.Text == text && w.Y0 < row.Y1 && w.Y1 > row.Y0 && w.X0 < column.X1 + 40 &&
            w.X1 > column.X0 - 40)
            return &w;
    return nullptr;
}

class SchedulePrints : public dmtest::DataModule {
protected:
    void SetUp() override {
        vkrtest::EnsureGuiApp();
        DataModule::SetUp();
        gDATAYM = "11405";
        AddApplyer(kBan, "123456789", "2", "1", "", "A", B5(kLongName.c_str()));
        // Two schedule rows (two sheets each), every amount eleven digits;
        // each column its own value so a value tells its cell.
        for (const char* flg : {"5", "1"}) {
            mediatest::Row row = {{"BAN", kBan}, {"FLG_TMS", flg}, {"DATA_YYMM_X5", "11405"}};
            int n = 0;
            auto add = [&](const std::vector<std::string>& cols) {
                for (const std::string& c : cols)
                    row.emplace_back(c, std::to_string(11851851800LL + n++));
            };
            for (const vkr::DeductVoucherKind& k : vkr::DeductVoucherKinds()) {
                add(vkr::DeductRowColumns(k.Part, false));
                add(vkr::DeductRowColumns(k.Part, true));
            }
            add(vkr::DeductTotalColumns(false));
            add(vkr::DeductTotalColumns(true));
            add({"PT_CRD_PURCHS"});
            add({"IM_SERV_PRS_AMT", "MJXMP_IM_SRV_AMT", "MJXMP_IM_SRV_B_AMT", "MJXMP_IM_SRV_C_AMT",
                 "SJXMP_IM_SRV_AMT", "SJXMP_IM_SRV_E_AMT", "SJXMP_IM_SRV_F_AMT", "MJTXL_IM_SRV_AMT",
                 "IM_SRV_PYBL_TAX", "MJXMP_IM_SRV_TAX", "MJXMP_IM_SRV_H_TAX", "MJXMP_IM_SRV_I_TAX",
                 "SJXMP_IM_SRV_TAX", "SJXMP_IM_SRV_K_TAX", "SJXMP_IM_SRV_L_TAX"});
            mediatest::Insert("VKRDB1_DEDUCT", row);
        }
    }
    vkrtest::ScriptedInteraction ui;
    vkrtest::TempFolder out;
    vkrtest::RecordingViewer viewer{out.Path()};
};

TEST_F(SchedulePrints, BothSchedulesPrintAsRuledFormsWithNothingCutOrOverprinted) {
    vkrtest::CutTextViewer cuts;
    vkr::ReturnListChoice c;
    c.Ban = kBan;
    c.Item = 1;
    vkr::RunReturnList(c);
    ASSERT_EQ(viewer.Previews.size(), 2u) << ui.Texts().size();
    ASSERT_EQ(cuts.Cut.size(), 2u);
    const std::vector<std::string> captions[] = {
        {"[VKRWR154]", "兼營營業人申請核准採用直接扣抵法", "進項稅額分攤明細表", "403附表一", "營業人統編：10000009",
         "【彙總報繳】", "稅額", "項目", "供課稅及免稅營業共同使用之稅額", "進項稅額合計(1)=(2)+(3)+(6)",
         "專供課稅(含零稅率)營業用得扣抵稅額(2)", "小計(3)=(4)+(5)", "比例計算得扣抵稅額(4)=(3)x(1-不得扣抵比例)",
         "比例計算不得扣抵稅額(5)", "專供免稅營業使用不得扣抵稅額(6)",
         "統一發票扣抵聯(包括一般稅額計算之電子計算機發票扣抵聯)", "三聯式收銀機發票扣抵聯及一般稅額計算之電子發票",
         "載有稅額之其他憑證(包括二聯式收銀機發票)", "海關代徵營業稅繳納證扣抵聯",
         "減:退出、折讓及海關退還溢繳稅款", "進貨及費用29", "固定資產31", "進貨及費用41", "固定資產43", "合計",
         "進貨及費用45", "固定資產47", "得扣抵之進項稅額合計<1>+<2>+<3>+<4>51"},
        {"[VKRWR155]", "購買國外勞務應納營業稅額計算表", "403附表二", "區分", "項目", "購買國外勞務",
         "購買國外勞務給付額", "應納營業稅額", "合計(1)=(2)+(3)+(4)74", "供免稅營業用(2)a", "供共同使用(3)d",
         "供課稅營業用(4)", "合計(5)=(6)+(7)76", "供免稅營業使用(6)＝(2)×稅率g(1%)", "h(2%)", "i(5%)",
         "供共同使用(7)=(3)x不得扣抵比例x稅率j(1%)", "k(2%)", "l(5%)",
         "填表說明：一、本表為403申報書之附表，係供採用直接扣抵法之兼營營業人計算填報購買國外勞務應納稅額使用。"}};
    for (size_t s = 0; s < 2; ++s) {
        const std::string pdf = viewer.Previews[s].Pdf;
        vkrtest::KeepPdf(pdf, "schedule-" + std::to_string(s + 1) + ".pdf");
        EXPECT_TRUE(viewer.Previews[s].Landscape);
        EXPECT_EQ(cuts.Cut[s], std::vector<std::string>{}) << "schedule " << s + 1;
        const vkrtest::PdfBoxes b = vkrtest::ReadPdfBoxes(pdf);
        ASSERT_EQ(b.PageSizes.size(), 2u) << "schedule " << s + 1; // one sheet per schedule row
        EXPECT_EQ(vkrtest::WordsOutsideMargins(b, 10), std::vector<std::string>{}) << "schedule " << s + 1;
        EXPECT_EQ(vkrtest::OverlappingWords(b), std::vector<std::string>{}) << "schedule " << s + 1;
        EXPECT_EQ(vkrtest::MissingCaptions(vkrtest::PdfDrawnText(pdf), captions[s]), std::vector<std::string>{})
            << "schedule " << s + 1;
        for (const vkrtest::PdfWord& w : b.Words)
            EXPECT_EQ(w.Text.find('_'), std::string::npos) << "field name printed: " << w.Text;
    }

    // Schedule 1: each of the 73 amounts whole; the marks <1> to <4> beside
    // the totals of columns (2) and (4).
    const vkrtest::PdfBoxes b1 = vkrtest::ReadPdfBoxes(viewer.Previews[0].Pdf);
    for (int n = 0; n < 73; ++n) {
        const std::string amount = vkr::Amount(static_cast<double>(11851851800LL + n));
        EXPECT_NE(b1.Word(amount, 1), nullptr) << amount;
        EXPECT_NE(b1.Word(amount, 2), nullptr) << amount;
    }
    const vkrtest::PdfWord* col2 = b1.Word("(2)", 1); // the heading of column (2)
    const vkrtest::PdfWord* col4 = b1.Find("(4)=(3)x(1-不得扣抵比例)", 1);
    const vkrtest::PdfWord* col1 = b1.Find("(1)=(2)+(3)+(6)", 1);
    ASSERT_NE(col2, nullptr);
    ASSERT_NE(col4, nullptr);
    ASSERT_NE(col1, nullptr);
    const std::string first = vkr::Amount(11851851800.0); // invoices' purchases, column (1)
    const vkrtest::PdfWord* inv = b1.Word(first, 1);
    ASSERT_NE(inv, nullptr);
    EXPECT_NE(WordAt(b1, *inv, *col1, first), nullptr);
    const struct {
        const char* mark;
        long long value;
        const vkrtest::PdfWord* column;
    } beside[] = {{"<1>", 11851851800LL + 61, col2},
                  {"<3>", 11851851800LL + 63, col4},
                  {"<2>", 11851851800LL + 67, col2},
                  {"<4>", 11851851800LL + 69, col4}};
    for (const auto& m : beside) {
        const vkrtest::PdfWord* mark = b1.Word(m.mark, 1);
        ASSERT_NE(mark, nullptr) << m.mark;
        const std::string amount = vkr::Amount(static_cast<double>(m.value));
        const vkrtest::PdfWord* v = WordAt(b1, *mark, *m.column, amount);
        ASSERT_NE(v, nullptr) << m.mark << " " << amount;
        EXPECT_LT(mark->X1, v->X0) << m.mark; // the mark at the left of its amount
        EXPECT_LT(mark->X0, m.column->X1);
        EXPECT_GT(mark->X0, m.column->X0 - 40);
    }
    // The grand total 51 under column (2), on the row of its caption.
    const vkrtest::PdfWord* formula = b1.Find("<1>+<2>+<3>+<4>", 1);
    ASSERT_NE(formula, nullptr);
    EXPECT_NE(WordAt(b1, *formula, *col2, vkr::Amount(static_cast<double>(11851851800LL + 72))), nullptr);

    // Schedule 2: box 74's total and line l's tax in their rows.
    const vkrtest::PdfBoxes b2 = vkrtest::ReadPdfBoxes(viewer.Previews[1].Pdf);
    for (int n = 73; n < 88; ++n)
        EXPECT_NE(b2.Word(vkr::Amount(static_cast<double>(11851851800LL + n)), 1), nullptr) << n;
    const vkrtest::PdfWord* box74 = b2.Word("74", 1);
    const vkrtest::PdfWord* lineL = b2.Word("l(5%)", 1);
    ASSERT_NE(box74, nullptr);
    ASSERT_NE(lineL, nullptr);
    auto sameRow = [&](const vkrtest::PdfWord& at, long long value) {
        const std::string a = vkr::Amount(static_cast<double>(value));
        const vkrtest::PdfWord* v = b2.Word(a, 1);
        return v && v->Y0 < at.Y1 && v->Y1 > at.Y0 && v->X0 > at.X1;
    };
    EXPECT_TRUE(sameRow(*box74, 11851851800LL + 73));
    EXPECT_TRUE(sameRow(*lineL, 11851851800LL + 87));
}

} // namespace
