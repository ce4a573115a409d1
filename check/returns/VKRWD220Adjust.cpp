/*
 * Checks a year-end adjustment file record by record and ties its tax to boxes 105 and 109 of the
 * return. CheckDataT07 wraps CheckFile, which tests the file's form, sums all records, derives the
 * year's ratio and tax, and only then lets CheckDataDetail compare each record with them. The
 * expected values and the months seen travel in the Gs globals and slDataYM, so CheckDataDetail
 * depends on CheckFile having reset them and on records coming in file order.
 * FnGetAdjuTaxValueFromT07Applyer repeats the same sums without the record tests, and
 * Chk109And105WithT07_T04 judges the boxes by an adjustment tax handed in.
 */
#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD220Parts.h"
#include "check/returns/VKRWD300.h"

#include "Comm/VKRU202.h"
#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/MediaFiles.h"
#include "check/returns/ReturnBoxMap.h"
#include "check/returns/ReturnJobHooks.h"
#include "check/returns/ReturnReports.h"
#include "check/shell/VKRMenuCore.h"
#include "check/shell/VKRWSWait.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/VKRWS142B.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace chk {

using namespace wd220;

namespace {

// The amount of a zoned field of an adjustment record; ERtnIniErr when
// unreadable.
std::int64_t Amt(const TCustomInfoParsing& r, const char* name) {
    return unSigned(F(r, name));
}

struct YearSums {
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0, I = 0, J = 0;
};

// The year sums of the adjustment records (lines without line ends).
YearSums SumAdjustment(const std::vector<std::string>& lines, const std::string& dcrd) {
    YearSums s;
    auto rec = NewReturnRecord(".T07");
    for (const std::string& line : lines) {
        // The lines arrive without line ends, so CR LF is put back before the buffer is loaded, as
        // CheckFile does too.
        rec->SetPlainText(line + "\r\n");
        // One blank sales amount leaves the whole record out of the year, its purchase figures
        // included. CheckDataDetail still reports the blank field under its own code, −14 to −17.
        if (vkr::TrimBlanks(F(*rec, "TXL_S_AMT")).empty() || vkr::TrimBlanks(F(*rec, "ZTX_S_AMT")).empty() ||
            vkr::TrimBlanks(F(*rec, "XMP_S_AMT")).empty() || vkr::TrimBlanks(F(*rec, "SP_TAX_S_AMT")).empty())
            continue;
        s.A += Amt(*rec, "TXL_S_AMT");
        s.B += Amt(*rec, "ZTX_S_AMT");
        s.C += Amt(*rec, "XMP_S_AMT");
        s.D += Amt(*rec, "SP_TAX_S_AMT");
        // The two methods use the same letters for different fields: PT_CRD_PURCHS goes to E here
        // but to F in the other branch. A change here has to be matched in AdjTaxOf, which passes
        // the letters on by position.
        if (dcrd == "Y") {
            s.E += Amt(*rec, "PT_CRD_PURCHS");
            s.F += Amt(*rec, "MJTXL_PT_CRD");
            s.G += Amt(*rec, "SJXMP_FAX");
            s.H += Amt(*rec, "SJXMP_BUY_SRV_TAX");
            s.I += Amt(*rec, "BUY_SRV_AMT");
            s.J += Amt(*rec, "BUY_SRV_PYBL_TAX");
        } else {
            s.E += Amt(*rec, "RATIO_CRD_PURCHS");
            s.F += Amt(*rec, "PT_CRD_PURCHS");
            s.G += Amt(*rec, "BUY_SERV_PRS_TAX");
            s.H += Amt(*rec, "BUY_SRV_PYBL_TAX");
        }
    }
    return s;
}

double AdjTaxOf(int ratio, const YearSums& s, const std::string& dcrd) {
    const std::string r = std::to_string(ratio);
    if (dcrd == "Y") return FnGetAdjTax_A(r, s.E, s.F, s.G, s.H, s.I, s.J);
    return FnGetAdjTax_B(r, s.E, s.F, s.G, s.H);
}

// Both the computed tax and a record's ADJ_TAX pass through this before they are compared as text,
// so equal amounts give equal strings.
std::string PlainNumber(double v) {
    return vkr::FloatText15(v);
}

} // namespace

// --- year-end adjustment -------------------------------------------------------------------

bool TDMVKRWD220::CheckDataT07(const std::string& APath, const std::string& ABan, const TBanRec* aBanSet) {
    Log(B5("<建立錯誤檔預覽表單>"));
    // The adjustment file is optional here: without it the check passes, and no failure log is
    // written.
    if (!Exists(APath, ABan + ".T07")) return true;
    const std::string failLog = NewFailureLogName();
    TArrayString failures;
    gStopProcess = false;
    bool result = false;
    try {
        if (!aBanSet) {
            const std::string msg =
                B5("查無統編：") + ABan + "\r" + B5("營業人基本資料,請先設定好營業人基本資料再行審核!!");
            failures.push_back(msg);
            ShowMessage(msg);
            result = false;
        } else if (CheckFile(APath, ABan, *aBanSet)) {
            // Only a file that passed has its checksum registered. A refused one loses its own
            // entry and also the taxpayer's entry under the bare BAN, so the register does not go
            // on vouching for either.
            AddCRCToReg(ABan + ".T07", CrcOfFile(MediaPath(APath, ABan + ".T07")));
            result = true;
        } else {
            DelCRCFromReg(ABan + ".T07");
            DelCRCFromReg(ABan);
            failures.push_back(B5("年底調整表資料[") + ABan + B5("]審核失敗"));
            result = false;
        }
        WaitEnd();
        Log(ABan + B5("審核完畢"));
    } catch (const std::exception& e) {
        WaitEnd();
        failures.push_back(B5("年底調整表資料[") + ABan + B5("]出現Exception"));
        const std::string msg = vkr::ExceptionMessage(e);
        ShowMessage(msg);
        Log(msg);
        result = false;
    }
    SaveFailureLog(failLog, failures);
    return result;
}

bool TDMVKRWD220::CheckFile(const std::string& APath, const std::string& ABan, const TBanRec& aBanSet) {
    const std::string file = MediaPath(APath, ABan + ".T07");
    Log(B5("<檢查資料長度...開始>"));
    // Record length and sign positions are tested before anything is decoded, because the sums
    // below read amounts from fixed positions. A refusal here comes before list.Begin, so the
    // error list of an earlier run stays as it was.
    if (!ChkFileLength(file, 226)) {
        Log(B5("<檢查資料長度...失敗>"));
        return false;
    }
    if (!ChkSignBitT07(file)) {
        Log(B5("<檢查資料Sign Bit...失敗>"));
        return false;
    }
    Log(B5("<檢查資料長度...結束>"));
    Log(B5("<資料排序...開始>"));
    const std::vector<std::string> lines = vkr::ReadMediaLines(file);
    Log(B5("<資料排序...結束>"));
    TAdjustErrList list;
    list.Begin(gDefault, ABan);
    Log(B5("<審核開始...開始>"));
    // These globals outlive a call. A month left in slDataYM from the previous taxpayer would be
    // reported as a duplicate in this file.
    GsNO_CREDIT_RATE.clear();
    GsADJ_TAX.clear();
    slDataYM.clear();
    if (lines.empty()) {
        ShowMessage(B5("年底調整資料媒體檔之筆數有誤！至少要有一筆申報資料。"));
        return false;
    }
    // From 1 to 21 records are accepted. Both refusals return after Begin, so the list file exists
    // but stays empty.
    if (lines.size() >= 22) {
        ShowMessage(B5("年底調整資料媒體檔之筆數有誤！不可超過 21 筆。"));
        return false;
    }
    int errCnt = 0;
    try {
        // The first pass runs over the whole file because each record repeats the year's ratio and
        // tax. No record can be judged until all of them are summed.
        const YearSums s = SumAdjustment(lines, aBanSet.DCRD_MK);
        const int ratio = FnGetnNoCreditRateOfYear(s.A, s.B, s.C, s.D);
        GsNO_CREDIT_RATE = std::to_string(ratio);
        GsADJ_TAX = PlainNumber(AdjTaxOf(ratio, s, aBanSet.DCRD_MK));
        // Emptied so that the first record of the second pass sets the period and opening date the
        // others must repeat.
        GsBGYYMM.clear();
        GsEDYYMM.clear();
        GsBeginDate.clear();
        auto rec = NewReturnRecord(".T07");
        int page = 1;
        for (size_t i = 0; i < lines.size(); ++i) {
            Log(B5("<審核開始...第 ") + std::to_string(i) + B5(" 筆>"));
            // The head is written once, before the first detail line. With at most 21 records the
            // list stays on one page.
            if (i == 0) list.Report_Head(ABan, page);
            rec->SetPlainText(lines[i] + "\r\n");
            std::vector<int> codes;
            if (CheckDataDetail(*rec, aBanSet, codes) != 0) {
                ++errCnt;
                list.PrintError(*rec, codes, static_cast<int>(i) + 1);
            }
        }
    } catch (const EVkrCancel& e) {
        list.fpPrintLn(B5("審核程式被中斷..."));
        list.Close();
        throw EVkrCancel(e.Message());
    } catch (const std::exception& e) {
        // What has been listed so far is written out before the exception leaves, so the findings
        // up to the failing record are kept on disk.
        list.Close();
        throw Exception(B5("審核發生不明原因錯誤,請檢查檔案是否符合 < 媒體申報格式 > ,再進行審核.") +
                        vkr::ExceptionMessage(e));
    }
    Log(B5("<審核開始...結束>"));
    list.PrintFoot(errCnt);
    Log(B5("<釋放暫存記憶體>"));
    Log(B5("<關閉錯誤檔 fpBSError>"));
    list.Close();
    if (errCnt > 0) {
        Log(B5("<錯誤檔預覽開始>"));
        // The preview is only a display. If it fails, that is logged and the verdict still rests
        // on errCnt.
        try {
            Log(B5("<錯誤檔:") + list.FileName() + ">");
            Log(B5("<開啟錯誤清單>"));
            ShowTextFile(list.FileName());
        } catch (const std::exception& e) {
            Log(vkr::ExceptionMessage(e));
        }
    }
    return errCnt == 0;
}

int TDMVKRWD220::CheckDataDetail(const TCustomInfoParsing& rec, const TBanRec& m, std::vector<int>& codes) {
    // A code is kept once however many tests raise it, so a field hit by several rules is marked
    // and summed once.
    auto add = [&](std::initializer_list<int> cs) {
        for (int c : cs)
            if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    };
    const std::string bgYr = F(rec, "DATA_BG_YR"), bgMm = F(rec, "DATA_BG_MM"), edYr = F(rec, "DATA_ED_YR"),
                      edMm = F(rec, "DATA_ED_MM"), yr = F(rec, "DATA_YR"), mm = F(rec, "DATA_MM");
    // The first record supplies the reference values and therefore agrees with itself. A later
    // record that differs is the one reported, even when the first was the wrong one.
    if (GsBGYYMM.empty()) GsBGYYMM = bgYr + bgMm;
    if (GsEDYYMM.empty()) GsEDYYMM = edYr + edMm;
    if (GsBeginDate.empty()) GsBeginDate = F(rec, "BEGIN_DATE");
    const std::string BG = bgYr + bgMm, ED = edYr + edMm, ROW = yr + mm;
    auto month = [](const std::string& s) {
        return All_Number(s) && std::stoi(s) >= 1 && std::stoi(s) <= 12;
    };
    // Periods are compared as text, which follows time order only because years have three digits
    // and months two: "11209" < "11210". A test across a whole period raises the codes of all the
    // fields involved, since it cannot tell which one is wrong.
    if (!All_Number(bgYr) || bgYr > edYr) add({-1});
    if (!month(bgMm)) add({-2});
    if (BG > ROW) add({-1, -2, -5, -6});
    if (BG != GsBGYYMM) add({-1, -2});
    {
        // The period may start no earlier than April of the year before the one being filed. With
        // gDATAYM "11312", y is 113 and the limit "11204", so "11203" is refused and "11204"
        // passes.
        const int y = All_Number(gDATAYM.substr(0, 3)) ? std::stoi(gDATAYM.substr(0, 3)) : 0;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%03d", y - 1);
        if (BG < std::string(buf) + "04") add({-1, -2});
    }
    if (!All_Number(edYr) || edYr < yr || edYr < bgYr) add({-3});
    if (!month(edMm)) add({-4});
    if (ED != gDATAYM) add({-3, -4});
    if (ED < ROW) add({-3, -4, -5, -6});
    if (ED != GsEDYYMM) add({-3, -4});
    if (!All_Number(yr)) add({-5});
    if (!month(mm)) add({-6});
    // Each row month may occur once in a file. The first occurrence is remembered and a repeat
    // gets the codes.
    if (std::find(slDataYM.begin(), slDataYM.end(), ROW) != slDataYM.end())
        add({-5, -6});
    else
        slDataYM.push_back(ROW);
    const std::string ban = F(rec, "BAN");
    if (!Verify_Ban(ban) || ban != m.BAN) add({-7});
    const std::string hsn = F(rec, "HSN_CD");
    // The code must be one capital letter equal to the master data. L, R and S are refused even
    // when the master data holds them.
    if (hsn.size() != 1 || hsn[0] < 'A' || hsn[0] > 'Z' || hsn != m.HSN_CD || hsn == "L" || hsn == "R" ||
        hsn == "S")
        add({-8});
    const std::string losn = F(rec, "VAT_LOSN_X9");
    if (!All_Number(losn) || losn != m.LOSN || !Verify_LOSN(hsn, losn)) add({-9});
    const std::string dc = F(rec, "DCRD_MK");
    // "0" belongs to a master DCRD_MK of "Y" and "1" to "N". With any other master value both
    // digits are accepted.
    if ((dc != "0" && dc != "1") || (m.DCRD_MK == "Y" && dc != "0") || (m.DCRD_MK == "N" && dc != "1"))
        add({-10});
    {
        const std::string bd = F(rec, "BEGIN_DATE");
        std::string t = bd;
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        // Each test runs only if the earlier ones passed, so the conversions see exactly seven
        // digits. "1120315" is checked as 2023-03-15, and its first five digits "11203" must not
        // lie after the start of the period.
        bool bad = t.size() != 7 || !All_Number(t);
        if (!bad)
            bad = !CheckACDate(std::stoi(t.substr(0, 3)) + 1911, std::stoi(t.substr(3, 2)),
                               std::stoi(t.substr(5, 2)));
        if (!bad && t.substr(0, 5) > BG) bad = true;
        if (!bad && bd != GsBeginDate) bad = true;
        if (bad) add({-11});
    }
    {
        const std::string r = F(rec, "NO_CREDIT_RATE");
        // The record holds the ratio with leading zeros, so a computed 7 is compared as "007".
        std::string want = GsNO_CREDIT_RATE;
        if (want.size() < 3) want = std::string(3 - want.size(), '0') + want;
        if (vkr::TrimBlanks(r).empty() || !All_Number(r) || r != want) add({-12});
    }
    {
        const std::string a = F(rec, "ADJ_TAX");
        if (vkr::TrimBlanks(a).empty() || !ChkSignedStr(a) ||
            PlainNumber(static_cast<double>(unSigned(a))) != GsADJ_TAX)
            add({-13});
    }
    static const char* const amounts[] = {"TXL_S_AMT",         "ZTX_S_AMT",        "XMP_S_AMT",
                                          "SP_TAX_S_AMT",      "RATIO_CRD_PURCHS", "PT_CRD_PURCHS",
                                          "BUY_SERV_PRS_TAX",  "MJTXL_PT_CRD",     "SJXMP_FAX",
                                          "SJXMP_BUY_SRV_TAX", "BUY_SRV_AMT",      "BUY_SRV_PYBL_TAX"};
    // The position in the array gives the code: TXL_S_AMT at 0 is −14 and BUY_SRV_PYBL_TAX at 11
    // is −25. The order must stay in step with CodeOf in the error list, or the wrong column gets
    // the asterisk.
    for (int i = 0; i < 12; ++i) {
        const std::string a = F(rec, amounts[i]);
        if (vkr::TrimBlanks(a).empty() || !ChkSignedStr(a)) add({-14 - i});
    }
    // All codes are negative, so they cannot cancel out and 0 means no finding. Codes −1 and −2
    // together give −300.
    int sum = 0;
    for (int c : codes)
        sum += 100 * c;
    return sum;
}

double FnGetAdjuTaxValueFromT07Applyer(const std::string& APath, const std::string& ABan,
                                       const std::string& Mode) {
    auto rec = GetBanRec(ABan);
    // The 0 for an unknown taxpayer, an absent file or a malformed one looks the same as a real
    // adjustment of 0. Callers that need to tell them apart must test for the file themselves.
    if (!rec || !Exists(APath, ABan + ".T07")) return 0;
    const std::string file = MediaPath(APath, ABan + ".T07");
    if (!FnChkT07_Cerect(file)) return 0;
    std::vector<std::string> lines;
    for (const std::string& l : vkr::ReadMediaLines(file))
        lines.push_back(vkr::TrimBlanks(l));
    const YearSums s = SumAdjustment(lines, rec->DCRD_MK);
    const int ratio = FnGetnNoCreditRateOfYear(s.A, s.B, s.C, s.D);
    if (Mode == "0") return ratio;
    return AdjTaxOf(ratio, s, rec->DCRD_MK);
}

void Chk109And105WithT07_T04(const TBanRec& m, const std::string& sFilePath, double f105, double f109,
                             double fAdjuTax, std::string& sResult) {
    sResult.clear();
    // An empty sResult can also mean that the boxes were not compared at all, as here.
    if (!vbTotPaidMK && m.PAID_MK != "0") return;
    const bool hasFile = Exists(sFilePath, m.BAN + ".T07");
    if (hasFile && !FnChkT07_Cerect(MediaPath(sFilePath, m.BAN + ".T07"))) {
        sResult = B5("---稅額調整表資料檔(") + m.BAN + B5("T07)的內容格式有誤,請確認!");
        return;
    }
    const double R = RefundTotal(m.BAN);
    const bool found = HasRefundRow(m.BAN, true);
    // A taxpayer with no head office and PAID_MK "1" is spared the box 109 comparisons, except
    // where a refund row and an adjustment file both exist.
    const bool waived = vkr::TrimBlanks(m.HEAD_BAN).empty() && m.PAID_MK == "1";
    const double t = std::fabs(fAdjuTax);
    // Amounts are compared as whole ten-thousandths, so binary rounding noise does not count as a
    // difference: 1234.5 becomes 12345000.
    auto cur = [](double v) { return std::llround(v * 10000); };
    auto num = [](double v) { return PlainNumber(v); };
    const std::string br = "\r\n";
    const std::string line109R =
        B5("[109欄]金額(") + num(f109) +
        B5(")有誤。因為109欄的金額需等於\"外籍旅客小額退稅稅資料彙總表\"檔之合計值( ") + num(R) + " )" +
        B5("。");
    // Tax to pay belongs in box 105, so box 109 must then equal the refund total alone. The return
    // at the end keeps this case away from the tests below, where box 105 is 0 and the adjustment
    // is 0 or negative.
    if (f105 != 0 || fAdjuTax > 0) {
        if (!hasFile) {
            if (f105 > 0)
                sResult += br + B5("[105欄]金額(") + num(f105) +
                           B5(")大於 0, "
                              "但\"稅額調整表\"資料檔不存在，請確認\"稅額調整表\"資料檔是否與申報書資料檔在相"
                              "同路徑下。");
            return;
        }
        if (f105 != fAdjuTax)
            sResult += br + B5("[105欄]金額(") + num(f105) + B5(") 應等於\"稅額調整表\"之調整稅額值( ") +
                       num(t) + B5(" )。");
        if (!waived && cur(f109) != cur(R)) sResult += br + line109R;
        return;
    }
    // The remaining cases depend on which sources exist, and an adjustment in the taxpayer's
    // favour counts into box 109 as a positive amount. With a refund total of 1200 and an
    // adjustment of −500, box 109 must be 1700 when both exist.
    if (found && !hasFile) {
        if (!waived && cur(f109) != cur(R)) sResult += br + line109R;
    } else if (!found && hasFile) {
        if (fAdjuTax < 0 && f109 != t && !waived)
            sResult += br + B5("[109欄]金額(") + num(f109) +
                       B5(")有誤。因為109欄的金額需等於\"稅額調整表\"檔之調整稅額值( ") + num(t) + B5(" )。");
    } else if (found && hasFile) {
        if (cur(f109) != cur(t + R))
            sResult += br + B5("[109欄]金額( ") + num(f109) +
                       B5(" )有誤。因為109欄的金額需為\"外籍旅客小額退稅稅資料彙總表\"檔之合計值( ") +
                       num(R) + B5(" )與\"稅額調整表\"檔之調整稅額值( ") + num(t) + B5(" )的總合。");
    } else if (f109 != 0 && !waived) {
        sResult += br + B5("若\"外籍旅客小額退稅稅資料彙總表\"檔與\"稅額調整表\"檔皆無，則[109欄]的金額( ") +
                   num(f109) + B5(" )需等於 0。");
    }
}

} // namespace chk
