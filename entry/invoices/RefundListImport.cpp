/*
 * Two media imports, zero-rate sales (T02) and fixed-asset refunds (T08), share one run that
 * differs only in the file extension, target table, message text and two callbacks.
 * ListMediaTaxpayers turns the file names of a folder into the BANs that have basic data; an
 * import function then takes a list of BANs and looks for one file per BAN. RunImport reads the
 * whole file and passes it to the check callback before it opens a transaction, so the insert
 * callback works only on lines that have passed. The inserted rows are tied to the filing month in
 * the global gDATAYM, which must be set before an import starts.
 */
#include "entry/invoices/RefundListImport.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMValid.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace vkr {

namespace {

// The alias under which rows are numbered and inserted. The basic data of the taxpayers is read
// from VKRCODE instead.
constexpr const char* kPeriodDb = "VKRWIN";

// Blank text becomes a null parameter. The import loops reuse one query for all records, so the
// Clear also removes the value left by the record before.
void SetText(TQuery& q, const char* name, const std::string& value) {
    std::string t = TrimBlanks(value);
    if (t.empty())
        q.ParamByName(name).Clear();
    else
        q.ParamByName(name).SetAsString(t);
}

// Empty text is not digits, and neither is a sign, a decimal point or an inner blank: "0012"
// passes, "-5" and "1.5" do not.
bool IsDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Positions count from 1, as in a record layout, and are bytes, so a Big5 character takes two. A
// line that ends before start gives empty text, and one that ends inside the field gives what is
// there: Slice of a 70-byte line at 65 for 12 returns 6 bytes.
std::string Slice(const std::string& line, int start, int width) {
    return static_cast<int>(line.size()) >= start ? line.substr(start - 1, width) : std::string();
}

// MAX over no rows is null, which starts the numbering at 1; with 7 as the highest ITEM_NO the
// next is 8. Only the first number is read here, and the insert callbacks count on from it
// themselves.
int64_t NextItem(const char* table, const std::string& ban) {
    TQuery q;
    q.DatabaseName = kPeriodDb;
    q.SQL.Add(std::string("SELECT MAX(ITEM_NO) AS M FROM ") + table + " WHERE BAN = :PBAN");
    q.ParamByName("PBAN").SetAsString(ban);
    q.Open();
    return q.FieldByName("M")->IsNull() ? 1 : q.FieldByName("M")->AsInteger() + 1;
}

// The shared run: master check, line check, overwrite question, then the
// file's rows in one transaction. The insert step returns the notes of the
// records whose values it had to replace; they are shown once the file is in.
// No success text follows a file that was refused.
template <typename CheckLines, typename InsertLines>
RefundImportResult RunImport(const std::string& folder, const std::vector<std::string>& bans, const char* ext,
                             const char* table, const char* missingText, CheckLines check,
                             InsertLines insert) {
    // One result covers the whole list of BANs. Its flags are only ever set, never reset, so one
    // refused or declined file among several is enough to suppress the closing message.
    RefundImportResult result;
    for (const std::string& ban : bans) {
        if (!GetBanRec(ban)) {
            ShowMessage(B5("統編：") + ban + "\r" + B5(missingText));
            continue;
        }
        const std::string file = JoinPath(folder, ban + ext);
        if (RefuseMediaFolder(file)) {
            result.refused = true;
            continue;
        }
        if (ExistingFile(file).empty()) {
            ShowMessage(B5("無法開啟指定的檔案") + " " + file);
            result.refused = true;
            continue;
        }
        const std::vector<std::string> lines = ReadMediaLines(file);
        // The order matters: the check callback runs only when the emptiness test has not already
        // refused the file.
        if (RefuseEmptyMedia(file, lines) || !check(file, lines)) {
            result.refused = true;
            continue;
        }
        bool replace = false;
        if (CountBanRows(table, ban) > 0) {
            replace = MessageDlg(B5("統一編號：") + ban + B5("資料重複，是否覆蓋資料？"), mtConfirmation,
                                 mbYesNo, 0) == mrYes;
            if (!replace) result.declined = true;
        }
        try {
            // Each file has its own transaction, opened after the overwrite question so that it
            // does not stay open while the user decides. The old rows are deleted inside it, so a
            // failed insert does not cost the taxpayer the data already stored.
            PeriodTransaction tx;
            if (replace) DeleteBanRows(table, ban);
            // This must follow the delete: after an overwrite the numbering starts again at 1
            // instead of continuing behind the rows just removed.
            int64_t item = NextItem(table, ban);
            const std::vector<std::string> notes = insert(ban, lines, item);
            tx.Commit();
            // Counted only after the commit, so a file whose insert throws is not included.
            ++result.imported;
            if (!notes.empty()) {
                std::string text =
                    B5("檔案 [ ") + file + B5(" ] 已轉入，下列資料的內容已被替換，請檢查後修正：");
                for (const std::string& n : notes)
                    text += "\r" + n;
                ShowMessage(text);
            }
        } catch (const EVkrCancel&) {
            // A cancel is passed on to the caller, without a message and without being turned into
            // a refused result. This handler has to stand before the general one.
            throw;
        } catch (const std::exception& e) {
            // a row the table refuses ends the import; this file's rows are undone
            ShowMessage(e.what());
            // The return ends the run for the remaining BANs too, while files committed earlier in
            // the loop stay imported.
            result.refused = true;
            return result;
        }
    }
    if (!result.declined && !result.refused) MessageDlg(B5("資料已轉入！"), mtInformation, mbOK, 0);
    return result;
}

} // namespace

std::vector<MediaTaxpayer> ListMediaTaxpayers(const std::string& folder, const std::string& ext) {
    std::vector<std::string> bans;
    std::error_code ec;
    std::string dir = folder;
    for (char& c : dir)
        if (c == '\\') c = '/';
    // With the error code overload a folder that cannot be opened gives an empty iteration instead
    // of an exception, and the function returns an empty list.
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        const std::string name = e.path().filename().string();
        const std::size_t dot = name.find('.');
        if (dot == std::string::npos || name.size() < 3) continue;
        // ext is compared with the last three characters of the name, so it is passed without the
        // dot ("T02"), unlike the ".T02" that RunImport appends to a BAN.
        if (!SameNameNoCase(name.substr(name.size() - 3), ext)) continue;
        if (!IsDigits(name.substr(0, dot))) continue;
        if (!e.is_regular_file(ec)) {
            RefuseMediaFolder(e.path().string()); // named, never listed
            continue;
        }
        // The BAN is at most the first eight digits before the first dot: "12345678.T02" and
        // "1234567801.T02" both give 12345678, and the sort and unique below merge them.
        bans.push_back(name.substr(0, std::min<std::size_t>(8, dot)));
    }
    std::vector<MediaTaxpayer> out;
    // Without this return the query would be built with an empty IN list. A folder with no
    // matching file therefore gives no message.
    if (bans.empty()) return out;
    std::sort(bans.begin(), bans.end());
    bans.erase(std::unique(bans.begin(), bans.end()), bans.end());
    TQuery q;
    q.DatabaseName = "VKRCODE";
    q.SQL.Add("SELECT BAN, VAT_LOSN_X9, BAN_NM_X30 FROM VKRDB1_APPLYER WHERE BAN IN " +
              InListPlaceholders("b", bans.size()) + " ORDER BY BAN");
    SetInListParams(q, "b", bans);
    q.Open();
    for (; !q.Eof(); q.Next())
        out.push_back({q.FieldByName("BAN")->AsString(), q.FieldByName("VAT_LOSN_X9")->AsString(),
                       q.FieldByName("BAN_NM_X30")->AsString()});
    // The message appears only when none of the BANs has basic data; if some have, the others are
    // left out silently.
    if (out.empty()) ShowMessage(B5("無任何相關該統一編號之營業人基本資料，請先建立該資料"));
    return out;
}

RefundImportResult ImportZtxMedia(const std::string& folder, const std::vector<std::string>& bans) {
    const std::string today = SysDateROC();
    return RunImport(
        folder, bans, ".T02", "VKRDB1_ZTX_S_AMT",
        "營業人基本資料檔找不到此營業人資料,請先設定好基本資料再執行零稅率媒體檔資料匯入功能 !!",
        [](const std::string& file, const std::vector<std::string>& lines) {
            // 83 is the end of the last field read below: FGN_EXCH_DATE starts at 77 and is 7
            // wide.
            if (!ChkFileLength(file, 83)) return false;
            // the amount is read as a number; a field that is none refuses the file
            for (std::size_t n = 0; n < lines.size(); ++n) {
                const std::string amount = TrimBlanks(Slice(lines[n], 65, 12));
                double v = 0;
                // A blank amount is accepted here and stored as 0 by the insert step.
                if (!amount.empty() && !ReadPlainNumber(amount, v)) {
                    ShowMessage(B5("零稅率資料檔 [ ") + file + B5(" ] 檔案中第 < ") + std::to_string(n + 1) +
                                B5(" > 筆的零稅率銷售額 [ ") + amount +
                                B5(" ] 不是數值，整個檔案未匯入，請修正後重新匯入 !!"));
                    return false;
                }
            }
            return true;
        },
        [&](const std::string&, const std::vector<std::string>& lines, int64_t item) {
            TQuery ins;
            ins.DatabaseName = kPeriodDb;
            ins.SQL.Add(
                "INSERT INTO VKRDB1_ZTX_S_AMT (BAN, ITEM_NO, BL_YM, INVO_YM, INVO_TRACK, INVO_NO, BUYER_BAN,"
                " EXPORT_MODE, PCTS_MODE, BILL_OF_SIGHT_TP, BILL_OF_SIGHT_NO, ZTX_S_AMT, FGN_EXCH_DATE,"
                " CREATE_DATE) VALUES (:BAN, :ITEM_NO, :BL_YM, :INVO_YM, :INVO_TRACK, :INVO_NO, :BUYER_BAN,"
                " :EXPORT_MODE, :PCTS_MODE, :BILL_OF_SIGHT_TP, :BILL_OF_SIGHT_NO, :ZTX_S_AMT,"
                " :FGN_EXCH_DATE, :CREATE_DATE)");
            struct S {
                const char* column;
                int start, width;
            };
            // Start and width of the text fields, with positions counted from 1. The amount at 65
            // to 76 is missing here because it is bound as a number.
            static const S kTexts[] = {
                {"BAN", 1, 8},
                {"INVO_YM", 24, 5},
                {"INVO_TRACK", 29, 2},
                {"INVO_NO", 31, 8},
                {"BUYER_BAN", 39, 8},
                {"EXPORT_MODE", 47, 1},
                {"PCTS_MODE", 48, 1},
                {"BILL_OF_SIGHT_TP", 49, 2},
                {"BILL_OF_SIGHT_NO", 51, 14},
                {"FGN_EXCH_DATE", 77, 7},
            };
            for (const std::string& line : lines) {
                for (const S& s : kTexts)
                    SetText(ins, s.column, Slice(line, s.start, s.width));
                ins.ParamByName("ITEM_NO").SetAsInteger(item++);
                SetText(ins, "BL_YM", gDATAYM);
                double amount = 0;
                const std::string text = TrimBlanks(Slice(line, 65, 12));
                // The return value can be ignored because the check step has already refused a
                // file with an amount that does not parse.
                if (!text.empty()) ReadPlainNumber(text, amount);
                ins.ParamByName("ZTX_S_AMT").SetAsFloat(amount);
                SetText(ins, "CREATE_DATE", today);
                ins.ExecSQL();
            }
            return std::vector<std::string>();
        });
}

RefundImportResult ImportFixedAssetsMedia(const std::string& folder, const std::vector<std::string>& bans) {
    const std::string today = SysDateROC();
    return RunImport(
        folder, bans, ".T08", "VKRDB1_FIXED_ASSETS_REFUND",
        "營業人基本資料檔找不到此營業人資料,請先設定好基本資料再執行固定資產退稅資料匯入功能 !!",
        // every line is a whole record of either layout: a record split by a
        // line end inside its use text would be stored as a row without data
        [](const std::string& file, const std::vector<std::string>& lines) {
            // The length also tells the two layouts apart in the insert step, so no other length
            // may get through.
            for (std::size_t n = 0; n < lines.size(); ++n)
                if (lines[n].size() != 524 && lines[n].size() != 528) {
                    ShowMessage(B5("固定資產退稅資料檔 [ ") + file + B5(" ] 檔案中第 < ") + std::to_string(n + 1) +
                                B5(" > 筆的長度 ") + std::to_string(lines[n].size()) +
                                B5(" 不是 524 或 528 字元，整個檔案未匯入，請修正後重新匯入 !!"));
                    return false;
                }
            return true;
        },
        [&](const std::string&, const std::vector<std::string>& lines, int64_t item) {
            std::vector<std::string> notes;
            TQuery ins;
            ins.DatabaseName = kPeriodDb;
            ins.SQL.Add(
                "INSERT INTO VKRDB1_FIXED_ASSETS_REFUND (BAN, ITEM_NO, VAT_LOSN_X9, BL_YM, HSN_CD, INVO_YMD,"
                " INVO_TRACK, INVO_NO, OTH_VOUCH_NO, CS_COLL_VAT_NO, FIXED_ASSETS_NM, FIXED_ASSETS_QTY,"
                " FIXED_ASSETS_AMT, FIXED_ASSETS_TAX, FIXED_ASSETS_USE, CREATE_DATE) VALUES (:BAN, :ITEM_NO,"
                " :VAT_LOSN_X9, :BL_YM, :HSN_CD, :INVO_YMD, :INVO_TRACK, :INVO_NO, :OTH_VOUCH_NO,"
                " :CS_COLL_VAT_NO, :FIXED_ASSETS_NM, :FIXED_ASSETS_QTY, :FIXED_ASSETS_AMT,"
                " :FIXED_ASSETS_TAX, :FIXED_ASSETS_USE, :CREATE_DATE)");
            for (std::size_t n = 0; n < lines.size(); ++n) {
                const std::string& line = lines[n];
                const std::string where = B5("第 < ") + std::to_string(n + 1) + B5(" > 筆：");
                int len = 0;
                std::unique_ptr<TFARRec528> rec = FnGetFARRec(line, len, nullptr);
                ins.ParamByName("ITEM_NO").SetAsInteger(item++);
                SetText(ins, "BL_YM", gDATAYM);
                SetText(ins, "CREATE_DATE", today);
                SetText(ins, "BAN", Slice(line, 7, 8));
                SetText(ins, "VAT_LOSN_X9", Slice(line, 15, 9));
                SetText(ins, "HSN_CD", Slice(line, 6, 1));
                // Bound directly and not through SetText, so a blank date is stored as text and
                // not as null.
                ins.ParamByName("INVO_YMD").SetAsString(Slice(line, 24, 7));
                const std::string voucher = TrimBlanks(rec->INVO_TRACK_NO);
                std::string track, number, cs, other;
                // The shape of the voucher decides its column: AB12345678 splits into track AB and
                // number 12345678, 14 characters of any kind are a customs number, and anything
                // else goes to OTH_VOUCH_NO, cut to ten characters. A lower-case track falls into
                // that last group. The columns not chosen stay empty and are bound as null.
                if (voucher.size() == 10 && voucher[0] >= 'A' && voucher[0] <= 'Z' && voucher[1] >= 'A' &&
                    voucher[1] <= 'Z' && IsDigits(voucher.substr(2))) {
                    track = voucher.substr(0, 2);
                    number = voucher.substr(2);
                } else if (voucher.size() == 14) {
                    cs = voucher;
                } else {
                    other = TrimBlanks(voucher.substr(0, 10));
                }
                SetText(ins, "INVO_TRACK", track);
                SetText(ins, "INVO_NO", number);
                SetText(ins, "CS_COLL_VAT_NO", cs);
                SetText(ins, "OTH_VOUCH_NO", other);
                SetText(ins, "FIXED_ASSETS_NM", StorableText(n, "內容摘要名稱", TrimBlanks(rec->FA_REF_NM), notes));
                // Quantity, amount and tax are stored only when they are digits
                // only; anything else (a negative amount, a quantity with a
                // decimal point) is stored as 0 and named in the notes.
                struct Value {
                    const char* column;
                    const char* label;
                    std::string text;
                } values[] = {{"FIXED_ASSETS_QTY", "數量", TrimBlanks(rec->FA_REF_QTY)},
                              {"FIXED_ASSETS_AMT", "金額", TrimBlanks(rec->FA_REF_AMT_Singl)},
                              {"FIXED_ASSETS_TAX", "稅額", TrimBlanks(rec->FA_REF_TAX_Singl)}};
                std::string replaced;
                for (const Value& v : values) {
                    const bool digits = IsDigits(v.text);
                    ins.ParamByName(v.column).SetAsFloat(digits ? std::stod(v.text) : 0.0);
                    // A blank value is stored as 0 too, but without a note. In the third record an
                    // amount of "-500" is stored as 0 and noted as 金額 [ -500 ] under 第 < 3 > 筆.
                    if (!digits && !v.text.empty())
                        replaced += (replaced.empty() ? "" : B5("，")) + B5(v.label) + " [ " + v.text +
                                    B5(" ] 以 0 存入");
                }
                // One note per record: replaced values of the same line are joined with a comma.
                if (!replaced.empty()) notes.push_back(where + replaced);
                // The use text is the last 300 bytes in both layouts, 225 to 524 or 229 to 528.
                // The longer record has four more bytes somewhere before it, while the fields cut
                // with Slice above are read at the same positions in both.
                SetText(ins, "FIXED_ASSETS_USE",
                        StorableText(n, "用途", TrimBlanks(line.size() == 524 ? Slice(line, 225, 300)
                                                                               : Slice(line, 229, 300)),
                                     notes));
                ins.ExecSQL();
            }
            return notes;
        });
}

} // namespace vkr
