#pragma once
// The purchase and sale check lists of one taxpayer of the period: the
// purchase deduction list (151), the sale detail list (152), the used-car
// voucher list (194), the destruction list of blank cash-register invoices
// (156) and the court-auction voucher list (158).
//
// The work is split so that each step can be tested on plain values: the
// selection (statement and bound values), the pages of row slots with their
// page totals, and the reports, which lay out those pages with the report
// kit. No widget is used here; the run reaches the user through message
// boxes and the report viewer.

#include "entry/shell/ListPrint.h"
#include "platform/report/QuickRpt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vkr {

// --- the choice of the dialog --------------------------------------------------

enum class BuySaleList { Purchase = 0, Sale = 1, UsedCar = 2, BlankInvoices = 3, Auction = 4 };

struct BuySaleListChoice {
    std::string Ban;
    BuySaleList List = BuySaleList::Purchase;
    bool ByEntryDates = false;      // "資料登錄期間"
    std::string StartDate, EndDate; // ROC YYYMMDD; "" or "0000000" when not given
    int Sort = 0;                   // position of "列印順序"
};

// The options of "列印順序" for a list; the blank-invoice list keeps the
// options shown before (`shown`).
std::vector<std::string> SortOptions(BuySaleList list, const std::vector<std::string>& shown);
// The option chosen when the list changes to `list` (-1: keep the position).
int DefaultSort(BuySaleList list);

// A statement with its bound values (":p0", ":p1", …).
struct Selection {
    std::string Sql;
    std::vector<std::string> Values;
};
// The selection of a list, or an empty statement when the entry-date range
// is chosen without either date. `period` is the filing month (gDATAYM).
Selection SelectionFor(const BuySaleListChoice& c, const std::string& period);

// --- pages of row slots (lists 151 and 152) ------------------------------------

// One page: its format code and the rows (indexes into the selection) in
// slot order.
struct SlotPage {
    std::string FormatCd;
    std::vector<size_t> Rows;
};
// Rows in selection order go into pages of `slots` slots; a row whose format
// differs from the rows on the page, or that finds the page full, starts a
// new page.
std::vector<SlotPage> PaginateSlots(const std::vector<std::string>& formatCodes, size_t perPage);

inline constexpr size_t kPurchaseSlots = 44; // two columns of 22
inline constexpr size_t kSaleSlots = 50;     // two columns of 25

// "INVO_NO" of the purchase list: track, number, other voucher and customs
// certificate numbers, trimmed; of the sale list the same without the
// customs number. "INVO_BAN" of the sale list: end number and buyer, trimmed.
std::string PurchaseVoucherNo(const PrintRows& rows, size_t r);
std::string SaleVoucherNo(const PrintRows& rows, size_t r);
std::string SaleInvoBan(const PrintRows& rows, size_t r);

struct PurchaseTotals {
    int64_t InvoiceAmt = 0, InvoiceTax = 0;     // formats 22/27 with an invoice number
    int64_t OtherZeroAmt = 0, OtherZeroTax = 0; // formats 22/27, other voucher, tax <= 0
    int64_t OtherTaxAmt = 0, OtherTaxTax = 0;   // formats 22/27, other voucher, tax > 0
    int64_t TaxableAmt = 0, TaxableTax = 0;     // the other formats
    int64_t ZeroRateAmt = 0, ExemptAmt = 0;
    bool operator==(const PurchaseTotals&) const = default;
};
void AddPurchaseRow(PurchaseTotals& t, const PrintRows& rows, size_t r);

struct SaleTotals {
    int64_t ToBusinessAmt = 0, ToBusinessTax = 0; // "售予營業人"
    int64_t ToOthersAmt = 0, ToOthersTax = 0;     // "售予非營業人"
    int64_t ZeroRateAmt = 0, ExemptAmt = 0;
    bool operator==(const SaleTotals&) const = default;
};
void AddSaleRow(SaleTotals& t, const PrintRows& rows, size_t r);

// --- the used-car list (194) ----------------------------------------------------

inline constexpr size_t kUsedCarRowsPerPage = 15;
// The pages' first rows: a new page after every 15 rows.
size_t UsedCarPageCount(size_t rows);
// The voucher-type column: "5." + the voucher name (split after the 10th
// character with a blank when longer) for type 5, else the type.
std::string UsedCarVoucherText(const std::string& vouchTp, const std::string& othVouchNm);

// --- what the headers print -------------------------------------------------------

// Taxpayer data the lists print (from the basic data).
struct ListTaxpayer {
    std::string Ban, Name, Losn, HsnCd;
    std::string AgentTelArea, AgentTel, AgentTelExt;
};

// --- the reports ---------------------------------------------------------------------

// Purchase (151) and sale (152) lists: one page per slot page.
class TqrSlotList : public TQuickRep {
public:
    TqrSlotList(bool sale, PrintRows rows, ListHeader header);
    const std::vector<SlotPage>& SlotPages() const { return pages_; }
    // The totals placed on each page in the last layout.
    const std::vector<PurchaseTotals>& PurchasePageTotals() const { return purchaseTotals_; }
    const std::vector<SaleTotals>& SalePageTotals() const { return saleTotals_; }

private:
    void Build();
    void FillPage(size_t p);
    bool sale_;
    PrintRows rows_;
    ListHeader header_;
    std::vector<SlotPage> pages_;
    size_t next_ = 0;
    std::vector<PurchaseTotals> purchaseTotals_;
    std::vector<SaleTotals> saleTotals_;
    std::vector<std::vector<TQRLabel*>> cells_; // [slot][column]
    std::vector<TQRLabel*> footA_, footB_;      // footer values (tags 100 and 200)
    std::vector<TQRPrintable*> tag100_, tag200_;
    TQRLabel *headBan_ = nullptr, *headLosn_ = nullptr, *headFormat_ = nullptr, *gridFormat_ = nullptr;
};

class TqrVKRWR151 : public TqrSlotList {
public:
    TqrVKRWR151(PrintRows rows, ListHeader header) : TqrSlotList(false, std::move(rows), std::move(header)) {}
};
class TqrVKRWR152 : public TqrSlotList {
public:
    TqrVKRWR152(PrintRows rows, ListHeader header) : TqrSlotList(true, std::move(rows), std::move(header)) {}
};

class TqrVKRWR194 : public TQuickRep {
public:
    TqrVKRWR194(PrintRows rows, ListHeader header, ListTaxpayer tp);
    // Running totals of PRS_AMT and PT_CRD_PURCHS over the rows placed.
    int64_t PrsAmtTotal() const { return prsAmt_; }
    int64_t CreditTotal() const { return credit_; }

private:
    PrintRows rows_;
    ListHeader header_;
    ListTaxpayer tp_;
    size_t next_ = 0, onPage_ = 0;
    int64_t prsAmt_ = 0, credit_ = 0;
};

class TqrVKRWR156 : public TQuickRep {
public:
    // `addressee` is the tax office line of the summary.
    TqrVKRWR156(PrintRows rows, ListHeader header, ListTaxpayer tp, std::string addressee);

private:
    PrintRows rows_;
    size_t next_ = 0;
};

class TqrVKRWR158 : public TQuickRep {
public:
    TqrVKRWR158(PrintRows rows, ListHeader header, ListTaxpayer tp);
    // Sums (fixed point, four decimals) of PRS_AMT and PRS_TAX by deduction
    // code "1" and "2" in the last layout.
    int64_t Sum(int code, bool tax) const { return sums_[code == 2 ? 1 : 0][tax ? 1 : 0]; }

private:
    PrintRows rows_;
    size_t next_ = 0;
    int64_t sums_[2][2] = {};
};

// "中華民國 " + " %3d年 %2s月份" of the period.
std::string AuctionPeriodText(const std::string& yyymm);
// The title of list 156 for the period: YYY + "年" + MM + "月空白未使用之收銀機統一發票銷燬清冊".
std::string BlankListTitle(const std::string& yyymm);

// --- the run of the dialog --------------------------------------------------------------

// What the dialog does after a run.
struct BuySaleRunResult {
    bool Close = false;    // the list was shown: the dialog closes
    bool ClearBan = false; // the BAN is cleared
    bool FocusBan = false; // the BAN gets the focus
};

// Checks the BAN, selects the rows and shows the chosen list in the preview
// (landscape). Messages go to the user; the report is freed afterwards.
BuySaleRunResult RunBuySaleList(const BuySaleListChoice& choice);

// Builds the report of a list from its rows (null for no rows).
std::unique_ptr<TQuickRep> MakeBuySaleReport(BuySaleList list, PrintRows rows, const ListHeader& header,
                                             const ListTaxpayer& tp, const std::string& addressee);

} // namespace vkr
