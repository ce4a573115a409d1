/*
 * Decides which side files a return calls for and whether their contents agree with its boxes.
 * Return records are turned into boxes with InitTAX_RTN and held against fixed columns of the
 * media lines or against sums from VKRDB2_STAT. NotNeedTxt has to run before CheckDedu for the
 * same taxpayer, because it leaves the chosen record in usedRecord_. Some rules do more than
 * answer: they show findings, ask the user, rename a file out of the way, or write an empty or
 * widened one.
 */
#include "check/returns/VKRWD230.h"
#include "check/returns/VKRWD230Parts.h"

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
#include "check/returns/VKRWD220.h"
#include "check/shell/VKRWSWait.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "entry/shell/vkrDMValid.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

// The rules of the cross-check: which files a return needs and the sums
// they must agree on.

namespace chk {

using namespace media;
using namespace wd230;
using vkr::B5;
namespace fs = std::filesystem;

namespace {

// The statement must name its columns CNT and S. The count is what tells "no rows" from "rows that
// add up to zero": both give a sum of 0, but only the second sets any to true.
double Sum(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params,
           bool& any) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add(sql);
    for (const auto& [k, v] : params)
        q.ParamByName(k).SetAsString(v);
    q.Open();
    double s = 0;
    any = false;
    if (!q.Eof()) {
        TField* c = q.FieldByName("CNT");
        any = c && !c->IsNull() && c->AsFloat() > 0;
        TField* f = q.FieldByName("S");
        s = f && !f->IsNull() ? f->AsFloat() : 0;
    }
    q.Close();
    return s;
}

// Blank text counts as 0, and so does text that neither passes ChkSignedStr nor starts with a
// number. One odd column therefore adds nothing to a sum instead of ending the check.
double Currency(std::string_view text) {
    const std::string t = vkr::TrimBlanks(text);
    if (t.empty()) return 0;
    if (ChkSignedStr(t)) return static_cast<double>(unSigned(t));
    try {
        return std::stod(t);
    } catch (...) {
        return 0;
    }
}

// FromRaw takes ten-thousandths, so 1234 is handed over as 12340000.
std::string Money(double v) {
    return ListMoneyF(vkr::Currency::FromRaw(std::llround(v * 10000)));
}

} // namespace

// --- rules -------------------------------------------------------------------------------------

bool TdmVKRWD230::NotNeedTxt(const std::string& folder, const std::string& ban, const TBanRec& m) {
    // True means the filing can go on without purchase/sale data. False means either that the data
    // is needed or that the check was refused or cancelled.
    const auto recs = Records(folder, ban);
    auto rec = NewReturnRecord(".TET");
    if (recs.empty()) return false;
    rec->SetPlainText(recs[0]);
    const std::string toHead = vkr::UpperAscii(ApplyerColumn(ban, "PS_TO_HEAD_MK"));
    // When the taxpayer reports to a head office and the first record is the unit's, the second
    // record is used instead. CheckDedu must judge the same record, so the choice is kept in
    // usedRecord_.
    if (recs.size() > 1 && toHead == "Y" && F(*rec, "TOTAL_PAID_MK") == "2") rec->SetPlainText(recs[1]);
    usedRecord_ = rec->PlainText();
    const TRtn b = InitTAX_RTN(*rec);
    // Boxes 48 to 51 stay out of the sum. Box 50 is a percentage, as CheckDedu uses it, so a
    // return that carries only a ratio still counts as having no amounts.
    std::int64_t sum = 0;
    auto add = [&](int a, int z) {
        for (int i = a; i <= z; ++i)
            sum += b[i];
    };
    add(1, 2);
    add(4, 10);
    add(12, 25);
    add(28, 47);
    add(52, 66);
    add(78, 81);
    const std::string tpm = F(*rec, "TOTAL_PAID_MK");
    const bool hasTxt = Exists(folder, ban + ".TXT");
    const bool unitWithHead = tpm == "2" && m.TOHEAD_MK == "Y";
    // A record marked "2" is let through here even with amounts and no .TXT; the last line of the
    // method decides it by TOHEAD_MK.
    if (tpm != "2" && sum != 0 && !hasTxt) {
        Msg(Head(ban) + GetError("ERR2205"));
        return false;
    }
    if (sum == 0 && hasTxt) {
        // Asked before the .TXT is looked at: a .T02 with content contradicts a return without
        // amounts, even if the .TXT is empty. Going on depends on RenameAside getting the .T02 out
        // of the way.
        if (Exists(folder, ban + ".T02") && !IsEmpty(folder, ban + ".T02")) {
            if (!YesCancel(
                    FailHead(ban) + B5("無進銷資料 (進銷檔為空檔)，") + CR + B5("且申報書資料金額皆為0，") +
                    CR + B5("但有零稅率檔(T02)") + CR + CR + B5("1、按[Cancel] 取消勾稽審核") + CR +
                    B5("2、確認本期無零稅率檔，按[Yes]系統自動更名T02檔") + CR + B5(" 　繼續執行勾稽審核")))
                return false;
            return RenameAside(folder, ban, "T02");
        }
        if (IsEmpty(folder, ban + ".TXT")) return true;
        return unitWithHead;
    }
    if (sum == 0 && !hasTxt) {
        // The filing gets an empty .TXT, so that the file exists although there is nothing to
        // report.
        vkr::WriteMediaFile(vkr::JoinPath(folder, ban + ".TXT"), "");
        return true;
    }
    // Left over are returns with amounts: they need the .TXT, except a record marked "2" whose
    // head office files for it.
    return unitWithHead;
}

// Answers 1 when no .T01 is needed, 0 when the .T01 agrees with box 51, and -1 after a failure
// already shown to the user.
int TdmVKRWD230::CheckDedu(const std::string& folder, const std::string& ban, const TBanRec& m) {
    auto rec = NewReturnRecord(".TET");
    // If NotNeedTxt left no record, the first one of the return is taken, so the return must then
    // have at least one.
    rec->SetPlainText(usedRecord_.empty() ? Records(folder, ban).front() : usedRecord_);
    int result = 1;
    if (F(*rec, "DATA_TP") != "3") return result;
    const TRtn b = InitTAX_RTN(*rec);
    // The share of boxes 45 and 47 left after the percentage of box 50. With 20 in box 50, 900 in
    // box 45 and 100 in box 47 it is 0.8 * 1000 = 800. If box 51 holds 800 too, a .T01 is called
    // for only when DCRD_MK is "Y".
    const std::int64_t expected =
        NewRound((1 - static_cast<double>(b[50]) / 100) * static_cast<double>(b[45] + b[47]));
    if (expected == b[51] && m.DCRD_MK != "Y") return result;
    if (!Exists(folder, ban + ".T01")) {
        MessageDlg(GetError("ERR2206"), mtError, TMsgDlgButtons(mbOK), 0);
        return -1;
    }
    const auto lines = vkr::ReadMediaLines(MediaPath(folder, ban + ".T01"));
    auto d = NewReturnRecord(".T01");
    if (lines.empty()) {
        MessageDlg(GetError("ERR2207"), mtError, TMsgDlgButtons(mbOK), 0);
        return -1;
    }
    d->SetPlainText(lines[0] + "\r\n");
    // A .T01 may hold a line for each kind of record; when the first has another FLG_TMS than the
    // return, the second is taken without a further test.
    if (F(*d, "FLG_TMS") != F(*rec, "FLG_TMS") && lines.size() > 1) d->SetPlainText(lines[1] + "\r\n");
    if (unSigned(F(*d, "PT_CRD_PURCHS")) == b[51]) return 0;
    MessageDlg(GetError("ERR2207"), mtError, TMsgDlgButtons(mbOK), 0);
    return -1;
}

// Checks the files by size alone, against item counts summed over all taxpayers in bans. The files
// carry the number of the first one, so the order of the list matters.
bool TdmVKRWD230::CheckTXTCnt(const std::string& folder, const TArrayString& bans) {
    if (bans.empty()) return false;
    const std::string ban = bans[0];
    const bool hasT03 = Exists(folder, ban + ".T03");
    // A file that is not there counts as size 0, the same as an empty one.
    const std::uintmax_t s03 = hasT03 ? SizeOf(MediaPath(folder, ban + ".T03")) : 0;
    const std::uintmax_t sTXT = Exists(folder, ban + ".TXT") ? SizeOf(MediaPath(folder, ban + ".TXT")) : 0;
    double nums = 0, nums99 = 0;
    // Each taxpayer takes one parameter of the IN list, so the list is cut into groups of 200 and
    // the sums are added up; 450 taxpayers make groups of 200, 200 and 50.
    for (size_t i = 0; i < bans.size(); i += 200) {
        const TArrayString group(bans.begin() + i, bans.begin() + std::min(bans.size(), i + 200));
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && !hasT03) continue;
            TQuery q;
            q.DatabaseName = "VKRWIN";
            q.SQL.Add(std::string("SELECT SUM(P_S_ITEM_NUMS) AS S FROM VKRDB2_STAT WHERE ") +
                      (pass == 0 ? "FORMAT_CD <> 'AU' AND FORMAT_CD <> '99'" : "FORMAT_CD = '99'") +
                      " AND BAN IN " + vkr::InListPlaceholders("b", group.size()));
            vkr::SetInListParams(q, "b", group);
            q.Open();
            TField* f = q.FieldByName("S");
            const double v = !q.Eof() && f && !f->IsNull() ? f->AsFloat() : 0;
            (pass == 0 ? nums : nums99) += v;
            q.Close();
        }
    }
    const auto n = static_cast<std::uintmax_t>(std::llround(nums)),
               n99 = static_cast<std::uintmax_t>(std::llround(nums99));
    // Works with fixed record lengths of 83 and 170 bytes. Without a .T03, 3 counted items call
    // for a .TXT of exactly 3 * 83 = 249 bytes.
    return n99 * 170 == s03 && (n - n99) * 83 == sTXT;
}

// With PAID_MK "1" only records marked "2" are looked at, otherwise all of them. The last record
// looked at decides, and if there is none the answer stays true.
bool TdmVKRWD230::CheckNeedT02(const std::string& folder, const std::string& ban, const TBanRec& m) {
    bool result = true;
    auto rec = NewReturnRecord(".TET");
    for (const std::string& r : Records(folder, ban)) {
        rec->SetPlainText(r);
        const TRtn b = InitTAX_RTN(*rec);
        if (m.PAID_MK != "1" || F(*rec, "TOTAL_PAID_MK") == "2") result = b[7] + b[15] > 0;
    }
    return result;
}

bool TdmVKRWD230::CheckZtxAmt(const std::string& folder, const std::string& ban, const std::string& kind) {
    const auto recs = Records(folder, ban);
    if (recs.empty()) return false;
    auto rec = NewReturnRecord(".TET");
    rec->SetPlainText(recs[0]);
    const std::string tpm = F(*rec, "TOTAL_PAID_MK");
    // A unit filing alone ("0") is compared like a unit of a group ("2"); a
    // consolidated first record has no zero-rate figures of its own.
    if (tpm != "2" && tpm != "0") {
        // Only kind "3" explains the refusal to the user; the other kinds just answer false.
        if (kind == "3")
            Msg(Head(ban) +
                B5("之申報書第一筆為總機構彙總申報書，無法與零稅率統計資料核對，請檢查申報書檔。"));
        return false;
    }
    const TRtn b = InitTAX_RTN(*rec);
    const std::string sql = "SELECT COUNT(*) AS CNT, SUM(ZTX_AMT) AS S FROM VKRDB2_STAT WHERE BAN = :pBAN "
                            "AND PCTS_MODE = :pMODE AND ";
    bool any = false;
    // Kind "1" compares mode 1 with box 7 and kind "2" mode 2 with box 15. Having no rows in the
    // statistics is not a finding here.
    if (kind == "1" || kind == "2") {
        const double s = Sum(sql + "FORMAT_CD = 'ZT'", {{"pBAN", ban}, {"pMODE", kind}}, any);
        if (!any) return true;
        return s == static_cast<double>(kind == "1" ? b[7] : b[15]);
    }
    // Answers -1 for "no rows", which keeps it apart from a sum of 0. A mode missing on both sides
    // still balances: 500 and no rows give 499 on each side.
    auto part = [&](const std::string& formats, const std::string& mode) {
        bool a = false;
        const double s = Sum(sql + formats, {{"pBAN", ban}, {"pMODE", mode}}, a);
        return a ? s : -1.0;
    };
    const std::string sale = "FORMAT_CD IN ('31', '32', '35', '36')";
    const double S1 = part(sale, "1"), S2 = part(sale, "2"), Z1 = part("FORMAT_CD = 'ZT'", "1"),
                 Z2 = part("FORMAT_CD = 'ZT'", "2");
    if (S1 < 0 && S2 < 0) {
        if (Z1 != -1 || Z2 != -1) return true;
        Msg(B5("無統編[") + ban + "]" + B5("之零稅率統計資料！請重新執行零稅率審核作業。"));
        return false;
    }
    if (S1 + S2 != Z1 + Z2) {
        Msg(Head(ban) + B5("之進銷項零稅率金額與零稅率資料統計金額不符！"));
        return false;
    }
    // Catches amounts under the wrong mode, which the total can't show: 300 and 200 against 200
    // and 300 both make 500, but differ here.
    if (S1 != Z1) {
        Msg(Head(ban) + B5("之進銷項零稅率非經海關金額與零稅率資料統計金額不符！"));
        return false;
    }
    if (S2 != Z2) {
        Msg(Head(ban) + B5("之進銷項零稅率經海關金額與零稅率資料統計金額不符！"));
        return false;
    }
    return true;
}

// Answers "1" when the .T08 belongs to the filing, "0" when it does not and "" when that stays
// open. The result carries over from record to record, so a later record that settles nothing
// leaves the earlier answer in place.
std::string TdmVKRWD230::CheckNeedT08(const std::string& folder, const std::string& ban, const TBanRec& m) {
    std::string result = "0";
    const bool hasT08 = Exists(folder, ban + ".T08");
    if (m.PAID_MK == "2" && m.TOHEAD_MK == "Y" && hasT08) return "1";
    // One line with "2" in column 73 of the .TXT or column 341 of the .T09 is enough. Without such
    // a line ruleR always answers "0".
    bool hasCredit2 = false;
    if (Exists(folder, ban + ".TXT"))
        for (const std::string& l : vkr::ReadMediaLines(MediaPath(folder, ban + ".TXT")))
            if (vkr::CopyText(l, 73, 1) == "2") hasCredit2 = true;
    if (Exists(folder, ban + ".T09"))
        for (const std::string& l : vkr::ReadMediaLines(MediaPath(folder, ban + ".T09")))
            if (vkr::CopyText(l, 341, 1) == "2") hasCredit2 = true;
    auto rec = NewReturnRecord(".TET");
    bool stop = false;
    // Goes from the strongest sign to the weakest: the credit lines, then box 111, box 112 and
    // last box 114. Where no branch applies, for example with box 112 above 0 and box 114 at 0,
    // result is left as it was.
    auto ruleR = [&](const TRtn& b) {
        if (!hasCredit2) {
            result = "0";
        } else if (b[111] > 0) {
            result = "";
        } else if (b[112] <= 0) {
            // The .T08 is there but box 47 is empty, so the user decides. Cancel keeps the file in
            // the filing; Yes renames it and answers "0". Either way stop ends the loop, so the
            // question comes up only once.
            if (b[47] == 0 && hasT08) {
                if (!YesCancel(FailHead(ban) + B5("本次申報書中無得扣抵之固定資產進項稅額(47欄位)資料，") +
                               CR + B5("但審核路徑下有固定資產退稅資料檔(T08)") + CR +
                               B5("請確認本期是否無須申報固定資產退稅：") + CR + CR +
                               B5("1、如要申報固定資產退稅，請按〔Cancel〕取消勾稽審核後，") + CR +
                               B5(" 　回〔步驟二進項登錄〕或 〔步驟七申報書登錄〕修改。") + CR +
                               B5("2、如不申報固定資產退稅，請按〔Yes〕繼續執行勾稽審核，") + CR +
                               B5(" 　將由系統自動排除與T08檔勾稽審核。"))) {
                    result = "1";
                } else {
                    result = "0";
                    RenameAside(folder, ban, "T08");
                }
                stop = true;
            }
        } else {
            // If gTax[5] were 0.05, a box 23 of 1000 would give 50, and a box 114 of 60 would
            // answer "1" with or without a .T08. A box 114 of 40 makes it depend on whether the
            // file exists.
            if (NewRound(static_cast<double>(b[23]) * gTax[5]) < b[114]) {
                result = "1";
            } else if (b[114] > 0) {
                if (hasT08) {
                    result = "1";
                } else {
                    result = "";
                    ShowMessage(B5("提醒您，『本期應退稅額114欄』＞0)") + CR +
                                B5("請留意是否有固定資產退稅資料要申報．"));
                }
            }
        }
    };
    for (const std::string& r : Records(folder, ban)) {
        if (stop) break;
        rec->SetPlainText(r);
        const TRtn b = InitTAX_RTN(*rec);
        if (m.PAID_MK == "2") {
            result = hasCredit2 && hasT08 ? "1" : "0";
        } else if (m.PAID_MK == "1") {
            // Of a consolidated filing only the record with "1" and FLG_TMS "5" counts; the others
            // don't touch result.
            if (F(*rec, "TOTAL_PAID_MK") != "1" || F(*rec, "FLG_TMS") != "5") continue;
            ruleR(b);
            if (result == "1" && !hasT08 && !stop)
                result = MessageDlg(Head(ban) + CR + B5("請再確認本期是否要申報固定資產退稅：") + CR + CR +
                                        B5("1、如需申報固定資產退稅，請按〔Yes〕") + CR +
                                        B5("2、如無需申報固定資產退稅，請按〔No〕"),
                                    mtConfirmation, mbYesNo, 0) == mrYes
                             ? "1"
                             : "0";
        } else {
            ruleR(b);
        }
    }
    return result;
}

// Answers the index of the first purchase line that a .T08 record refers to, or -1.
// FnChkRTN46And47 uses the index to read that line.
int TdmVKRWD230::DataInBuySale(const std::string& t08, const std::vector<std::string>& txt) {
    // Counts columns from 1, and gives an empty text when the line is too short, where substr
    // alone would throw.
    auto at = [](std::string_view s, size_t from, size_t len) {
        return from - 1 >= s.size() ? std::string_view() : s.substr(from - 1, len);
    };
    const std::string_view ban = at(t08, 7, 8), losn = at(t08, 15, 9), ym = at(t08, 24, 5);
    const std::string_view no10 = at(t08, 31, 10), no14 = at(t08, 31, 14);
    const bool blankYm = vkr::TrimSpaces(ym).empty();
    for (size_t i = 0; i < txt.size(); ++i) {
        const std::string_view l = txt[i];
        if (at(l, 73, 1) != "2" || ban != at(l, 24, 8) || losn != at(l, 3, 9)) continue;
        const std::string_view fmt = at(l, 1, 2);
        // The format decides which columns identify the document. These three need the same year
        // and month and a ten-character number; 22 and 27 also accept a .T08 without year and
        // month; 28 goes by a 14-character number alone.
        if (fmt == "21" || fmt == "25" || fmt == "26") {
            if (ym == at(l, 19, 5) && no10 == at(l, 40, 10)) return static_cast<int>(i);
        } else if (fmt == "22" || fmt == "27") {
            if ((blankYm || ym == at(l, 19, 5)) && no10 == at(l, 40, 10)) return static_cast<int>(i);
        } else if (fmt == "28") {
            if (no14 == at(l, 36, 14)) return static_cast<int>(i);
        }
    }
    return -1;
}

// Answers the text of a finding, or an empty one when the .T08 totals stay within the boxes.
// Nothing is shown here; that is left to the caller.
std::string TdmVKRWD230::FnChkRTN46And47(const std::string& folder, const std::string& ban,
                                         const TBanRec& m) {
    const auto txt = vkr::ReadMediaLines(MediaPath(folder, ban + ".TXT"));
    const auto t08 = vkr::ReadMediaLines(MediaPath(folder, ban + ".T08"));
    double c22 = 0, cAMT = 0, cTAX = 0;
    for (const std::string& line : t08) {
        int len = 0;
        auto fa = FnGetFARRec(line, len, nullptr);
        const int k = DataInBuySale(line, txt);
        // Records without a matching purchase line stay out of the totals.
        if (k < 0 || !fa) continue;
        const std::string& p = txt[k];
        const bool taxIncluded =
            Currency(vkr::CopyText(p, 50, 12)) > 0 && Currency(vkr::CopyText(p, 63, 10)) == 0;
        const std::string fmt = vkr::CopyText(p, 1, 2);
        const double amt = Currency(fa->FA_REF_AMT), tax = Currency(fa->FA_REF_TAX);
        // Such a line has an amount but no tax of its own, so the tax is inside the amount and
        // must be split off later.
        if ((fmt == "22" || fmt == "27") && taxIncluded) {
            c22 += amt + tax;
        } else {
            cAMT += amt;
            cTAX += tax;
        }
    }
    // Split once on the total, not line by line, so rounding happens only once: 1050 gives a tax
    // part of 50 and leaves 1000 as the amount.
    const double taxPart = static_cast<double>(NewRound(c22 * 0.05 / 1.05));
    const double totalAmt = c22 - taxPart + cAMT, totalTax = taxPart + cTAX;
    int finding = 0;
    double A = 0, B = 0;
    auto rec = NewReturnRecord(".TET");
    for (const std::string& r : Records(folder, ban)) {
        rec->SetPlainText(r);
        const TRtn b = InitTAX_RTN(*rec);
        A = static_cast<double>(b[42] + b[46]);
        B = static_cast<double>(b[43] + b[47]);
        if (m.PAID_MK == "1" && F(*rec, "TOTAL_PAID_MK") != "2") continue;
        // Only exceeding the boxes is a finding; lower totals pass. Totals of 1000 and 50 against
        // boxes of 900 and 60 give finding 3, the amount alone. A later record that passes does
        // not clear an earlier finding.
        if (totalAmt > A && totalTax > B)
            finding = 1;
        else if (totalAmt <= A && totalTax > B)
            finding = 2;
        else if (totalAmt > A && totalTax <= B)
            finding = 3;
    }
    const std::string amtTxt = B5(" 固定資產退稅資料的內容摘要金額總計( ") + Money(totalAmt) +
                               B5(" )大於申報書(42+46)欄( ") + Money(A) + " )";
    const std::string taxTxt = B5("內容摘要稅額總計( ") + Money(totalTax) + B5(" )大於申報書(43+47)欄( ") +
                               Money(B) + " )" + B5("。");
    if (finding == 1) return amtTxt + B5("，") + CR + B5(" 及 ") + taxTxt;
    if (finding == 2) return B5(" 固定資產退稅資料的") + taxTxt;
    if (finding == 3) return amtTxt + B5("。");
    return std::string();
}

std::string TdmVKRWD230::FnTransT0528(const std::string& file) {
    // A file that isn't there is no failure: its name comes back as given.
    if (vkr::ExistingFile(file).empty()) return file;
    auto lines = vkr::ReadMediaLines(file);
    if (lines.empty()) return std::string();
    bool any528 = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& l = lines[i];
        // One record of 528 settles it: the scan ends, and the file is packed as it is, without
        // the lines widened so far.
        if (l.size() == 528) {
            any528 = true;
            break;
        }
        if (l.size() != 524) {
            Msg(B5("固定資產退稅資料檔(") + fs::path(file).filename().string() + B5(")第 ") +
                std::to_string(i + 1) + B5(" 筆資料長度有誤(應為528或524個字元)，請檢查檔案。"));
            return std::string();
        }
        // Four blanks go in after column 40, which makes 40 + 4 + 484 = 528. They extend the
        // number that starts at column 31 from 10 to 14 characters, the length DataInBuySale
        // compares for format 28.
        l = l.substr(0, 40) + "    " + l.substr(40, 484);
    }
    if (any528) return file;
    // The widened copy goes to the private temp folder under the same file name, so the user's own
    // file stays untouched.
    const std::string dir = vkr::PrivateTempFolder() + "TMP/";
    fs::create_directories(dir);
    const std::string out = dir + fs::path(file).filename().string();
    vkr::MediaFileWriter w;
    w.Open(out);
    for (const std::string& l : lines)
        w.Write(l + "\r\n");
    w.Commit();
    return out;
}

// An empty filter takes the lines of all taxpayers in the file, as CompareBoxes needs for a
// consolidated record; otherwise only lines with that number in column 32 count.
bool TdmVKRWD230::FnChkRtnData64(const std::string& filter, const std::string& txtFile, std::int64_t box64) {
    double sums[8] = {0};
    const std::string f = vkr::TrimBlanks(filter);
    for (const std::string& l : vkr::ReadMediaLines(txtFile)) {
        if (!f.empty() && vkr::TrimBlanks(vkr::CopyText(l, 32, 8)) != f) continue;
        if (vkr::CopyText(l, 1, 2) != "38") continue;
        const std::string code = vkr::CopyText(l, 79, 1);
        // The digit is the index into both sums and gTax, so it has to stay within 1 to 7. Lines
        // with another code are left out.
        if (code.size() == 1 && code[0] >= '1' && code[0] <= '7')
            sums[code[0] - '0'] += Currency(vkr::CopyText(l, 50, 12));
    }
    std::int64_t expected = 0;
    // Rounded for each rate before adding: two rates that come to 10.4 each make 10 + 10 = 20, not
    // the 21 that rounding 20.8 would give. Box 64 has to match exactly.
    for (int k = 1; k <= 7; ++k)
        expected += NewRound(sums[k] * gTax[k]);
    return box64 == expected;
}

// Format 37 lines with "1" in column 62 are summed by rate code: code 5 must equal box 58 and code
// 6 box 84, with no tolerance. Without a .TXT there is nothing to compare and the answer is true.
bool TdmVKRWD230::FnChkSpecByTET_Field58_Field84(const std::string& folder, const std::string& ban,
                                                 std::int64_t box58, std::int64_t box84) {
    if (!Exists(folder, ban + ".TXT")) return true;
    double sum5 = 0, sum6 = 0;
    for (const std::string& l : vkr::ReadMediaLines(MediaPath(folder, ban + ".TXT"))) {
        if (vkr::CopyText(l, 1, 2) != "37" || vkr::CopyText(l, 62, 1) != "1") continue;
        const std::string c = vkr::CopyText(l, 79, 1);
        if (c == "5") sum5 += Currency(vkr::CopyText(l, 50, 12));
        if (c == "6") sum6 += Currency(vkr::CopyText(l, 50, 12));
    }
    // Both findings are gathered before the message, so the user sees them together; the one on
    // box 84 is numbered 2 only when the other came first.
    std::string finding;
    if (static_cast<double>(box58) != sum5)
        finding = "1" + B5(".銷項資料中，特種稅額稅率代號5的銷售金額合計數(") + Money(sum5) +
                  B5(")，需與404申報書的58欄位的金額(") + Money(static_cast<double>(box58)) + B5(")相符．");
    if (static_cast<double>(box84) != sum6)
        finding += (finding.empty() ? std::string() : CR + CR) + (finding.empty() ? "1" : "2") +
                   B5(".銷項資料中，特種稅額稅率代號6的銷售金額合計數(") + Money(sum6) +
                   B5(")，需與404申報書的84欄位的金額(") + Money(static_cast<double>(box84)) + B5(")相符．");
    if (finding.empty()) return true;
    Msg(FailHead(ban) + CR + finding);
    return false;
}

} // namespace chk
