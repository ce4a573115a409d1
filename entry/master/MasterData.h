#pragma once
// The rules of the taxpayer and agent master data screens: the field checks,
// the save checks, which head-office fields are shown, the notices after a
// saved change and the query over the master tables. They read the code
// database through the data module's look-ups and show nothing themselves;
// the screens turn the answers into boxes and focus moves. Texts are Big5.

#include <functional>
#include <string>
#include <vector>

class TQuery;
class TTable;

namespace vkr {

// A taxpayer's master row through the data module's look-up, whose table
// is closed again when the holder goes.
class ApplyerRow {
public:
    explicit ApplyerRow(const std::string& ban);
    ~ApplyerRow();
    ApplyerRow(const ApplyerRow&) = delete;
    ApplyerRow& operator=(const ApplyerRow&) = delete;
    // Null when the BAN has no row.
    TTable* Row() const { return row_; }
    std::string Value(const std::string& field) const;

private:
    TTable* table_;
    TTable* row_;
};

// --- taxpayer field checks (each: "" when the value passes, else the message)

std::string CheckTaxpayerBan(const std::string& ban);

// The head-office number's check. With Copy the head office's filing mode and
// marks are to be put into the screen (also when Error is set).
struct HeadOfficeCheck {
    std::string Error;
    bool Clear = false; // the field is hidden: its text is emptied
    bool Copy = false;
    std::string Mode;
    bool Dcrd = false;
    bool PsToHead = false;
};
HeadOfficeCheck CheckHeadBan(bool visible, const std::string& paidMk, const std::string& headBan);

std::string CheckAgentBanIdn(const std::string& value);
std::string CheckDeclarantIdn(const std::string& value);
std::string CheckDeclarantCertificate(const std::string& declMk, const std::string& certificate);

// --- taxpayer save check

struct TaxpayerSaveValues {
    std::string HSN_CD, VAT_LOSN_X9, BAN, AGENT_TEL_NO, DECLNT_IDN, DECLNT_TEL_NO;
};
// One failing test: the column to focus and the message.
struct SaveError {
    std::string Field;
    std::string Message;
};
// The tests in order; a tax registration number that does not fit the county
// is the only error reported, as the others are not run then.
std::vector<SaveError> TaxpayerSaveErrors(const TaxpayerSaveValues& v);

// Which head-office fields a consolidated-payment code shows.
struct HeadOfficeFields {
    bool Box = false;    // PS_TO_HEAD_MK
    bool Number = false; // HEAD_BAN
};
HeadOfficeFields HeadOfficeFieldsShown(const std::string& paidMk);
// The notice on a head office's branches filing with it, when it is due.
bool ConsolidatedNoticeDue(const std::string& paidMk, bool boxChecked);
std::string ConsolidatedNotice();

// Deletes the stored upload and check fingerprints of every media file
// (HKCU ...\UploadCRC and ...\CRC), so that each file is checked again.
void ClearCheckFingerprints();
// After a taxpayer's changed row has been written: clears the fingerprints
// and answers the notice to show (the longer one when the tax registration
// number changed).
std::string TaxpayerSavedNotice(const std::string& oldLosn, const std::string& newLosn);

// --- agent save check

struct AgentSaveValues {
    std::string Agent_Ban_Idn, Agent_BanTel_No, Agent_ContactTel_No;
};
std::vector<SaveError> AgentSaveErrors(const AgentSaveValues& v);

// --- query and save failures of both screens

// Reopens q on the table's rows that meet the condition (its parameters set
// by bind). Without rows the error ERR2208 is shown and all rows are opened
// again; an empty condition opens all rows. True when rows were found under
// the condition. In debug mode the statement is shown first.
bool ReopenMasterQuery(TQuery& q, const std::string& table, const std::string& condition,
                       const std::function<void(TQuery&)>& bind);
// A duplicate key raised by the dataset layer on saving.
bool IsKeyViolation(const std::exception& e);
std::string KeyViolationText();

} // namespace vkr
