#pragma once
// The fixed-width records the filing preparation hands to the upload
// program, and the small readers it needs of the media files.
//
// Records (layouts in Comm/FilingLayouts.h): the apply record <BAN>.PKT, the
// bank-debit record <BAN>.PAY, the taxpayer record <BAN>.BAN, the agent
// record <agent>.TAC and the re-issue request <BAN>.RGD.
//
// The declarant block of the apply record is laid out in one order for the
// single filing and the agent batch alike: area code, number, extension,
// certificate number (the order the upload program and the filing service
// read).
//
// Errors: a field name the layout lacks raises Exception; the file writers
// raise Exception "無法開啟指定的檔案" when the file cannot be written (the
// old file then stays as it was).

#include "Comm/FilingLayouts.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace chk {

// The record layouts live in Comm/FilingLayouts.h, which the upload program
// reads the same records by.
using vkr::FilingLayout;
using vkr::FilingRecordLength;
using vkr::TFilingField;
using vkr::TFilingLayout;
using vkr::TFilingRecord;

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
