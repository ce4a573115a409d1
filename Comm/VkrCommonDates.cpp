/*
 * Does the date arithmetic of the filing checks on ROC texts ("yyymm" and "yyymmdd", where year
 * plus 1911 is the calendar year), and defines the shared globals and the data folder look-up.
 * YMToInt turns a year-month into a running month count, so a difference is a number of months,
 * and IntToYM turns it back. YMLowHigh, ThisYM and LastOrThisYM work with two-month periods that
 * open on the odd month. Calendar days are settled by ChkDateAC. The functions here read just one
 * of the globals, gDATAYM, so it must be filled before YMLowHigh gets an empty text.
 */
#include "Comm/VkrCommonDates.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "Comm/VkrUploadSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

std::string gDATAYM;
std::string gApplyYM;
std::string gSysDate;
bool gApplyByMonth = false;

std::string gHomePath;
std::string gBinPath;
std::string gDBPath;
std::string gHelpPath;
std::string gUpLoadPath;
std::string gLogPath;
std::string gBHLogPath;
std::string gRtnPrintPath;
std::string gDbToTxtPath;
std::string gSelfChoicePath;
std::string gDefault;
std::string gBackUp;
std::string gChkResultPath;

std::string gLogFile;
std::string gBHCheckLogFile;
std::string gUpLoadLogFile;

std::string gUploadIPAddr;
std::string gSSLUploadIPAddr;

std::string NoServiceHostMessage() {
    return vkr::B5("尚未設定申報服務的主機位址，本次沒有傳送任何資料。\r\n"
                   "請設定 MAIN_SERVER（測試系統為 TEST_SERVER）：環境變數 VKR_MAIN_SERVER，"
                   "或登錄 HKEY_LOCAL_MACHINE\\Software\\Quvo\\Vkr\\Constants 的 MAIN_SERVER 值；"
                   "審核程式下次啟動時記入 ssl_ip。");
}
std::string gBigPackageCGIMethod;
std::string gSmallPackageCGIMethod;
std::string gSmallPackageSSLMethod;
std::string gBigPackageSSLMethod;
std::string gLastPackageSSLMethod;
std::string gBHAgentPackageMethod;
std::string gProxyIPAddress;
std::string gProxyPort;

bool GisEmptyTxt = false;
bool gDebug = false;
TArrayString gBranchBan;
std::array<double, 10> gTax{};
std::string gCAMK;
std::string gBHCnt;
int gPrintRpt = 0;
std::string gPDFPassWd;
std::string gsPdfFileName;

// Filled through B5 during static initialization, so initializers in other source files cannot
// count on it being ready.
const std::array<std::string, 2> gTotPaidMK = {vkr::B5("各單位分別報繳"), vkr::B5("彙總報繳")};

namespace {

// A whole number: leading blanks, an optional sign, then decimal digits only.
bool ParseInt(const std::string& s, int& out) {
    // Only leading blanks are skipped: " 12" is read as 12, while "12 " fails. On failure out
    // keeps its old value.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i >= s.size()) return false;
    long long n = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        n = n * 10 + (s[i] - '0');
        // Tested after each digit so that n cannot overflow on a long text. 2147483648 passes here
        // because it is valid with a minus sign; the test after the loop refuses it without one.
        if (n > 2147483648LL) return false;
    }
    if (!neg && n > 2147483647LL) return false;
    out = static_cast<int>(neg ? -n : n);
    return true;
}

int StrToIntDef(const std::string& s, int def) {
    int n;
    return ParseInt(s, n) ? n : def;
}

int StrToInt(const std::string& s) {
    int n;
    if (!ParseInt(s, n)) throw vkr::EConvertError("'" + s + "' is not a valid integer value");
    return n;
}

bool AllDigits(const std::string& s) {
    // digits only, and at least one (a text of digits is never trimmed empty)
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// width is a minimum: a longer number is kept whole, not cut.
std::string Pad(int n, int width) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

bool ValidYM(const std::string& ym) {
    if (ym.size() != 5) return false;
    // CopyText counts from 1, so this takes the fourth and fifth characters. The year part is not
    // tested here.
    int m = StrToIntDef(vkr::CopyText(ym, 4, 2), 0);
    return m >= 1 && m <= 12;
}

} // namespace

// "11305" gives 113 * 12 + 5 = 1361. The month is not range-checked, and a text of another length
// gives 0.
int YMToInt(const std::string& YM) {
    if (YM.size() != 5) return 0;
    if (AllDigits(YM))
        return ((YM[0] - '0') * 100 + (YM[1] - '0') * 10 + (YM[2] - '0')) * 12 + (YM[3] - '0') * 10 + (YM[4] - '0');
    return StrToIntDef(vkr::CopyText(YM, 1, 3), 0) * 12 + StrToIntDef(vkr::CopyText(YM, 4, 2), 0);
}

std::string IntToYM(int N) {
    if (N == 0) return {};
    if (N % 12 != 0) return Pad(N / 12, 3) + Pad(N % 12, 2);
    // December is a multiple of 12 and would otherwise come out as month 0 of the next year: 1356
    // gives 1355 / 12 = 112, so "11212".
    return Pad((N - 1) / 12, 3) + "12";
}

std::pair<std::string, std::string> YMLowHigh(const std::string& YM) {
    std::string ym = YM.empty() ? gDATAYM : YM;
    int n = YMToInt(ym);
    // Twelve is even, so the count is odd just when the month is. "11304" is 1360, which makes the
    // pair "11303" and "11304".
    if (n % 2 != 0) return {ym, IntToYM(n + 1)};
    return {IntToYM(n - 1), ym};
}

namespace {

// A year-month of five digits: its month and its value read off directly.
bool FiveDigits(const std::string& ym, int& month, int& value) {
    if (ym.size() != 5) return false;
    int v = 0;
    for (char c : ym) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // The digits are read as one number, so 11305 % 100 is month 5. Both outputs stay untouched
    // when the text is refused.
    month = v % 100;
    value = v;
    return true;
}

} // namespace

bool ThisYM(const std::string& iDataYM, const std::string& inpym, bool oneMonth) {
    // Five digits each (the usual case) are read without the general
    // conversions; anything else takes them.
    int dataMonth = 0, dataValue = 0, inMonth = 0, inValue = 0;
    const bool digits = FiveDigits(iDataYM, dataMonth, dataValue) && FiveDigits(inpym, inMonth, inValue);
    if (digits) {
        if (dataMonth < 1 || dataMonth > 12 || inMonth < 1 || inMonth > 12) return false;
    } else if (!ValidYM(iDataYM) || !ValidYM(inpym)) {
        return false;
    }
    bool inPeriod;
    if (oneMonth) {
        inPeriod = inpym == iDataYM;
    } else {
        // A check asks this for every record of one filing month: its two
        // months are worked out once.
        thread_local std::string windowOf;
        thread_local std::pair<std::string, std::string> window;
        if (windowOf != iDataYM) {
            // The window is set before its key, so an exception while working it out leaves the
            // old pair and key matching. Being per thread, the cache needs no lock.
            window = YMLowHigh(iDataYM);
            windowOf = iDataYM;
        }
        inPeriod = inpym == window.first || inpym == window.second;
    }
    // The window holds both months of the period, but a month after the filing month is still
    // refused: with "11303" filed, "11304" fails, while "11304" filed accepts "11303".
    if (digits) return inPeriod && dataValue >= inValue;
    return inPeriod && StrToIntDef(iDataYM, 0) >= StrToIntDef(inpym, 0);
}

bool LastOrThisYM(const std::string& iDataYM, const std::string& inpym, bool oneMonth) {
    int d = YMToInt(iDataYM);
    int m = YMToInt(inpym);
    if (oneMonth) return m == d || m == d - 1;
    // Covers the previous period and the whole current one. "11305" (1361) accepts 1359 to 1362,
    // "11303" to "11306"; unlike ThisYM, this includes the month after the filing month. An even
    // filing month gives the same four months through the next line.
    if (d % 2 != 0) return d - 2 <= m && m <= d + 1;
    return d - 3 <= m && m <= d;
}

bool Verify_DateRange(const std::string& iDataYM, const std::string& inpDate, const std::string& BanAPPY_MK) {
    // A part that is not a number raises the conversion error to the caller.
    int y = StrToInt(vkr::CopyText(iDataYM, 1, 3)) + 1911;
    int m = StrToInt(vkr::CopyText(iDataYM, 4, 2));
    if (!ChkDateAC(y, m, 1)) return false;
    int dd = StrToInt(vkr::CopyText(inpDate, 6, 2));
    int dm = StrToInt(vkr::CopyText(inpDate, 4, 2));
    int dy = StrToInt(vkr::CopyText(inpDate, 1, 3)) + 1911;
    if (!ChkDateAC(dy, dm, dd)) return false;
    auto key = [](int yy, int mm, int d) { return static_cast<long long>(yy) * 10000 + mm * 100 + d; };
    int fy = y, fm = m;
    // Mode "1" also takes in the month before the filing month, stepping back over the new year if
    // needed.
    if (BanAPPY_MK == "1" && --fm == 0) {
        fm = 12;
        --fy;
    }
    int ey = y, em = m + 1;
    if (em == 13) {
        em = 1;
        ++ey;
    }
    long long date = key(dy, dm, dd);
    // The end is the first day of the next month and is excluded, so month lengths do not matter.
    // "11301" in mode "1" accepts 20231201 up to, but not including, 20240201.
    return key(fy, fm, 1) <= date && date < key(ey, em, 1);
}

// Codes follow the order of the tests: 4 for a bad filing month, 3 for a bad inpDate, 1 for its
// month, 2 for its age, 0 when none applies. inpDate has to be five digits, because YMToInt gives
// 0 for a full date and the gap then becomes huge.
int OldYM(const std::string& iDataYM, const std::string& inpDate, const std::string& BanAPPY_MK,
          const std::string& /*PsFormat*/) {
    if (!AllDigits(iDataYM)) return 4;
    if (!AllDigits(inpDate)) return 3;
    int month = StrToIntDef(vkr::CopyText(inpDate, 4, 2), 0);
    if (month < 1 || month > 12) return 1;
    int gap = YMToInt(iDataYM) - YMToInt(inpDate);
    int limit;
    if (BanAPPY_MK == "1")
        limit = 122;
    else if (BanAPPY_MK == "2")
        limit = 121;
    else
        return 0; // no age rule for another filing mode
    // The limit itself is already too old: for "11304", mode "1" goes back to "10303" (gap 121)
    // and mode "2" to "10304" (gap 120). The text comparison works because both sides have five
    // digits.
    if (gap >= limit || gap < 0 || inpDate < "09705") return 2;
    return 0;
}

std::string FnChkAUC_And_CERT_DATE(const std::string& iDataYM, const std::string& inCertDate,
                                   bool blApplyByMonth) {
    std::string cert = vkr::TrimControlChars(inCertDate);
    // An empty result means either that no rule was broken or that the dates could not be
    // compared; callers cannot tell which.
    if (!ValidYM(iDataYM) || cert.size() != 7) return {};
    int cm = StrToIntDef(vkr::CopyText(cert, 4, 2), 0);
    if (cm < 1 || cm > 12) return {};
    std::string c = vkr::CopyText(cert, 1, 5);
    if (iDataYM < c) return "1";
    // Tested before the age limit, so a certificate date older than both bounds gives "3", not
    // "2".
    if (cert < "1011221") return "3";
    if (YMToInt(iDataYM) - YMToInt(c) > (blApplyByMonth ? 120 : 121)) return "2";
    return {};
}

bool FnStartOrgNewName(const std::string& PsData_yymm_x5, const std::string& PsSysdate) {
    // The first text is a ROC year-month, the second a calendar yyyymmdd; each compares correctly
    // as text only at its full fixed width.
    return PsData_yymm_x5 >= "10112" && PsSysdate >= "20130101";
}

void GetSysDate(char* Buffer) {
    std::string s = vkr::SysDateROC();
    // The size given is that of the text, not of Buffer, so the caller must provide at least 8
    // bytes for a seven-digit date.
    std::snprintf(Buffer, s.size() + 1, "%s", s.c_str());
}

std::string GetSysDateStr() {
    std::tm tm = vkr::LocalNow();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.03d年%.02d月%.02d日", tm.tm_year + 1900 - 1911, tm.tm_mon + 1,
                  tm.tm_mday);
    return vkr::Utf8ToBig5(buf);
}

bool ChkDateAC(int Y, int M, int D) {
    if (Y < 1 || Y > 9999 || M < 1 || M > 12 || D < 1) return false;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
    bool leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    int last = days[M - 1] + (M == 2 && leap ? 1 : 0);
    return D <= last;
}

bool CheckACDate(int Y, int M, int D) {
    return ChkDateAC(Y, M, D);
}

bool ChkDateROC(const std::string& Text) {
    std::string t = vkr::TrimControlChars(Text);
    // Parts absent from the shorter forms count as 1, so "113" is tested as the first of January
    // 2024.
    int y, m = 1, d = 1;
    switch (t.size()) {
    case 3:
        y = StrToIntDef(t, 0);
        break;
    case 5:
        y = StrToIntDef(vkr::CopyText(t, 1, 3), 0);
        m = StrToIntDef(vkr::CopyText(t, 4, 2), 0);
        break;
    case 7:
        y = StrToIntDef(vkr::CopyText(t, 1, 3), 0);
        m = StrToIntDef(vkr::CopyText(t, 4, 2), 0);
        d = StrToIntDef(vkr::CopyText(t, 6, 2), 0);
        break;
    default:
        return false;
    }
    int ad = y + 1911;
    // Year 0, which is also what an unreadable year becomes, gives 1911 and is refused here.
    return ad >= 1912 && ChkDateAC(ad, m, d);
}

std::string GetPath(const std::string& Path) {
    return vkr::IncludeTrailingSeparator(Path);
}

std::string GetALLUSERSPROFILEPath() {
    // The hook may be unset; the key is then empty and DataRootFor keeps the ALLUSERSPROFILE
    // folder if there is one.
    const auto& key = vkr::Services().DataRootOsKey;
    return vkr::DataRootFor(key ? key() : std::string());
}

namespace vkr {

std::string DataRootFor(const std::string& osVersionKey) {
    const char* tail = "Documents/quvo/vkr/";
    std::string base = GetEnv("ALLUSERSPROFILE");
    if (base.empty()) return PathJoin(AllUsersProfileFolder(), tail); // the user's data folder
    std::string root = PathJoin(base, tail);
    if (osVersionKey.compare(0, 3, "2-6") != 0) return root;
    struct stat st {};
    // For keys starting with "2-6" an existing directory keeps its place; otherwise the PUBLIC
    // folder is used. Nothing is created here.
    if (::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return root;
    return PathJoin(GetEnv("PUBLIC"), tail);
}

std::string SysDateROC() {
    std::tm tm = vkr::LocalNow();
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, so May 1, 2024 (124 and 4) becomes "1130501".
    std::snprintf(buf, sizeof buf, "%.03d%.02d%.02d", tm.tm_year + 1900 - 1911, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

} // namespace vkr
