#pragma once
// The prints of the refund lists for one taxpayer of the period: the
// zero-rate sales list (VKRWS182_Rep: grouped by customs mode, 24 rows a page
// with page subtotals, and its cover letter to the tax office), printed in
// two passes, first the rows whose export mode is not "4", then those whose
// export mode is "4", and for manual filing in up to three copies; and the
// fixed-asset refund list (VKRWR156_029) with its totals. The runs select
// the rows with bound values, lay the reports out from plain rows and show
// them in the preview. No widget is used here; texts are Big5.

#include "entry/shell/ListPrint.h"
#include "platform/report/QuickRpt.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace vkr {

// What the print dialog chose for the zero-rate list.
struct ZeroRatePrintChoice {
    std::string Ban;
    int Filing = 0;                        // 0 網路申報, 1 媒體申報, 2 人工申報
    bool Copies[3] = {false, false, true}; // 申報聯, 申報副聯, 收執聯 (manual filing)
    bool Range = false;                    // 資料登錄期間 instead of 全部列印
    std::string From, To;                  // ROC YYYMMDD
    int Order = -1;                        // the order item of manual filing, -1 none
};

// A statement and the values bound to :p0, :p1, …
struct PrintSelection {
    std::string Sql;
    std::vector<std::string> Values;
};
// The copies printed, first and last (first > last: nothing prints).
std::pair<int, int> ZeroRateCopyRange(const ZeroRatePrintChoice& c);
// The list's rows of every taxpayer within the range.
PrintSelection ZeroRateRangeSelection(const ZeroRatePrintChoice& c);
// The taxpayer's rows of one pass (0: export mode other than "4", 1: "4") in
// the order of the filing kind.
PrintSelection ZeroRatePassSelection(const ZeroRatePrintChoice& c, int pass);
// The number of list pages the cover letter names: the rows of export mode
// "4", the other rows not passing customs and the rest, 24 a page each.
int ZeroRateListPages(const PrintRows& rows);

// The texts of the cover letter.
struct ZeroRateCover {
    std::string Addressee, NonCustoms, Customs, Total, Name, Phone, Person, Address, Pages;
};
// Built from the taxpayer's rows of the range and its master-data row.
ZeroRateCover BuildZeroRateCover(const PrintRows& rows, const PrintRows& taxpayer, const std::tm& today);

// What the zero-rate report prints besides its rows.
struct ZeroRateReportTexts {
    std::string Ban, Name, Losn, Period;
    std::string CopyLabel, ModeLabel;
    int Pass = 0;
    bool Mode4Follows = false; // the cover letter waits for the pass of export mode "4"
    bool WithCover = false;
    ZeroRateCover Cover;
};

class TVKRWS182_Rep_f : public TQuickRep {
public:
    TVKRWS182_Rep_f(PrintRows rows, ZeroRateReportTexts texts);
    void SetExportMode(int pass) { texts_.Pass = pass; }
    void SetExportMode4HaveData(bool follows) { texts_.Mode4Follows = follows; }

private:
    bool LastOfGroup(size_t row) const;
    PrintRows rows_;
    ZeroRateReportTexts texts_;
    size_t next_ = 0, current_ = 0;
    int item_ = 0;
    double sumNonCustoms_ = 0, sumCustoms_ = 0;
    bool breakBefore_ = false, rowsDone_ = false;
};

// The fixed-asset list; the total page count is taken from a first layout.
class TqrVKRWR156_029 : public TQuickRep {
public:
    TqrVKRWR156_029(PrintRows rows, const PrintRows& taxpayer, const std::string& ban);
    // Lays the report out twice, so that every page names the page count.
    void PrepareWithTotal();

private:
    PrintRows rows_;
    size_t next_ = 0;
    double amount_ = 0, tax_ = 0;
    int totalPages_ = 0;
};

// The detail texts of the fixed-asset list: the date "%3d/%2s/%2s" (blank
// unless seven characters), the voucher number, and a wrapped text with its
// font size for the name and the use.
std::string FixedAssetDateText(const std::string& ymd);
std::string FixedAssetVoucherText(const std::string& track, const std::string& number,
                                  const std::string& other, const std::string& customs);
struct WrappedText {
    std::string Text;
    double FontSize = 10;
    int Lines = 1;
};
WrappedText FixedAssetNameText(const std::string& name);
WrappedText FixedAssetUseText(const std::string& use);

// The prints run by the dialog: each shows what stops it and then answers
// false.
bool PrintZeroRateLists(const ZeroRatePrintChoice& c);
bool PrintFixedAssetList(const std::string& ban, bool byDateAndNumber);

} // namespace vkr
