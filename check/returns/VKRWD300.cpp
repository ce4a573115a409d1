/*
 * Describes the fixed-width records of three traveller-refund files and answers questions about
 * the refund statistics. The constructor gives each reader its fields in file order, which alone
 * fixes their positions. RefundRecordCount then works on whichever reader and file it is handed,
 * while HasRefundRow and RefundTotal go to the database through one shared query and do not need
 * the readers.
 */
#include "check/returns/VKRWD300.h"

#include "entry/invoices/MediaLayouts.h"
#include "platform/bde/DBTables.h"

#include <filesystem>

namespace chk {

namespace {

struct Def {
    const char* name;
    unsigned width;
    bool number; // currency or zoned: right-aligned, "0" fill
};

// Closes the record with a two-character field for the line end, so it must be the last call for a
// reader. The summary's fields add up to 63 characters, 65 with the line end.
void Define(TFileParsing& fp, std::initializer_list<Def> defs) {
    for (const Def& d : defs)
        fp.FieldDefs()->Add(d.name, d.width, d.number ? paRight : paLeft, d.number ? '0' : ' ');
    fp.FieldDefs()->Add("Enter", 2, paLeft, ' ');
}

// Positions 1 to 242 of the advance and payment lists.
std::initializer_list<Def> ListHead(bool pay) {
    // An initializer_list only refers to its elements. Being static keeps them alive after the
    // return; a local list would leave the caller with dangling data.
    static const std::initializer_list<Def> deb = {
        {"RDDATA_YY", 3, false},  {"RDDATA_MM", 2, false},   {"HSN_CD", 1, false},
        {"BAN", 8, false},        {"VAT_LOSN_X9", 9, false}, {"DEBT_SERIAL_NO", 7, false},
        {"APPR_NUM", 20, false},  {"REFUND_YY", 3, false},   {"REFUND_MMDD", 4, false},
        {"PASS_NUM", 20, false},  {"TRAVELER", 40, false},   {"INVO_TRACK", 10, false},
        {"PRDO_NAME", 50, false}, {"PRDO_TYPE", 40, false},  {"PRDO_NUM", 3, true},
        {"PROD_PR", 9, true},     {"PRDO_AMT", 13, true}};
    // Same widths as the advance list; only some names differ.
    static const std::initializer_list<Def> pays = {
        {"RPDATA_YY", 3, false},    {"RPDATA_MM", 2, false},   {"HSN_CD", 1, false},
        {"BAN", 8, false},          {"VAT_LOSN_X9", 9, false}, {"PAY_SERIAL_NO", 7, false},
        {"RE_FORM_NUM", 20, false}, {"REFUND_YY", 3, false},   {"REFUND_MMDD", 4, false},
        {"PASS_NUM", 20, false},    {"TRAVELER", 40, false},   {"INVO_TRACK", 10, false},
        {"PRDO_NAME", 50, false},   {"PRDO_TYPE", 40, false},  {"PRDO_NUM", 3, true},
        {"PROD_PR", 9, true},       {"PRDO_AMT", 13, true}};
    return pay ? pays : deb;
}

} // namespace

TDMVKRWD300::TDMVKRWD300() {
    Define(fpRefundTotal, {{"DATA_YY", 3, false},
                           {"DATA_MM", 2, false},
                           {"HSN_CD", 1, false},
                           {"SBAN", 8, false},
                           {"VAT_LOSN_X9", 9, false},
                           {"TOTAL_PAID_MK", 1, false},
                           {"P_S_SUMY_FLG_MK", 1, false},
                           {"BAN", 8, false},
                           {"DEBIT_AMT", 10, true},
                           {"PAY_AMT", 10, true},
                           {"APP_TOTAL", 10, true}});
    // Added directly and not through Define, which would place the line end after position 242.
    // DEB_AMT then takes 243 to 249.
    for (const Def& d : ListHead(false))
        fpRefundDeb.FieldDefs()->Add(d.name, d.width, d.number ? paRight : paLeft, d.number ? '0' : ' ');
    Define(fpRefundDeb, {{"DEB_AMT", 7, true}});
    for (const Def& d : ListHead(true))
        fpRefundPay.FieldDefs()->Add(d.name, d.width, d.number ? paRight : paLeft, d.number ? '0' : ' ');
    // These four fields take 15 characters and bring the payment record to 257.
    Define(fpRefundPay,
           {{"RPAY_AMT", 7, true}, {"RPAYDESC", 1, false}, {"RPAY_YY", 3, false}, {"RPAY_MMDD", 4, false}});
}

int TDMVKRWD300::RefundRecordCount(TFileParsing& reader, const std::string& file) {
    reader.Close();
    const std::string found = vkr::ExistingFile(file);
    std::error_code ec;
    // file_size runs before ec is read. On failure it returns a huge value, not 0, so the error
    // needs its own test.
    if (found.empty() || std::filesystem::file_size(found, ec) == 0 || ec) return 0;
    // All three settings must be made while the reader is closed, before Open uses them.
    reader.SetReadOnly(true);
    reader.SetAllowCreate(false);
    reader.SetFileName(found);
    reader.Open();
    const int n = reader.RecordCount();
    reader.Close();
    return n;
}

namespace {

// Appends its text to q.SQL, so each call needs a fresh query. The query is handed back open.
TQuery& RefundQuery(TQuery& q, const std::string& ban, bool levy1) {
    q.DatabaseName = "VKRWIN";
    q.SQL.Add(std::string("SELECT COUNT(*) AS CNT, SUM(REFUND_TOTAL) AS S FROM VKRDB2_STAT"
                          " WHERE BAN = :pBAN AND FORMAT_CD = '98'") +
              (levy1 ? " AND LEVY_TP = '1'" : ""));
    q.ParamByName("pBAN").SetAsString(ban);
    q.Open();
    return q;
}

} // namespace

bool HasRefundRow(const std::string& ban, bool levyType1) {
    TQuery q;
    RefundQuery(q, ban, levyType1);
    TField* c = q.FieldByName("CNT");
    // The aggregate query yields a row even when nothing matches, so the count decides, not Eof.
    return !q.Eof() && c && !c->IsNull() && c->AsFloat() > 0;
}

// Adds up only rows with LEVY_TP "1", so it can be 0 although HasRefundRow without its second
// argument answers true.
double RefundTotal(const std::string& ban) {
    TQuery q;
    RefundQuery(q, ban, true);
    TField* s = q.FieldByName("S");
    // SUM over no rows is null, which is answered as 0.
    return !q.Eof() && s && !s->IsNull() ? s->AsFloat() : 0;
}

} // namespace chk
