#pragma once
// Record checks of the data module against the stored data: tax registration
// numbers, invoice tracks, duplicate invoices and vouchers, existing returns
// and deduction schedules. They show no messages; errors of the database
// engine reach the caller. Texts are Big5.

#include <string>

// Plausibility of a tax registration number for a county code.
bool Verify_LOSN(const std::string& pHSN, const std::string& plosn);
// Whether the code data holds any tax office (code kind OR) of the county
// code pHSN; without one no tax registration number of the county passes
// Verify_LOSN, and the code data, not the number, is at fault.
bool TaxOfficesLoadedFor(const std::string& pHSN);
// Whether the code data holds any invoice track of the format; for a blank
// format, which a track of any format serves, whether it holds any track.
bool TracksLoadedFor(const std::string& format);
// For a track that failed its check: the message that the code data lacks
// the tracks (of the format, or any track for a blank format) and how they
// are loaded; "" when the code data holds some and the track is at fault.
std::string MissingTracksMessage(const std::string& format);
// The message for code data that lacks rows (what: the rows, as the user
// knows them): that the code data lacks them and how they are loaded.
std::string CodeDataLacksMessage(const std::string& what);
// The taxpayer is a head office filing a consolidated return.
bool Valid_Paid(const std::string& inpBan);
// The track was issued for the format around the invoice's period.
bool Verify_INVOWORD(const std::string& inpInvoword, const std::string& inpInvoYM,
                     const std::string& inpFormat);
// The track was issued for one of the listed formats ("\"21\",\"23\"") in any month.
bool Check5YearINVO_TRACK(const std::string& ChkINVO_TRACK, const std::string& ChkFORMAT_CD);
// A purchased booklet of the taxpayer holds both numbers (a blank iNoE counts as iNoB).
bool INVOisBuied(const std::string& iBan, const std::string& iFormat, const std::string& iTrack,
                 const std::string& iNoB, const std::string& iNoE);

// The clashing entry as track + begin + "~" + end, or "".
std::string ChkExistInvo(const std::string& inpBan, const std::string& inpTrack,
                         const std::string& inpInvoNoB, const std::string& inpInvoNoE,
                         const std::string& FormatCD, const std::string& sType, double iSerialNo);
std::string ChkExistLevyTP(const std::string& inpDBName, const std::string& inpBan,
                           const std::string& inpTrack, const std::string& inpInvoNoB,
                           const std::string& inpInvoNoE, const std::string& inpLevyTP, double iSerialNo);
bool ChkExistCSCOLL(const std::string& inpBan, const std::string& inpCSCOLL, const std::string& FormatCD,
                    double iSerialNo);
bool ChkExistUtilVehSerNum(const std::string& inpBan, const std::string& inpUtilVehSerNum,
                           const std::string& FormatCD, const std::string& sType, double iSerialNo);

std::string ChkExistOtherSubTax(const std::string& inpBan, const std::string& inpSubTax);
int ChkExistRtn(const std::string& inpBan);
int SameTotalPaid(const std::string& pBAN, const std::string& pTOTAL_PAID, const std::string& pDATA_TP);
void delRtnMK(const std::string& inpBan, const std::string& inpTPMK);
int ChkExistDedu(const std::string& inpBan, int inpTms);
void delDedu(const std::string& inpBan, int inpTms);
// "1" when the consolidated return is missing, "2" when the head office's own
// return is missing, "" when nothing is.
std::string FnChkVKRDB1_TAX_RTN(const std::string& PsBan, const std::string& PsDATA_TP,
                                const std::string& PsApplyerTotal_Paid_Mk, bool PblTOTAL_PAID_MK_1,
                                bool PblTOTAL_PAID_MK_2);

namespace vkr {
// The inclusive month window the track check searches for an invoice month
// and format.
void InvoWordWindowFor(const std::string& inpInvoYM, const std::string& inpFormat, std::string& low,
                       std::string& high);
} // namespace vkr

// Whether the statistics table holds rows for the taxpayer (and, for a head
// office filing for its branches, for any of its units).
bool CheckTOHEAD_MK(const std::string& sBan);
