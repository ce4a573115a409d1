#pragma once
// Look-ups of the data module: error texts, taxpayer master data, branches,
// code-table descriptions and references, tax-office names and tax rates.
//
// Each look-up reads through a query of its own on the code database of the
// services context, so it moves no cursor of the module's shared tables;
// GetApplyer and GetAgentContactInfo filter tables of their own and leave the
// filter in place until the next call. They show no
// messages and answer with their not-found value; errors of the database
// engine reach the caller. Texts are Big5.

#include "Comm/VKRWU201.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrSettings.h"

#include <memory>
#include <string>

class TTable;

// "(<code>)" followed by the text of the code, or by "錯誤代碼尚未建立" when
// the error table lacks it.
std::string GetError(const std::string& inpErrCode);
// The look-up's taxpayer table filtered on the BAN (empty when it is unknown).
TTable* GetApplyer(const std::string& inpBan);
// The look-up's agent table filtered on the agent's number.
TTable* GetAgentContactInfo(const std::string& inpBan);
// The taxpayer's master data, or null when the BAN is not in the table.
std::unique_ptr<TBanRec> GetBanRec(const std::string& inpBan);
// The same through the second cursor, which is closed again afterwards.
std::unique_ptr<TBanRec> GetTheBanRec(const std::string& inpBan);
// [inpBan, then every BAN whose head office is inpBan, in table order].
TArrayString GetChildBan(const std::string& inpBan);
// As GetChildBan; ChildLosn receives the branches' tax registration numbers
// from index 1 on (index 0 keeps the caller's value).
TArrayString GetChildBanLosn(const std::string& inpBan, TArrayString& ChildLosn);
// As GetChildBan through the second cursor.
TArrayString GetAllChildBan(const std::string& inpBan);
// Reference of the code row, or "null".
std::string GetRefByID(const std::string& CodeKind, const std::string& ID);
// DESCRIPTION of the code row (tax offices under their new names where they
// apply), or "null".
std::string GetDESCByID(const std::string& CodeKind, const std::string& ID);
std::string FnTranDESCBySpecificID(const std::string& sCodeKind, const std::string& sID,
                                   const std::string& sDESCRIPTION);
// The national tax office (or data centre) of a county code; PiBlank blanks
// between every two characters.
std::string FnGetOrgNewNMFrom2013(bool blCanStartNewName, const std::string& PsHsnCd, int PiBlank);

// The stored rate (a fraction) of a levy type and special-rate code; -1 when
// none is stored.
double SetTaxRate(const std::string& inpTaxType, const std::string& inpSpTax);
// Fills gTax from the stored rates.
void Initax();
// The rate of a levy type and special-rate code from gTax.
double GetTaxRate(const std::string& inpTaxType, const std::string& inpSpTax);

namespace vkr {

// A filter term "Field = 'value'" that matches the whole value, whatever it
// holds (quotes are doubled).
std::string FilterEquals(const std::string& field, const std::string& value);
// Today as "YYYYMMDD" (Gregorian), from the services context's Today when set.
std::string TodayYYYYMMDD();

} // namespace vkr
