/*
 * Checks the direct-deduction schedule (.T01) that accompanies a return. ScheduleCheck walks the
 * schedule's records to the one with the return's filing count, tests its arithmetic through
 * CheckDeduDatas and compares it with the return's boxes through CheckDeduWithTaxRtn. Both put a
 * star on the failing fields of one shared error record, which is then appended to the taxpayer's
 * .ER2 file. PrtDEDUError shows the records of that file and deletes it. The error record must be
 * filled before it is starred, because filling it wipes earlier stars.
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

// The whole content of a file, "" when there is none.
std::string ReadBytes(const std::string& file) {
    // Binary mode leaves line ends as they are, which PrtDEDUError needs because it cuts the .ER2
    // file by byte length. A stream that failed to open yields no characters, hence "".
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// --- schedule checks ---------------------------------------------------------------------

namespace {

// Each row holds six fields in the fixed order T, A, C, D, E, X used by CheckDeduDatas, which
// expects T = A + C + X, C = D + E, and D to be the part of C left after the ratio. Rows are
// picked there by index, so a new row belongs at the end or the index list must change too.
const char* const kGroups[12][6] = {
    {"INVO_PE_TAX", "MJTXL_INV_PE_TAX", "SJXMP_INV_PE_TOT", "SJXMP_INV_PE_TAX", "SJXMP_INV_PE_N_TAX",
     "MJXMP_INV_PE_N_TAX"},
    {"INVO_FA_TAX", "MJTXL_INV_FA_TAX", "SJXMP_INV_FA_TOT", "SJXMP_INV_FA_TAX", "SJXMP_INV_FA_N_TAX",
     "MJXMP_INV_FA_N_TAX"},
    {"CV3_PE_TAX", "MJTXL_CV3_PE_TAX", "SJXMP_CV3_PE_TOT", "SJXMP_CV3_PE_TAX", "SJXMP_CV3_PE_N_TAX",
     "MJXMP_CV3_PE_N_TAX"},
    {"CV3_FA_TAX", "MJTXL_CV3_FA_TAX", "SJXMP_CV3_FA_TOT", "SJXMP_CV3_FA_TAX", "SJXMP_CV3_FA_N_TAX",
     "MJXMP_CV3_FA_N_TAX"},
    {"OTH_PE_TAX", "MJTXL_OTH_PE_TAX", "SJXMP_OTH_PE_TOT", "SJXMP_OTH_PE_TAX", "SJXMP_OTH_PE_N_TAX",
     "MJXMP_OTH_PE_N_TAX"},
    {"OTH_FA_TAX", "MJTXL_OTH_FA_TAX", "SJXMP_OTH_FA_TOT", "SJXMP_OTH_FA_TAX", "SJXMP_OTH_FA_N_TAX",
     "MJXMP_OTH_FA_N_TAX"},
    {"RTN_PE_TAX", "MJTXL_RTN_PE_TAX", "SJXMP_RTN_PE_TOT", "SJXMP_RTN_PE_TAX", "SJXMP_RTN_PE_N_TAX",
     "MJXMP_RTN_PE_N_TAX"},
    {"RTN_FA_TAX", "MJTXL_RTN_FA_TAX", "SJXMP_RTN_FA_TOT", "SJXMP_RTN_FA_TAX", "SJXMP_RTN_FA_N_TAX",
     "MJXMP_RTN_FA_N_TAX"},
    {"PE_TAX_TOT", "MJTXL_PE_TAX", "SJXMP_PE_TAX_TOT", "SJXMP_PE_TAX", "SJXMP_PE_N_TAX", "MJXMP_PE_N_TAX"},
    {"FA_TAX_TOT", "MJTXL_FA_TAX", "SJXMP_FA_TAX_TOT", "SJXMP_FA_TAX", "SJXMP_FA_N_TAX", "MJXMP_FA_N_TAX"},
    {"CS_COLL_PE_TAX", "MJTXL_CS_COLL_PE_TAX", "SJXMP_CS_COLL_PE_TOT", "SJXMP_CS_COLL_PE_TAX",
     "SJXMP_CS_COLL_PE_N_TAX", "MJXMP_CS_COLL_PE_N_TAX"},
    {"CS_COLL_FA_TAX", "MJTXL_CS_COLL_FA_TAX", "SJXMP_CS_COLL_FA_TOT", "SJXMP_CS_COLL_FA_TAX",
     "SJXMP_CS_COLL_FA_N_TAX", "MJXMP_CS_COLL_FA_N_TAX"},
};

// Their sum has to equal IM_SERV_PRS_AMT.
const char* const kForeignAmounts[] = {"MJXMP_IM_SRV_AMT", "MJXMP_IM_SRV_B_AMT", "MJXMP_IM_SRV_C_AMT",
                                       "SJXMP_IM_SRV_AMT", "SJXMP_IM_SRV_E_AMT", "SJXMP_IM_SRV_F_AMT",
                                       "MJTXL_IM_SRV_AMT"};
// Their sum has to equal IM_SRV_PYBL_TAX.
const char* const kForeignTaxes[] = {"MJXMP_IM_SRV_TAX", "MJXMP_IM_SRV_H_TAX", "MJXMP_IM_SRV_I_TAX",
                                     "SJXMP_IM_SRV_TAX", "SJXMP_IM_SRV_K_TAX", "SJXMP_IM_SRV_L_TAX"};

// Names the fields FillDeduError copies as they stand instead of decoding them as signed amounts.
// The prefix test takes any name that begins with SPACE.
bool IsTextField(const std::string& n) {
    return n == "BAN" || n == "DATA_YYMM_X5" || n == "FLG_TMS" || n == "VAT_LOSN_X9" || n == "SPACE" ||
           n.rfind("SPACE", 0) == 0 || n == "NO_CREDIT_RATE";
}

// Stars a field at most once, however many rules it breaks: trailing blanks go first, so the last
// character shows whether a star is there. "700" becomes "700*" and then stays so.
void Mark(TCustomInfoParsing& err, const char* field) {
    TParsingField* f = err.FieldByName(field);
    std::string v = vkr::RightTrim(f->PlainText());
    if (v.empty() || v.back() != '*') f->SetPlainText(v + "*");
}

// The decoded value of a schedule amount.
std::int64_t DV(const TCustomInfoParsing& d, const char* f) {
    return unSigned(F(d, f));
}

} // namespace

// Builds the error record from the .T01 layout without its ENTER field. Fields get one column more
// than in the schedule to leave room for the star; DATA_YYMM_X5 is not starred and keeps its
// width.
std::unique_ptr<TCustomInfoParsing> NewDeduErrorRecord() {
    auto src = NewReturnRecord(".T01");
    auto err = std::make_unique<TCustomInfoParsing>();
    TParsingFieldDefs* defs = src->FieldDefs();
    for (int i = 0; i < src->Fields()->Count(); ++i) {
        TParsingField* f = src->Fields()->Fields(i);
        if (f->FieldName() == "ENTER") continue;
        const unsigned w = f->FieldName() == "DATA_YYMM_X5" ? f->Size() : f->Size() + 1;
        err->FieldDefs()->Add(f->FieldName(), w, paLeft, ' ');
    }
    (void)defs;
    // 1108 is also the length by which FillDeduError blanks the record and PrtDEDUError cuts the
    // file, so a change of the layout has to reach all three.
    err->SetPlainText(std::string(1108, ' '));
    return err;
}

// Rewrites the whole error record from the schedule, so stars set before the call are lost. The
// field names come from the same layout, which is why each can be looked up in dedu.
void FillDeduError(const TCustomInfoParsing& dedu, TCustomInfoParsing& err) {
    err.SetPlainText(std::string(1108, ' '));
    for (int i = 0; i < err.Fields()->Count(); ++i) {
        TParsingField* f = err.Fields()->Fields(i);
        const std::string name = f->FieldName();
        const std::string raw = F(dedu, name.c_str());
        if (IsTextField(name)) {
            f->SetPlainText(raw);
        } else {
            // A value that cannot be decoded is shown as it was read, so the report can still
            // display it.
            try {
                f->SetPlainText(Dec(unSigned(raw)));
            } catch (const ERtnIniErr&) {
                f->SetPlainText(vkr::TrimBlanks(raw));
            }
        }
    }
    // the ratio is shown as a whole number
    const std::string rate = vkr::TrimBlanks(F(dedu, "NO_CREDIT_RATE"));
    // Leading zeros go: "030" is shown as "30". A ratio that is not a plain number keeps its raw
    // text.
    std::int64_t r = 0;
    if (All_Number(rate) && vkr::ReadPlainInteger(rate, r))
        err.FieldByName("NO_CREDIT_RATE")->SetPlainText(std::to_string(r));
}

// Tests the schedule against itself and returns true when a rule is broken, with the fields
// concerned starred in err. Malformed input, such as a bad ratio or an amount without its sign,
// throws EDeduErr instead, because the sums could not be trusted.
bool CheckDeduDatas(const TCustomInfoParsing& dedu, TCustomInfoParsing& err) {
    const std::string rateRaw = F(dedu, "NO_CREDIT_RATE");
    std::string compact = rateRaw;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    // The 0 only stands in for a ratio that is not numeric; the test below then throws before r is
    // used.
    int r = All_Number(vkr::TrimBlanks(rateRaw)) ? std::stoi(vkr::TrimBlanks(rateRaw)) : 0;
    if (compact.size() != 3 || !All_Number(compact)) {
        ShowMessage(B5("直接扣抵資料檔(") + F(dedu, "BAN") +
                    B5(".T01)之\"不得扣抵比例\"欄位，含有非數字或空白的資料:") + "\"" + rateRaw + "\"" +
                    "\r" + B5("請更正後，重新執行審核!"));
        // after its own notice the schedule check ends as an unexpected failure
        throw EDeduErr(GetError("ERR9998"));
    }
    // The foreign-service amounts have no place in the sign-column test of
    // the file; a value without its sign is named here.
    for (const char* f : kForeignAmounts)
        if (!ChkSignedStr(F(dedu, f)))
            throw EDeduErr(B5("附表欄位 ") + f + B5(" 之數值格式有誤(需為帶正負號之數值)：\"") + F(dedu, f) +
                           "\"");
    for (const char* f : {"IM_SERV_PRS_AMT", "IM_SRV_PYBL_TAX"})
        if (!ChkSignedStr(F(dedu, f)))
            throw EDeduErr(B5("附表欄位 ") + f + B5(" 之數值格式有誤(需為帶正負號之數值)：\"") + F(dedu, f) +
                           "\"");
    for (const char* f : kForeignTaxes)
        if (!ChkSignedStr(F(dedu, f)))
            throw EDeduErr(B5("附表欄位 ") + f + B5(" 之數值格式有誤(需為帶正負號之數值)：\"") + F(dedu, f) +
                           "\"");
    // The fill has to come before the first Mark, as it blanks the record.
    FillDeduError(dedu, err);
    // Unlike in FillDeduError, a decoding error is not caught here and ends the check.
    err.FieldByName("PT_CRD_PURCHS")->SetPlainText(Dec(DV(dedu, "PT_CRD_PURCHS")));
    err.FieldByName("NO_CREDIT_RATE")->SetPlainText(std::to_string(r));
    bool failed = false;
    auto mark = [&](std::initializer_list<const char*> fs) {
        for (const char* f : fs)
            Mark(err, f);
        failed = true;
    };
    // Rows 8 and 9, PE_TAX_TOT and FA_TAX_TOT, are left out of these three rules; their first
    // fields are still compared with the return in CheckDeduWithTaxRtn.
    for (int g : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11}) {
        const auto& k = kGroups[g];
        const std::int64_t T = DV(dedu, k[0]), A = DV(dedu, k[1]), C = DV(dedu, k[2]), D = DV(dedu, k[3]),
                           E = DV(dedu, k[4]), X = DV(dedu, k[5]);
        if (T != A + C + X) mark({k[0], k[1], k[2], k[5]});
        if (C != D + E) mark({k[2], k[3], k[4]});
        // D may differ from the exact share by up to 0.5, which allows for rounding. With C = 1001
        // and r = 30 the share is 700.7, so D = 701 passes and D = 700 is starred.
        if (std::fabs(static_cast<double>(C) * (100 - r) / 100 - static_cast<double>(D)) > 0.5)
            mark({k[2], k[3]});
    }
    {
        std::int64_t sum = 0;
        for (const char* f : kForeignAmounts)
            sum += DV(dedu, f);
        if (DV(dedu, "IM_SERV_PRS_AMT") != sum) {
            Mark(err, "IM_SERV_PRS_AMT");
            for (const char* f : kForeignAmounts)
                Mark(err, f);
            failed = true;
        }
        std::int64_t tsum = 0;
        for (const char* f : kForeignTaxes)
            tsum += DV(dedu, f);
        if (DV(dedu, "IM_SRV_PYBL_TAX") != tsum) {
            Mark(err, "IM_SRV_PYBL_TAX");
            for (const char* f : kForeignTaxes)
                Mark(err, f);
            failed = true;
        }
    }
    // Ties a foreign-service tax to its amount. The rate member is an index into gTax, not a
    // percentage, and byRatio tells whether only the r percent of the amount counts.
    struct Pair {
        const char* tax;
        const char* amt;
        int rate;
        bool byRatio;
    } pairs[] = {{"MJXMP_IM_SRV_TAX", "MJXMP_IM_SRV_AMT", 4, false},
                 {"MJXMP_IM_SRV_H_TAX", "MJXMP_IM_SRV_B_AMT", 3, false},
                 {"MJXMP_IM_SRV_I_TAX", "MJXMP_IM_SRV_C_AMT", 5, false},
                 {"SJXMP_IM_SRV_TAX", "SJXMP_IM_SRV_AMT", 4, true},
                 {"SJXMP_IM_SRV_K_TAX", "SJXMP_IM_SRV_E_AMT", 3, true},
                 {"SJXMP_IM_SRV_L_TAX", "SJXMP_IM_SRV_F_AMT", 5, true}};
    for (const Pair& p : pairs) {
        const double amt = static_cast<double>(DV(dedu, p.amt));
        const double tax = static_cast<double>(DV(dedu, p.tax));
        // By ratio, an amount of 10000 with r = 30 gives 3000 times the gTax entry, compared
        // unrounded. The other rows round the computed tax first. A difference of exactly 1 still
        // passes in both cases.
        const double diff = p.byRatio ? amt * r / 100 * gTax[p.rate] - tax
                                      : tax - static_cast<double>(NewRound(amt * gTax[p.rate]));
        if (std::fabs(diff) > 1) mark({p.tax, p.amt});
    }
    return failed;
}

// Compares schedule totals with the return's boxes, adds the number of each differing box to
// errors and returns true if there was one. The boxes must reach at least index 81.
bool CheckDeduWithTaxRtn(const TCustomInfoParsing& dedu, TCustomInfoParsing& err, TRtn& errors,
                         const TRtn& boxes) {
    bool any = false;
    auto chk = [&](int column, const char* field) {
        const std::int64_t v = DV(dedu, field);
        if (v == boxes[column]) return;
        // A lone 0 in errors stands for "no error yet", so the first finding replaces it and later
        // ones are appended.
        if (errors.size() == 1 && errors[0] == 0)
            errors[0] = column;
        else
            errors.push_back(column);
        // Rewriting the field from its value, instead of appending, keeps a single star where
        // CheckDeduDatas had already set one.
        err.FieldByName(field)->SetPlainText(Dec(v) + "*");
        any = true;
    };
    static const char* const slotFields[] = {"INVO_PE_TAX", "INVO_FA_TAX", "CV3_PE_TAX", "CV3_FA_TAX",
                                             "OTH_PE_TAX",  "OTH_FA_TAX",  "RTN_PE_TAX", "RTN_FA_TAX",
                                             "PE_TAX_TOT",  "FA_TAX_TOT"};
    chk(51, "PT_CRD_PURCHS");
    // The odd boxes map onto the list in order: 29 takes slot 0, 31 slot 1, and 47 slot 9, the
    // last.
    for (int c = 29; c <= 47; c += 2)
        chk(c, slotFields[(c - 29) / 2]);
    chk(79, "CS_COLL_PE_TAX");
    chk(81, "CS_COLL_FA_TAX");
    chk(74, "IM_SERV_PRS_AMT");
    chk(76, "IM_SRV_PYBL_TAX");
    return any;
}

// Returns true when at least one error record was shown. A missing .T01, a wrong identity or
// period, and undecodable data throw instead; a failed sign-column test ends the taxpayer's check
// through EndCheck.
bool TDMVKRWD220::ScheduleCheck(const std::string& APath, const std::string& ABan, const TBanRec& m,
                                const TCustomInfoParsing& rtn, TRtn& errors, const TRtn& boxes) {
    if (!Exists(APath, ABan + ".T01"))
        throw EFileErr(
            B5("依申報書計算出須使用直接扣抵法 ,\r但查無直接扣抵附表檔 ,\r請檢查營業人基本資料設定"));
    const std::string t01 = MediaPath(APath, ABan + ".T01");
    if (!ChkSignBit(t01)) throw EndCheck{};
    const std::string errFile = vkr::JoinPath(gDefault, ABan + ".ER2");
    auto dedu = NewReturnRecord(".T01");
    auto err = NewDeduErrorRecord();
    bool matched = false;
    std::string errBytes;
    {
        // Records already in the .ER2 file are kept in front of the new one and get shown with it.
        std::string existing;
        if (!vkr::ExistingFile(errFile).empty()) existing = ReadBytes(errFile);
        errBytes = existing;
    }
    try {
        // The identity tests apply to each record read, so a bad one stops the check even if its
        // filing count is not the return's. Records after the matching one are not read.
        for (const std::string& line : vkr::ReadMediaLines(t01)) {
            dedu->SetPlainText(line + "\r\n");
            const std::string flg = F(*dedu, "FLG_TMS");
            if (flg != "1" && flg != "5") throw EDeduErr(B5("申報次數有誤！"));
            if (F(*dedu, "VAT_LOSN_X9") != m.LOSN)
                throw EDeduErr(B5("稅籍編號與營業人基本資料設定不符！\r請檢查營業人基本資料設定"));
            if (F(*dedu, "BAN") != ABan) throw EDeduErr(B5("內含統編與申報書檔名不符！"));
            const std::string ym = F(*dedu, "DATA_YYMM_X5");
            if (ym != gDATAYM)
                throw EDeduErr(B5("所屬年月份:") + ym + B5("非本期資料") + "\r" +
                               B5("欲審核此筆資料,請重新登入系統") + "\r" +
                               B5("並選擇\"所屬年月份\"為資料年月!"));
            if (flg != F(rtn, "FLG_TMS")) continue;
            if (gDebug) ShowMessage(B5("審核直接扣抵資料檔 !!"));
            const bool bad = CheckDeduDatas(*dedu, *err);
            if (gDebug) ShowMessage(B5("勾稽直接扣抵資料檔與申報書檔 !!"));
            // A bad record must not be filled again, since that would wipe the stars
            // CheckDeduDatas has just set.
            if (!bad) FillDeduError(*dedu, *err);
            const bool mismatch = CheckDeduWithTaxRtn(*dedu, *err, errors, boxes);
            if (gDebug) ShowMessage(B5("勾稽完直接扣抵資料檔與申報書檔 !!"));
            if (bad || mismatch) errBytes += err->PlainText();
            matched = true;
            break;
        }
    } catch (const EDeduErr&) {
        // These already carry the text for the user and pass unchanged. They must stand before the
        // std::exception handler, which would replace their message with ERR9998.
        throw;
    } catch (const EFileErr&) {
        throw;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const ERtnIniErr& e) {
        // A decoding error keeps its message but changes type, so callers see it as a schedule
        // error.
        throw EDeduErr(e.Message());
    } catch (const std::exception&) {
        throw EDeduErr(GetError("ERR9998"));
    }
    // Thrown before the file is written, so an .ER2 file from before stays as it was.
    if (!matched)
        throw EDeduErr(B5("附表檔中沒有與申報書申報次數(") + F(rtn, "FLG_TMS") +
                       B5(")相同的附表資料，請檢查附表檔。"));
    vkr::WriteMediaFile(errFile, errBytes);
    return PrtDEDUError(errFile);
}

// Shows one notice and one report per error record and returns whether any was shown. The file is
// removed on success and on failure alike, so its records do not come back in the next check.
bool PrtDEDUError(const std::string& errFile) {
    bool shown = false;
    try {
        const std::string bytes = ReadBytes(errFile);
        auto rec = NewDeduErrorRecord();
        // A tail shorter than one record is ignored: 2300 bytes give two records, and the last 84
        // bytes are dropped.
        for (size_t pos = 0; pos + 1108 <= bytes.size(); pos += 1108) {
            const std::string text = bytes.substr(pos, 1108);
            const std::string t = vkr::TrimBlanks(text);
            if (t.empty() || t == "\r\n") continue;
            rec->SetPlainText(text);
            MessageDlg(B5("統編[") + vkr::RightTrim(F(*rec, "BAN")) + "]" + GetError("ERR2203"),
                       mtInformation, TMsgDlgButtons(mbOK), 0);
            ShowDeduErrorReport(*rec);
            shown = true;
        }
    } catch (...) {
        vkr::RemoveFile(errFile);
        throw;
    }
    vkr::RemoveFile(errFile);
    return shown;
}

} // namespace chk
