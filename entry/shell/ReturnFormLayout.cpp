/*
 * Holds the tax return forms 401, 403 and 404 as tables of cells and lays them out on a report
 * band. Form401, Form403 and Form404 build the tables from small cell makers; ReturnForm builds
 * them once and hands out references that the lookups and the drawing share. FormBoxCells and
 * FormBoxCaption answer which boxes a form has and what a box is called, reading the same captions
 * that are printed. LayReturnForm draws a table and leaves the values to the caller's FormPen.
 * Both FormBoxCaption and LayReturnForm find columns by counting cells, so a row must hold a
 * covered place wherever a cell above reaches into it.
 */
#include "entry/shell/ReturnFormLayout.h"

#include "entry/shell/ListPrint.h"
#include "platform/core/Big5.h"
#include "platform/report/QRLine.h"

#include <algorithm>
#include <cmath>

namespace vkr {

namespace {

// Box 0 marks a cell as a caption. The cell keeps the pointer and not a copy, so the text must
// live as long as the table; the literals used here do.
FormCell C(const char* utf8) {
    return FormCell{utf8, 0, "", "", false};
}
// A heading cell that carries both the row and the column headings.
FormCell K(const char* utf8) {
    return FormCell{utf8, 0, "", "", true};
}
// An amount cell: the box number, the column its value comes from and the mark printed after the
// number, as in "21(1)".
FormCell A(int box, const char* column, const char* ref = "") {
    return FormCell{"", box, column, ref, false};
}
// A caption over several columns or rows, and the place of a cell above
// that reaches down over this row.
FormCell Span(const char* utf8, int cols, int rows = 1) {
    FormCell c = C(utf8);
    c.ColSpan = cols;
    c.RowSpan = rows;
    return c;
}
FormCell Tall(FormCell c, int rows) {
    c.RowSpan = rows;
    return c;
}
// Draws nothing but takes up its columns, so the cells after it stay under their headings. The
// number of columns must be that of the cell above.
FormCell Under(int cols = 1) {
    FormCell c;
    c.Covered = true;
    c.ColSpan = cols;
    return c;
}

// The purchase rows the 401 and 403 forms share under the form's heading of
// the deductible input tax: each voucher kind in two rows, goods and
// expenses over fixed assets, with amount and tax.
std::vector<std::vector<FormCell>> PurchaseRows(const char* heading) {
    // The corner covers two columns and two rows; Under(2) opens the second row to hold its place.
    FormCell corner = Tall(K("進項"), 2);
    corner.ColSpan = 2;
    std::vector<std::vector<FormCell>> rows = {{corner, Span(heading, 2)},
                                               {Under(2), C("金           額"), C("稅           額")}};
    struct Kind {
        const char* caption;
        int box;            // the first of the four boxes
        const char* cols[4]; // goods amount, goods tax, assets amount, assets tax
        const char* refs[4];
    };
    static const Kind kinds[] = {
        {"統一發票扣抵聯 (包括一般稅額計算之電子計算機發票扣抵聯)", 28,
         {"INVO_PE_AMT", "INVO_PE_TAX", "INVO_FA_AMT", "INVO_FA_TAX"}, {"", "", "", ""}},
        {"三聯式收銀機發票扣抵聯及一般稅額計算之電子發票", 32,
         {"CV3_PE_AMT", "CV3_PE_TAX", "CV3_FA_AMT", "CV3_FA_TAX"}, {"", "", "", ""}},
        {"載有稅額之其他憑證 (包括二聯式收銀機發票)", 36, {"OTH_PE_AMT", "OTH_PE_TAX", "OTH_FA_AMT", "OTH_FA_TAX"},
         {"", "", "", ""}},
        {"海關代徵營業稅繳納證扣抵聯", 78, {"CS_COLL_PE_AMT", "CS_COLL_PE_TAX", "CS_COLL_FA_AMT", "CS_COLL_FA_TAX"},
         {"", "", "", ""}},
        {"減:退出、折讓及海關退還溢繳稅款", 40, {"RTN_PE_AMT", "RTN_PE_TAX", "RTN_FA_AMT", "RTN_FA_TAX"},
         {"", "", "", ""}},
        {"合                        計", 44, {"PE_AMT_TOT", "PE_TAX_TOT", "FA_AMT_TOT", "FA_TAX_TOT"},
         {"", "(9)", "", "(10)"}},
    };
    // The four boxes of a kind are numbered in a row: from 28, goods take 28 and 29 and fixed
    // assets 30 and 31.
    for (const Kind& k : kinds) {
        rows.push_back({Tall(C(k.caption), 2), C("進貨及費用"), A(k.box, k.cols[0], k.refs[0]),
                        A(k.box + 1, k.cols[1], k.refs[1])});
        rows.push_back({Under(), C("固定資產"), A(k.box + 2, k.cols[2], k.refs[2]), A(k.box + 3, k.cols[3], k.refs[3])});
    }
    // These totals have an amount but no tax, so the unit stands in the tax column and the row
    // still fills four columns.
    rows.push_back({Tall(C("進項總金額(包括不得扣抵憑證及普通收據)"), 2), C("進貨及費用"), A(48, "PE_PRS_T_AMT"), C("元")});
    rows.push_back({Under(), C("固定資產"), A(49, "FA_PRS_T_AMT"), C("元")});
    return rows;
}

// One text for the notes of the 401 and 404 forms and for ReturnRightsNote, so they cannot drift
// apart.
const char* const kNoteRights =
    "納稅者如有依納稅者權利保護法第7條第8項但書規定，為重要事項陳述者，請另填報「營"
    "業稅聲明事項表」並檢附相關證明文件。";

ReturnFormTable Form401() {
    ReturnFormTable f;
    f.Kind = 1;
    f.Title = "營業人銷售額與稅額申報書(401)";
    f.Subtitle = "(一般稅額計算----專營應稅營業人使用)";
    // A grid is given as left, top, column widths, row height and rows. Numbers 3 and 11 are part
    // of caption texts and not boxes, so no value is asked for them and FormBoxCells does not list
    // them.
    f.Grids.push_back({0,
                       28,
                       {160, 120, 100, 120},
                       24,
                       {{K("銷項"), C("應稅 銷售額"), C("應稅 稅額"), C("零 稅 率 銷 售 額")},
                        {C("三 聯 式發票、電子計算機發票"), A(1, "VEV3_TXL_S_AMT"), A(2, "VEV3_TXL_TAX"),
                         C("3 (非經海關出口應附證明文件者)")},
                        {C("收銀機發票(三聯式)及電子發票"), A(5, "CV3_TXL_S_AMT"), A(6, "CV3_TXL_TAX"),
                         A(7, "NO_CS_Z_TAX_S_AMT")},
                        {C("二聯式發票、收銀機發票(二聯式)"), A(9, "VCV2_TXL_S_AMT"), A(10, "VCV2_TXL_TAX"),
                         C("11 (經海關出口免附證明文件者)")},
                        {C("免      用      發       票"), A(13, "N_NV_TXL_S_AMT"), A(14, "N_NV_TXL_TAX"),
                         A(15, "CS_Z_TAX_S_AMT")},
                        {C("減  :  退   回   及   折   讓"), A(17, "RTN_TXL_S_AMT"), A(18, "RTN_TXL_TAX"),
                         A(19, "RTN_ZTX_S_AMT")},
                        {C("合                         計"), A(21, "TXL_S_AMT_TOT", "(1)"),
                         A(22, "TXL_TAX_TOT", "(2)"), A(23, "ZTX_S_AMT_TOT", "(3)")}}});
    // Starts where the sales grid ends: 28 + 7 rows of 24 = 196. A change to the rows above has to
    // move this top too.
    f.Grids.push_back({0,
                       196,
                       {160, 120, 130, 120, 30},
                       24,
                       {{C("銷    售    額    總    計 (1)+(3)"), A(25, "SALE_AMT_TOTAL", "(7)"),
                         C("元( 內含銷售 固定資產"), A(27, "SALE_OTH_FA_S12"), C("元 ) ")}}});
    // The strip above is 560 wide, so this grid at 570 clears it by 10.
    f.Grids.push_back(
        {570,
         28,
         {30, 170, 120},
         24,
         {{C("代號"), C("項                   目"), C("稅         額 ")},
          {C("1."), C("本期(月)銷項稅額合計 (2)"), A(101, "TXL_TAX_TOT1")},
          {C("7."), C("得扣抵進項稅額合計 (9)+(10)"), A(107, "PT_CRD_PURCHS_TOT")},
          {C("8."), C("上期(月)累積留抵稅額"), A(108, "LP_ACU_DTN_CREDIT")},
          {C("10."), C("小計(7+8)"), A(110, "TOT1_S10")},
          {C("11."), C("本期(月)應實繳稅額(1-10)"), A(111, "FLG_TAX_S10")},
          {C("12."), C("本期(月)申報留抵稅額(10-1)"), A(112, "DTN_CREDIT_TAX_S10")},
          {C("13."), C("得退稅限額合計 (3)x5%+(10)"), A(113, "REF_LIMIT_TOT")},
          {C("14."), C("本期(月)應退稅額(如12>13則為13 13>12則為12)"), A(114, "ZSP_SH_REF")},
          {C("15."), C("本期(月)累積留抵稅額(12-14)"), A(115, "ZSP_ACU_DTN_CREDIT")},
          {C("82."), C("保稅區營業人按進口報關程序銷售貨物至我國境內課稅區 之免開立統一發票銷售額"),
           A(82, "NO_USE_INV_AMT")}}});
    auto purchases = PurchaseRows("得     扣     抵     進     項     稅     額");
    // The caption spans two columns, which with the amount and the unit makes the four that the
    // shared purchase rows have.
    purchases.push_back({Span("進  口  免  稅  貨  物", 2), A(73, "IM_EXE"), C("元")});
    purchases.push_back({Span("購  買  國  外  勞  務", 2), A(74, "IM_SERV_PRS_AMT"), C("元")});
    f.Grids.push_back({0, 276, {150, 80, 170, 150}, 13.5, purchases});
    // Fits the gap between the sales grid, which ends at 500, and the tax grid at 570.
    f.Texts.push_back({504, 100, 64, 14, "稅額計算", 7});
    f.Notes = {"一、本申報書適用專營應稅及零稅率之營業人填報.",
               "二、如營業人申報當期(月)之銷售額包括有免稅、特種稅額計算銷售額者，請改用(403)申報書申報。",
               "三、" + std::string(kNoteRights)};
    return f;
}

ReturnFormTable Form403() {
    ReturnFormTable f;
    f.Kind = 3;
    f.Title = "營業人銷售額與稅額申報書(403)";
    f.Subtitle = "(一般稅額計算─ 兼營免稅、特種稅額計算營業人使用) ";
    f.Grids.push_back(
        {0,
         26,
         {130, 95, 85, 95, 95},
         20,
         {{K("銷項 一般稅額"), C("應稅 銷售額"), C("應稅 稅額"), C("零  稅  率  銷  售  額"),
           C("免   稅   銷   售   額")},
          {C("三 聯 式發票、電子計算機發票 "), A(1, "VEV3_TXL_S_AMT"), A(2, "VEV3_TXL_TAX"),
           C("3 (非經海關出口應附證明文件者)"), A(4, "VEV3_XMP_S_AMT")},
          {C("收銀機發票(三聯式)及電子發票"), A(5, "CV3_TXL_S_AMT"), A(6, "CV3_TXL_TAX"),
           A(7, "NO_CS_Z_TAX_S_AMT"), A(8, "CV3_XMP_S_AMT")},
          {C("二聯式發票、收銀機發票(二聯式)"), A(9, "VCV2_TXL_S_AMT"), A(10, "VCV2_TXL_TAX"),
           C("11 (經海關出口免附證明文件者)"), A(12, "VCV2_XMP_S_AMT")},
          {C("免       用       發       票"), A(13, "N_NV_TXL_S_AMT"), A(14, "N_NV_TXL_TAX"),
           A(15, "CS_Z_TAX_S_AMT"), A(16, "N_NV_XMP_S_AMT")},
          {C("減  :  退   回   及   折   讓"), A(17, "RTN_TXL_S_AMT"), A(18, "RTN_TXL_TAX"),
           A(19, "RTN_ZTX_S_AMT"), A(20, "RTN_XMP_S_AMT")},
          {C("合                         計"), A(21, "TXL_S_AMT_TOT", "(1)"), A(22, "TXL_TAX_TOT", "(2)"),
           A(23, "ZTX_S_AMT_TOT", "(3)"), A(24, "XMP_S_AMT_TOT", "(4)")}}});
    // The grids on the left follow each other without a gap: sales end at 26 + 7 x 20 = 166, and
    // this strip of two rows of 15 ends at 196, where the tax computation starts. The three tall
    // cells need the three covered places that open the second row.
    f.Grids.push_back({0,
                       166,
                       {130, 95, 50, 75, 95, 25},
                       15,
                       {{Tall(C("銷售額總計 (1)+(3)+(4)+(5) "), 2), Tall(A(25, "SALE_AMT_TOTAL", "(7)"), 2),
                         Tall(C("元(內含銷售"), 2), C("土    地 (8)"), A(26, "SALE_LND_AMT"), C("元")},
                        {Under(), Under(), Under(), C("其他固定資產"), A(27, "SALE_OTH_FA_S12"), C("元)")}}});
    // An empty caption keeps the frame and the column where a row has no rate or no tax.
    f.Grids.push_back(
        {520,
         26,
         {130, 35, 95, 85},
         20,
         {{K("特種 稅額 項目"), C("稅率"), C("銷    售    額"), C("稅            額")},
          {C("特   種    飲   食    業"), C("25%"), A(52, "SP_ED_P_25_S_AMT"), A(53, "SP_ED_P_25_TAX")},
          {C("特   種    飲   食    業"), C("15%"), A(54, "SP_ED_P_15_S_AMT"), A(55, "SP_ED_P_15_TAX")},
          {C("銀行業、保險業經營銀行、 保險本業收入"), C("5%"), A(84, "SP_BK_5_AMT"), A(85, "SP_BK_5_TAX")},
          {C("銀行業、保險業及信託投資業經營前項以外專屬金融本業收入"), C("2%"), A(56, "FIP_INVO_S_AMT"),
           A(57, "FIP_INVO_TAX")},
          {C("再      保      收     入"), C("1%"), A(60, "REINS_RVNU_S_AMT"), A(61, "REINS_RVNU_TAX")},
          {C("免      稅      收     入"), C(""), A(62, "EXEMP_RVNU_S_AMT"), C("")},
          {C("減 ：  退  回  及  折  讓"), C(""), A(63, "SP_RTN_S_AMT"), A(64, "SP_RTN_S_TAX")},
          {C("合                     計"), C(""), A(65, "SP_S_AMT_TOT", "(5)"),
           A(66, "SP_TAX_TOT", "(6)")}}});
    f.Grids.push_back(
        {0,
         196,
         {26, 180, 100},
         19,
         {{C("代號"), C("項                       目"), C("稅                     額")},
          {C("1"), C("本期(月)銷項稅額合計 (2)"), A(101, "TXL_TAX_TOT1")},
          {C("3"), C("購買國外勞務應納稅額 (18)"), A(103, "PYBL_SERV_TAX1")},
          {C("4"), C("特種稅額計算之應納稅額 (6)"), A(104, "SP_TAX_TOT1")},
          {C("5"), C("中途歇業 年底調整 補徵應繳稅額(詳附表)"), A(105, "SUPLE_TAX_S10")},
          {C("6"), C("小計(1+3+4+5)"), A(106, "TOT_S10")},
          {C("7"), C("得扣抵進項稅額合計 (12)"), A(107, "PT_CRD_PURCHS_TOT")},
          {C("8"), C("上期(月)累積留抵稅額"), A(108, "LP_ACU_DTN_CREDIT")},
          {C("9"), C("中途歇業或年底 調整應退稅額 (詳附表)"), A(109, "SH_REF")},
          {C("10"), C("小計(7+8+9)"), A(110, "TOT1_S10")},
          {C("11"), C("本期(月)應實繳稅額(6-10)"), A(111, "FLG_TAX_S10")},
          {C("12"), C("本期(月)申報留抵稅額(10-6)"), A(112, "DTN_CREDIT_TAX_S10")},
          {C("13"), C("得退稅限額合計(3)x5%+(10)"), A(113, "REF_LIMIT_TOT")},
          {C("14"), C("本期(月)應退稅額(如12>13則為13 13>12則為12) "), A(114, "ZSP_SH_REF")},
          {C("15"), C("本期(月)累積留抵稅額(12-14)"), A(115, "ZSP_ACU_DTN_CREDIT")},
          {C("82."), C("保稅區營業人按進口報關程序銷售貨物至我國境內課稅區 之免開立統一發票銷售額"),
           A(82, "NO_USE_INV_AMT")}}});
    auto purchases = PurchaseRows("應    比    例    計    算    得    扣    抵    進   項   稅   額");
    // Rows found only on this form follow the shared ones. The rate and the deductible tax carry
    // the marks (11) and (12) that other captions refer to.
    purchases.push_back({Span("不得扣抵比率 (4)+(5)-(8) / (7)-(8)", 2), A(50, "NO_CREDIT_RATE", "(11)"), C("％")});
    purchases.push_back({Span("得扣抵之進項稅額 ((9)+(10))x(1-(11))", 2), A(51, "PT_CRD_PURCHS", "(12)"), C("元")});
    purchases.push_back({Span("進口免稅貨物", 2), A(73, "IM_EXE"), C("元")});
    f.Grids.push_back({320, 214, {130, 70, 160, 130}, 11, purchases});
    f.Grids.push_back(
        {320,
         432,
         {165, 165, 160},
         19,
         {{C("購 買 國 外 勞 務 給 付 額 (13)"), C("營   業   稅   額 (14)=(13)x稅率"),
           C("應    納   稅    額    (15)=(14)x(11)  ")},
          {A(74, "IM_SERV_PRS_AMT"), A(75, "IM_SERV_PRS_TAX"), A(76, "IM_SRV_PYBL_TAX", "(18)")}}});
    // Stands just right of the grid above, which ends at 320 + 490 = 810.
    f.Texts.push_back({812, 436, 220, 14, "購買國外勞務之稅額計算", 7});
    return f;
}

// Both grids are 680 wide, which leaves the room from 696 on for the attachments, dates and stamp
// boxes.
ReturnFormTable Form404() {
    ReturnFormTable f;
    f.Kind = 4;
    f.Title = "營業人銷售額與稅額申報書(404)";
    f.Subtitle = "(專營特種稅額計算營業人使用)";
    f.Grids.push_back(
        {0,
         100,
         {300, 60, 160, 160},
         22,
         {{C("項                        目"), C("稅  率"), C("銷                售               額"),
           C("稅                              額")},
          {C("特     種    飲    食     業"), C("25%"), A(52, "SP_ED_P_25_S_AMT"), A(53, "SP_ED_P_25_TAX")},
          {C("特     種    飲    食     業"), C("15%"), A(54, "SP_ED_P_15_S_AMT"), A(55, "SP_ED_P_15_TAX")},
          {C("金 融 業 銀行業、保險業經營銀行、保險本業收入"), C("5%"), A(84, "SP_BK_5_AMT"),
           A(85, "SP_BK_5_TAX")},
          {C("金 融 業 其他專屬本業收入(不含銀行業、 保險業經營銀行、保險本業收入)"), C("2%"),
           A(56, "FIP_INVO_S_AMT"), A(57, "FIP_INVO_TAX")},
          {C("金 融 業 非  專  屬  本  業  收  入"), C("5%"), A(58, "FIP_NISP_S_AMT"), A(59, "FIP_NISP_TAX")},
          {C("再      保       收       入"), C("1%"), A(60, "REINS_RVNU_S_AMT"), A(61, "REINS_RVNU_TAX")},
          {C("免       稅      收       入"), C(""), A(62, "EXEMP_RVNU_S_AMT"), C("")},
          {C("減  :  退   回   及   折   讓"), C(""), A(63, "SP_RTN_S_AMT"), A(64, "SP_RTN_S_TAX")},
          {C("合                         計"), C(""), A(65, "SP_S_AMT_TOT", "(5)"),
           A(66, "SP_TAX_TOT", "(6)")}}});
    // The grid above ends at 100 + 10 x 22 = 320, so 10 units part the two.
    f.Grids.push_back(
        {0,
         330,
         {300, 60, 160, 160},
         22,
         {{C("購  買  國  外  勞  務  項  目"), C("稅  率"), C("給         付         金         額"),
           C("稅                              額")},
          {C("外 國 保 險 業 再 保 費 收 入"), C("1%"), A(67, "FRN_INS_RVNU_AMT"), A(68, "FRN_INS_RVNU_TAX")},
          {C("第11條各業專屬本業勞務(不含銀行業 、保險業經營銀行、保險本業收入)"), C("2%"),
           A(69, "FRN_ELEVEN_INDUS_AMT"), A(70, "FRN_ELEVEN_INDUS_TAX")},
          {C("其 他：(含銀行業、保險業經營銀行、保險本業收入）"), C("5%"), A(71, "FRN_OTH_AMT"),
           A(72, "FRN_OTH_TAX")},
          {C("合                             計"), C(""), A(74, "IM_SERV_PRS_AMT", "(13)"),
           A(76, "IM_SRV_PYBL_TAX", "(18)")},
          {C("本          期          應          實          繳          稅          額"), C(""), C(""),
           A(111, "FLG_TAX_S10", "(6)+(18)")}}});
    // The attachments and the filing date (the receipt prints its own
    // receipt block there).
    f.Texts.push_back({700, 100, 340, 16, "附 1.統一發票明細表              份", 9, false, false});
    f.Texts.push_back({716, 120, 324, 16, "2.退回及折讓證明單            份", 9, false, false});
    f.Texts.push_back({716, 140, 324, 16, "3.營業稅繳款書申報聯          份", 9, false, false});
    f.Texts.push_back({700, 170, 340, 16, "申報日期：          年          月          日", 9, false, false});
    // The stamp boxes.
    f.Texts.push_back({700, 320, 20, 140, "申 報 單 位 蓋 章 處", 8, true});
    f.Texts.push_back({722, 320, 20, 140, "統 一 發 票 專 用 章 ", 8, true});
    f.Texts.push_back({760, 320, 20, 140, "核 收 機 關 及 人 員", 8, true});
    f.Texts.push_back({782, 320, 20, 140, "蓋 章 處", 8, true});
    f.Texts.push_back({700, 466, 340, 16, "核收日期：        年        月        日", 9, false, false});
    // An empty text with a frame draws the box alone. This one runs from 696 to 746 around the
    // narrow captions at 700 and 722; the next runs from 756 to 1040 around those at 760 and 782.
    f.Texts.push_back({696, 316, 50, 148, "", 8, false, false, true});
    f.Texts.push_back({756, 316, 284, 148, "", 8, false, false, true});
    // The notes, the title and the subtitle are only stored in the table; LayReturnForm does not
    // draw them.
    f.Notes = {kNoteRights};
    return f;
}

// The largest size up to `size` at which a caption, broken into the width,
// keeps all its lines within the cell, as the report kit draws it (the
// condensed prints let a caption shrink a little more where their smaller
// boxes need it).
double FittingSize(const TQRFont& font, const char* utf8, double size, double width, double height) {
    // Works on a copy, so the label's font changes only when the caller assigns the result.
    TQRFont f = font;
    f.Size = size;
    return FittingFontSize(f, Big5ToQString(B5(utf8)), QSizeF(width, height), true, 4);
}

// Whether a caption is spaced out (has a run of blanks), and the caption
// with each run of blanks half as long.
bool HasSpacing(const std::string& utf8) {
    // A single blank does not count. HalveSpacing brings every run down to one blank in the end,
    // so a loop over the two comes to a stop.
    return utf8.find("  ") != std::string::npos;
}
std::string HalveSpacing(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        if (utf8[i] != ' ') {
            out += utf8[i++];
            continue;
        }
        size_t j = i;
        while (j < utf8.size() && utf8[j] == ' ')
            ++j;
        // Rounds down but keeps at least one blank, so words never run together: 11 blanks become
        // 5, then 2, then 1.
        out.append(std::max<size_t>(1, (j - i) / 2), ' ');
        i = j;
    }
    return out;
}

// The height the lines of a label's caption take in its width.
double TextHeight(const TQRLabel& l) {
    TQRDrawOp op;
    op.rect = QRectF(0, 0, l.Width, l.Height);
    op.text = Big5ToQString(l.Caption);
    op.font = l.Font;
    op.wordWrap = l.WordWrap;
    op.align = l.Alignment;
    const double h = DrawnTextRect(op).height();
    // Capped at the label's height, so the room left over for centring is never negative.
    return h < l.Height ? h : l.Height;
}

// The height of one line of a font (0 without the application's fonts).
double LineHeight(const TQRFont& font) {
    TQRDrawOp op;
    op.rect = QRectF(0, 0, 400, 400);
    op.text = QStringLiteral("0");
    op.font = font;
    const double h = DrawnTextRect(op).height();
    // A result that fills the whole 400 units of the trial box counts as not measured.
    return h < 400 ? h : 0;
}

// The width a box number takes.
double NumberWidth(const TQRFont& font, const std::string& number) {
    const double w = TextWidth(font, number);
    // The fallback equals the width LayReturnForm first gives the number's label.
    return w > 0 ? w : 24;
}

} // namespace

const char* ReturnRightsNote() {
    return kNoteRights;
}

const ReturnFormTable& ReturnForm(int kind) {
    // Built on the first call and kept to the end of the program, so references to a form and
    // pointers to its cells stay valid. Any kind other than 3 or 4 gets the 401 form.
    static const ReturnFormTable f401 = Form401(), f403 = Form403(), f404 = Form404();
    return kind == 3 ? f403 : kind == 4 ? f404 : f401;
}

// The boxes come in the order of the grids, then of their rows and cells, which is not the order
// of their numbers.
std::vector<const FormCell*> FormBoxCells(int kind) {
    std::vector<const FormCell*> out;
    for (const FormGrid& g : ReturnForm(kind).Grids)
        for (const auto& row : g.Rows)
            for (const FormCell& c : row)
                if (c.Box) out.push_back(&c);
    return out;
}

// Spreads each grid into one cell pointer per column, finds the box, then joins the caption to its
// left with the heading above it. On the 401 form box 1 gives "三聯式發票、電子計算機發票 應稅銷售額". The first
// match wins, and a number the form lacks as a box gives "". Pass a real box number, since 0 marks
// captions. The work is done in UTF-8 and only the answer is turned into Big5.
std::string FormBoxCaption(int kind, int box) {
    // Blanks between two Chinese characters go (they space out the letters
    // of a caption); any other run of blanks becomes one.
    auto squeeze = [](const char* utf8) {
        const std::string t = utf8;
        std::string s;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != ' ') {
                s += t[i];
                continue;
            }
            size_t j = i;
            while (j < t.size() && t[j] == ' ')
                ++j;
            // In UTF-8 every byte of a Chinese character is 0x80 or above, so the last byte before
            // and the first byte after the blanks are enough to tell.
            const bool wideBefore = !s.empty() && static_cast<unsigned char>(s.back()) >= 0x80;
            const bool wideAfter = j < t.size() && static_cast<unsigned char>(t[j]) >= 0x80;
            // Blanks at the start or end of the caption are dropped, as one side is then missing.
            if (!s.empty() && j < t.size() && !(wideBefore && wideAfter)) s += ' ';
            // Stops on the last blank because the loop itself steps on to the next character.
            i = j - 1;
        }
        return s;
    };
    // A caption that names something (not a code, a rate or a unit).
    auto names = [](const FormCell& c) {
        // Counts the first bytes of multi-byte characters. "5%" and "1." have none and "元" has
        // one, so none of them names anything, while "金額" has two and does.
        if (c.Box || !*c.Text) return false;
        int wide = 0;
        for (const char* p = c.Text; *p; ++p)
            if ((static_cast<unsigned char>(*p) & 0xC0) == 0xC0) ++wide;
        return wide > 1;
    };
    for (const FormGrid& g : ReturnForm(kind).Grids) {
        // Each row by its columns: a cell over several columns stands in
        // each of them, a covered place is the cell above reaching down.
        std::vector<std::vector<const FormCell*>> at(g.Rows.size());
        for (size_t r = 0; r < g.Rows.size(); ++r) {
            for (const FormCell& c : g.Rows[r])
                for (int k = 0; k < std::max(1, c.ColSpan); ++k) {
                    // The places filled so far give the column. A covered place takes the pointer
                    // of the nearest cell above it, so every row a tall cell reaches holds the
                    // same pointer.
                    const size_t col = at[r].size();
                    const FormCell* cell = &c;
                    if (c.Covered)
                        for (size_t up = r; up-- > 0;)
                            if (col < at[up].size() && !at[up][col]->Covered) {
                                cell = at[up][col];
                                break;
                            }
                    at[r].push_back(cell);
                }
        }
        for (size_t r = 0; r < g.Rows.size(); ++r)
            for (size_t c = 0; c < at[r].size(); ++c) {
                if (at[r][c]->Box != box) continue;
                // The row's caption: the nearest naming caption to the left,
                // after the caption of the first column where that reaches
                // down over this row (a voucher kind over its goods and its
                // fixed-asset rows); the column's: the first row above with
                // a caption of one column over the box. The column heading
                // counts where the row's caption opens the row (or the row
                // has none).
                std::string row, col;
                size_t from = 0;
                for (size_t k = c; k-- > 0;)
                    if (names(*at[r][k])) {
                        row = squeeze(at[r][k]->Text);
                        from = k;
                        // A caption over several columns appears once in each, so equal pointers
                        // lead back to its first column. Box 73 on the 401 form thus counts as
                        // having a caption that opens the row, and it gets the column heading.
                        while (from > 0 && at[r][from - 1] == at[r][k])
                            --from;
                        break;
                    }
                // The goods or fixed-asset part and the column's heading read
                // as one: "進貨及費用金額".
                bool part = false;
                // For box 28 the part "進貨及費用" stands in column 1 beside a voucher kind two rows
                // tall. The kind goes in front, and the column's "金額" is then added without a
                // blank: "… 進貨及費用金額".
                if (from == 1 && names(*at[r][0]) && at[r][0]->RowSpan > 1) {
                    row = squeeze(at[r][0]->Text) + " " + row;
                    from = 0;
                    part = true;
                }
                // A caption that follows an amount opens with its unit: "元(".
                for (const std::string lead : {"元", "(", " "})
                    if (row.rfind(lead, 0) == 0) row.erase(0, lead.size());
                // Goes from the top row down. Headings over several columns are passed over, so
                // boxes 28 and 29 get "金額" and "稅額" and not the shared heading above them. With
                // from above 0 no heading is added: box 27 on the 401 form is just "內含銷售固定資產".
                for (size_t k = 0; k < r && from == 0; ++k)
                    if (c < at[k].size() && at[k][c]->ColSpan == 1 && at[k][c]->RowSpan == 1 && names(*at[k][c])) {
                        col = squeeze(at[k][c]->Text);
                        break;
                    }
                const std::string both = row.empty() ? col : col.empty() ? row : row + (part ? "" : " ") + col;
                return B5(both.c_str());
            }
    }
    return std::string();
}

// Walks each grid from its top left corner, shifted by the pen's Dx and Dy, then places the free
// texts. Controls made here carry the pen's Tag; those that pen.Value adds are left as the
// callback made them. Returns the lowest edge reached, Dy included, or 0 for a form without grids
// and texts.
double LayReturnForm(TQRBand* band, const ReturnFormTable& form, const FormPen& pen) {
    // The pen may supply its own way of making labels; it gets the text in Big5 and must return a
    // label, as the tag is set on it at once.
    auto label = [&](double l, double t, double w, double h, const char* utf8, double size, TAlignment a) {
        TQRLabel* x = pen.Label ? pen.Label(band, l, t, w, h, B5(utf8), size, a)
                                : AddCaption(band, l, t, w, h, B5(utf8), size, a);
        x->Tag = pen.Tag;
        return x;
    };
    double bottom = 0;
    for (const FormGrid& g : form.Grids) {
        double y = g.Top + pen.Dy;
        for (const auto& row : g.Rows) {
            double x = g.Left + pen.Dx;
            size_t col = 0;
            for (const FormCell& c : row) {
                if (col >= g.Widths.size()) break;
                // A span that would pass the last column is cut there: two columns from the last
                // of four become one.
                const size_t span = std::min<size_t>(static_cast<size_t>(std::max(1, c.ColSpan)), g.Widths.size() - col);
                double w = 0;
                for (size_t k = 0; k < span; ++k)
                    w += g.Widths[col + k];
                col += span;
                // The cell above has already drawn its box over this place, so only the position
                // moves on.
                if (c.Covered) {
                    x += w;
                    continue;
                }
                const double h = g.RowHeight * std::max(1, c.RowSpan);
                AddBox(band, x, y, w, h)->Tag = pen.Tag;
                if (c.Box == 0) {
                    // Set in by 2 at the sides and 1 at top and bottom, which keeps the text off
                    // the frame.
                    TQRLabel* l = label(x + 2, y + 1, w - 4, h - 2, c.Text, pen.CaptionSize, taCenter);
                    l->WordWrap = true;
                    // A caption spaced out over its cell keeps to one line:
                    // its blanks narrow before it would wrap.
                    std::string text = c.Text;
                    // Tested without wrapping and with height to spare, so only the width decides.
                    // If the text is still too wide with single blanks left, it wraps, and the
                    // font shrinks below.
                    for (TQRFont f = l->Font; HasSpacing(text) &&
                                              !TextFits(f, Big5ToQString(B5(text.c_str())), QSizeF(w - 4, 1000), false);)
                        text = HalveSpacing(text);
                    l->Caption = B5(text.c_str());
                    l->Font.Size = FittingSize(l->Font, text.c_str(), pen.CaptionSize, w - 4, h - 2);
                    // Centred in the cell's height as well.
                    const double drop = std::floor((h - 2 - TextHeight(*l)) / 2);
                    if (drop > 0) {
                        l->Top += drop;
                        l->Height -= drop;
                    }
                    if (c.Corner) AddDiagonal(band, x, y, w, h)->Tag = pen.Tag;
                } else {
                    // The box number at the top left, the value right of it
                    // (the callers let an amount wider than the rest of the
                    // cell shrink).
                    const std::string number = std::to_string(c.Box) + c.Ref;
                    TQRLabel* n = label(x + 1, y + 1, 24, 10, number.c_str(), pen.NumberSize, taLeftJustify);
                    // The number takes at most half the cell, which leaves the other half to the
                    // value.
                    const double nw = std::min(w / 2, NumberWidth(n->Font, number) + 2);
                    n->Width = nw;
                    if (pen.Value) {
                        // The count shows what the callback added. Its control is moved only when
                        // it added exactly one and that is a label; otherwise everything stays
                        // where it was put.
                        const size_t before = band->Controls().size();
                        pen.Value(band, c, x + 1 + nw, y + 1, w - nw - 3, h - 2);
                        // The value's line centred in the cell's height, on
                        // the line of the row's caption.
                        if (band->Controls().size() == before + 1)
                            if (auto* v = dynamic_cast<TQRCustomLabel*>(band->Controls().back().get())) {
                                const double lh = LineHeight(v->Font);
                                if (lh > 0 && lh < h - 2) {
                                    // With a cell of 24 and a line of 10 the value starts 7 below
                                    // the cell's top and gets a height of 12; the limit keeps it
                                    // one unit above the lower frame.
                                    v->Top = y + std::floor((h - lh) / 2);
                                    v->Height = std::min(h - 1 - (v->Top - y), lh + 2);
                                }
                            }
                    }
                }
                x += w;
            }
            // One row height even when the row holds tall cells, since the rows they reach into
            // follow with covered places.
            y += g.RowHeight;
        }
        // Grids stand side by side, so the last one drawn need not be the lowest.
        bottom = std::max(bottom, y);
    }
    for (const FormText& t : form.Texts) {
        // Skipped before the lowest edge is updated, so a text left off the receipt takes no room
        // there.
        if (pen.Receipt && !t.OnReceipt) continue;
        bottom = std::max(bottom, t.Top + pen.Dy + t.Height);
        if (t.Frame) AddBox(band, t.Left + pen.Dx, t.Top + pen.Dy, t.Width, t.Height)->Tag = pen.Tag;
        if (!*t.Text) continue;
        TQRLabel* l = label(t.Left + pen.Dx, t.Top + pen.Dy, t.Width, t.Height, t.Text, t.Size, taLeftJustify);
        l->WordWrap = t.Wrap;
        l->MinFontSize = 4;
    }
    return bottom;
}

} // namespace vkr
