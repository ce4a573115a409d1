#pragma once
// The register of media-file fingerprints: after a file passed its check its
// fingerprint is stored under HKCU Software\Quvo\Vkr\CRC as a string value
// named after the taxpayer and the file kind (<BAN> .TXT, <BAN>m .T03,
// <BAN>AUC .T09, <BAN>ZTX .T02, <BAN>.T07, <BAN>FAR .T08), and the later
// checks compare the file as it is now with that value, so that a file is
// packed only as it was when it passed.
//
// Errors: the tests answer false on any failure (a file that cannot be read,
// a register that cannot be opened); the writers and deleters let the
// register's errors through, except DelCRCReg, which changes nothing and
// raises nothing when the key or the value is missing.

#include "check/invoices/VKRWD210.h"
#include "check/invoices/VKRWD290.h"

#include <string>

// AddCRCToReg (write a value), CheckTxtHasModify and CheckT03HasModify are the
// purchase/sale check's (check/invoices); this register adds the rest.

namespace chk {

// The fingerprint text of a file ("%8X": eight places, leading blanks); ""
// when it cannot be computed (a missing or empty file).
std::string CrcOfFile(const std::string& file);

// Deletes the value when the key and the value exist; otherwise nothing.
void DelCRCReg(const std::string& name);

// The modification tests of one taxpayer's files in folder (ending in "/"
// or "\"): the file is <folder><BAN>.<ext> in any letter case. True means
// unchanged since its check, except for CheckT08HasModify (true: changed).
bool CheckZtxHasModify(const std::string& folder, const std::string& ban);
bool CheckT07HasModify(const std::string& folder, const std::string& ban);
bool CheckT08HasModify(const std::string& folder, const std::string& ban);
bool CheckT09HasModify(const std::string& folder, const std::string& ban);
// The value <BAN>FAR, "" when the fixed-asset check never passed.
std::string GetT08RegData(const std::string& folder, const std::string& ban);

} // namespace chk
