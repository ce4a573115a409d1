/*
 * Builds two fixed-layout records for one taxpayer and writes them as text files under
 * gUpLoadPath. CreateApplyRecA gathers its data first (refund statistics, applicant row, file
 * counts, the chosen return line, fingerprints), sets the fields of a TFilingRecord, writes it and
 * only then runs the final validation. CreateATBANKPAY fills a smaller record from the payment row
 * or, without one, from the master data. GetPayRow feeds both records, so they agree on the
 * payment method. The period, the upload folder, the system date and the debug switch are globals
 * that must be set before either routine runs.
 */
#include "check/filing/CommonFunction.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "check/filing/FilingHooks.h"
#include "check/filing/FilingRecords.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

namespace chk {

using vkr::B5;

namespace {

void Log(const std::string& line) {
    WriteVkrLog(gLogFile, line);
}

// Trims as well as raising the case, so a mark stored as " y" still equals "Y" in the comparisons
// below.
std::string Upper(const std::string& s) {
    return vkr::UpperAscii(vkr::TrimSpaces(s));
}

// Rows of the traveller-refund statistics of the taxpayer in this period.
int RefundStatRows(const std::string& ban) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB2_STAT WHERE BAN = :BAN AND DATA_YYMM_X5 = :YM AND FORMAT_CD = "
              "'98'");
    q.ParamByName("BAN").SetAsString(ban);
    q.ParamByName("YM").SetAsString(gDATAYM);
    // COUNT(*) gives one row even when nothing matches, so N can be read without testing for an
    // empty result.
    q.Open();
    const int n = static_cast<int>(q.FieldByName("N")->AsInteger());
    q.Close();
    return n;
}

// Counts a file with its log line, or leaves the count when it is missing.
void Count(const std::string& folder, const std::string& ban, const char* ext, int& n) {
    const std::string path = vkr::JoinPath(folder, ban + "." + ext);
    // A missing file leaves n as the caller set it and writes no log line. A file that is found
    // but cannot be opened makes CountRecords throw, and n is then unchanged too.
    if (vkr::FindFileNoCase(vkr::NativePath(path)).empty()) return;
    n = CountRecords(path);
    Log(std::string(ext) + B5("檔筆數:") + std::to_string(n));
}

} // namespace

std::string ApplyerField(TTable* t, const std::string& field) {
    if (!t || !t->Active() || t->IsEmpty()) return {};
    // FindField answers null for a column the table lacks, which becomes "" here instead of a
    // database error.
    TField* f = t->FindField(field);
    return f ? vkr::RightTrim(f->AsString()) : std::string();
}

TBanRow::TBanRow(const std::string& table, const std::string& ban) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    // A table name cannot be bound as a parameter, so it is joined into the text; GetPayRow passes
    // a constant. The BAN is a value and is bound.
    q.SQL.Add("SELECT * FROM " + table + " WHERE BAN = :BAN");
    q.ParamByName("BAN").SetAsString(ban);
    q.Open();
    found_ = !q.IsEmpty();
    if (found_)
        for (TField* f : q.Fields())
            values_[vkr::UpperAscii(f->FieldName())] = vkr::RightTrim(f->AsString());
    q.Close();
}

// The names were stored in upper case, so the look-up ignores case. A missing row, an unknown
// column and a blank value all give "", so a caller that must tell them apart has to ask Found().
std::string TBanRow::operator()(const std::string& field) const {
    auto v = values_.find(vkr::UpperAscii(field));
    return v == values_.end() ? std::string() : v->second;
}

std::unique_ptr<TBanRec> TaxpayerToFile(const std::string& ban) {
    std::unique_ptr<TBanRec> rec = GetBanRec(ban);
    if (!rec)
        ShowMessage(B5("統編：") + ban +
                    B5("\r營業人基本資料檔找不到此營業人資料,請先設定好基本資料再行上傳"));
    return rec;
}

bool MonthlyPeriodForTwoMonthly(const TBanRec& rec) {
    // The length is tested before the fifth character is read. For "11203" that digit is 3, which
    // is odd, so the answer is true when APPY_MK is "1"; "11204" gives false whatever the mark.
    return gDATAYM.size() == 5 && (gDATAYM[4] - '0') % 2 == 1 && rec.APPY_MK == "1";
}

TPayRow GetPayRow(const std::string& ban) {
    const TBanRow row("VKRDB1_ATBANKPAY", ban);
    TPayRow r;
    r.Found = row.Found();
    r.DATA_YYMM = row("DATA_YYMM");
    r.HSN_CD = row("HSN_CD");
    r.PAY_MODE = row("PAY_MODE");
    r.PAY_DATE = row("PAY_DATE");
    r.BANK_HSN_CD = row("BANK_HSN_CD");
    r.HEAD_BANK = row("HEAD_BANK");
    r.BRANCH_BAN = row("BRANCH_BAN");
    r.BANK_KIND = row("BANK_KIND");
    return r;
}

bool SetPayFieldToPKT(const std::string& ban, TFilingRecord& rec) {
    const TPayRow p = GetPayRow(ban);
    // PAY_MODE alone needs a default: without a row the other members are already empty texts.
    rec.Set("PAY_MODE", p.Found ? p.PAY_MODE : "N");
    rec.Set("BANK_KIND", p.BANK_KIND);
    rec.Set("PAY_DATE", p.PAY_DATE);
    rec.Set("BANK_HSN_CD", p.BANK_HSN_CD);
    rec.Set("HEAD_BANK", p.HEAD_BANK);
    rec.Set("BRANCH_BAN", p.BRANCH_BAN);
    return true;
}

bool CreateApplyRecA(const std::string& folder, const std::string& ban) {
    const auto file = [&](const char* ext) { return vkr::JoinPath(folder, ban + "." + ext); };
    // The folder and the BAN are joined without JoinPath, so gUpLoadPath must end with a
    // separator.
    const std::string pkt = gUpLoadPath + ban + ".PKT";

    // 1. The traveller-refund files count only with their statistics row.
    const bool refundRow = RefundStatRows(ban) > 0;
    // 2.
    bool result = true;
    TTable* app = GetApplyer(ban);
    const auto A = [&](const char* f) { return ApplyerField(app, f); };
    Log("Function CreateApplyRecA---Start");
    vkr::RemoveFile(pkt);

    // 3. Direct-deduction schedule.
    int dcrd = 0;
    if (Upper(A("DCRD_MK")) == "Y") {
        const auto lines = vkr::ReadMediaLines(file("T01"));
        // The period is compared with bytes 9 to 13 of the first line only, and the size test
        // keeps substr in range. When it matches, all lines are counted; a schedule of another
        // period leaves dcrd at 0.
        if (!lines.empty() && lines[0].size() >= 13 && lines[0].substr(8, 5) == gDATAYM)
            dcrd = static_cast<int>(lines.size());
    }

    // 4. Record counts. A file that cannot be counted stops the record: a
    //    count of 0 written for a file that holds records would misstate the
    //    filing.
    int txt = 0, t03 = 0, t04 = 0, t05 = 0, t06 = 0, t07 = 0, t08 = 0, t09 = 0;
    try {
        Count(folder, ban, "TXT", txt);
        Count(folder, ban, "T03", t03);
        if (refundRow) {
            Count(folder, ban, "T04", t04);
            Count(folder, ban, "T05", t05);
            Count(folder, ban, "T06", t06);
        }
        Count(folder, ban, "T07", t07);
        Count(folder, ban, "T08", t08);
        Count(folder, ban, "T09", t09);
    } catch (const EVkrCancel&) {
        // Caught ahead of the general handler so that a cancel reaches the caller instead of being
        // shown as a counting failure.
        throw;
    } catch (const std::exception& e) {
        // The number logged is the TXT count reached so far: 0 when TXT itself failed, its full
        // count when a later file did.
        Log("BAN:" + ban + "fpBUYSALE.RecordCount" + std::to_string(txt));
        ShowMessage(B5("媒體檔筆數計算失敗：") + vkr::ExceptionMessage(e));
        Log("Function CreateApplyRecA---End");
        return false;
    }

    // 5. A branch filed with its head office sends no purchase/sale counts.
    const std::string totalPaid = A("TOTAL_PAID_MK");
    const bool toHead = Upper(A("PS_TO_HEAD_MK")) == "Y";
    if (totalPaid == "2" && toHead) txt = t03 = t09 = 0;

    // 6. The return record.
    const TReturnRecord r = SelectReturnRecord(file("TET"));
    const std::string hsn = r.HSN_CD, losn = r.VAT_LOSN_X9, subtax = r.DATA_TP;

    // 7. Whether the return needs a zero-rate list.
    std::unique_ptr<TBanRec> banRec = GetBanRec(ban);
    IFilingChecks* checks = FilingChecks();
    // needZtx can be true only when checks is not null, which is what lets step 9 call through the
    // pointer without another test.
    const bool needZtx = checks && banRec && checks->CheckNeedT02(folder, ban, *banRec);

    // 8. Fields 1-20 and 28-45, then 22-27.
    TFilingRecord rec(TFilingLayout::PKT);
    // A blank amount is taken as 0 without going through unSigned, and a negative one is filed as
    // 0.
    std::int64_t tax = vkr::TrimSpaces(r.FLG_TAX_S10).empty() ? 0 : unSigned(r.FLG_TAX_S10);
    if (tax < 0) tax = 0;
    rec.Set("HSN_CD", hsn);
    rec.Set("DATA_YYMM_X5", gDATAYM);
    rec.Set("BAN", ban);
    rec.Set("VAT_LOSN_X9", losn);
    rec.Set("TAX_CD", "40");
    rec.Set("SUBTAX_CD", subtax);
    rec.Set("TAX_RETURN_NUMS", std::to_string(CountRecords(file("TET"))));
    rec.Set("P_S_ITEM_NUMS", std::to_string(txt));
    rec.Set("DCRD_NUMS", std::to_string(dcrd));
    rec.Set("FLG_DATE_X7", gSysDate);
    rec.Set("FLG_TAX_N10", std::to_string(tax));
    rec.Set("PAID_TAX_N10", "0");
    rec.Set("TRADE_SEQ_NO", "0");
    rec.Set("FLG_TMS_X2", vkr::TrimSpaces(r.FLG_TMS).empty() ? "0" : std::string(vkr::TrimSpaces(r.FLG_TMS)));
    rec.Set("EDIT_PROG_VER", gVersion.substr(0, 4));
    rec.Set("AGENT_NM_X30", A("AGENT_NM_X30"));
    // Each part padded, never cut; the joined text is cut to the field.
    rec.Set("AGENT_TEL_NO_X12", (RPad(A("AGENT_TEL_AREA_NO"), 4, " ") + RPad(A("AGENT_TEL_NO"), 11, " ") +
                                 RPad(A("AGENT_TEL_EXT_NO"), 5, " "))
                                    .substr(0, 20));
    // "N" stands unless PS_TO_HEAD_MK is "Y". Then TOTAL_PAID_MK "1" gives "Y", "2" gives "Z" and
    // anything else a blank. "Z" is the same case whose counts were set to 0 in step 5, so the two
    // conditions must change together.
    std::string sumy = "N";
    if (toHead) sumy = totalPaid == "1" ? "Y" : totalPaid == "2" ? "Z" : " ";
    rec.Set("P_S_SUMY_FLG_MK", sumy);
    rec.Set("MOTO_PS_NUMS", std::to_string(t03));
    rec.Set("TXT_CRC", FileFingerprint(file("TXT")));
    rec.Set("TET_CRC", FileFingerprint(file("TET")));
    rec.Set("DECL_MK", r.DECL_MK);
    rec.Set("DECLNT_IDN", r.DECLNT_IDN);
    rec.Set("DECLNT", r.DECLNT);
    // The 20 bytes of the telephone split into 4 + 11 + 5, the widths used for the agent's number
    // above.
    rec.Set("DECLNT_TEL_AREA_NO", r.DECLNT_TEL.substr(0, 4));
    rec.Set("DECLNT_TEL_NO", r.DECLNT_TEL.substr(4, 11));
    rec.Set("DECLNT_TEL_EXT_NO", r.DECLNT_TEL.substr(15, 5));
    rec.Set("DECLNT_CER", r.DECLNT_CER);
    rec.Set("REFUND_NUMS", std::to_string(t04));
    rec.Set("REFUND_DEBIT_NUMS", std::to_string(t05));
    rec.Set("REFUND_PAY_NUMS", std::to_string(t06));
    // The T07 count is sent only for subtax "3", and the T08 count on the next line for every
    // subtax but "4"; otherwise 0 is written even if the file holds records.
    rec.Set("ADJU_TAX_NUMS", std::to_string(subtax == "3" ? t07 : 0));
    rec.Set("FAR_APLY_NUMS", std::to_string(subtax == "4" ? 0 : t08));
    rec.Set("AUC_APLY_NUMS", std::to_string(t09));
    // The empty second argument replaces the default text for a missing or empty file, unlike the
    // TXT and TET fingerprints above.
    rec.Set("T02_CRC", FileFingerprint(file("T02"), ""));
    rec.Set("T08_CRC", FileFingerprint(file("T08"), ""));
    SetPayFieldToPKT(ban, rec);

    // 9. The zero-rate count.
    int ztx = 0;
    if (needZtx) {
        // Despite the name, true means the list is unchanged since its check. False ends the
        // routine before anything is written, and FnChkZtxHasNoData only chooses which message
        // explains it.
        if (!checks->CheckZtxHasModify(folder, ban)) {
            if (FnChkZtxHasNoData(file("T02")))
                ShowMessage(B5("需申報零稅率資料，申報筆數不得為 0 筆"));
            else
                ShowMessage(B5("零稅率資料檔已被修改,請重新產生."));
            Log("Function CreateApplyRecA---End");
            return false;
        }
        ztx = GetZTXCount(folder, ban);
    }
    rec.Set("ZTX_S_ITEM_NUM", std::to_string(ztx));

    // 10. Warnings before writing.
    const bool badCounty = GetDESCByID("CT", hsn) == "null";
    const bool badLosn = !Verify_LOSN(hsn, losn);
    // These two messages do not stop the writing. The flags are kept and tested again in step 12,
    // where they make the result false.
    if (badCounty) ShowMessage(GetError("ERR2311"));
    if (badLosn) ShowMessage(B5("稅籍編號有誤"));
    if (gDebug && badCounty) {
        // a test filing gets the county its registration number belongs to
        const std::string head = losn.substr(0, 2);
        // A head that is not two digits counts as 17 and so gives "A"; the All_Number test also
        // keeps stoi from throwing. A head of "31" gives "F", while "40" fits no range and leaves
        // HSN_CD as the return had it. badCounty is not recomputed, so the filing still fails in
        // step 12.
        const int n = head.size() == 2 && All_Number(head) ? std::stoi(head) : 17;
        std::string county;
        if (n >= 17 && n <= 26) county = "A";
        else if (n >= 30 && n <= 36) county = "F";
        else if (n == 44) county = "O";
        else if (n == 48 || n == 49 || n == 58) county = "B";
        if (!county.empty()) rec.Set("HSN_CD", county);
    }

    // 11. Write.
    vkr::WriteMediaFile(pkt, rec.Text());
    if (gDebug) {
        ShowMessage(B5("申報書筆數: ") + rec.Raw("TAX_RETURN_NUMS"));
        ShowMessage(B5("進銷項筆數: ") + rec.Raw("P_S_ITEM_NUMS"));
        ShowMessage(B5("直接扣抵附表筆數: ") + rec.Raw("DCRD_NUMS"));
        ShowMessage(B5("固定資產退稅筆數: ") + rec.Raw("FAR_APLY_NUMS"));
        ShowMessage(B5("法院拍賣進項資料筆數: ") + rec.Raw("AUC_APLY_NUMS"));
        ShowMessage(rec.Text());
        ShowMessage(std::to_string(rec.Text().size()));
    }

    // 12. Validation: every failed test says so; an error here fails too.
    try {
        // The .PKT is already on disk at this point and a failed test does not remove it, so
        // callers must go by the result and not by the file's presence. No test returns early, so
        // the user sees every problem in one run.
        if (badCounty) {
            ShowMessage(GetError("ERR2311"));
            result = false;
        }
        if (badLosn) {
            ShowMessage(B5("稅籍編號有誤"));
            result = false;
        }
        // These are the three codes for which PayTypeOf has a payment type.
        if (subtax != "1" && subtax != "3" && subtax != "4") {
            ShowMessage(GetError("ERR2314"));
            result = false;
        }
        if (!CheckAllBIG5(A("AGENT_NM_X30"))) {
            ShowMessage(B5("聯絡人姓名錯誤"));
            result = false;
        }
        // Reached only when step 9 accepted the list, so this counts the file afresh and catches
        // one that has no records by now.
        if (needZtx && GetZTXCount(folder, ban) < 1) {
            ShowMessage(
                B5("檢查出需申報零稅率資料，上傳缺乏零稅率資料檔！\r請確認申報書檔、進銷項檔及零稅率檔皆需"
                   "放在同一路徑之下。"));
            result = false;
        }
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        ShowMessage(vkr::ExceptionMessage(e));
        result = false;
    }
    // 13.
    Log("Function CreateApplyRecA---End");
    return result;
}

bool CreateATBANKPAY(const std::string& ban) {
    const TPayRow p = GetPayRow(ban);
    TFilingRecord rec(TFilingLayout::PAY);
    bool result = true;
    rec.Set("BAN", ban);
    rec.Set("BANK_PAY_AMT", "0");
    if (p.Found) {
        rec.Set("DATA_YYMM", p.DATA_YYMM);
        rec.Set("HSN_CD", p.HSN_CD);
        rec.Set("PAY_MODE", p.PAY_MODE);
        rec.Set("PAY_DATE", p.PAY_DATE);
        rec.Set("BANK_HSN_CD", p.BANK_HSN_CD);
        rec.Set("HEAD_BANK", p.HEAD_BANK);
        rec.Set("BRANCH_BAN", p.BRANCH_BAN);
        rec.Set("BANK_KIND", p.BANK_KIND);
    } else {
        // Without a payment row the period comes from the running session and the county from the
        // master data, which lies in VKRCODE and not in the period database.
        rec.Set("DATA_YYMM", gDATAYM);
        TQuery q;
        q.DatabaseName = "VKRCODE";
        q.SQL.Add("SELECT HSN_CD FROM VKRDB1_APPLYER WHERE BAN = :BAN");
        q.ParamByName("BAN").SetAsString(ban);
        q.Open();
        if (q.IsEmpty()) {
            ShowMessage(B5("請先建立營業人基本資料"));
            result = false;
        } else {
            rec.Set("HSN_CD", vkr::RightTrim(q.FieldByName("HSN_CD")->AsString()));
        }
        q.Close();
        // The same default as in SetPayFieldToPKT, so the .PKT and the .PAY name the same payment
        // mode.
        rec.Set("PAY_MODE", "N");
    }
    vkr::WriteMediaFile(gUpLoadPath + ban + ".PAY", rec.Text());
    return result;
}

} // namespace chk
