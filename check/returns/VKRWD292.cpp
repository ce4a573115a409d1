/*
 * Audits each ticked taxpayer's refund records and reports the findings as message boxes, a paged
 * error list and a failure log. Run drives the pass and hands one taxpayer at a time to CheckOne,
 * which tests the file as a whole, pairs each record with its purchase through DataInBuySale,
 * grades the amounts with Check_BuySale and then applies the field rules. A taxpayer ends as
 * passed, failed or left out; leaving out is signalled by throwing a std::string, and the endRun
 * flag stops the remaining taxpayers. Error rows gather in list_, whose fixed indexes come from
 * Template.
 */
#include "check/returns/VKRWD292.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/MediaFiles.h"
#include "check/returns/ReturnJobHooks.h"
#include "check/returns/ReturnReports.h"
#include "check/shell/CheckDM.h"
#include "check/shell/VKRWSWait.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMValid.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Clock.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace chk {

namespace {

using namespace media;
using vkr::B5;
namespace fs = std::filesystem;
// Line break inside message boxes only; lines written to files end in "\r\n".
const std::string CR = "\r";

// Reads an amount field without ever failing on its text: blanks, letters and half-numeric text
// such as "12x" all count as 0. Callers can therefore compare the result directly, but cannot tell
// a real 0 from unreadable input.
double Number(const std::string& text) {
    const std::string t = vkr::TrimBlanks(text);
    if (t.empty()) return 0;
    if (ChkSignedStr(t)) return static_cast<double>(unSigned(t));
    try {
        size_t used = 0;
        double v = std::stod(t, &used);
        // stod stops at the first odd character, so the used length shows whether the whole text
        // was a number.
        return used == t.size() ? v : 0;
    } catch (...) {
        return 0;
    }
}

// Text that is not wholly numeric comes back trimmed but otherwise unchanged, so a bad value still
// shows in the error list. Numbers are rounded to whole units first and then scaled to the raw
// currency value: "12.5" rounds to 13 and becomes raw 130000.
std::string FnGetFormatMony(const std::string& text) {
    const std::string t = vkr::TrimBlanks(text);
    try {
        size_t used = 0;
        const double v = std::stod(t, &used);
        if (used != t.size() || t.empty()) return t;
        std::string s = ListMoneyF(vkr::Currency::FromRaw(std::llround(v) * 10000));
        return s;
    } catch (...) {
        return t;
    }
}

// Pads with leading zeros and never cuts: 7 with length 4 gives "0007", while 12345 stays five
// digits.
std::string IntToString(long v, int len) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < len) s = std::string(len - s.size(), '0') + s;
    return s;
}

// The three leading blanks keep a gap to the column before. Values of up to 18 characters fill
// exactly 21 columns; a longer one widens the row, and the buffer ends it at 63 bytes.
std::string Right21(const std::string& v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%21s", ("   " + v).c_str());
    return buf;
}

std::string VersionHead() {
    return "      " + ReportVersionLine();
}

// CheckOne addresses these lines by index, so adding or removing one above the second rule means
// changing it there too: 1 holds the period, 3 the BAN, 4 the name and print date, and 9 is the
// second rule, in front of which the error rows go.
std::vector<std::string> Template() {
    const std::string eq = std::string(6, ' ') + std::string(134, '=');
    return {std::string(20, ' ') + B5("***   固定資產退稅資料檔審核錯誤清單   ***"),
            std::string(85, ' ') + B5("所屬年月:XXX年xx月"),
            std::string(6, ' ') + "[VKRWR292] *** Kelvaro ***",
            B5("      統一編號："),
            B5("      營業人名稱：") + std::string(99, ' ') + B5("製表日期：XXX年xx月xx日"),
            eq,
            std::string(13, ' ') + B5("開  立         發票字軌號碼"),
            std::string(26, ' ') + B5("(其他憑證號碼、海關"),
            std::string(6, ' ') + B5("項次   年月日       代徵營業稅繳納證號碼)         內容摘要數量         "
                                     "   內容摘要金額            內容摘要稅額         內容摘要名稱、用途"),
            eq,
            "",
            std::string(6, ' ') + B5("備註：(1)加註[*]"
                                     "者，表示該欄項資料有誤，請核對原始憑證，釐正「登錄」錯誤資料，經核對無"
                                     "誤者仍可上傳網路申報。"),
            B5("　　　　　　(2)項次加註[+]"
               "者，表示開立年月日、發票字軌號碼、內容摘要金額、內容摘要稅額等欄項資料與進項明細資料("
               "或法院拍賣進項憑證資料)有不一致"),
            std::string(15, ' ') +
                B5("(以箭頭標示)，請核對進項明細資料(或法院拍賣進項憑證資料)與固定資產退稅資料內容。 "
                   "進項明細(或法院拍賣進項憑證資料)須有固定資產退"),
            std::string(15, ' ') + B5("稅資料且通過固定資產退稅資料審核，固定資產退稅資料才會上傳。"),
            std::string(12, ' ') + B5("(3)"
                                      "在相同發票號碼、其他憑證號碼、海關代徵營業稅繳納證號碼下，如有分列多筆"
                                      "不同金額的細項資料，其金額、稅額之加總需與進項明細對應資料"),
            std::string(15, ' ') + B5("之金額、稅額一致。"),
            "",
            "",
            "",
            ""};
}

} // namespace

TArrayString TFixedAssetRefundCheck::T08Taxpayers(const std::string& folder) {
    TArrayString out;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // The extension is everything after the first dot, so an empty file that CheckOne has
        // renamed to <BAN>.T08.<day> is no longer picked up.
        const size_t dot = name.find('.');
        if (dot == std::string::npos) continue;
        if (vkr::UpperAscii(name.substr(dot + 1)) != "T08") continue;
        if (All_Number(name.substr(0, dot))) out.push_back(name.substr(0, dot));
    }
    // Directory order is unspecified, hence the sort.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// A slice by 1-based position without copying ("" beyond the line).
std::string_view At(std::string_view s, size_t from, size_t len) {
    // substr throws when the start lies beyond the end, and position 0 would wrap round to a huge
    // index. A slice that merely runs past the end is shortened, so short lines compare as short
    // text.
    if (from == 0 || from - 1 >= s.size()) return {};
    return s.substr(from - 1, len);
}

std::string_view TrimView(std::string_view s) {
    return vkr::TrimSpaces(s);
}

} // namespace

// The first matching line wins, and CheckOne puts the auction vouchers in front, so they are tried
// before the .TXT lines. Amounts play no part in the match; they are judged afterwards by
// Check_BuySale.
int TFixedAssetRefundCheck::DataInBuySale(const std::string& r, const std::vector<std::string>& p) {
    const std::string_view ban = At(r, 7, 8), losn = At(r, 15, 9), ym = At(r, 24, 5);
    const std::string_view no10 = TrimView(At(r, 31, 10)), no14 = TrimView(At(r, 31, 14));
    for (size_t i = 0; i < p.size(); ++i) {
        const std::string_view l = p[i];
        // An auction voucher is matched on deduction code, period, voucher number and the
        // 150-character text. Buyer and tax number are not compared here, which is why CheckOne
        // tests them after the match.
        if (!l.empty() && l[0] == '*') {
            // a court-auction voucher: its positions are one place further
            if (At(l, 342, 1) == "2" && At(r, 1, 5) == At(l, 3, 5) && no14 == TrimView(At(l, 70, 6)) &&
                TrimView(At(r, 45, 150)) == TrimView(At(l, 76, 150)))
                return static_cast<int>(i);
            // A voucher that did not match must not be read with the .TXT positions below.
            continue;
        }
        // only purchases of fixed assets of the same buyer and tax number
        if (At(l, 73, 1) != "2" || ban != At(l, 24, 8) || losn != At(l, 3, 9)) continue;
        // The format code decides which number identifies the purchase. These five codes need the
        // same year and month plus the 10-character number; 28 goes by the 14-character number
        // alone, whatever its month.
        const std::string_view fmt = At(l, 1, 2);
        if ((fmt == "21" || fmt == "25" || fmt == "26" || fmt == "22" || fmt == "27") && ym == At(l, 19, 5) &&
            no10 == TrimView(At(l, 40, 10)))
            return static_cast<int>(i);
        if (fmt == "28" && no14 == TrimView(At(l, 36, 14))) return static_cast<int>(i);
    }
    return -1;
}

// Only an excess counts as disagreement for money: a record below the purchase gets " ", which
// lets one purchase be spread over several records. Each call sees a single record. A field name
// other than BAN, LOSN or AMT is treated as the tax.
std::string TFixedAssetRefundCheck::Check_BuySale(const std::string& l, const std::string& field,
                                                  const std::string& value, double amount, double tax) {
    const bool auc = !l.empty() && l[0] == '*';
    if (field == "BAN")
        return vkr::TrimBlanks(value) !=
                       vkr::TrimBlanks(auc ? vkr::CopyText(l, 8, 8) : vkr::CopyText(l, 24, 8))
                   ? "+"
                   : " ";
    if (field == "LOSN")
        return vkr::TrimBlanks(value) !=
                       vkr::TrimBlanks(auc ? vkr::CopyText(l, 16, 9) : vkr::CopyText(l, 3, 9))
                   ? "+"
                   : " ";
    const double A = auc ? Number(vkr::CopyText(l, 314, 14)) : Number(vkr::CopyText(l, 50, 12));
    const double T = auc ? Number(vkr::CopyText(l, 328, 14)) : Number(vkr::CopyText(l, 63, 10));
    const std::string fmt = auc ? std::string() : vkr::CopyText(l, 1, 2);
    // Here the purchase carries one sum and no separate tax, so amount and tax are compared
    // together. With A = 1050 and T = 0, a record of 1000 + 50 is accepted; tested separately, its
    // tax of 50 would exceed 0 and be flagged.
    const bool inclusive = (auc || fmt == "22" || fmt == "27") && A > 0 && T == 0;
    if (inclusive) return amount + tax > A ? "+" : " ";
    if (field == "AMT") return amount > A ? "+" : " ";
    return tax > T ? "+" : " ";
}

// Answers true only if nothing was found. Returning false counts the taxpayer as failed, while
// throwing leaves it out of both counts. pass falls on any finding; clean falls only when a record
// earns a row in the error list.
bool TFixedAssetRefundCheck::CheckOne(const std::string& folder, const std::string& ban, bool& endRun) {
    list_.clear();
    bool pass = true, clean = true;
    const std::string t08 = MediaPath(folder, ban + ".T08");
    std::vector<std::string> tpl = Template();
    // The version text shares the title's line, so list_ keeps the same indexes as the template.
    list_.push_back(VersionHead() + tpl[0]);
    list_.insert(list_.end(), tpl.begin() + 1, tpl.end());
    const auto first = vkr::ReadMediaLines(t08);
    // Two record lengths are accepted, and an empty file or any other first length is taken as
    // 528. The 4 extra characters belong to the voucher number, 14 instead of 10, so the use text
    // starts at 229 instead of 225.
    const int recLen = !first.empty() && first.front().size() == 524 ? 524 : 528;
    auto m = GetBanRec(ban);
    if (!m) {
        ShowMessage(B5("查無統編：") + ban + CR + B5("營業人基本資料,請先設定好營業人基本資料再行審核!!"));
        return false;
    }
    // For such a unit no purchase file is needed or read, and the comparison with purchases is
    // skipped; the other record checks still apply.
    const bool unitWithHead = m->PAID_MK == "2" && m->TOHEAD_MK == "Y";
    std::vector<std::string> purchases;
    if (!unitWithHead) {
        // One of the two files is enough. If both are absent, only this taxpayer is left out and
        // the run goes on.
        if (!Exists(folder, ban + ".TXT") && !Exists(folder, ban + ".T09")) {
            MessageDlg(ban + B5("未找到進銷項資料檔(.TXT)及法拍進項憑證資料檔(T09)！"), mtWarning,
                       TMsgDlgButtons(mbOK), 0);
            throw std::string("skip");
        }
        if (!CheckTxtHasModify(folder, ban)) {
            ShowMessage(
                B5("統編[") + ban + "]" + B5("之進銷項檔執行「固定資產退稅資料審核」失敗，") +
                B5("其原因可能： ") + CR + B5(" (1)進銷項資料檔已被異動，請重新執行「進銷項資料審核」。 ") +
                CR +
                B5(" (2)"
                   "進銷項資料審核後有重大異常，請釐正進銷項資料後重新轉出，再執行「進銷項資料審核」， ") +
                CR + B5("    「進銷項資料審核」成功後，再執行「固定資產退稅資料審核」。 "));
            // Must be set before the throw, because Run reads it in its handler to decide whether
            // to go on.
            endRun = true;
            throw std::string("skip");
        }
    }
    // Everything below cuts fields by fixed position, so record length and sign characters are
    // tested before any record is read.
    if (!ChkFileLength(t08, recLen)) {
        endRun = true;
        return false;
    }
    if (!ChkSignBitT08(t08)) {
        WriteVkrLog(gLogFile, B5("<T08檔,檢查資料Sign Bit...格式錯誤>"));
        endRun = true;
        return false;
    }
    if (!unitWithHead) {
        purchases = vkr::ReadMediaLines(MediaPath(folder, ban + ".TXT"));
        std::vector<std::string> auc;
        // The "*" tells the two layouts apart and moves each voucher field one place: what stands
        // at 7 in the .T09 line is read at 8.
        for (const std::string& l : vkr::ReadMediaLines(MediaPath(folder, ban + ".T09")))
            auc.push_back("*" + l);
        purchases.insert(purchases.begin(), auc.begin(), auc.end());
    }
    std::vector<std::string> recs = vkr::ReadMediaLines(t08);
    // faults starts at 1 and so runs one ahead of the rows. page rises once for the first record
    // handled and again whenever faults reaches a multiple of 40, which makes page - 2 the number
    // of extra heads: 45 rows give faults 46, page 3 and one extra head.
    int page = 1, faults = 1;
    // The question is put once per taxpayer. A refusal clears convert, so the old codes stay and
    // fail the county checks further down.
    bool ask = true, convert = true, firstHandled = false;
    // County codes converted in memory are written back once, when the pass ends or stops.
    bool converted = false;
    auto saveConverted = [&] {
        if (!converted) return;
        converted = false;
        vkr::MediaFileWriter w;
        w.Open(t08);
        for (const std::string& r : recs)
            w.Write(r + "\r\n");
        w.Commit();
    };
    const int n = static_cast<int>(recs.size());
    // Runs from the last record to the first because each error row is inserted at the same index;
    // the finished list then stands in file order. Message boxes therefore name the later records
    // first.
    for (int j = n - 1; j >= 0; --j) {
        const int recNo = j + 1;
        std::string& line = recs[j];
        int len = 0;
        const std::string hsn = vkr::CopyText(line, 6, 1);
        if ((hsn == "L" || hsn == "R" || hsn == "S") && convert) {
            if (ask) {
                ask = false;
                convert = MessageDlgCaption(B5("固定資產退稅資料申報檔的『縣市別』代碼尚未配合縣市改制更新，"
                                               "是否執行『縣市別』代碼更新？"),
                                            B5("資料更新"), mtWarning, mbYesNo) == mrYes;
            }
            if (convert) {
                // Position 6 is index 5. line refers into recs, so the checks below already see
                // the new code and saveConverted writes it.
                line.replace(5, 1, ChangeHSN_CD(hsn));
                converted = true;
            }
        }
        auto fa = FnGetFARRec(line, len, &recs);
        const std::string use = vkr::CopyText(line, recLen == 528 ? 229 : 225, 300);
        std::string numMark = " ", qtyMark = " ", amtMark = " ", taxMark = " ", fmt;
        const std::string voucher = vkr::TrimBlanks(fa->INVO_TRACK_NO);
        if (vkr::TrimBlanks(vkr::CopyText(line, 7, 8)) != ban) {
            pass = false;
            ShowMessage(B5("檢查出固定資產退稅資料檔案(") + ban + ".T08" + B5(")第 < ") +
                        std::to_string(recNo) + B5(" > 筆，統一編號 ") + fa->BAN + CR +
                        B5(" 與檔名之統一編號 ") + ban + B5(" 有不一致情形，請檢查 !!") + CR +
                        B5(" 或請檢查您的檔案內是否有空白行，若有空白行請刪除空白行再審核 !! "));
        }
        const std::string code = vkr::CopyText(line, 6, 1);
        if (code != m->HSN_CD) {
            pass = false;
            // The flag lasts for the whole run, not one taxpayer: the box appears once, yet every
            // mismatching record still clears pass.
            if (!hsnMismatchShown_) {
                hsnMismatchShown_ = true;
                ShowMessage(B5("檢查出固定資產退稅檔案(") + ban + ".T08" + B5(")第 < ") +
                            std::to_string(recNo) + B5(" > 筆，縣市代碼 ") + code + CR +
                            B5("與申報之營業人基本資料縣市代碼 ") + m->HSN_CD +
                            B5(" 有不一致情形，請檢查 ！"));
            }
        }
        if (code == "L" || code == "R" || code == "S") {
            pass = false;
            if (!oldHsnShown_) {
                oldHsnShown_ = true;
                ShowMessage(B5("固定資產退稅申報檔(") + ban + ".T08" +
                            B5(")縣市別與營業人基本資料設定不符。") + CR +
                            B5("請釐正固定資產退稅申報檔，再行審核"));
            }
        }
        if (vkr::CopyText(line, 15, 9) != m->LOSN) {
            pass = false;
            ShowMessage(B5("檢查出固定資產退稅檔案(") + ban + ".T08" + B5(")第 < ") + std::to_string(recNo) +
                        B5(" > 筆，稅籍編號 ") + vkr::CopyText(line, 15, 9) + CR +
                        B5("與申報之營業人基本資料稅籍編號 ") + m->LOSN + B5(" 有不一致情形，請檢查 ！"));
        }
        const std::string ym = vkr::TrimBlanks(vkr::CopyText(line, 1, 5));
        if (ym != gDATAYM || !All_Number(ym)) {
            pass = false;
            ShowMessage(B5("檢查出固定資產退稅檔案(") + ban + ".T08" + B5(")第 < ") + std::to_string(recNo) +
                        B5(" > 筆，資料所屬年月( ") + ym + B5(" )與進入系統時所屬年月( ") + gDATAYM +
                        B5(" )不一致，請檢查 ！！"));
        }
        // This finding ends the whole run at once. Codes already converted are saved first, since
        // leaving here would lose an update the user agreed to.
        if (CheckContainDoubleByteText(voucher)) {
            ShowMessage(B5("檢查出統一編號 ") + ban + B5(" 之固定資產退稅檔案第 < ") + std::to_string(recNo) +
                        B5(" > 筆，發票字軌中含有中文(或全形空白)，請修正後再行審核。"));
            endRun = true;
            saveConverted();
            return false;
        }
        if (!voucher.empty()) {
            if (!unitWithHead) {
                const int k = DataInBuySale(line, purchases);
                if (k == -1) {
                    numMark = "+";
                    pass = false;
                } else {
                    const std::string& p = purchases[k];
                    const double amt = Number(fa->FA_REF_AMT), tax = Number(fa->FA_REF_TAX);
                    amtMark = Check_BuySale(p, "AMT", "", amt, tax);
                    taxMark = Check_BuySale(p, "TAX", "", amt, tax);
                    // An auction line has no format code, so fmt stays empty and is looked up
                    // below.
                    if (p[0] != '*') fmt = vkr::CopyText(p, 1, 2);
                    // A .TXT line already had to agree in BAN and tax number to be matched, so
                    // this test and the next can only fail for an auction voucher.
                    if (Check_BuySale(p, "BAN", vkr::TrimBlanks(vkr::CopyText(line, 7, 8)), 0, 0) == "+") {
                        pass = false;
                        ShowMessage(B5("檢查出固定資產退稅檔案第 < ") + std::to_string(recNo) +
                                    B5(" > 筆，統一編號與進銷項資料的買受人統一編號有不一致情形，請檢查 ！"));
                    }
                    if (Check_BuySale(p, "LOSN", vkr::CopyText(line, 15, 9), 0, 0) == "+") {
                        pass = false;
                        ShowMessage(B5("檢查出固定資產退稅檔案第 < ") + std::to_string(recNo) +
                                    B5(" > 筆，稅籍編號與進銷項資料的稅籍編號有不一致情形，請檢查 ！"));
                    }
                }
            }
            // Reached for auction vouchers, unmatched records and units that skip the purchase
            // comparison. The format is looked up by the voucher's year and month and its two
            // leading characters; without a row it stays empty and goes to the rules like that.
            if (fmt.empty()) {
                TQuery q;
                q.DatabaseName = "VKRCODE";
                q.SQL.Add(
                    "SELECT FORMAT_CD FROM VKRDB1_INVOWORD WHERE INVO_YYMM = :pYM AND INVO_TRACK = :pTRACK");
                q.ParamByName("pYM").SetAsString(vkr::CopyText(line, 24, 5));
                q.ParamByName("pTRACK").SetAsString(vkr::CopyText(line, 31, 2));
                q.Open();
                if (!q.Eof()) {
                    TField* f = q.FieldByName("FORMAT_CD");
                    fmt = f && !f->IsNull() ? vkr::TrimBlanks(f->AsString()) : std::string();
                }
                q.Close();
            }
        }
        std::string nmMsg, useMsg, qtyMsg;
        {
            TdmVKR& dm = vkr::CreatedDM();
            const std::string vym = vkr::CopyText(line, 24, 5);
            // A rule has failed when it leaves a message. Each call gets its own string, so one
            // rule's message cannot count against the next.
            auto rule = [&](const char* name, const std::string& value, std::string& msg) {
                dm.FixAssetsValidate(name, value, vym, voucher, fmt, ban, "", "", fa->FA_REF_AMT,
                                     fa->FA_REF_TAX, msg);
                return !msg.empty();
            };
            std::string amtMsg, taxMsg;
            if (rule("FIXED_ASSETS_NM_X", fa->FA_REF_NM, nmMsg)) pass = false;
            // The comma ties both assignments to the if. A rule can add a mark but never clears
            // one set by the purchase comparison.
            if (rule("FIXED_ASSETS_QTY_X", fa->FA_REF_QTY, qtyMsg)) qtyMark = "+", pass = false;
            if (rule("FIXED_ASSETS_AMT_X", fa->FA_REF_AMT, amtMsg)) amtMark = "+", pass = false;
            if (rule("FIXED_ASSETS_TAX_X", fa->FA_REF_TAX, taxMsg)) taxMark = "+", pass = false;
            // Name and use have no arrow column; their messages are printed in the last column
            // instead.
            if (rule("FIXED_ASSETS_USE_X", use, useMsg)) pass = false;
        }
        if (voucher.empty()) numMark = "+", pass = false;
        // Marks set by Check_BuySale have not touched pass yet.
        if (amtMark == "+" || taxMark == "+") pass = false;
        // Differences in BAN, county, tax number or period are not included: they were shown as
        // boxes and clear pass without adding a row.
        const bool faulty = numMark == "+" || qtyMark == "+" || amtMark == "+" || taxMark == "+" ||
                            !nmMsg.empty() || !useMsg.empty();
        // The head is filled from the first record handled, which is the last in the file. A file
        // without records keeps the placeholders.
        if (!firstHandled) {
            firstHandled = true;
            const std::string period = gDATAYM.substr(0, 3) + B5("年") + gDATAYM.substr(3, 2) + B5("月");
            std::string& l1 = list_[1];
            const std::string mark = B5("XXX年xx月");
            if (size_t at = l1.find(mark); at != std::string::npos) l1.replace(at, mark.size(), period);
            list_[3] =
                B5("      統一編號：") + vkr::CopyText(line, 7, 8) + std::string(98, ' ') + B5("頁次：");
            std::string name = B5("      營業人名稱：") + Get_BAN_NAME(vkr::CopyText(line, 7, 8));
            const std::string label = B5("製表日期：");
            // Pads so that the name and label together take 128 bytes and the date starts in a
            // fixed column. Big5 characters count two bytes each, so the label takes 10 and the
            // name is filled to 118. A longer name gets no padding.
            if (name.size() + label.size() < 128) name += std::string(128 - name.size() - label.size(), ' ');
            const std::tm tm = vkr::LocalNow();
            char d[64];
            // Year of the Republic calendar: tm_year 100 is 2000, less 1911 gives 89.
            std::snprintf(d, sizeof d, "%d", tm.tm_year + 1900 - 1911);
            char md[16];
            std::snprintf(md, sizeof md, "%02d", tm.tm_mon + 1);
            char dd[16];
            std::snprintf(dd, sizeof dd, "%02d", tm.tm_mday);
            list_[4] = name + label + d + B5("年") + md + B5("月") + dd + B5("日");
            ++page;
        }
        if (faulty) {
            clean = false;
            std::string nameUse = nmMsg.empty() && useMsg.empty()
                                      ? B5("(略)")
                                      : nmMsg + (!nmMsg.empty() && !useMsg.empty() ? B5("、") : "") + useMsg;
            const std::string date = vkr::CopyText(line, 24, 3) + "/" + vkr::CopyText(line, 27, 2) + "/" +
                                     vkr::CopyText(line, 29, 2);
            // A quantity reported as non-numeric is printed as it stands in the record, so the
            // user can find it there.
            const std::string qty = qtyMsg.find(B5("非數字")) != std::string::npos
                                        ? fa->FA_REF_QTY
                                        : FnGetFormatMony(fa->FA_REF_QTY);
            auto arrow = [](const std::string& mk) {
                return mk == "+" ? std::string("<--") : std::string("   ");
            };
            const std::string row =
                "    +" + std::string(" ") + IntToString(n - j, 4) + "   " + date + "   " + "   " +
                vkr::CopyText(line, 31, recLen == 528 ? 14 : 10) + arrow(numMark) + " " + Right21(qty) +
                arrow(qtyMark) + Right21(FnGetFormatMony(fa->FA_REF_AMT_Singl)) + arrow(amtMark) +
                Right21(FnGetFormatMony(fa->FA_REF_TAX_Singl)) + arrow(taxMark) + "       " + nameUse;
            // Goes directly below the column captions and pushes the earlier rows and the closing
            // rule down.
            list_.insert(list_.begin() + 9, row);
            ++faults;
            if (faults % 40 == 0) ++page;
        }
    }
    // Has to come before the file size and fingerprint are taken, since both must describe the
    // rewritten file.
    saveConverted();
    // pages of 50 lines, each with its own head
    if (faults > 40) {
        const std::vector<std::string> head(list_.begin(), list_.begin() + 10);
        // Works from front to back, so heads already inserted count towards the next multiple of
        // 50. The min keeps the insertion point within the list.
        for (int p = 1; p <= page - 2; ++p) {
            std::vector<std::string> copy = head;
            copy[0] = "\f" + copy[0];
            const size_t at = std::min(list_.size(), static_cast<size_t>(p * 50));
            list_.insert(list_.begin() + at, copy.begin(), copy.end());
        }
    }
    int pageNo = 0;
    // Runs after the heads are copied, so each copy gets its own number. Without any record the
    // line has no page label and is left alone.
    for (std::string& l : list_)
        if (l.rfind(B5("      統一編號："), 0) == 0) {
            const std::string tag = B5("頁次：");
            const size_t at = l.rfind(tag);
            if (at != std::string::npos) l = l.substr(0, at + tag.size()) + std::to_string(++pageNo);
        }
    if (!clean) {
        const std::string er2 = gDefault + ban + ".er2";
        vkr::MediaFileWriter w;
        w.Open(er2);
        for (const std::string& l : list_)
            w.Write(l + "\r\n");
        w.Commit();
        ShowTextFile(er2);
    }
    if (pass) {
        std::error_code ec;
        // An empty file has no records to fail and so arrives here with pass still true. On Yes it
        // is renamed and the taxpayer counts as passed, without a fingerprint; on Cancel, or if
        // the rename fails, it counts as failed.
        if (fs::file_size(t08, ec) == 0 && !ec) {
            const std::string text = B5("統編[") + ban + "]" + B5("固定資產退稅資料審核失敗原因：") + CR +
                                     B5("固定資產退稅資料檔(T08)為空檔") + CR +
                                     B5("請確認本期是否無須申報固定資產退稅：") + CR + CR +
                                     B5("1、如要申報固定資產退稅，請按〔Cancel〕取消審核後，") + CR +
                                     B5("　 回〔步驟二進項登錄〕修改") + CR +
                                     B5("2、如不申報固定資產退稅，請按〔Yes〕繼續執行審核，") + CR +
                                     B5("　 將由系統自動排除T08檔審核。");
            if (MessageDlg(text, mtConfirmation, mbYes | mbCancel, 0) == mrYes) {
                if (!vkr::MoveOver(t08, vkr::JoinPath(folder, ban + ".T08." + vkr::TodayYYYYMMDD()))) {
                    ShowMessage(B5("T08檔更名失敗(檔案可能被鎖住)，請手動處理。"));
                    pass = false;
                }
            } else {
                pass = false;
            }
        } else if (clean) {
            // the fingerprint only of a file that passed every test
            AddCRCToReg(ban + "FAR", CrcOfFile(t08));
        }
    }
    return pass && clean;
}

// Taxpayers are taken in list order, and the failure log is saved whether the loop ends normally,
// is stopped by endRun or is left by an exception.
TArrayString TFixedAssetRefundCheck::Run(const std::string& folder,
                                         const std::vector<TFixedAssetItem>& items) {
    TArrayString ok, failed;
    failLog_ = NewFailureLogName();
    // Cleared here and not in CheckOne, so each of the two county boxes appears at most once per
    // run.
    hsnMismatchShown_ = oldHsnShown_ = false;
    bool endRun = false;
    std::string inHand;
    try {
        for (const TFixedAssetItem& item : items) {
            WaitCheck(B5("固定資產退稅資料[") + item.BAN + B5("]審核中..."));
            if (!item.Ticked) continue;
            inHand = item.BAN;
            bool passed = false;
            // A thrown string means the user has already been told why this taxpayer is left out.
            // It joins neither list, and its stored fingerprint is not touched.
            try {
                passed = CheckOne(folder, item.BAN, endRun);
            } catch (const std::string&) {
                inHand.clear();
                if (endRun) break;
                continue;
            }
            if (passed) {
                ok.push_back(item.BAN);
                inHand.clear();
            } else {
                failed.push_back(B5("固定資產退稅資料[") + item.BAN + B5("]審核失敗"));
                // A fingerprint from an earlier pass must not go on vouching for a file that now
                // fails.
                DelCRCReg(item.BAN + "FAR");
            }
            // Tested after the result is recorded, so a taxpayer whose failure stops the run is
            // still counted and logged.
            if (endRun) break;
        }
    } catch (...) {
        // Keeps the failures found so far and closes the wait window before the error goes on to
        // the caller; the summary box is not shown then.
        SaveFailureLog(failLog_, failed);
        WaitEnd();
        throw;
    }
    SaveFailureLog(failLog_, failed);
    WaitEnd();
    ShowMessage(B5("1.固定資產退稅資料審核件數有") + std::to_string(ok.size() + failed.size()) + B5("家") +
                "\r\n" + B5("　成功件數") + std::to_string(ok.size()) + B5("家") + "\r\n" + B5("　異常件數") +
                std::to_string(failed.size()) + B5("家") + "\r\n" + B5("　記錄檔存放在") + failLog_ + "\r\n" +
                "\r\n" + B5("2.「依營業稅電子資料申報繳稅作業要點，營業人仍須檢附固定") + "\r\n" +
                B5("　資產退稅清單及證明文件，送交主管稽徵機關審查。」"));
    return ok;
}

// False covers a failed taxpayer as well as one that was left out.
bool RunFixedAssetRefundCheck(const std::string& folder, const std::string& ban) {
    TFixedAssetRefundCheck check;
    const TArrayString ok = check.Run(folder, {{ban, true}});
    return std::find(ok.begin(), ok.end(), ban) != ok.end();
}

} // namespace chk
