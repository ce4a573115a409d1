#pragma once
// ROC dates, year-months and filing periods, folders and the data root. The
// shared globals of the programs are in VkrPeriod.h, VkrFolders.h,
// VkrUploadSettings.h and VkrSettings.h.
//
// A ROC year is the Gregorian year minus 1911 written with three digits; a
// year-month is "yyymm", a date "yyymmdd". Year-months are counted as
// yyy * 12 + mm. A bimonthly period is an odd month and the even month after
// it.
//
// Folder globals on this system: every folder global holds a path of the file
// system (see platform/win/Paths.h) and ends in "/", where the Windows programs
// ended it in "\". Code that appends relative parts written with "\" goes
// through vkr::PathJoin or GetPath, which turn them into "/".

#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrPeriod.h"

#include <array>
#include <string>
#include <utility>

// ---- period -----------------------------------------------------------------
// ---- year-month arithmetic -------------------------------------------------
// yyy * 12 + mm for a text of exactly 5 characters (an unreadable part counts
// 0); 0 for any other length.
int YMToInt(const std::string& YM);
// The inverse of YMToInt; 0 gives "".
std::string IntToYM(int N);
// The two months of the bimonthly period holding YM (gDATAYM when YM is "").
std::pair<std::string, std::string> YMLowHigh(const std::string& YM);
// inpym lies in the filing period of iDataYM and is not later than it.
bool ThisYM(const std::string& iDataYM, const std::string& inpym, bool oneMonth);
// inpym lies in the current or the previous filing period.
bool LastOrThisYM(const std::string& iDataYM, const std::string& inpym, bool oneMonth);
// The ROC date inpDate lies in the filing period of iDataYM (from the month
// before it when BanAPPY_MK is "1"). A year, month or day that is not a number
// raises vkr::EConvertError.
bool Verify_DateRange(const std::string& iDataYM, const std::string& inpDate, const std::string& BanAPPY_MK);
// Age rule of an invoice year-month: 0 valid, 1 bad month, 2 too old or later
// than the data month, 3 invoice month not a number, 4 data month not a number.
int OldYM(const std::string& iDataYM, const std::string& inpDate, const std::string& BanAPPY_MK,
          const std::string& PsFormat);
// Date rule of a court-auction certificate: "" valid, "1" later than the data
// month, "3" before 1011221, "2" too old.
std::string FnChkAUC_And_CERT_DATE(const std::string& iDataYM, const std::string& inCertDate,
                                   bool blApplyByMonth);
// The tax offices' new names apply (data month 10112 or later and Gregorian
// system date 20130101 or later).
bool FnStartOrgNewName(const std::string& PsData_yymm_x5, const std::string& PsSysdate);

// ---- ROC dates ---------------------------------------------------------------
// Writes today as "yyymmdd" and a terminating zero into Buffer (at least 8
// bytes; 9 once the ROC year reaches four digits).
void GetSysDate(char* Buffer);
// Today as "yyy年mm月dd日" (Big5).
std::string GetSysDateStr();
// A valid Gregorian date with 1 <= Y <= 9999.
bool ChkDateAC(int Y, int M, int D);
bool CheckACDate(int Y, int M, int D);
// A ROC "yyy", "yyymm" or "yyymmdd" (trimmed) that is a valid date from 1912 on.
bool ChkDateROC(const std::string& Text);

// ---- folders -----------------------------------------------------------------
// Path with a trailing separator ("" stays ""); "\" separators become "/".
std::string GetPath(const std::string& Path);
// The data root of the installation, ending in "Documents/quvo/vkr/".
std::string GetALLUSERSPROFILEPath();

namespace vkr {

// The conversion error, also under the helpers' namespace.
using ::EConvertError;

// The data root for a given OS version key (the text GetOSVersion gives; its
// first three characters "2-6" mark the systems that may fall back to the
// public folder).
std::string DataRootFor(const std::string& osVersionKey);
// GetALLUSERSPROFILEPath takes the OS version key from the services context
// (DataRootOsKey; "" by default: this system is none of the Windows versions).

// Today's date as ROC "yyymmdd" (the text GetSysDate writes).
std::string SysDateROC();

} // namespace vkr
