#pragma once
// ROC dates, year-months and filing periods; the data root and the shared
// folder, log-file and service globals of every program.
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

#include <array>
#include <string>
#include <utility>

// ---- period -----------------------------------------------------------------
extern std::string gDATAYM;  // the data month "yyymm"
extern std::string gApplyYM; // the filing month (the month after gDATAYM)
extern std::string gSysDate; // today "yyymmdd" (ROC)
extern bool gApplyByMonth;   // the taxpayer files monthly

// ---- folders (each ends in "/") --------------------------------------------
extern std::string gHomePath;
extern std::string gBinPath;
extern std::string gDBPath;
extern std::string gHelpPath;
extern std::string gUpLoadPath; // the temporary folder of the upload hand-over files
extern std::string gLogPath;
extern std::string gBHLogPath;
extern std::string gRtnPrintPath;
extern std::string gDbToTxtPath;
extern std::string gSelfChoicePath;
extern std::string gDefault;
extern std::string gBackUp;
extern std::string gChkResultPath;

// ---- log files --------------------------------------------------------------
extern std::string gLogFile;
extern std::string gBHCheckLogFile;
extern std::string gUpLoadLogFile;

// ---- services ---------------------------------------------------------------
extern std::string gUploadIPAddr;
extern std::string gSSLUploadIPAddr;
extern std::string gBigPackageCGIMethod;
extern std::string gSmallPackageCGIMethod;
extern std::string gSmallPackageSSLMethod;
extern std::string gBigPackageSSLMethod;
extern std::string gLastPackageSSLMethod;
extern std::string gBHAgentPackageMethod;
extern std::string gProxyIPAddress;
extern std::string gProxyPort;

// ---- job state (gStopProcess lives with the error model) -------------------
extern bool GisEmptyTxt;
extern bool gDebug;
extern TArrayString gBranchBan;
// Tax rates (fractions): 0 the general rate, 1-7 and 9 the special rates; 8
// stays 0. Filled by the data module's rate set-up.
extern std::array<double, 10> gTax;
extern std::string gCAMK;
extern std::string gBHCnt;
extern int gPrintRpt;
extern std::string gPDFPassWd;
extern std::string gsPdfFileName;

// Labels of the consolidated-filing flag (index 1 when the flag is "5"), Big5.
extern const std::array<std::string, 2> gTotPaidMK;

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
// The OS version key GetALLUSERSPROFILEPath uses. By default "" (this system
// is none of the Windows versions); the start-up may install the real one.
using OSVersionKeyFn = std::string (*)();
void SetDataRootOSVersionKey(OSVersionKeyFn fn);

// Today's date as ROC "yyymmdd" (the text GetSysDate writes).
std::string SysDateROC();

} // namespace vkr
