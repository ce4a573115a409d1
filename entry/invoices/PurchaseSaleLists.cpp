/*
 * Selects and prints the purchase, sale, used-car, blank-invoice and auction lists of one
 * taxpayer. RunBuySaleList checks the taxpayer number, has SelectionFor turn the user's choice
 * into SQL with bound values, fetches the rows and hands them to the report that MakeBuySaleReport
 * picks. A report lays out its bands once in its constructor and fills their captions in
 * BeforePrint handlers while it prints. Row counters and sums are members that the report's own
 * BeforePrint resets and the detail handler advances, so a footer or summary is right only after
 * the details above it have run. The purchase and sale lists print a whole page of slots per
 * detail band; the others print one row per band.
 */
#include "entry/invoices/PurchaseSaleLists.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vkr {

namespace {

std::string Trim(const std::string& s) {
    return std::string(TrimSpaces(s));
}

// Seven zeros count as no date, just like a blank field, so SelectionFor leaves that end of the
// range open.
bool DateGiven(const std::string& d) {
    const std::string t = Trim(d);
    return !t.empty() && t != "0000000";
}

// Fixed point with four decimals.
int64_t FixedPoint4(double v) {
    // Sums of whole ten-thousandths are exact, where adding doubles row by row could drift. The
    // product is rounded, not cut: 12.34567 becomes 123457.
    return static_cast<int64_t>(std::llround(v * 10000));
}
// Takes FixedPoint4's scale off again, so 12340000 prints as "1,234". The mask shows no decimals,
// which is why it is applied to a finished sum and not to the single rows.
std::string CurrencyText(int64_t c) {
    return FormatMask(static_cast<double>(c) / 10000.0, "#,##0");
}

// Landscape A4 body width (report units) with the lists' 10 mm margins.
constexpr double kBodyWidth = 1045;

} // namespace

// --- choice and selection ----------------------------------------------------------

std::vector<std::string> SortOptions(BuySaleList list, const std::vector<std::string>& shown) {
    // The position of a text here is the index SelectionFor uses in its ORDER BY lists, so a text
    // added, removed or moved needs the same change there. For blank invoices the caller's own
    // texts come back unchanged.
    switch (list) {
    case BuySaleList::Purchase:
        return {B5("格式代號+發票字軌號碼(其他憑證號碼)"),
                B5("格式代號+銷售人統一編號+發票字軌號碼(其他憑證號碼)"), B5("人工登錄排序"),
                B5("格式代號+人工登錄排序")};
    case BuySaleList::Sale:
        return {B5("格式代號+發票字軌號碼(其他憑證號碼)"),
                B5("格式代號+買受人統一編號+發票字軌號碼(其他憑證號碼)"), B5("人工登錄排序"),
                B5("格式代號+人工登錄排序")};
    case BuySaleList::UsedCar:
        return {B5("發票字軌號碼"), B5("人工登錄排序")};
    case BuySaleList::BlankInvoices:
        return shown;
    case BuySaleList::Auction:
        return {B5("執行案號"), B5("拍定或承受日期")};
    }
    return {};
}

int DefaultSort(BuySaleList list) {
    // The results are positions in SortOptions. The -1 for blank invoices matches no entry, and
    // SelectionFor then adds no ORDER BY; used cars start with position 1, the order of
    // SERIAL_NO_N7.
    switch (list) {
    case BuySaleList::Purchase:
    case BuySaleList::Sale:
    case BuySaleList::Auction:
        return 0;
    case BuySaleList::UsedCar:
        return 1;
    case BuySaleList::BlankInvoices:
        return -1;
    }
    return 0;
}

Selection SelectionFor(const BuySaleListChoice& c, const std::string& period) {
    Selection s;
    // Stores a value and returns the placeholder named after its position: the first call gives
    // ":p0", the second ":p1". The names therefore hold only as long as nothing else is inserted
    // into or removed from Values.
    auto bind = [&s](const std::string& v) {
        s.Values.push_back(v);
        return ":p" + std::to_string(s.Values.size() - 1);
    };
    std::string sql;
    // Purchases and sales share one table and are told apart by the first digit of FORMAT_CD, 2
    // for purchases and 3 for sales. The other conditions and the order are appended behind this
    // text, so each case must end inside its WHERE clause.
    switch (c.List) {
    case BuySaleList::Purchase:
        sql = "SELECT * FROM VKRDB1_BUYSALE WHERE BAN = " + bind(c.Ban) + " AND FORMAT_CD LIKE '2%'";
        break;
    case BuySaleList::Sale:
        sql = "SELECT * FROM VKRDB1_BUYSALE WHERE BAN = " + bind(c.Ban) + " AND FORMAT_CD LIKE '3%'";
        break;
    case BuySaleList::UsedCar:
        sql = "SELECT * FROM VKRDB1_MOTOPRS WHERE BAN = " + bind(c.Ban);
        break;
    case BuySaleList::BlankInvoices: {
        // The bracket opened here closes after the second format test; without it the OR would let
        // rows of other taxpayers and levy types through. Each format accepts only the tracks
        // VKRDB1_INVOWORD lists for the period, format 32 with type 3 and format 35 with type 6.
        // The values come out as :p0 for the BAN and :p1 and :p2 for the period, which is bound
        // twice.
        sql = "SELECT * FROM VKRDB1_BUYSALE WHERE BAN = " + bind(c.Ban) + " AND LEVY_TP = 'D' AND (";
        sql +=
            "(FORMAT_CD = '32' AND INVO_TRACK IN (SELECT INVO_TRACK FROM VKRDB1_INVOWORD WHERE FORMAT_CD = "
            "'32' AND INVO_TYPE = '3' AND INVO_YYMM = " +
            bind(period) + "))";
        sql += " OR (FORMAT_CD = '35' AND INVO_TRACK IN (SELECT INVO_TRACK FROM VKRDB1_INVOWORD WHERE "
               "FORMAT_CD = '35' AND INVO_TYPE = '6' AND INVO_YYMM = " +
               bind(period) + ")))";
        break;
    }
    case BuySaleList::Auction:
        sql = "SELECT * FROM VKRDB1_AUC_EVIDENCE WHERE BAN = " + bind(c.Ban);
        break;
    }
    if (c.ByEntryDates) {
        const bool from = DateGiven(c.StartDate), to = DateGiven(c.EndDate);
        // An empty Selection, without SQL or values, is how RunBuySaleList learns that a search by
        // entry dates was given no date. One date alone is enough: with just an end date on the
        // purchase list, Values holds the BAN as :p0 and the date as :p1.
        if (!from && !to) return {};
        if (from) sql += " AND CREATE_DATE >= " + bind(Trim(c.StartDate));
        if (to) sql += " AND CREATE_DATE <= " + bind(Trim(c.EndDate));
    }
    // Entry n of each list belongs to text n of SortOptions. The choice only picks among these
    // fixed column lists, so nothing the user typed gets into the ORDER BY clause.
    static const char* const purchase[] = {
        "FORMAT_CD, INVO_TRACK, INVO_B_NO, OTH_VOUCH_NO, LEVY_TP",
        "FORMAT_CD, SELLER_BAN, INVO_TRACK, INVO_B_NO, OTH_VOUCH_NO, LEVY_TP", "SERIAL_NO_N7",
        "FORMAT_CD, SERIAL_NO_N7"};
    static const char* const sale[] = {"FORMAT_CD, INVO_TRACK, INVO_B_NO, OTH_VOUCH_NO, LEVY_TP",
                                       "FORMAT_CD, BUYER_BAN, INVO_TRACK, INVO_B_NO, OTH_VOUCH_NO, LEVY_TP",
                                       "SERIAL_NO_N7", "FORMAT_CD, SERIAL_NO_N7"};
    static const char* const car[] = {"INVO_TRACK, INVO_NO, VOUCH_TP", "SERIAL_NO_N7"};
    // The null entry makes choice 3 valid but without an ORDER BY clause.
    static const char* const blank[] = {"FORMAT_CD, INVO_TRACK, INVO_B_NO, LEVY_TP",
                                        "FORMAT_CD, BUYER_BAN, INVO_TRACK, INVO_B_NO, LEVY_TP",
                                        "SERIAL_NO_N7", nullptr};
    static const char* const auction[] = {"CB_NO_1, AUC_DATE", "AUC_DATE, CB_NO_1"};
    const char* order = nullptr;
    // An index outside the list, such as the -1 from DefaultSort, leaves order null and the rows
    // unsorted. The pointer carries no length, so n must be the array's real number of entries.
    auto pick = [&](const char* const* list, int n) {
        if (c.Sort >= 0 && c.Sort < n) order = list[c.Sort];
    };
    switch (c.List) {
    case BuySaleList::Purchase:
        pick(purchase, 4);
        break;
    case BuySaleList::Sale:
        pick(sale, 4);
        break;
    case BuySaleList::UsedCar:
        pick(car, 2);
        break;
    case BuySaleList::BlankInvoices:
        pick(blank, 4);
        break;
    case BuySaleList::Auction:
        pick(auction, 2);
        break;
    }
    if (order) sql += std::string(" ORDER BY ") + order;
    s.Sql = sql;
    return s;
}

// --- slots and totals -----------------------------------------------------------------

std::vector<SlotPage> PaginateSlots(const std::vector<std::string>& formatCodes, size_t perPage) {
    std::vector<SlotPage> pages;
    // With no room on a page the test below would hold for each row and give it a page of its own,
    // so the answer is no pages instead.
    if (perPage == 0) return pages;
    for (size_t i = 0; i < formatCodes.size(); ++i) {
        // A page ends when it is full or when the format code changes from one row to the next.
        // Codes 21, 21, 25, 21 with two slots a page give the rows {0, 1}, {2} and {3}: a code
        // that comes back later starts a new page, so an order by serial number alone can give
        // many short pages. The pages keep row indexes, not copies of rows.
        if (pages.empty() || pages.back().FormatCd != formatCodes[i] || pages.back().Rows.size() >= perPage)
            pages.push_back({formatCodes[i], {}});
        pages.back().Rows.push_back(i);
    }
    return pages;
}

// Trims the joined text as a whole, so blanks within it stay. The result is both the printed
// voucher number and what AddPurchaseRow tests with ValidInvFmt; a change of the fields or their
// order can move amounts from one footer line to another.
std::string PurchaseVoucherNo(const PrintRows& rows, size_t r) {
    return Trim(rows.Get(r, "INVO_TRACK") + rows.Get(r, "INVO_B_NO") + rows.Get(r, "OTH_VOUCH_NO") +
                rows.Get(r, "CS_COLL_VAT_NO"));
}

// Unlike the purchase form this leaves CS_COLL_VAT_NO out.
std::string SaleVoucherNo(const PrintRows& rows, size_t r) {
    return Trim(rows.Get(r, "INVO_TRACK") + rows.Get(r, "INVO_B_NO") + rows.Get(r, "OTH_VOUCH_NO"));
}

// One column serves two fields, as its heading says: the last invoice number of a range or the
// buyer's number. If both are filled, both print, the invoice number first.
std::string SaleInvoBan(const PrintRows& rows, size_t r) {
    return Trim(rows.Get(r, "INVO_E_NO") + rows.Get(r, "BUYER_BAN"));
}

void AddPurchaseRow(PurchaseTotals& t, const PrintRows& rows, size_t r) {
    const int64_t amt = rows.Whole(r, "SALE_AMT_N12"), tax = rows.Whole(r, "BUSI_TAX_N10");
    const std::string levy = Trim(rows.Get(r, "LEVY_TP"));
    const int lv = std::atoi(levy.c_str());
    const std::string fmt = Trim(rows.Get(r, "FORMAT_CD"));
    const int f = std::atoi(fmt.c_str());
    // A taxable row outside formats 21 to 29 adds to no total, and neither does a levy type other
    // than 1, 2 or 3. Blank codes read as 0 through atoi and so fall out as well.
    if (lv == 1 && f >= 21 && f <= 29) {
        // Formats 22 and 27 have a footer of their own that separates valid invoice numbers from
        // other vouchers, and the latter by whether they carry tax. A format 22 row of 1000 with
        // tax 50 whose number ValidInvFmt turns down goes to OtherTaxAmt and OtherTaxTax; with tax
        // 0 or below it goes to the OtherZero pair. The remaining formats share the Taxable pair.
        if (f == 22 || f == 27) {
            if (ValidInvFmt(PurchaseVoucherNo(rows, r))) {
                t.InvoiceAmt += amt;
                t.InvoiceTax += tax;
            } else if (tax <= 0) {
                t.OtherZeroAmt += amt;
                t.OtherZeroTax += tax;
            } else {
                t.OtherTaxAmt += amt;
                t.OtherTaxTax += tax;
            }
        } else {
            t.TaxableAmt += amt;
            t.TaxableTax += tax;
        }
    } else if (lv == 2) {
        t.ZeroRateAmt += amt;
    } else if (lv == 3) {
        t.ExemptAmt += amt;
    }
}

void AddSaleRow(SaleTotals& t, const PrintRows& rows, size_t r) {
    const int64_t amt = rows.Whole(r, "SALE_AMT_N12"), tax = rows.Whole(r, "BUSI_TAX_N10");
    const std::string levy = Trim(rows.Get(r, "LEVY_TP"));
    // Levy codes are compared as text here, not as numbers, so "01" would match nothing although
    // AddPurchaseRow takes it for 1. Types other than 1, 2 and 3, such as the D of blank invoices,
    // add to no total.
    if (levy == "1") {
        // A taxable sale counts as made to a business only when it names a buyer and has no
        // SUMY_MK. A row with a mark goes to the others even if BUYER_BAN is filled.
        if (Trim(rows.Get(r, "SUMY_MK")).empty() && !Trim(rows.Get(r, "BUYER_BAN")).empty()) {
            t.ToBusinessAmt += amt;
            t.ToBusinessTax += tax;
        } else {
            t.ToOthersAmt += amt;
            t.ToOthersTax += tax;
        }
    } else if (levy == "2") {
        t.ZeroRateAmt += amt;
    } else if (levy == "3") {
        t.ExemptAmt += amt;
    }
}

size_t UsedCarPageCount(size_t rows) {
    // Rounds up: at 15 rows a page, 15 rows give 29 / 15 = 1 page and 16 give 30 / 15 = 2. An
    // empty list still counts as one page.
    return rows == 0 ? 1 : (rows + kUsedCarRowsPerPage - 1) / kUsedCarRowsPerPage;
}

// Only type 5 carries a name of its own; other types print as their bare code.
std::string UsedCarVoucherText(const std::string& vouchTp, const std::string& othVouchNm) {
    const std::string tp = Trim(vouchTp);
    if (tp != "5") return tp;
    const auto chars = Big5Chars(Trim(othVouchNm));
    std::string out = "5.";
    for (size_t i = 0; i < chars.size(); ++i) {
        // The blank before the eleventh character gives the word-wrapped cell a place to break.
        // The count runs over Big5Chars and not over bytes, so a double-byte character is never
        // cut by it.
        if (i == 10) out += " ";
        out += chars[i];
    }
    return out;
}

std::string AuctionPeriodText(const std::string& yyymm) {
    const std::string ym = Trim(yyymm);
    // The last two characters are the month and what stands before them is the year: "11203" gives
    // 112 and "03". A text of fewer than three characters has no year part, and 0 is printed.
    const int year = ym.size() >= 3 ? std::atoi(ym.substr(0, ym.size() - 2).c_str()) : 0;
    const std::string month = ym.size() >= 2 ? ym.substr(ym.size() - 2) : ym;
    char buf[64];
    // The year is padded to three places, so "09912" prints as 99 with an extra blank in front.
    // BlankListTitle keeps the year as text instead and would print 099.
    std::snprintf(buf, sizeof buf, " %3d", year);
    return B5("中華民國") + buf + B5("年") + " " +
           (month.size() < 2 ? std::string(2 - month.size(), ' ') : "") + month + B5("月份");
}

std::string BlankListTitle(const std::string& yyymm) {
    const std::string ym = Trim(yyymm);
    // "11203" gives "112" and "03". A text of one character is taken as the year, with the month
    // left empty, which also keeps the substr positions from running below zero.
    const std::string y = ym.size() >= 2 ? ym.substr(0, ym.size() - 2) : ym;
    const std::string m = ym.size() >= 2 ? ym.substr(ym.size() - 2) : "";
    return y + B5("年") + m + B5("月空白未使用之收銀機統一發票銷燬清冊");
}

// --- lists 151 and 152 -------------------------------------------------------------------

namespace {

// One column of the slot grid. Build draws headings and cells from the same table and FillPage
// writes to the cells by column number, so reordering a table means renumbering the captions in
// FillPage. A "\r" in a heading starts its second line.
struct GridCol {
    const char* head;
    double width;
    TAlignment align;
};

const GridCol kPurchaseCols[] = {
    {"憑證號碼", 92, taLeftJustify}, {"所屬年月", 42, taLeftJustify}, {"扣抵代號", 36, taCenter},
    {"銷售額", 78, taRightJustify},  {"稅額", 66, taRightJustify},    {"銷售人統編", 58, taLeftJustify},
    {"課稅別", 30, taCenter},        {"彙加註記", 36, taCenter},      {"彙加份數", 42, taRightJustify}};
const GridCol kSaleCols[] = {
    {"憑證號碼", 92, taLeftJustify}, {"(買受人統編)\r或(發票訖號)", 78, taLeftJustify},
    {"銷售額", 80, taRightJustify},  {"課稅別", 32, taCenter},
    {"稅額", 70, taRightJustify},    {"特種稅率", 40, taCenter},
    {"彙加註記", 40, taCenter},      {"通關\r方式", 36, taCenter}};

// The left edge of the right-hand grid. The purchase columns add up to 480 and the sale columns to
// 468, so at least 42 units stay free between the halves, and the right half ends at 522 + 480 =
// 1002, within kBodyWidth. Wider columns must keep to both limits.
constexpr double kHalfWidth = 522;
// Leaves room for the headings, which start at 16 and are 34 - 18 = 16 high, and for the line
// drawn at 33.
constexpr double kGridTop = 34;

} // namespace

// The pages are worked out before Build, and the handlers Build installs read them while printing.
// The format codes are trimmed on the way in, since the footer compares a page's code with "22"
// and "27" exactly. sale_ is fixed from here on and decides columns, slots, row height and footer.
TqrSlotList::TqrSlotList(bool sale, PrintRows rows, ListHeader header)
    : sale_(sale), rows_(std::move(rows)), header_(std::move(header)) {
    Page.Orientation = poLandscape;
    ReportTitle = sale_ ? B5("銷項明細清單") : B5("進項扣抵清單");
    std::vector<std::string> formats;
    formats.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        formats.push_back(Trim(rows_.Get(i, "FORMAT_CD")));
    pages_ = PaginateSlots(formats, sale_ ? kSaleSlots : kPurchaseSlots);
    Build();
}

void TqrSlotList::Build() {
    BeforePrint = [this](TQuickRep&, bool&) {
        // Starting from page 0 again lets the same report be run more than once. The totals get
        // one entry per page up front, so FillPage and the footer can index them by page.
        next_ = 0;
        purchaseTotals_.assign(pages_.size(), {});
        saleTotals_.assign(pages_.size(), {});
    };
    // next_ counts pages, not rows: one detail band is a whole grid.
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < pages_.size(); };

    // Page header: title, print date, version, page, the row's taxpayer.
    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 80;
    ListHeader h = header_;
    // The sale list swaps the leading label of the print date for its own. The old label is cut
    // off by its byte length, and the min keeps substr from throwing when the text is shorter than
    // that.
    if (sale_)
        h.PrintDate =
            B5("列印日期；") + h.PrintDate.substr(std::min(h.PrintDate.size(), B5("列印日期：").size()));
    AddListHeading(head, "", (sale_ ? B5("[VKRWR152]") : B5("[VKRWR151]")) + ReportTitle, h);
    if (sale_) {
        AddCaption(head, 320, 42, 200, 14, B5("資料所屬年月：") + header_.DataYm, 9);
        AddText(head, 0, 60, 100, 14, "營業人統一編號：", 9);
        headBan_ = AddCaption(head, 100, 60, 80, 14, "", 9);
        AddText(head, 190, 60, 64, 14, "格式代號：", 9);
        headFormat_ = AddCaption(head, 254, 60, 40, 14, "", 9);
        AddText(head, 300, 60, 64, 14, "稅籍編號：", 9);
        headLosn_ = AddCaption(head, 364, 60, 90, 14, "", 9);
    } else {
        AddText(head, 0, 60, 100, 14, "營業人統一編號：", 9);
        headBan_ = AddCaption(head, 100, 60, 80, 14, "", 9);
        AddText(head, 190, 60, 64, 14, "稅籍編號：", 9);
        headLosn_ = AddCaption(head, 254, 60, 90, 14, "", 9);
    }
    head->BeforePrint = [this](TQRBand&, bool&) {
        // Page numbers start at 1 and pages_ at 0, so this relies on one grid per printed page,
        // which ForceNewPage on the detail band provides. A page number of 0 would become a huge
        // index and be turned back by the next test.
        const size_t p = static_cast<size_t>(PageNumber() - 1);
        if (p >= pages_.size() || pages_[p].Rows.empty()) return;
        const size_t r = pages_[p].Rows.front();
        // The taxpayer is the buyer on a purchase and the seller on a sale.
        headBan_->Caption = rows_.Get(r, sale_ ? "SELLER_BAN" : "BUYER_BAN");
        headLosn_->Caption = rows_.Get(r, "VAT_LOSN_X9");
        // Created for the sale list only, so it may be null here.
        if (headFormat_) headFormat_->Caption = rows_.Get(r, "FORMAT_CD");
    };

    // The grid of one page.
    const GridCol* cols = sale_ ? kSaleCols : kPurchaseCols;
    const size_t ncols = sale_ ? std::size(kSaleCols) : std::size(kPurchaseCols);
    // The slots are split evenly between the halves, so the slot counts have to be even. An odd
    // count would leave one cell row too few, and FillPage stops at the last cell it has.
    const size_t perColumn = (sale_ ? kSaleSlots : kPurchaseSlots) / 2;
    const double rowH = sale_ ? 16 : 18;
    // The sale list's headings take two lines: its head row is taller.
    const double gridTop = sale_ ? kGridTop + 14 : kGridTop;
    TQRBand* det = AddBand(rbDetail);
    det->Height = gridTop + rowH * static_cast<double>(perColumn) + 4;
    det->ForceNewPage = true;
    AddText(det, 0, 0, 60, 14, "格式代號：", 9);
    gridFormat_ = AddCaption(det, 60, 0, 40, 14, "", 9);
    // Starts with empty cell lists, to which the loops below append one label per column. FillPage
    // depends on this order when it addresses a cell by slot and column number.
    cells_.assign(perColumn * 2, {});
    for (int half = 0; half < 2; ++half) {
        const double x0 = half * kHalfWidth;
        double x = x0;
        for (size_t c = 0; c < ncols; ++c) {
            AddText(det, x, 16, cols[c].width - 2, gridTop - 18, cols[c].head, 7, taCenter);
            x += cols[c].width;
        }
        AddHLine(det, x0, gridTop - 1, x - x0);
        for (size_t s = 0; s < perColumn; ++s) {
            // Slots run down the left half first and then down the right one: with 20 rows in a
            // column, the first row on the right is slot 20.
            const size_t slot = half * perColumn + s;
            double cx = x0;
            for (size_t c = 0; c < ncols; ++c) {
                // Left-aligned text starts 5 units further in, and the width shrinks by the same
                // amount. A 92-unit column gets a label 84 wide that starts at 5 and ends at 89, 3
                // units short of the next column as with the other alignments.
                const double pad = cols[c].align == taLeftJustify ? 5 : 0;
                auto* l = AddCaption(det, cx + pad, gridTop + rowH * static_cast<double>(s),
                                     cols[c].width - 3 - pad, rowH, "", 8, cols[c].align);
                l->Tag = 99;
                cells_[slot].push_back(l);
                cx += cols[c].width;
            }
        }
    }
    // The increment is what ends the report, through OnNeedData. From this point next_ names the
    // following page, which is why the footer goes by the page number instead.
    det->BeforePrint = [this](TQRBand&, bool&) { FillPage(next_++); };

    // Page footer: the page's totals.
    TQRBand* foot = AddBand(rbPageFooter);
    foot->Height = 96;
    // Left edges of the footer columns. The last value is only the right edge of column 4, so that
    // xs[c + 1] exists for it: its label is 580 - 470 - 6 = 104 wide.
    const double xs[] = {0, 150, 260, 360, 470, 580};
    if (!sale_) {
        AddText(foot, 0, 0, 40, 14, "本頁", 9);
        AddText(foot, 40, 0, 60, 14, "合計表", 9);
        AddText(foot, xs[1], 0, 210, 14, "應稅", 9, taCenter);
        AddText(foot, xs[3], 0, 110, 14, "免稅", 9, taCenter);
        AddText(foot, xs[4], 0, 110, 14, "零稅率", 9, taCenter);
        AddText(foot, xs[1], 16, 110, 14, "銷售金額合計", 9, taRightJustify);
        AddText(foot, xs[2], 16, 100, 14, "稅額合計", 9, taRightJustify);
        AddText(foot, xs[3], 16, 110, 14, "銷售金額合計", 9, taRightJustify);
        AddText(foot, xs[4], 16, 110, 14, "銷售金額合計", 9, taRightJustify);
        // tag 100: formats 22 and 27
        tag100_.push_back(AddText(foot, 0, 34, 150, 14, "二聯式收銀機", 9));
        tag100_.push_back(AddText(foot, 0, 50, 40, 14, "其他", 9));
        tag100_.push_back(AddText(foot, 0, 64, 40, 14, "憑證", 9));
        tag100_.push_back(AddText(foot, 40, 50, 110, 14, "稅額＝0", 9));
        tag100_.push_back(AddText(foot, 40, 66, 110, 14, "稅額≠0", 9));
        const double rowsY[] = {34, 50, 66};
        for (double y : rowsY)
            for (int c = 1; c <= 4; ++c) {
                // Exempt and zero-rate sums stand on the first line alone. footA_ thus gets 4 + 2
                // + 2 = 8 labels, in the same order as the array va in the footer's handler; the
                // two must change together.
                if (y != 34 && c > 2) continue;
                footA_.push_back(
                    AddCaption(foot, xs[c], y, xs[c + 1] - xs[c] - 6, 14, "", 9, taRightJustify));
            }
        for (auto* l : footA_) {
            l->Tag = 100;
            tag100_.push_back(l);
        }
        // tag 200: the other formats
        tag200_.push_back(AddText(foot, 0, 34, 60, 14, "格式代號", 9));
        // These five labels share the height of the first line of the tag 100 set, so both sets
        // must not show at once; the footer's handler enables one of them. The first holds the
        // format code and the other four match the array vb.
        for (int c = 0; c <= 4; ++c) {
            auto* l = AddCaption(foot, c == 0 ? 64 : xs[c], 34, c == 0 ? 40 : xs[c + 1] - xs[c] - 6, 14, "",
                                 9, c == 0 ? taLeftJustify : taRightJustify);
            l->Tag = 200;
            footB_.push_back(l);
            tag200_.push_back(l);
        }
        for (auto* c : tag100_)
            c->Tag = 100;
        for (auto* c : tag200_)
            c->Tag = 200;
    } else {
        AddText(foot, 0, 0, 80, 14, "本格式代號", 9);
        AddText(foot, 80, 0, 60, 14, "合計表", 9);
        AddText(foot, xs[1], 0, 210, 14, "應稅", 9, taCenter);
        AddText(foot, xs[3], 0, 110, 14, "免稅", 9, taCenter);
        AddText(foot, xs[4], 0, 110, 14, "零稅率", 9, taCenter);
        AddText(foot, xs[1], 16, 110, 14, "銷售金額合計", 9, taRightJustify);
        AddText(foot, xs[2], 16, 100, 14, "稅額合計", 9, taRightJustify);
        AddText(foot, 0, 34, 150, 14, "售予營業人", 9);
        AddText(foot, 0, 50, 150, 14, "售予非營業人", 9);
        // Four labels for the first line and two for the second, in the order of the array v in
        // the footer's handler: both amounts to businesses, exempt, zero-rate, then both amounts
        // to others.
        for (int c = 1; c <= 4; ++c)
            footA_.push_back(AddCaption(foot, xs[c], 34, xs[c + 1] - xs[c] - 6, 14, "", 9, taRightJustify));
        for (int c = 1; c <= 2; ++c)
            footA_.push_back(AddCaption(foot, xs[c], 50, xs[c + 1] - xs[c] - 6, 14, "", 9, taRightJustify));
    }
    foot->BeforePrint = [this](TQRBand&, bool&) {
        // The totals of this page were added up by FillPage when the detail band printed, so the
        // footer only reads them.
        const size_t p = static_cast<size_t>(PageNumber() - 1);
        if (p >= pages_.size()) return;
        auto a = [](int64_t v) { return Amount(static_cast<double>(v)); };
        if (sale_) {
            const SaleTotals& t = saleTotals_[p];
            const int64_t v[] = {t.ToBusinessAmt, t.ToBusinessTax, t.ExemptAmt,
                                 t.ZeroRateAmt,   t.ToOthersAmt,   t.ToOthersTax};
            for (size_t i = 0; i < footA_.size(); ++i)
                footA_[i]->Caption = a(v[i]);
            return;
        }
        const PurchaseTotals& t = purchaseTotals_[p];
        // Formats 22 and 27 show the three-line set and other formats the single line. Both flags
        // are set on each page, because the labels are reused and the previous page may have had
        // the other kind.
        const bool cashRegister = pages_[p].FormatCd == "22" || pages_[p].FormatCd == "27";
        for (auto* c : tag100_)
            c->Enabled = cashRegister;
        for (auto* c : tag200_)
            c->Enabled = !cashRegister;
        const int64_t va[] = {t.InvoiceAmt,   t.InvoiceTax,   t.ExemptAmt,   t.ZeroRateAmt,
                              t.OtherZeroAmt, t.OtherZeroTax, t.OtherTaxAmt, t.OtherTaxTax};
        for (size_t i = 0; i < footA_.size(); ++i)
            footA_[i]->Caption = a(va[i]);
        footB_[0]->Caption = pages_[p].FormatCd;
        const int64_t vb[] = {t.TaxableAmt, t.TaxableTax, t.ExemptAmt, t.ZeroRateAmt};
        for (size_t i = 0; i < 4; ++i)
            footB_[i + 1]->Caption = a(vb[i]);
    };
}

void TqrSlotList::FillPage(size_t p) {
    // A new page clears every slot and the totals.
    for (auto& slot : cells_)
        for (auto* l : slot)
            l->Caption.clear();
    // This test follows the clearing, so a page index past the end leaves an empty grid and not
    // the previous page's rows.
    if (p >= pages_.size()) return;
    const SlotPage& page = pages_[p];
    gridFormat_->Caption = page.FormatCd;
    // Starting from zero means that filling the same page twice does not double its totals.
    purchaseTotals_[p] = {};
    saleTotals_[p] = {};
    // Slots after the last row keep the blank captions set above, as on a page cut short by a
    // change of format.
    for (size_t s = 0; s < page.Rows.size() && s < cells_.size(); ++s) {
        const size_t r = page.Rows[s];
        auto& c = cells_[s];
        if (!sale_) {
            c[0]->Caption = PurchaseVoucherNo(rows_, r);
            c[1]->Caption = SlashYm(rows_.Get(r, "DATA_YYMM_X5"));
            c[2]->Caption = rows_.Get(r, "CREDIT_DED_CD");
            c[3]->Caption = Amount(rows_.Num(r, "SALE_AMT_N12"));
            c[4]->Caption = Amount(rows_.Num(r, "BUSI_TAX_N10"));
            c[5]->Caption = rows_.Get(r, "SELLER_BAN");
            c[6]->Caption = rows_.Get(r, "LEVY_TP");
            c[7]->Caption = rows_.Get(r, "SUMY_MK");
            // A row marked B shows a fixed text in place of its number of copies.
            c[8]->Caption = Trim(rows_.Get(r, "SUMY_MK")) == "B" ? B5("(分攤)") : rows_.Get(r, "SUMY_COPY");
            // Added in the same loop that fills the cells, so the footer covers just the rows
            // standing on this page.
            AddPurchaseRow(purchaseTotals_[p], rows_, r);
        } else {
            c[0]->Caption = SaleVoucherNo(rows_, r);
            c[1]->Caption = SaleInvoBan(rows_, r);
            c[2]->Caption = Amount(rows_.Num(r, "SALE_AMT_N12"));
            c[3]->Caption = rows_.Get(r, "LEVY_TP");
            c[4]->Caption = Amount(rows_.Num(r, "BUSI_TAX_N10"));
            c[5]->Caption = rows_.Get(r, "SP_TAX_RATE");
            c[6]->Caption = rows_.Get(r, "SUMY_MK");
            c[7]->Caption = rows_.Get(r, "PCTS_MODE");
            AddSaleRow(saleTotals_[p], rows_, r);
        }
    }
}

// --- list 194 ---------------------------------------------------------------------------------

TqrVKRWR194::TqrVKRWR194(PrintRows rows, ListHeader header, ListTaxpayer tp)
    : rows_(std::move(rows)), header_(std::move(header)), tp_(std::move(tp)) {
    Page.Orientation = poLandscape;
    ReportTitle = B5("營業人購買舊乘人小汽車及機車進項憑證明細表");
    // The sums grow with each printed row, so a second run without this reset would add to the
    // first one's result.
    BeforePrint = [this](TQuickRep&, bool&) {
        next_ = 0;
        onPage_ = 0;
        prsAmt_ = 0;
        credit_ = 0;
    };
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rows_.size(); };

    TQRBand* head = AddBand(rbPageHeader);
    head->Height = 92;
    AddListHeading(head, "", ReportTitle, header_);
    auto* period = AddCaption(head, 0, 58, kBodyWidth, 14, "", 10, taCenter);
    AddCaption(head, 0, 74, 180, 14, B5("統一編號：") + tp_.Ban, 9);
    AddCaption(head, 180, 74, 600, 14, B5("營業人名稱：") + tp_.Name, 9);
    AddCaption(head, 800, 74, kBodyWidth - 800, 14, B5("稅籍編號：") + tp_.Losn, 9);
    head->BeforePrint = [this, period](TQRBand&, bool&) {
        onPage_ = 0;
        if (rows_.empty()) return;
        const std::string ym = rows_.Get(0, "DATA_YYMM_X5");
        // The period comes from the first row and needs its five characters: "11203" prints as
        // year 112 and month 03. With a shorter text the caption stays as it is, and substr is not
        // asked for a position behind the end.
        if (ym.size() >= 5)
            period->Caption = B5("中華民國 ") + ym.substr(0, 3) + B5(" 年 ") + ym.substr(3, 2) + B5(" 月份");
    };

    struct Col {
        const char* head;
        double w;
        TAlignment a;
    };
    static const Col cols[] = {{"序號", 30, taRightJustify},
                               {"車種", 26, taCenter},
                               {"車號", 56, taLeftJustify},
                               {"發票日期", 52, taCenter},
                               {"字軌", 26, taCenter},
                               {"發票號碼", 64, taLeftJustify},
                               {"銷售額", 78, taRightJustify},
                               {"稅額", 66, taRightJustify},
                               {"原車主姓名", 110, taLeftJustify},
                               {"原車主統編", 62, taLeftJustify},
                               {"購買日期", 52, taCenter},
                               {"買價", 78, taRightJustify},
                               {"進項金額", 78, taRightJustify},
                               {"進項稅額", 66, taRightJustify},
                               {"得扣抵進項稅額", 78, taRightJustify},
                               {"憑證種類", 120, taLeftJustify}};
    // The left edge of each column.
    std::vector<double> colX;
    // The footer uses these edges to place its totals. The widths put column 12 at 700 and column
    // 14 at 844, and the table ends at 1042, just inside kBodyWidth; a wider column has to take
    // its units from another.
    for (double at = 0; const Col& c : cols) {
        colX.push_back(at);
        at += c.w;
    }
    TQRBand* colHead = AddBand(rbColumnHeader);
    colHead->Height = 30;
    double x = 0;
    for (const Col& c : cols) {
        AddText(colHead, x, 4, c.w - 2, 24, c.head, 7, taCenter);
        x += c.w;
    }
    AddHLine(colHead, 0, 28, x);

    TQRBand* det = AddBand(rbDetail);
    det->Height = 14;
    std::vector<TQRLabel*> cells;
    x = 0;
    for (const Col& c : cols) {
        cells.push_back(AddCaption(det, x, 1, c.w - 3, 13, "", 8, c.a));
        x += c.w;
    }
    cells.back()->WordWrap = true;
    // The label pointers are captured by copy, since the local vector is gone once the constructor
    // returns and the handler runs later.
    det->BeforePrint = [this, cells, det](TQRBand&, bool&) {
        const size_t r = next_++;
        // A new page after every 15 rows.
        det->ForceNewPage = onPage_ >= kUsedCarRowsPerPage;
        // The flag is worked out anew for each row, so it drops back to false after a break. The
        // count restarts at 0 here and the next line counts this row as the first.
        if (det->ForceNewPage) onPage_ = 0;
        ++onPage_;
        cells[0]->Caption = std::to_string(r + 1);
        cells[1]->Caption = rows_.Get(r, "CAR_TYPE");
        cells[2]->Caption = rows_.Get(r, "CAR_NO");
        cells[3]->Caption = SlashYmd(rows_.Get(r, "INVO_DATE"));
        cells[4]->Caption = rows_.Get(r, "INVO_TRACK");
        cells[5]->Caption = Trim(rows_.Get(r, "INVO_TRACK") + rows_.Get(r, "INVO_NO"));
        cells[6]->Caption = Amount(rows_.Num(r, "SALE_AMT"));
        cells[7]->Caption = Amount(rows_.Num(r, "S_ITEM_TAX"));
        cells[8]->Caption = rows_.Get(r, "O_C_OWNER_NAME");
        cells[9]->Caption = rows_.Get(r, "O_C_OWNER_BAN");
        cells[10]->Caption = SlashYmd(rows_.Get(r, "BUY_DATE"));
        cells[11]->Caption = Amount(rows_.Num(r, "BUYER_AMT"));
        cells[12]->Caption = Amount(rows_.Num(r, "PRS_AMT"));
        cells[13]->Caption = Amount(rows_.Num(r, "PRS_TAX"));
        cells[14]->Caption = Amount(rows_.Num(r, "PT_CRD_PURCHS"));
        // Type 5 prints a code with a name, which needs a smaller font and a band of 18 units for
        // two lines. The size and both heights are set on each row, as the labels are reused and
        // would otherwise keep the look of the row before.
        const bool five = Trim(rows_.Get(r, "VOUCH_TP")) == "5";
        cells[15]->Caption = UsedCarVoucherText(rows_.Get(r, "VOUCH_TP"), rows_.Get(r, "OTH_VOUCH_NM"));
        cells[15]->Font.Size = five ? 6 : 8;
        det->Height = five ? 18 : 14;
        cells[15]->Height = det->Height - 1;
        // Running totals over the whole list, not per page: neither is reset when a page begins.
        prsAmt_ += rows_.Whole(r, "PRS_AMT");
        credit_ += rows_.Whole(r, "PT_CRD_PURCHS");
    };

    // The totals stand under their columns (進項金額 and 得扣抵進項稅額),
    // the caption before them on two lines.
    TQRBand* foot = AddBand(rbPageFooter);
    foot->Height = 50;
    // The line ends at the table's right edge, the start of the last column plus its width: 922 +
    // 120 = 1042.
    AddHLine(foot, 0, 0, colX.back() + cols[std::size(cols) - 1].w);
    AddText(foot, 0, 3, colX[12] - 6, 28,
            "合　　　　計（本表之「得扣抵進項稅額」，請併入申報書「進項」－「載有稅額之其他憑證」欄位填報）", 8)
        ->WordWrap = true;
    auto* prs = AddCaption(foot, colX[12], 3, cols[12].w - 3, 13, "", 8, taRightJustify);
    auto* cred = AddCaption(foot, colX[14], 3, cols[14].w - 3, 13, "", 8, taRightJustify);
    std::string phone = "(" + Trim(tp_.AgentTelArea) + ")" + Trim(tp_.AgentTel);
    if (!Trim(tp_.AgentTelExt).empty()) phone += "#" + Trim(tp_.AgentTelExt);
    AddText(foot, 0, 34, 60, 14, "電話：", 8);
    AddCaption(foot, 60, 34, 200, 14, phone, 8);
    // The totals print on the last page only.
    foot->BeforePrint = [this, prs, cred](TQRBand&, bool& print) {
        // The sums are complete only when the last row has printed; on an earlier page they would
        // cover the rows so far and not the list.
        print = LastPage();
        prs->Caption = Amount(static_cast<double>(prsAmt_));
        cred->Caption = Amount(static_cast<double>(credit_));
    };
}

// --- list 156 ----------------------------------------------------------------------------------

TqrVKRWR156::TqrVKRWR156(PrintRows rows, ListHeader header, ListTaxpayer tp, std::string addressee)
    : rows_(std::move(rows)) {
    // The header, taxpayer and addressee go into captions while the bands are built and are not
    // needed afterwards. What the detail handler reads later is held in rows_ or captured by copy.
    Page.Orientation = poLandscape;
    ReportTitle = BlankListTitle(header.DataYm);
    BeforePrint = [this](TQuickRep&, bool&) { next_ = 0; };
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rows_.size(); };

    TQRBand* title = AddBand(rbTitle);
    title->Height = 70;
    AddCaption(title, 0, 0, kBodyWidth, 22, ReportTitle, 14, taCenter);
    AddText(title, 0, 24, kBodyWidth, 14, "（電子申報）", 10, taCenter);
    AddBox(title, 300, 44, 10, 10);
    AddText(title, 314, 42, 150, 14, "營業人自行銷燬", 10);
    AddBox(title, 500, 44, 10, 10);
    AddText(title, 514, 42, 150, 14, "送稽徵機關銷燬", 10);
    AddCaption(title, 0, 56, 300, 14, header.VersionLine, 8);

    struct Col {
        const char* head;
        double w;
    };
    static const Col cols[] = {{"營業人名稱", 260},       {"統一編號", 90}, {"稅籍編號", 100},
                               {"發票類別", 80},          {"銷燬組數", 80}, {"字軌", 60},
                               {"起 　訖 　號 　碼", 200}};
    TQRBand* colHead = AddBand(rbColumnHeader);
    colHead->Height = 22;
    double x = 0;
    for (const Col& c : cols) {
        AddBox(colHead, x, 0, c.w, 22);
        AddText(colHead, x, 4, c.w, 14, c.head, 9, taCenter);
        x += c.w;
    }
    // The taxpayer's name wraps at the bytes its cell holds; the row is as
    // tall as its lines.
    const std::string name = CutChineseWrap(tp.Name, 40);
    // The number of "\r" in the wrapped name sets the row height, with one line as the least. Two
    // of them give a band of 6 + 15 * 2 = 36 units.
    const int nameLines = std::max<int>(1, static_cast<int>(std::count(name.begin(), name.end(), '\r')));
    TQRBand* det = AddBand(rbDetail);
    // Set before the loop below, which sizes boxes and cells from it. One height serves all rows
    // because the name is the same in each, so the handler need not change it.
    det->Height = 6 + 15 * nameLines;
    std::vector<TQRLabel*> cells;
    x = 0;
    for (const Col& c : cols) {
        AddBox(det, x, 0, c.w, det->Height);
        cells.push_back(AddCaption(det, x + 3, 3, c.w - 6, det->Height - 4, "", 9, taCenter));
        x += c.w;
    }
    // The loop centres all cells; the name is the one exception.
    cells[0]->Alignment = taLeftJustify;
    det->BeforePrint = [this, cells, name](TQRBand&, bool&) {
        const size_t r = next_++;
        const std::string fmt = Trim(rows_.Get(r, "FORMAT_CD"));
        cells[0]->Caption = name;
        cells[1]->Caption = rows_.Get(r, "BAN");
        cells[2]->Caption = rows_.Get(r, "VAT_LOSN_X9");
        // The printed numbers are the INVO_TYPE values SelectionFor pairs with these formats, and
        // the note at the foot of the list explains them. An unexpected format prints as its own
        // code.
        cells[3]->Caption = fmt == "32" ? "(3)" : fmt == "35" ? "(6)" : fmt;
        // The number of destroyed sets has no source in the tables: left blank.
        cells[4]->Caption.clear();
        cells[5]->Caption = rows_.Get(r, "INVO_TRACK");
        cells[6]->Caption = rows_.Get(r, "INVO_B_NO") + "~" + rows_.Get(r, "INVO_E_NO");
    };

    TQRBand* sum = AddBand(rbSummary);
    sum->Height = 170;
    AddCaption(sum, 0, 10, 700, 14, B5("此致"), 10);
    AddCaption(sum, 40, 28, 700, 14, addressee, 10);
    AddText(sum, 0, 50, 300, 14, "營業人：", 10);
    AddText(sum, 300, 50, 300, 14, "聯絡人：", 10);
    AddText(sum, 600, 50, 300, 14, "電話：", 10);
    AddText(sum, 0, 72, 300, 14, "收件單位：", 10);
    AddText(sum, 300, 72, 300, 14, "收件日期：", 10);
    AddText(sum, 600, 72, 300, 14, "收件編號：", 10);
    AddText(sum, 0, 100, kBodyWidth, 14, "註：一、本清冊應隨同當期營業稅申報書一併申報。", 9);
    AddText(sum, 0, 116, kBodyWidth, 14,
            "　　二、發票類別：（3）二聯式收銀機發票、（6）三聯式收銀機發票（含加副聯）", 9);
}

// --- list 158 -----------------------------------------------------------------------------------

TqrVKRWR158::TqrVKRWR158(PrintRows rows, ListHeader header, ListTaxpayer tp) : rows_(std::move(rows)) {
    Page.Orientation = poLandscape;
    ReportTitle = B5("營業人向法院或行政執行機關拍定或承受貨物申報進項憑證明細表");
    BeforePrint = [this](TQuickRep&, bool&) {
        next_ = 0;
        // The first index is the deduction code, 0 for code 1 and 1 for code 2; the second is 0
        // for the amount and 1 for the tax. The values are in ten-thousandths, as FixedPoint4
        // gives them.
        for (auto& a : sums_)
            a[0] = a[1] = 0;
    };
    OnNeedData = [this](TQuickRep&, bool& more) { more = next_ < rows_.size(); };

    TQRBand* title = AddBand(rbTitle);
    title->Height = 96;
    AddCaption(title, 0, 0, kBodyWidth, 22, ReportTitle, 13, taCenter);
    AddCaption(title, 0, 24, kBodyWidth, 14, AuctionPeriodText(header.DataYm), 10, taCenter);
    AddCaption(title, 0, 40, 300, 14, header.VersionLine, 8);
    AddText(title, 0, 58, 60, 14, "統一編號", 9);
    // One box per character, with a fixed number of boxes: a shorter number leaves the last ones
    // blank, and characters past the eighth are not printed. The boxes end at 60 + 16 * 8 = 188,
    // before the next label at 200.
    for (size_t i = 0; i < 8; ++i) {
        AddBox(title, 60 + 16 * static_cast<double>(i), 56, 16, 18);
        AddCaption(title, 60 + 16 * static_cast<double>(i), 58, 16, 14,
                   i < tp.Ban.size() ? tp.Ban.substr(i, 1) : "", 9, taCenter);
    }
    AddText(title, 200, 58, 60, 14, "稅籍編號", 9);
    // Nine boxes built the same way, ending at 260 + 16 * 9 = 404, before the name's label at 420.
    for (size_t i = 0; i < 9; ++i) {
        AddBox(title, 260 + 16 * static_cast<double>(i), 56, 16, 18);
        AddCaption(title, 260 + 16 * static_cast<double>(i), 58, 16, 14,
                   i < tp.Losn.size() ? tp.Losn.substr(i, 1) : "", 9, taCenter);
    }
    AddText(title, 420, 58, 70, 14, "營業人名稱", 9);
    AddCaption(title, 490, 56, 300, 36, CutChineseWrap(tp.Name, 32), 9);

    struct Col {
        const char* head;
        double w;
        TAlignment a;
    };
    static const Col cols[] = {{"項次", 30, taRightJustify},
                               {"執行案號", 110, taLeftJustify},
                               {"貨物名稱", 100, taLeftJustify},
                               {"原持有人名稱", 130, taLeftJustify},
                               {"原持有人統編", 70, taLeftJustify},
                               {"拍定或承受日期", 70, taCenter},
                               {"拍定或承受價額", 100, taRightJustify},
                               {"取得憑證日期", 70, taCenter},
                               {"扣抵代號", 40, taCenter},
                               {"進項金額", 110, taRightJustify},
                               {"進項稅額", 100, taRightJustify}};
    TQRBand* colHead = AddBand(rbColumnHeader);
    colHead->Height = 30;
    double x = 0;
    for (const Col& c : cols) {
        AddBox(colHead, x, 0, c.w, 30);
        AddText(colHead, x + 1, 2, c.w - 2, 26, c.head, 8, taCenter)->WordWrap = true;
        x += c.w;
    }
    // The table's right edge, 930 with these widths. The summary counts back from it to put its
    // sums under their columns: the tax at 930 - 100 = 830 and the amount at 830 - 110 = 720.
    const double total = x;
    TQRBand* det = AddBand(rbDetail);
    det->Height = 16;
    std::vector<TQRLabel*> cells;
    std::vector<TQRShape*> boxes;
    x = 0;
    for (const Col& c : cols) {
        boxes.push_back(AddBox(det, x, 0, c.w, 16));
        cells.push_back(AddCaption(det, x + 2, 2, c.w - 4, 14, "", 8, c.a));
        x += c.w;
    }
    det->BeforePrint = [this, cells, boxes, det](TQRBand&, bool&) {
        const size_t r = next_++;
        // Counts the "\r" of a wrapped text, with one line as the least so that an empty field
        // still gets a row of normal height.
        auto lines = [](const std::string& wrapped) {
            int n = 0;
            for (char ch : wrapped)
                if (ch == '\r') ++n;
            return std::max(1, n);
        };
        const std::string caseNo =
            CutChineseWrap(rows_.Get(r, "CB_NO_2") + B5("年") + rows_.Get(r, "CB_NO_3") + B5("字") +
                               B5("第") + rows_.Get(r, "CB_NO_4") + B5("號"),
                           16);
        const std::string goods = CutChineseWrap(rows_.Get(r, "GOODS_NAME"), 14);
        const std::string owner = CutChineseWrap(rows_.Get(r, "OWNER_NAME"), 20);
        cells[0]->Caption = std::to_string(r + 1);
        cells[1]->Caption = caseNo;
        cells[2]->Caption = goods;
        cells[3]->Caption = owner;
        cells[4]->Caption = rows_.Get(r, "OWNER_BAN");
        cells[5]->Caption = rows_.Get(r, "AUC_DATE");
        cells[6]->Caption = FormatMask(rows_.Num(r, "AUC_AMT"), "#,##0");
        cells[7]->Caption = rows_.Get(r, "CERT_DATE");
        cells[8]->Caption = rows_.Get(r, "CREDIT_DED_CD");
        cells[9]->Caption = FormatMask(rows_.Num(r, "PRS_AMT"), "#,##0");
        cells[10]->Caption = FormatMask(rows_.Num(r, "PRS_TAX"), "#,##0");
        // The tallest of the three wrapped cells sets the row: two lines give a band of 5 + 14 * 2
        // = 33 units, boxes of 33 and labels of 31. All heights are set again on each row, since a
        // tall row would otherwise leave the next one tall.
        const int n = std::max({lines(caseNo), lines(goods), lines(owner)});
        det->Height = 5 + 14 * n;
        for (auto* b : boxes)
            b->Height = det->Height;
        for (auto* c : cells)
            c->Height = det->Height - 2;
        const std::string cd = Trim(rows_.Get(r, "CREDIT_DED_CD"));
        // A row with another deduction code is printed but added to neither sum.
        if (cd == "1" || cd == "2") {
            // Code 1 goes to the summary's first line and code 2 to its second.
            auto& s = sums_[cd == "2" ? 1 : 0];
            s[0] += FixedPoint4(rows_.Num(r, "PRS_AMT"));
            s[1] += FixedPoint4(rows_.Num(r, "PRS_TAX"));
        }
    };

    // The sums under the columns of 進項金額 and 進項稅額, right-aligned as
    // the rows' amounts are.
    const double amtX = total - cols[10].w - cols[9].w, taxX = total - cols[10].w;
    TQRBand* sum = AddBand(rbSummary);
    sum->Height = 44;
    AddBox(sum, 0, 0, amtX, 40);
    AddBox(sum, amtX, 0, cols[9].w, 40);
    AddBox(sum, taxX, 0, cols[10].w, 40);
    AddText(sum, 4, 12, 200, 14, "合         計", 9);
    AddText(sum, 420, 4, amtX - 424, 14, "進貨及費用（申報書第36、37欄）", 8);
    AddText(sum, 420, 22, amtX - 424, 14, "固定資產（申報書第38、39欄）", 8);
    auto* a1 = AddCaption(sum, amtX + 2, 4, cols[9].w - 4, 14, "", 8, taRightJustify);
    auto* t1 = AddCaption(sum, taxX + 2, 4, cols[10].w - 4, 14, "", 8, taRightJustify);
    auto* a2 = AddCaption(sum, amtX + 2, 22, cols[9].w - 4, 14, "", 8, taRightJustify);
    auto* t2 = AddCaption(sum, taxX + 2, 22, cols[10].w - 4, 14, "", 8, taRightJustify);
    // Filled when the summary band prints and not when it is built, because the sums are known
    // only after the last detail row.
    sum->BeforePrint = [this, a1, t1, a2, t2](TQRBand&, bool&) {
        a1->Caption = CurrencyText(sums_[0][0]);
        t1->Caption = CurrencyText(sums_[0][1]);
        a2->Caption = CurrencyText(sums_[1][0]);
        t2->Caption = CurrencyText(sums_[1][1]);
    };
}

// --- building and running -------------------------------------------------------------------

std::unique_ptr<TQuickRep> MakeBuySaleReport(BuySaleList list, PrintRows rows, const ListHeader& header,
                                             const ListTaxpayer& tp, const std::string& addressee) {
    // Nothing to print gives null. RunBuySaleList has turned back an empty result before it calls
    // this and uses the report without testing it, so a new list kind needs a case here before it
    // can be run.
    if (rows.empty()) return nullptr;
    switch (list) {
    case BuySaleList::Purchase:
        return std::make_unique<TqrVKRWR151>(std::move(rows), header);
    case BuySaleList::Sale:
        return std::make_unique<TqrVKRWR152>(std::move(rows), header);
    case BuySaleList::UsedCar:
        return std::make_unique<TqrVKRWR194>(std::move(rows), header, tp);
    case BuySaleList::BlankInvoices:
        return std::make_unique<TqrVKRWR156>(std::move(rows), header, tp, addressee);
    case BuySaleList::Auction:
        return std::make_unique<TqrVKRWR158>(std::move(rows), header, tp);
    }
    return nullptr;
}

BuySaleRunResult RunBuySaleList(const BuySaleListChoice& choice) {
    // Each refusal below shows one message and returns flags for the caller to act on. Close stays
    // unset on all of them and is set only after the preview has run.
    BuySaleRunResult res;
    const std::string ban = Trim(choice.Ban);
    if (ban.empty()) {
        MessageDlg(GetError("ERR2323"), mtError, mbOK, 0);
        res.FocusBan = true;
        return res;
    }
    if (!Verify_Ban(ban)) {
        MessageDlg(GetError("ERR2102"), mtError, mbOK, 0);
        // A number that fails the check is cleared as well as focused; the blank one above had
        // nothing to clear.
        res.ClearBan = res.FocusBan = true;
        return res;
    }
    TTable* applyer = GetApplyer(ban);
    if (!applyer || applyer->Eof()) {
        MessageDlg(GetError("ERR2003"), mtError, mbOK, 0);
        res.ClearBan = res.FocusBan = true;
        return res;
    }
    ListTaxpayer tp;
    tp.Ban = ban;
    // The lookup may find no record; name, Losn and HsnCd are then left empty and the run goes on.
    if (auto rec = GetBanRec(ban)) {
        tp.Name = rec->Name;
        tp.Losn = rec->LOSN;
        tp.HsnCd = rec->HSN_CD;
    }
    auto field = [applyer](const char* name) {
        TField* f = applyer->FieldByName(name);
        // A missing or null column counts as empty text, so an incomplete taxpayer record does not
        // stop the list.
        return f && !f->IsNull() ? f->AsString() : std::string();
    };
    tp.AgentTelArea = field("AGENT_TEL_AREA_NO");
    tp.AgentTel = field("AGENT_TEL_NO");
    tp.AgentTelExt = field("AGENT_TEL_EXT_NO");

    // SelectionFor binds the number as it stands, so it gets a copy of the choice holding the
    // trimmed number.
    BuySaleListChoice c = choice;
    c.Ban = ban;
    const Selection sel = SelectionFor(c, gDATAYM);
    // Empty SQL means that entry dates were asked for and both were blank. The taxpayer number is
    // not at fault here, so the flags for it stay unset.
    if (sel.Sql.empty()) {
        MessageDlg(B5("[資料登入起訖日期]不得均為空白！"), mtError, mbOK, 0);
        return res;
    }
    PrintRows rows = SelectRows(VKRWIN, sel.Sql, sel.Values);
    if (rows.empty()) {
        MessageDlg(c.List == BuySaleList::Purchase ? B5("無相關條件之進項資料！請確認列印範圍是否正確。")
                                                   : B5("無相關條件之銷項資料！請確認列印範圍是否正確。"),
                   mtError, mbOK, 0);
        res.FocusBan = true;
        return res;
    }
    ListHeader header{ListPrintDate(), ListVersionLine(), gDATAYM};
    std::string addressee;
    // Only the blank-invoice list prints an addressee, so the office lookups are left out for the
    // others.
    if (c.List == BuySaleList::BlankInvoices) {
        const bool newNames = FnStartOrgNewName(gDATAYM, TodayYYYYMMDD());
        // The office is looked up under HsnCd followed by the first two characters of Losn. The
        // text "null" is treated as no match and gives way to a general wording.
        std::string office =
            GetDESCByID("OR", tp.HsnCd + tp.Losn.substr(0, std::min<size_t>(2, tp.Losn.size())));
        if (office == "null") office = B5("分局 / 稽徵所 (服務處)");
        addressee = B5("Velmora") + FnGetOrgNewNMFrom2013(newNames, tp.HsnCd, 0) + office;
    }
    // The rows are moved into the report and must not be read after this line, which is one reason
    // the empty test stands above it.
    std::unique_ptr<TQuickRep> rep = MakeBuySaleReport(c.List, std::move(rows), header, tp, addressee);
    rep->Page.Orientation = poLandscape;
    rep->Prepare();
    rep->Preview();
    res.Close = true;
    return res;
}

} // namespace vkr
