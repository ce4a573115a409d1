#pragma once
// The year-end adjustment tables of a taxpayer with taxable and exempt sales:
// one row per data month in VKRDB1_ADJU_TAX, for the direct-deduction table
// (form A, rows marked "0") or the ratio table (form B, rows marked "1").
// The launcher's admission, the opening of a table (which clears the other
// method's rows only when the user agrees), the field checks of a row, the
// checks before a post with the changes to the other rows, all made in one
// transaction with the post, and the year's totals.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct TBanRec;

namespace vkr {

// The launcher: 'A' or 'B' for the form to open, 0 when nothing opens
// (message shown, or a mark that has no table). close: the launcher closes.
char CheckAdjustmentLaunch(const std::string& ban, const std::string& caller, bool& close);

// Whether the other method's rows of the BAN may go before a table opens:
// true when there are none or the user agreed (they are then deleted).
bool ClearOtherAdjustmentRows(const std::string& ban, char form);

// The entry fields of one row.
struct AdjustmentRow {
    std::string BgYr, BgMm, EdYr, EdMm, BeginDate, DataYr, DataMm;
    std::map<std::string, std::string> Amounts; // column -> text
};

enum class AdjuField { StartYear, StartMonth, EndYear, EndMonth, DataMonth, OpeningDate };

class TAdjustmentTable {
public:
    TAdjustmentTable(char form, std::string ban);
    ~TAdjustmentTable();

    const char Form; // 'A' or 'B'
    const std::string Ban;
    std::unique_ptr<TBanRec> Rec;

    // "0" for the direct-deduction table, "1" for the ratio table.
    std::string Mark() const;
    const std::vector<std::string>& AmountColumns() const;
    // The letters of the totals and their columns, in order.
    static const std::vector<std::string>& Columns(char form);

    // The message of a failing field check ("" when it passes).
    std::string CheckField(AdjuField field, const AdjustmentRow& row) const;
    // The first failing field check of the row, in the order of the form.
    std::string CheckRow(const AdjustmentRow& row) const;

    // Posts a row (append: a new row; else the row stored under oldYr/oldMm),
    // after the questions on the opening date, the start period and zero
    // amounts. Nothing is changed unless everything goes through.
    bool Post(const AdjustmentRow& row, bool append, const std::string& oldYr = "",
              const std::string& oldMm = "");
    bool Delete(const std::string& yr, const std::string& mm);

    // The stored rows (data_date order), each as column -> text.
    std::vector<std::map<std::string, std::string>> Rows() const;

    struct Totals {
        std::vector<std::string> Sums; // A, B, ... as shown
        std::string Ratio;
        std::string AdjTax;
    };
    Totals ComputeTotals() const;

private:
    bool CanPost(const AdjustmentRow& row, bool& begin, bool& del, bool& upd) const;
};

} // namespace vkr
