#pragma once
// The work behind the three periodic return forms (401, 403, 404): taking a
// taxpayer (the admission tests and the consolidated filing of a head
// office), preparing a new return from the period's purchase and sale
// statistics, the box vector the forms show and edit, the per-box checks with
// the colour groups, saving, deleting and leaving, and the 403's own steps
// (live recomputation, boxes 26/50/51/75, the schedules and the year-end
// adjustment transfer). Questions and messages go through vkr::UI(); the form
// shows the vector and reacts to the results.

#include "Comm/VkrCommonErrors.h"
#include "entry/returns/ReturnBoxes.h"

class TQuery;

#include <array>
#include <map>
#include <string>
#include <vector>

namespace vkr {

// A copy of one taxpayer row of the basic data.
struct ApplicantRow {
    bool Found = false;
    std::map<std::string, std::string> Fields; // column (upper case) -> Big5 text
    std::string operator()(const std::string& column) const;
};
ApplicantRow ReadApplicant(const std::string& ban);

// The form's hint of a box (its formula, Big5); empty when it has none.
std::string BoxHint(int kind, int box);
// The element of the box vector that holds a box of the form (box 82 is kept
// in element 116).
int BoxElement(int box);
// The boxes of a return kind with their columns, in the order of the form.
struct FormBox {
    int Box;
    std::string Column;
    std::string Page; // Big5
};
const std::vector<FormBox>& FormBoxes(int kind);
// The boxes whose field check runs the return rules.
bool IsRuleBox(int kind, int box);
// The boxes checked as soon as the user leaves them.
bool IsCheckedOnLeave(int kind, int box, bool directDeduction);

// The note on the taxpayer-rights statement under the declarant group
// (Big5).
std::string RightsNoteText();
// The address of the statement form's page: the program constant
// STATEMENT_FORM_URL when it is an https address, else "" (the forms then
// show no link).
std::string StatementFormAddress();
// The link "（下載）": asks whether to open the web browser and, on OK, opens
// the page; false when there is no address or the user cancels.
bool OpenStatementForm();

// Puts an opened live query into edit mode on its row, or appends one when it
// is empty, with every empty numeric column set to 0.
void EditOrAppendZeroed(TQuery& q);

class TReturnSession {
public:
    enum class Step {
        Waiting, // not yet a whole BAN
        Refused, // a message was shown; the BAN is to be selected again
        Opened,  // the taxpayer's return is shown
        Close    // the form is to close
    };
    struct FieldResult {
        bool Checked = false;    // the box has a field check
        bool Error = false;      // the box is in error
        std::vector<int> Colour; // the boxes to colour (pink when Error, white else)
        int Focus = -1;          // the box to focus
        bool Abort = false;      // the pending save is abandoned
    };

    explicit TReturnSession(int kind);

    const int Kind; // 1 (401), 3 (403), 4 (404)
    TRtn Box;       // 118 elements, index = box number (82 in 116)
    std::string Ban;
    ApplicantRow Applicant;
    bool Consolidated = false; // the consolidated return of a head office
    bool OwnReturn = false;    // the head office's own return
    std::string PaidMk;        // the paid mark of the return being keyed
    std::string GsTPMK;        // the taxpayer's TOTAL_PAID_MK
    int RTNisLoad = 0;         // 0 not asked, 1 load the statistics, 2 do not
    std::string IniBan;
    std::array<std::string, 7> Declnt;
    bool Stored = false;        // the return row exists
    bool ReloadPending = false; // the stored return is replaced on the next save
    std::int64_t InvoiceCount = 0;
    bool Prepared = false;    // a return was prepared since the form opened
    bool CopiesBlank = false; // the invoice-copies box is blank (set by the form)

    bool Found() const { return Applicant.Found; }
    int FlgTms() const { return Consolidated ? 5 : 1; }
    bool DirectDeduction() const { return Applicant("DCRD_MK") == "Y"; }
    // The consolidated and own-return marks from a mark number.
    void SetTotHead(int mark);
    std::string PaidMark() const;

    // The taxpayer entry as the BAN box changes.
    Step EnterBan(const std::string& ban);
    // Opens or prepares the return of the current marks.
    Step GetData();
    // The declarant list from a text of 20 characters or the basic data.
    std::string DeclarantTel() const;
    std::string DeclarantMarkText() const;
    std::string DeclarantPhoneText() const;

    // The field check of a box (asks its question).
    FieldResult CheckField(int box);
    // The invoice-copies check: false (message shown) refuses the save.
    bool CheckCopies();
    // All boxes through the return rules.
    TRtn CheckAll();
    // Saves the return (add: the Add button). False when it was abandoned.
    bool Save(bool add);
    // After a successful save of a head office: offers the other return.
    // True when the marks were switched and the other return prepared.
    bool OfferSecondReturn();
    bool Delete();
    // The leave question; true when the form may close.
    bool ConfirmLeave();
    // The rows of the return for the print; false (message shown) when none.
    bool HasPrintRows();

    // 401 and 403: the computed boxes when a box is left.
    FieldResult LeaveBox(int box);
    // 403: a box changed (its element is already set).
    void DataChange(int box);
    // The ratio flag of the return rules.
    bool NoDeduCredit() const;

    // 403, schedule 1: prepares the schedule row before the schedule form
    // opens (asks whether to bring the boxes into a new row).
    void PrepareSchedule1();
    // 403, schedule 2: brings boxes 74 to 76 back from the schedule row.
    void BringBackSchedule2();
    // 403, the year-end adjustment: the table kind for the taxpayer ('A'
    // direct deduction, 'B' ratio, 0 none).
    char AdjustmentKind() const;
    // 403: carries the adjustment tax into boxes 105 and 109.
    void TransferAdjustment(const std::string& old105, const std::string& old109);
    // The tourist-refund total of the statistics.
    double RefundTotal() const;

private:
    // Opens the return of the current marks; on a 403 a table that cannot be
    // read (an older data version) is reported and false returned.
    bool OpenOrReportOld(TQuery& q);
    bool ConfirmForced(const TRtn& errors);
    bool WriteRow();
    void ShowInvoiceReminder(bool force);
    void PrepareNew();
};

} // namespace vkr
