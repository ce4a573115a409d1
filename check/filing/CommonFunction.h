#pragma once
// The apply record <BAN>.PKT and the bank-debit record <BAN>.PAY of a
// taxpayer prepared for upload, written into the upload hand-over folder
// gUpLoadPath (the single filing and the agent batch share them).
//
// The apply record sums up the filing: record counts of the media files in
// the chosen folder, fingerprints of the main files, the return's declarant
// and tax, the contact of the taxpayer's master data and its payment method.
// The bank-debit record carries the payment method alone.
//
// Errors: the database layer's errors reach the caller; a record that cannot
// be counted, validated or written is reported in a box and the routine
// answers false.

#include <map>
#include <memory>
#include <string>

class TTable;
struct TBanRec;

namespace vkr {
class TFilingRecord;
}

namespace chk {

using vkr::TFilingRecord;

// The first row of a period table (VKRWIN) whose BAN is the taxpayer's,
// read by a parameterised query: its fields as texts without trailing
// blanks ("" for a field it lacks).
class TBanRow {
public:
    TBanRow(const std::string& table, const std::string& ban);
    bool Found() const { return found_; }
    std::string operator()(const std::string& field) const;

private:
    bool found_ = false;
    std::map<std::string, std::string> values_;
};

// The master data of a picked taxpayer, or null after the message that it
// has none.
std::unique_ptr<TBanRec> TaxpayerToFile(const std::string& ban);
// True for a monthly period (odd month) while the taxpayer files two-monthly.
bool MonthlyPeriodForTwoMonthly(const TBanRec& rec);

// The taxpayer's row of VKRDB1_ATBANKPAY (period database), found by a
// parameterised query; Found false without one.
struct TPayRow {
    bool Found = false;
    std::string DATA_YYMM, HSN_CD, PAY_MODE, PAY_DATE, BANK_HSN_CD, HEAD_BANK, BRANCH_BAN, BANK_KIND;
};
TPayRow GetPayRow(const std::string& ban);

// Writes <gUpLoadPath><BAN>.PKT from the files of folder; true when the
// record was written and passed its validation. An old .PKT is deleted first
// and stays deleted when no record is written.
bool CreateApplyRecA(const std::string& folder, const std::string& ban);

// Writes <gUpLoadPath><BAN>.PAY (the whole file); false only when, without a
// payment-method row, the BAN has no master data (the record is still
// written, with a blank county code).
bool CreateATBANKPAY(const std::string& ban);

// Fills the payment fields of an apply record from the payment-method row
// (PAY_MODE "N" and blank bank fields without one). Always true.
bool SetPayFieldToPKT(const std::string& ban, TFilingRecord& rec);

// The fields of the applicant row as texts ("" for an absent row or field).
std::string ApplyerField(TTable* t, const std::string& field);

} // namespace chk
