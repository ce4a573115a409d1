#pragma once
// The fixed-width records the filing preparation hands to the upload
// program, and the small readers it needs of the media files.
//
// Records: the apply record <BAN>.PKT (345 bytes), the bank-debit record
// <BAN>.PAY (74), the taxpayer record <BAN>.BAN (240), the agent record
// <agent>.TAC (311) and the re-issue request <BAN>.RGD (30); none has a line
// end. Text fields are left-aligned and filled with blanks, number fields
// right-aligned and filled with "0"; a longer value keeps its first bytes
// (a Big5 name may be cut inside a character, as the layout counts bytes).
//
// The declarant block of the apply record is laid out in one order for the
// single filing and the agent batch alike: area code, number, extension,
// certificate number (the order the upload program and the filing service
// read).
//
// Errors: a field name the layout lacks raises Exception; the file writers
// raise Exception "無法開啟指定的檔案" when the file cannot be written (the
// old file then stays as it was).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace chk {

// One field of a record layout.
struct TFilingField {
    const char* Name;
    unsigned Width;
    bool Number; // right-aligned, "0"-filled
};

enum class TFilingLayout { PKT, PAY, BAN, TAC, RGD };

const std::vector<TFilingField>& FilingLayout(TFilingLayout kind);
// The record length of a layout.
unsigned FilingRecordLength(TFilingLayout kind);

// A record of a layout: every field starts with its fill characters.
class TFilingRecord {
public:
    explicit TFilingRecord(TFilingLayout kind);
    // Stores value in the field (cut to the field's bytes, then filled).
    void Set(const std::string& field, const std::string& value);
    // The field's bytes as they stand in the record.
    std::string Raw(const std::string& field) const;
    // The whole record.
    const std::string& Text() const { return text_; }
    // Loads record bytes (shorter text is filled, longer cut).
    void Load(const std::string& text);
    TFilingLayout Kind() const { return kind_; }

private:
    const TFilingField& Find(const std::string& field, unsigned& start) const;
    TFilingLayout kind_;
    std::string text_;
};

// The whole content of a file ("" when missing).
std::string ReadWholeFile(const std::string& path);

// The fingerprint text of a file (TCRC32Calc), or missing when the file does
// not exist or is empty.
std::string FileFingerprint(const std::string& path, const std::string& missing = "00000000");

// Number of records (lines) of a media file; 0 when it is missing. A file
// that is there but cannot be read raises Exception.
int CountRecords(const std::string& path);

// True when no line of the text file holds anything but blanks and
// full-width blanks; a missing file has no data.
bool FnChkZtxHasNoData(const std::string& fileName);
// Number of records of <folder><BAN>.T02; 0 when it does not exist.
int GetZTXCount(const std::string& folder, const std::string& ban);

// The return record the apply record is filled from: the first record of
// <folder><BAN>.TET whose TOTAL_PAID_MK is "0" or "1", else the last one.
struct TReturnRecord {
    bool Found = false;
    std::string HSN_CD, VAT_LOSN_X9, DATA_TP, FLG_TAX_S10, FLG_TMS, DECL_MK, DECLNT_IDN, DECLNT, DECLNT_TEL,
        DECLNT_CER, TOTAL_PAID_MK;
};
TReturnRecord SelectReturnRecord(const std::string& tetFile);

// The organisation code of a county code (any case); "" for an unknown one.
std::string OrgIDOf(const std::string& hsnCd);
// The payment type of a return type ("1" 401, "3" 403, "4" 404; "" else).
std::string PayTypeOf(const std::string& subtaxCd);

} // namespace chk
