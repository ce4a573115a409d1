/*
 * Audits the zero-rate sales files (.T02) of the chosen BANs against the business's basic record,
 * the sales lines of its .TXT file and the validation rules of the data module. Run drives the
 * batch: it checks that the .TXT and .T03 files still match their stored fingerprints, lets
 * CheckZtxFile judge the records and build the printable error list, then stores statistics and a
 * fingerprint for files that pass. Finish writes the failure file and shows the counts, also when
 * an exception ends the batch. Two verdicts run side by side: clean means nothing was marked,
 * passed means nothing was serious enough to block the statistics.
 */
#include "check/invoices/VKRWD290.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrCommonLists.h"
#include "check/invoices/CheckFiles.h"
#include "check/invoices/VKRWD210.h"
#include "check/shell/CheckDM.h"
#include "check/shell/VKRWSWait.h"
#include "components/kdb/Crc32calc.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/main/MediaPicker.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unordered_map>

namespace chk {

namespace fs = std::filesystem;

namespace {

// Positions first to last (1-based, inclusive) of a line.
std::string P(const std::string& l, size_t from, size_t to) {
    // A line that ends before the field gives an empty string, and one that ends inside it gives
    // the shorter part, so callers can compare fields without checking the line length.
    if (from - 1 >= l.size()) return {};
    return l.substr(from - 1, to - from + 1);
}
std::string T(const std::string& s) {
    return vkr::TrimBlanks(s);
}

// The CRC text that is stored after an audit and compared later to see whether the file has
// changed.
std::string Fingerprint(const std::string& file) {
    TCRC32Calc crc;
    return crc.CalcFileByName(file);
}

bool NonEmpty(const std::string& file) {
    std::error_code ec;
    // On failure file_size returns the largest possible value, which is above zero, so the error
    // code has to be tested as well.
    return !file.empty() && fs::file_size(file, ec) > 0 && !ec;
}

// Fills on the right only; a longer text is returned uncut.
std::string Pad(std::string s, size_t n) {
    if (s.size() < n) s.resize(n, ' ');
    return s;
}

// The decimal text of value, left-filled with "0" to length.
std::string IntToStr4(size_t value) {
    std::string s = std::to_string(value);
    return s.size() >= 4 ? s : std::string(4 - s.size(), '0') + s;
}

// Right-aligns in n columns; a longer text is kept whole, so a large amount widens the line
// instead of losing digits.
std::string Right(const std::string& s, size_t n) {
    return s.size() >= n ? s : std::string(n - s.size(), ' ') + s;
}

// The fixed lines of the error list. CheckZtxFile addresses them by index: 1, 3 and 4 are heading
// lines, 11 to 14 the totals, and the marked records go in at 10, between the column titles and
// the dashed line. Adding or removing a line here means changing those indexes. Column positions
// count Big5 bytes, two for each Chinese character.
std::vector<std::string> Template() {
    const std::string eq(134, '='), dash(134, '-');
    return {
        std::string(20, ' ') + vkr::B5("***   零稅率資料檔審核錯誤清單   ***"),
        std::string(85, ' ') + vkr::B5("所屬年月:XXX年xx月"),
        "      [VKRWR290] *** Kelvaro ***",
        vkr::B5("      統一編號："),
        vkr::B5("      營業人名稱：") + std::string(99, ' ') + vkr::B5("製表日期：XXX年xx月xx日"),
        std::string(6, ' ') + eq,
        std::string(59, ' ') + vkr::B5("-------------   通  關  方  式  資  料    -----------"),
        std::string(13, ' ') + vkr::B5("開 立     發  票") + std::string(43, ' ') +
            vkr::B5("出    口    報    單"),
        vkr::B5("      項次   年 月     字軌號碼    買受人統一編號 適用零稅率規定 通關方式     類別     號   "
                "    碼"
                "           金       額         輸出或結匯日期"),
        std::string(6, ' ') + eq,
        std::string(6, ' ') + dash,
        std::string(41, ' ') +
            vkr::B5("零稅率銷售額合計         經海關     99,999 件數      9,999,999,999,999,999 元"),
        std::string(64, ' ') + vkr::B5("非經海關     99,999 件數      9,999,999,999,999,999 元"),
        std::string(45, ' ') +
            vkr::B5("銷項資料合計         經海關     99,999 件數      9,999,999,999,999,999 元"),
        std::string(64, ' ') + vkr::B5("非經海關     99,999 件數      9,999,999,999,999,999 元"),
        "",
        vkr::B5(
            "      "
            "備註：(1)加註[*]"
            "者，表示該欄項資料有誤，請核對原始憑證，釐正「登錄」錯誤資料，經核對無誤者仍可上傳網路申報。"),
        vkr::B5("　　　　　　(2)項次加註[+]"
                "者，表示該開立年月、發票字軌號碼、買受人統一編號、通關方式、銷售金額等欄項資料與銷項明細資料"
                "有不一致，"),
        std::string(15, ' ') + vkr::B5("請核對銷項明細資料與零稅率銷售額資料內容。 "
                                       "銷項明細須有零稅率資料且通過零稅率資料審核，零稅率資料才會上傳。"),
        "",
        "",
        "",
        " ",
        " "};
}

} // namespace

// True when the .TXT file still matches the fingerprint stored under its BAN, in other words when
// it is unchanged. A missing file, or a filled one without a stored value, gives false.
bool CheckTxtHasModify(const std::string& folder, const std::string& ban) {
    const std::string f = vkr::FindFileNoCase(vkr::PathJoin(folder, ban + ".TXT"));
    if (f.empty()) return false;
    const std::string stored = ReadCRCFromReg(ban);
    // An empty file has no fingerprint: it matches a missing value only.
    if (!NonEmpty(f)) return stored.empty();
    return !stored.empty() && stored == Fingerprint(f);
}

// The same test for the .T03 file, with the fingerprint stored under the BAN followed by "m". Here
// an empty file counts as unchanged whatever is stored.
bool CheckT03HasModify(const std::string& folder, const std::string& ban) {
    const std::string f = vkr::FindFileNoCase(vkr::PathJoin(folder, ban + ".T03"));
    if (f.empty()) return false;
    if (!NonEmpty(f)) return true;
    const std::string stored = ReadCRCFromReg(ban + "m");
    return !stored.empty() && stored == Fingerprint(f);
}

// Lists the .T02 files of a folder as display rows and remembers the folder for the later steps.
// Filters 1 and 2 pass the rows through a comparison with the .B64 files of the current period;
// other values leave the list whole.
std::vector<std::string> TVKRWD290::GetFiles(const std::string& path, int filter) {
    folder_ = vkr::IncludeTrailingSeparator(path);
    std::vector<std::string> bans = vkr::ListMediaFiles(folder_, {"*.T02"});
    std::vector<std::string> rows;
    vkr::ShowFileNameRows(bans, rows, "", "");
    if (filter == 1 || filter == 2)
        vkr::CompareB64Rows(rows, {"*.B64"}, "", 1, filter, gRtnPrintPath + gDATAYM);
    return rows;
}

// Judges every record of one .T02 file and builds the error list. t02 is changed in place when old
// county codes are converted, and the file on disk is rewritten with it. txt holds the sales lines
// to compare with, or is null when the business has none to compare. On an early stop the result
// carries no list lines.
TZtxResult TVKRWD290::CheckZtxFile(const std::string& ban, TBanRec& rec, std::vector<std::string>& t02,
                                   const std::string& folder, const std::vector<std::string>* txt) {
    TZtxResult r;
    TdmVKR& dm = vkr::CreatedDM();
    std::vector<std::string> messages;
    // Messages are collected and shown together in one box by flush, which must therefore run
    // before each return.
    auto say = [&](const std::string& m) { messages.push_back(m); };
    auto flush = [&]() {
        if (messages.empty()) return;
        std::string all;
        for (const auto& m : messages)
            all += (all.empty() ? "" : "\r\r") + m;
        ShowMessage(all);
        messages.clear();
    };
    std::vector<std::string> lines = Template();
    lines[0] = "      " + vkr::B5("版本 ") + ListVersionText() + DATE_TIME + lines[0];

    // Totals of both files.
    long cnt2 = 0, cnt1 = 0, tcnt2 = 0, tcnt1 = 0;
    double amt2 = 0, amt1 = 0, tamt2 = 0, tamt1 = 0;
    auto num = [](const std::string& s, double& v) { return vkr::ReadPlainNumber(s, v); };
    for (const auto& l : t02) {
        double v = 0;
        // An amount that can't be read adds zero, but its record is still counted.
        const bool ok = num(T(P(l, 65, 76)), v);
        if (P(l, 48, 48) == "2")
            ++cnt2, amt2 += ok ? v : 0;
        else if (P(l, 48, 48) == "1")
            ++cnt1, amt1 += ok ? v : 0;
    }
    std::unordered_map<std::string, size_t> saleIndex;
    if (txt) {
        for (size_t i = 0; i < txt->size(); ++i) {
            const std::string& l = (*txt)[i];
            if (P(l, 1, 1) != "3") continue;
            // Built in the same field order as the key made from a .T02 record below: year and
            // month, invoice number, buyer, seller, mode, amount. The fields are compared as raw
            // text, so an amount must have the same leading zeros in both files to match.
            const std::string key = P(l, 19, 23) + "|" + P(l, 40, 49) + "|" + P(l, 24, 31) + "|" +
                                    P(l, 32, 39) + "|" + P(l, 81, 81) + "|" + P(l, 50, 61);
            // emplace keeps the first line when two share a key. Lines enter the index before the
            // filter below, so a record can match a sale that isn't part of the totals.
            saleIndex.emplace(key, i);
            if (P(l, 32, 39) != ban || P(l, 62, 62) != "2") continue;
            double v = 0;
            const bool ok = num(T(P(l, 50, 61)), v);
            if (P(l, 81, 81) == "2")
                ++tcnt2, tamt2 += ok ? v : 0;
            else if (P(l, 81, 81) == "1")
                ++tcnt1, tamt1 += ok ? v : 0;
        }
    }
    // A "+" tells that the two files' totals for this mode differ. Without a .TXT file there is
    // nothing to compare and the mark stays blank.
    const std::string mark2 = txt && amt2 != tamt2 ? "+" : " ";
    const std::string mark1 = txt && amt1 != tamt1 ? "+" : " ";

    // The answer is remembered for the rest of this file, so the user is asked at most once
    // however many records carry an old code.
    enum { NotAsked, Yes, No } county = NotAsked;
    // County codes converted in memory are written back once, when the pass ends or stops.
    bool converted = false;
    auto saveConverted = [&] {
        if (!converted) return;
        converted = false;
        vkr::WriteMediaFile(vkr::PathJoin(folder, ban + ".T02"), JoinLines(t02));
    };
    const size_t count = t02.size();
    std::vector<std::string> listLines;
    // Runs from the last record to the first. The idx-- in the condition makes the body see count
    // - 1 down to 0 without the unsigned index wrapping inside it.
    for (size_t idx = count; idx-- > 0;) {
        std::string& l = t02[idx];
        const std::string n = std::to_string(idx + 1);
        const std::string p9 = P(l, 9, 9);
        if ((p9 == "L" || p9 == "R" || p9 == "S") && county != No) {
            if (county == NotAsked)
                county = MessageDlgCaption(vkr::B5("零稅率資料申報檔的『縣市別』代碼尚未配合縣市改制更新，是"
                                                   "否執行『縣市別』代碼更新？"),
                                           vkr::B5("資料更新"), mtWarning, mbYesNo) == mrYes
                             ? Yes
                             : No;
            if (county == Yes) {
                // Position 9 is index 8. The line itself is changed, so the county tests further
                // down already see the new code.
                l[8] = ChangeHSN_CD(p9)[0];
                converted = true;
            }
        }
        std::string mYM = " ", mNO = " ", mBUY = " ", mEXP = " ", mPCTS = " ", mTP = " ", mNOB = " ",
                    mAMT = " ", mDATE = " ", item = " ";
        bool bPCTS = false, bDATE = false;
        std::string fmt;
        // A blank line fails here too, since its BAN field is empty; the message names that case.
        if (T(P(l, 1, 8)) != ban) {
            r.passed = false;
            say(vkr::B5("檢查出零稅率檔案第 < ") + n + vkr::B5(" > 筆，銷售人統一編號 ") + P(l, 1, 8) +
                vkr::B5("\r 與零稅率媒體檔，檔名統一編號 ") + ban +
                vkr::B5(" 有不一致情形，請檢查 !!\r "
                        "或請檢查您的檔案內是否有空白行，若有空白行請刪除空白行再審核 !! "));
        }
        if (P(l, 9, 9) != rec.HSN_CD) {
            r.passed = false;
            // The file fails for every mismatch, but the message appears once per Run, because the
            // flag is reset only there and is shared by all BANs.
            if (!countyShown_) {
                countyShown_ = true;
                say(vkr::B5("檢查出零稅率檔案第 < ") + n + vkr::B5(" > 筆，銷售人縣市代碼 ") + P(l, 9, 9) +
                    vkr::B5("\r與申報之營業人基本資料縣市代碼 ") + rec.HSN_CD +
                    vkr::B5(" 有不一致情形，請檢查 ！"));
            }
        }
        // Reached with an old code when the user declined the conversion; the file then fails even
        // if the basic record holds the same old code.
        if (P(l, 9, 9) == "L" || P(l, 9, 9) == "R" || P(l, 9, 9) == "S") {
            r.passed = false;
            if (!oldCountyShown_) {
                oldCountyShown_ = true;
                say(vkr::B5("零稅率資料申報檔[") + ban +
                    vkr::B5(".T02]縣市別與營業人基本資料設定不符。\r請釐正零稅率資料申報檔，再行審核"));
            }
        }
        if (P(l, 10, 18) != rec.LOSN) {
            r.passed = false;
            say(vkr::B5("檢查出零稅率檔案第 < ") + n + vkr::B5(" > 筆，銷售人稅籍編號 ") + P(l, 10, 18) +
                vkr::B5("\r與申報之營業人基本資料稅籍編號 ") + rec.LOSN +
                vkr::B5(" 有不一致情形，請檢查 ！"));
        }
        const std::string periodMsg = vkr::B5("檢查出零稅率檔案第 < ") + n +
                                      vkr::B5(" > 筆，資料所屬年月與進入系統時所屬年月不一致，請檢查 ！！");
        const size_t ymLen = T(P(l, 19, 23)).size();
        if (ymLen >= 1 && ymLen <= 4) r.passed = false, say(periodMsg);
        const std::string buyerT = T(P(l, 39, 46));
        // A blank buyer is allowed; otherwise the field must hold exactly eight digits.
        if (!buyerT.empty() && !(buyerT.size() == 8 && All_Number(buyerT)))
            r.passed = false,
            say(vkr::B5("檢查出零稅率檔案第 < ") + n + vkr::B5(" > 筆，含有不正確買受人統編，請檢查 ！！"));
        // All_Number is tested first so that stoi gets digits only. "113" passes, "000" and "1A3"
        // don't.
        if (!T(P(l, 24, 26)).empty() && (!All_Number(P(l, 24, 26)) || std::stoi(P(l, 24, 26)) == 0))
            r.passed = false,
            say(vkr::B5("檢查出零稅率檔案第 < ") + n + vkr::B5(" > 筆，開立年資料型態有誤，請檢查 ！！"));
        // Year and month together must be five digits, such as 11305; a wholly blank field is left
        // to the later rules.
        if (!T(P(l, 24, 28)).empty() && (!All_Number(P(l, 24, 28)) || T(P(l, 24, 28)).size() != 5))
            r.passed = false, say(vkr::B5("檢查出零稅率檔案第 < ") + n +
                                  vkr::B5(" > 筆，開立年月長度或資料型態有誤，請檢查 ！！"));
        // The amount must fill all 12 positions. "000000012345" is accepted, the same number
        // padded with blanks is reported for its blanks, and "00000123.450" for its decimal point.
        const std::string amtT = T(P(l, 65, 76));
        if (amtT.size() == 12 && amtT.find('.') != std::string::npos)
            r.passed = false, say(vkr::B5("檢查出零稅率檔案第 < ") + n + vkr::B5(" > 筆，銷售金額 ") +
                                  P(l, 65, 76) + vkr::B5("\r資料須為整數，不可有小數點，請檢查！"));
        else if (amtT.size() < 12)
            r.passed = false, say(vkr::B5("檢查出零稅率檔案第 < ") + n + vkr::B5(" > 筆，銷售金額 ") +
                                  P(l, 65, 76) + vkr::B5("\r資料含有空白，請檢查！"));
        const std::string invoice = T(P(l, 29, 38));
        // Double-byte text in the invoice number ends the audit of this file at once. Messages and
        // converted codes are saved first, as nothing after the loop will run.
        if (CheckContainDoubleByteText(invoice)) {
            r.passed = false;
            say(vkr::B5("檢查出統一編號 ") + ban + vkr::B5(" 之零稅率檔案第 < ") + n +
                vkr::B5(" > 筆，發票字軌中含有中文，請修正後再行審核。"));
            flush();
            saveConverted();
            r.stop = true;
            return r;
        }
        // For these businesses the sales lines aren't consulted; Run passes a null txt under the
        // same condition.
        const bool headFiles = rec.PAID_MK == "2" && rec.TOHEAD_MK == "Y";
        if (!invoice.empty()) {
            if (!headFiles && txt) {
                const std::string key = P(l, 24, 28) + "|" + P(l, 29, 38) + "|" + P(l, 39, 46) + "|" +
                                        P(l, 1, 8) + "|" + P(l, 48, 48) + "|" + P(l, 65, 76);
                auto it = saleIndex.find(key);
                if (it == saleIndex.end()) {
                    // Not found among the sales lines: the record is listed with "+" and the file
                    // is no longer clean, but this alone doesn't set passed to false.
                    item = "+";
                } else {
                    const std::string& s = (*txt)[it->second];
                    // The format code comes from the matched sale. When there is none, it is
                    // looked up below by year and month and the two track letters.
                    fmt = P(s, 1, 2);
                    if (T(P(l, 10, 18)) != T(P(s, 3, 11))) {
                        r.passed = false;
                        say(vkr::B5("檢查出零稅率檔案第 < ") + n +
                            vkr::B5(" > 筆，銷售人稅籍編號與進銷項資料的稅籍編號有不一致情形，請檢查 ！"));
                    }
                }
            }
            if (fmt.empty()) {
                vkr::PrintRows w = vkr::SelectRows(
                    "VKRCODE",
                    "SELECT FORMAT_CD FROM VKRDB1_INVOWORD WHERE INVO_YYMM = :p0 AND INVO_TRACK = :p1",
                    {P(l, 24, 28), P(l, 29, 30)});
                if (!w.empty()) fmt = w.Get(0, "FORMAT_CD");
            }
        } else {
            // Records without an invoice number are validated under format 36.
            fmt = "36";
        }
        const std::string p47 = P(l, 47, 47), p48 = P(l, 48, 48);
        // Runs one named rule of the data module on a value; the rule passes when it leaves the
        // message empty. The record's year and month, format and both modes go along as context.
        auto valid = [&](const char* key, const std::string& value) {
            std::string msg;
            dm.Validate(key, value, P(l, 24, 28), fmt, p47, p48, ban, msg);
            return msg.empty();
        };
        if (!invoice.empty() && fmt.empty()) {
            // Without a format code the other rules have no basis, so only these two fields are
            // marked and the rest of the field checks, including the period test, are skipped.
            mYM = mNO = "*";
        } else {
            if (!invoice.empty()) {
                if (!valid("INVO_YM", P(l, 24, 28)) || !valid("INVO_YM_X", P(l, 24, 28))) mYM = "*";
                if (!valid("INVO_TRACK", P(l, 29, 30)) || !valid("INVO_TRACK_X", P(l, 29, 30)) ||
                    !valid("INVO_NO", P(l, 31, 38)) || !valid("INVO_NO_X", P(l, 29, 38)))
                    mNO = "*";
            } else if (p47 == "4" || p47 == "5" || p47 == "6" || p47 == "7") {
                // With modes 4 to 7 an invoice number is expected, so leaving it blank is marked,
                // as is a blank year and month.
                mNO = "*";
                if (T(P(l, 24, 28)).empty()) mYM = "*";
            }
            // A record of another period stops the whole file, not just this record. Unlike the
            // length test above, this compares with the period the user is working in.
            if (P(l, 19, 23) != gDATAYM) {
                r.passed = false;
                say(periodMsg);
                flush();
                saveConverted();
                r.stop = true;
                return r;
            }
            if (!valid("BUYER_BAN", T(P(l, 39, 46)))) mBUY = "*";
            if (!valid("EXPORT_MODE", p47)) mEXP = "*";
            if (!valid("PCTS_MODE", p48)) {
                mPCTS = "*";
                // bPCTS makes the mark count against passed. With other formats or export modes a
                // wrong value is listed but doesn't fail the file on this ground.
                bPCTS = fmt == "31" && (p47 == "8" || p47 == "9");
            }
            if (!valid("BILL_OF_SIGHT_TP", P(l, 49, 50))) mTP = "*";
            if (!valid("BILL_OF_SIGHT_NO_X", P(l, 51, 64)) || !valid("BILL_OF_SIGHT_NO", P(l, 51, 64)))
                mNOB = "*";
            // A wrong amount fails the file directly; the other marks are weighed further down.
            if (!valid("ZTX_S_AMT_X", P(l, 65, 76))) mAMT = "*", r.passed = false;
            const std::string date = P(l, 77, 83);
            // A filled date must first be a real date and then satisfy the module's own rule. A
            // blank one is accepted for export modes 4 and 9, marked without failing the file for
            // mode 8, and marked as failing for the rest.
            if (!T(date).empty()) {
                if (dm.ValidateDate(date, 3)) {
                    if (!valid("FGN_EXCH_DATE_X", date)) mDATE = "*", bDATE = true;
                } else {
                    mDATE = "*", bDATE = true;
                }
            } else if (p47 == "8") {
                mDATE = "*";
            } else if (p47 != "4" && p47 != "9") {
                mDATE = "*", bDATE = true;
            }
        }
        const bool fieldMark = mYM == "*" || mNO == "*" || mBUY == "*" || mEXP == "*" || mPCTS == "*" ||
                               mTP == "*" || mNOB == "*" || mAMT == "*" || mDATE == "*";
        // Differing totals make the file not clean even if no single record is marked; they then
        // show only in the total lines, since rows are added for marked records alone.
        const bool faulty = fieldMark || item == "+" || mark2 == "+" || mark1 == "+";
        if (faulty) {
            r.clean = false;
            const std::string track = P(l, 29, 30);
            std::string upper = track;
            for (auto& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            // Decides which faults block the file: an export mode outside 1 to 9, a mode other
            // than 1 or 2, differing totals, lower-case track letters, and marks on the date, bill
            // type, bill number or, with its flag, the mode. Marks on year and month, invoice
            // number or buyer make the file unclean but don't set passed to false here.
            if (!(p47 >= "1" && p47 <= "9" && p47.size() == 1) || (p48 != "1" && p48 != "2") ||
                mark2 == "+" || mark1 == "+" || (!T(track).empty() && track != upper) ||
                (mDATE == "*" && bDATE) || mTP == "*" || (mPCTS == "*" && bPCTS) || mNOB == "*")
                r.passed = false;
        }
        if (fieldMark || item == "+") {
            double v = 0;
            const bool numeric = num(amtT, v);
            // An amount that can't be read is printed as it stands, so the user can find it in the
            // file.
            const std::string amountPart = Right(" " + mAMT + " " + (numeric ? vkr::Amount(v) : amtT), 21);
            std::string s = "    " + item + " " + IntToStr4(count - idx) + "  " + mYM + P(l, 24, 26) + "/" +
                            P(l, 27, 28) + "  " + mNO + P(l, 29, 38) + "    " + mBUY + P(l, 39, 46) +
                            std::string(numeric ? 11 : 9, ' ') + mEXP + p47 +
                            std::string(numeric ? 10 : 6, ' ') + mPCTS + p48 + std::string(8, ' ') + mTP +
                            P(l, 49, 50) + "    " + mNOB + P(l, 51, 64) + "   " + amountPart + "      " +
                            mDATE + P(l, 77, 79) + "/" + P(l, 80, 81) + "/" + P(l, 82, 83);
            // Inserting at the front undoes the backward loop, so the rows appear in file order.
            listLines.insert(listLines.begin(), s);
        }
    }
    // A single write for all conversions, done before the messages are shown.
    saveConverted();
    flush();
    // Heading and totals, from the last line of the file.
    if (count > 0) {
        const std::string& last = t02.back();
        lines[1] = lines[1].substr(0, 73) + gDATAYM.substr(0, 3) + vkr::B5("年") + gDATAYM.substr(3, 2) +
                   vkr::B5("月");
        char page[16];
        // The page number takes exactly 12 columns at the end of the line; the page loop below
        // overwrites those 12.
        std::snprintf(page, sizeof page, "%12d", 1);
        lines[3] =
            vkr::B5("      統一編號：") + P(last, 1, 8) + std::string(98, ' ') + vkr::B5("頁次：") + page;
        std::string name = Pad(vkr::B5("      營業人名稱：") + Get_BAN_NAME(P(last, 1, 8)), 118);
        const std::string today = vkr::TodayYYYYMMDD();
        // The year is printed in the Republic of China calendar: 2024 - 1911 = 113.
        name += vkr::B5("製表日期：") + std::to_string(std::stoi(today.substr(0, 4)) - 1911) + vkr::B5("年") +
                today.substr(4, 2) + vkr::B5("月") + today.substr(6, 2) + vkr::B5("日");
        lines[4] = name;
        // Rebuilds a total line by byte columns: 77 bytes of label, 6 for the count, bytes 83 to
        // 93 of the template for the unit, then the amount in 21 columns and the mark. For the
        // first line, 41 blanks, 16 bytes of title, 9 blanks, 6 bytes of label and 5 blanks make
        // the 77.
        auto total = [&](const std::string& tpl, long c, double a, const std::string& mark) {
            return tpl.substr(0, 77) + dm.AddEmptyChar(vkr::Amount(static_cast<double>(c)), 6, "F", " ") +
                   Pad(tpl, 94).substr(83, 11) + Right(vkr::Amount(a), 21) + vkr::B5(" 元") + mark;
        };
        lines[11] = total(lines[11], cnt2, amt2, mark2);
        lines[12] = total(lines[12], cnt1, amt1, mark1);
        lines[13] = total(lines[13], tcnt2, tamt2, mark2);
        lines[14] = total(lines[14], tcnt1, tamt1, mark1);
    }
    lines.insert(lines.begin() + 10, listLines.begin(), listLines.end());
    const size_t N = listLines.size();
    if (N >= 40) {
        const std::vector<std::string> heading(lines.begin(), lines.begin() + 10);
        for (size_t k = 1; k <= (N + 1) / 40; ++k) {
            std::vector<std::string> copy = heading;
            // The form feed starts a new printer page.
            copy[0] = "\f" + copy[0];
            const size_t at = std::min(lines.size(), 50 * k);
            lines.insert(lines.begin() + static_cast<long>(at), copy.begin(), copy.end());
        }
    }
    int pageNo = 0;
    const std::string head = vkr::B5("      統一編號：");
    // The copied headings all carry page 1, so the numbers are written anew from top to bottom
    // once every heading is in place.
    for (auto& l : lines)
        if (l.compare(0, head.size(), head) == 0 && l.size() >= 12) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%12d", ++pageNo);
            l.replace(l.size() - 12, 12, buf);
        }
    r.lines = std::move(lines);
    return r;
}

// Removes the zero-rate rows (format ZT) of this BAN for the current period; rows of other formats
// stay.
void TVKRWD290::deleteDB_STAT(const std::string& ban) {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("DELETE FROM VKRDB2_STAT WHERE DATA_YYMM_X5 = :p0 AND BAN = :p1 AND FORMAT_CD = 'ZT'");
    q.ParamByName("p0").SetAsString(gDATAYM);
    q.ParamByName("p1").SetAsString(ban);
    if (gDebug) ShowMessage(q.SQL.Text());
    q.ExecSQL();
}

// Sums the amounts of the file on disk by mode and stores one row for each mode. Old rows are
// deleted first, so repeating the audit replaces the figures instead of adding to them.
bool TVKRWD290::InserteDB_STAT(const std::string& ban) {
    deleteDB_STAT(ban);
    WaitCheck(vkr::B5("零稅率資料[") + ban + vkr::B5("]統計檔產製中..."));
    std::string data;
    ReadBytes(vkr::PathJoin(folder_, ban + ".T02"), data);
    double m1 = 0, m2 = 0;
    for (const auto& l : vkr::SplitTextLines(data)) {
        double v = 0;
        // An unreadable amount counts as zero, as in the totals of CheckZtxFile.
        if (!vkr::ReadPlainNumber(T(P(l, 65, 76)), v)) v = 0;
        if (P(l, 48, 48) == "1") m1 += v;
        if (P(l, 48, 48) == "2") m2 += v;
    }
    for (const auto& [mode, sum] : {std::pair<std::string, double>{"1", m1}, {"2", m2}}) {
        // A mode without a positive sum gets no row.
        if (sum <= 0) continue;
        TQuery q;
        q.DatabaseName = "VKRWIN";
        q.SQL.Add(
            "INSERT INTO VKRDB2_STAT (DATA_YYMM_X5, BAN, FORMAT_CD, LEVY_TP, PCTS_MODE, P_S_ITEM_NUMS, "
            "INVO_NUMS, "
            "TXL_S_AMT, TXL_TAX, ZTX_AMT, XMP_AMT) VALUES (:p0, :p1, 'ZT', '2', :p2, 0, 0, 0, 0, :p3, 0)");
        q.ParamByName("p0").SetAsString(gDATAYM);
        q.ParamByName("p1").SetAsString(ban);
        q.ParamByName("p2").SetAsString(mode);
        q.ParamByName("p3").SetAsFloat(sum);
        q.ExecSQL();
    }
    return true;
}

// Audits the BANs in order. Some failures break off the batch, so later BANs are not examined and
// appear in neither list; ordinary record errors let it go on.
void TVKRWD290::Run(const std::string& folder, const std::vector<std::string>& bans) {
    folder_ = vkr::IncludeTrailingSeparator(folder);
    Passed.clear();
    Failed.clear();
    countyShown_ = oldCountyShown_ = false;
    FailFile = gBHLogPath + RunStamp() + ".err";
    std::string current;
    // Tells whether the current BAN has been dealt with. If an exception arrives while it is
    // false, the handler adds that BAN to Failed, so it isn't lost and isn't entered twice.
    bool classified = true;
    try {
        for (const std::string& ban : bans) {
            WaitCheck(vkr::B5("零稅率資料[") + ban + vkr::B5("]審核中..."));
            current = ban;
            classified = false;
            bool clean = true, passed = true;
            std::unique_ptr<TBanRec> rec = GetBanRec(ban);
            std::vector<std::string> t02, sales;
            bool haveTxt = true;
            bool stop = false;
            if (!rec) {
                passed = false;
                ShowMessage(vkr::B5("查無統編：") + ban +
                            vkr::B5("\r營業人基本資料,請先設定好營業人基本資料再行審核!!"));
            } else {
                const std::string t02File = vkr::PathJoin(folder_, ban + ".T02");
                // This kind of business is audited without its .TXT file; only the record length
                // of the .T02 file is tested first.
                if (rec->PAID_MK == "2" && rec->TOHEAD_MK == "Y") {
                    haveTxt = false;
                    if (!ChkFileLength(t02File, 83)) {
                        Failed.push_back(vkr::B5("零稅率資料[") + ban + vkr::B5("]審核失敗"));
                        classified = true;
                        break;
                    }
                } else {
                    if (vkr::FindFileNoCase(vkr::PathJoin(folder_, ban + ".TXT")).empty()) {
                        MessageDlg(ban + vkr::B5("進銷項資料檔不存在！"), mtWarning, mbOK, 0);
                        classified = true;
                        // A missing .TXT file skips the BAN without counting it as passed or
                        // failed, and the batch goes on.
                        continue;
                    }
                    const bool t03 = !vkr::FindFileNoCase(vkr::PathJoin(folder_, ban + ".T03")).empty();
                    // The sales data must be exactly what was last fingerprinted, otherwise the
                    // comparison would rest on changed data. The .T03 file is tested only when it
                    // exists.
                    if (!CheckTxtHasModify(folder_, ban) || (t03 && !CheckT03HasModify(folder_, ban))) {
                        ShowMessage(
                            vkr::B5("統編[") + ban +
                            vkr::B5(
                                "]之進銷項檔執行「零稅率資料審核」失敗，其原因可能： \r "
                                "(1)進銷項資料檔已被異動，請重新執行「進銷項資料審核」。 \r "
                                "(2)"
                                "進銷項資料審核後有重大異常，請釐正進銷項資料後重新轉出，再執行「進銷項資料審"
                                "核」， \r    「進銷項資料審核」成功後，再執行「零稅率資料審核」。 "));
                        Failed.push_back(vkr::B5("零稅率資料[") + ban + vkr::B5("]審核失敗"));
                        classified = true;
                        // Leaves the loop over the BANs, not just this one.
                        break;
                    }
                    if (!ChkFileLength(t02File, 83)) {
                        Failed.push_back(vkr::B5("零稅率資料[") + ban + vkr::B5("]審核失敗"));
                        classified = true;
                        break;
                    }
                    std::string data;
                    ReadBytes(vkr::PathJoin(folder_, ban + ".TXT"), data);
                    sales = vkr::SplitTextLines(data);
                }
                std::string data;
                ReadBytes(t02File, data);
                t02 = vkr::SplitTextLines(data);
                // Empty lines at the end would each be reported as a record with a wrong BAN.
                // Those between records are kept and reported.
                while (!t02.empty() && t02.back().empty())
                    t02.pop_back();
                TZtxResult z = CheckZtxFile(ban, *rec, t02, folder_, haveTxt ? &sales : nullptr);
                clean = z.clean;
                passed = passed && z.passed;
                stop = z.stop;
                // A stopped audit has no list, so the .er2 file and the display are skipped.
                if (!stop) {
                    const std::string text = JoinLines(z.lines);
                    if (!clean) {
                        vkr::WriteMediaFile(gDefault + ban + ".er2", text);
                        if (InvoiceCheckHooks().ShowText) InvoiceCheckHooks().ShowText(text);
                    }
                }
                if (stop) {
                    Failed.push_back(vkr::B5("零稅率資料[") + ban + vkr::B5("]審核失敗"));
                    classified = true;
                    break;
                }
                // Keeps the audit's own verdict, because the statistics step may still change
                // passed. The old fingerprint is deleted on this verdict.
                const bool before = passed;
                if (passed) {
                    if (!InserteDB_STAT(ban)) {
                        passed = false;
                        ShowMessage(vkr::B5("統編[") + ban +
                                    vkr::B5("]統計檔產製失敗,請察明原因並修正錯誤後重新審核"));
                    } else if (FileIsEmpty(t02File, true)) {
                        passed = false;
                    } else {
                        // Taken after CheckZtxFile has written any converted county codes, so the
                        // fingerprint fits the file as it now is on disk.
                        AddCRCToReg(ban + "ZTX", Fingerprint(vkr::ResolveNoCase(t02File)));
                    }
                }
                if (!before) DelCRCFromReg(ban + "ZTX");
            }
            // Both verdicts are needed to be listed as passed. A file with minor marks only has
            // its statistics and fingerprint stored, yet is listed as failed.
            if (clean && passed)
                Passed.push_back(ban);
            else
                Failed.push_back(vkr::B5("零稅率資料[") + ban + vkr::B5("]審核失敗"));
            classified = true;
        }
    } catch (...) {
        if (!classified) Failed.push_back(vkr::B5("零稅率資料[") + current + vkr::B5("]審核失敗"));
        // The failure file and the summary are produced before the exception goes on to the
        // caller.
        Finish();
        throw;
    }
    if (!classified) Failed.push_back(vkr::B5("零稅率資料[") + current + vkr::B5("]審核失敗"));
    Finish();
}

// Ends the batch on both paths of Run. The failure file is written only when something failed.
void TVKRWD290::Finish() {
    try {
        if (!Failed.empty()) {
            const std::string text = JoinLines(Failed);
            fs::create_directories(vkr::ExtractFilePath(FailFile));
            vkr::WriteMediaFile(FailFile, text);
        }
    } catch (const std::exception& e) {
        // A failed write is logged and not thrown, since this also runs while Run is handling
        // another exception that must reach the caller.
        WriteVkrLog(gLogFile, vkr::ExceptionMessage(e));
    }
    WaitEnd();
    // The total is passed plus failed, so BANs that were skipped or never reached aren't in it.
    // The path is converted because the rest of the text is Big5.
    Summary = vkr::B5("零稅率資料審核件數有") + std::to_string(Passed.size() + Failed.size()) +
              vkr::B5("家\r\n成功件數") + std::to_string(Passed.size()) + vkr::B5("家\r\n異常件數") +
              std::to_string(Failed.size()) + vkr::B5("家\r\n記錄檔存放在") + vkr::Utf8ToBig5(FailFile);
    ShowMessage(Summary);
}

} // namespace chk
