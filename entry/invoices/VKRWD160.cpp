/*
 * Media files named after a taxpayer's BAN are read from a picked folder and stored as rows of the
 * period database. The Run methods take a list whose first entry is the folder and whose other
 * entries are BANs, and call the Insert method for each file type. An Insert method checks the
 * record length and the master data, asks before it replaces stored rows, and then deletes and
 * inserts within one PeriodTransaction. YorN carries an answer from the .TXT import to the .T03
 * import of the same BAN, so those two must run in that order.
 */
#include "entry/invoices/VKRWD160.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/invoices/VKRWS142B.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Registry.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

using vkr::B5;

namespace vkr {

// The 22 columns have parameters of the same names. One query object serves the whole file, so the
// insert loop sets or clears all 22 for each record; a column added here needs a matching line
// there.
const char* const kBuySaleInsert =
    "INSERT INTO VKRDB1_BUYSALE (BAN, SERIAL_NO_N7, FORMAT_CD, VAT_LOSN_X9, DATA_YYMM_X5, BUYER_BAN,"
    " INVO_E_NO, SELLER_BAN, INVO_TRACK, INVO_B_NO, OTH_VOUCH_NO, SUMY_COPY, CS_COLL_VAT_NO,"
    " SALE_AMT_N12, BUSI_TAX_N10, LEVY_TP, CREDIT_DED_CD, SP_TAX_RATE, SUMY_MK, PCTS_MODE,"
    " CREATE_DATE, PUB_INVO_MK) VALUES (:BAN, :SERIAL_NO_N7, :FORMAT_CD, :VAT_LOSN_X9,"
    " :DATA_YYMM_X5, :BUYER_BAN, :INVO_E_NO, :SELLER_BAN, :INVO_TRACK, :INVO_B_NO, :OTH_VOUCH_NO,"
    " :SUMY_COPY, :CS_COLL_VAT_NO, :SALE_AMT_N12, :BUSI_TAX_N10, :LEVY_TP, :CREDIT_DED_CD,"
    " :SP_TAX_RATE, :SUMY_MK, :PCTS_MODE, :CREATE_DATE, :PUB_INVO_MK)";

} // namespace vkr

namespace {

constexpr const char* kPeriodDb = "VKRWIN";

// Callers compare the answer with mrYes, so any other way of closing the box counts as a no and
// the stored rows stay.
int Ask(const std::string& text) {
    return MessageDlg(text, mtCustom, mbYesNo, 0);
}

void SetNumber(TQuery& q, const char* name, double value) {
    q.ParamByName(name).SetAsFloat(value);
}

// A number read through the field's numeric read: 0 when it is not a number.
// number (when given) tells whether the field read as one.
double FieldNumber(const vkr::MediaRecord& rec, const char* field, bool* number = nullptr) {
    std::string t = vkr::TrimBlanks(rec.Text(field));
    // A blank field gives 0 and leaves number untouched, so it counts as a number and gets no
    // note.
    if (t.empty()) return 0;
    try {
        return vkr::StrToFloat(t);
    } catch (const std::exception&) {
        // The flag is only ever lowered here, so the caller has to set it to true before each
        // call.
        if (number) *number = false;
        return 0;
    }
}

// What an import stored other than the file says, named after the import.
struct ImportNotes {
    std::vector<std::string> lines;
    // Turns the zero-based index into the record number the user counts: n = 0 is shown as 1.
    static std::string Where(std::size_t n) { return B5("第 < ") + std::to_string(n + 1) + B5(" > 筆："); }
    // An amount that is not a number is stored as 0.
    void Amount(std::size_t n, const char* label, const std::string& raw, bool number) {
        const std::string t = vkr::TrimBlanks(raw);
        // A blank amount is also stored as 0 but is not reported, even if the reader did not
        // accept it as a number.
        if (!number && !t.empty()) lines.push_back(Where(n) + B5(label) + " [ " + t + B5(" ] 以 0 存入"));
    }
    // A text as it may be stored: half and unreadable characters left out.
    std::string Whole(std::size_t n, const char* label, const std::string& text) {
        return vkr::StorableText(n, label, text, lines);
    }
    void Show(const std::string& file) const {
        // The imports call this after Commit, so the message speaks of rows already stored. An
        // import that replaced nothing shows no box here.
        if (lines.empty()) return;
        std::string text = B5("檔案 [ ") + file + B5(" ] 已轉入，下列資料的內容已被替換，請檢查後修正：");
        for (const std::string& l : lines)
            text += "\r" + l;
        ShowMessage(text);
    }
};

// The length is tested first because an empty string has no first character to compare.
bool BeginsWith(const std::string& s, char c) {
    return !s.empty() && s[0] == c;
}

bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// The taxpayers of a file's records, each looked up once.
class MasterCache {
public:
    // An unknown BAN is remembered as well as a known one, so a file with thousands of records
    // costs one GetBanRec for each distinct BAN. The key is the exact text, so callers must pass
    // the BAN trimmed the same way each time.
    bool Known(const std::string& ban) {
        auto it = known_.find(ban);
        if (it != known_.end()) return it->second;
        bool k = GetBanRec(ban) != nullptr;
        known_.emplace(ban, k);
        return k;
    }

private:
    std::map<std::string, bool> known_;
};

std::string MissingTaxpayerText(const std::string& ban, const char* kind) {
    return B5("統編：") + ban + "\r" + B5(kind);
}

// Guarded catches by the general exception type, so a storage fault has to be recognised here by
// its run-time type. It then gets its own wording, and other errors show their what() text.
void ShowUnexpected(const std::exception& e) {
    // a full disk or a folder that cannot be written is no unknown cause
    if (const auto* db = dynamic_cast<const EDBEngineError*>(&e); db && db->IsStorageFault()) {
        MessageDlg(B5("轉檔未完成，資料未轉入：") + db->Message(), mtError, mbOK, 0);
        return;
    }
    MessageDlg(B5("轉檔發生不明原因錯誤\r") + "0: " + e.what(), mtError, mbOK, 0);
}

// Runs an import; an unexpected error is shown and the import answers false,
// a cancel goes on to the caller.
template <class Body> bool Guarded(Body body) {
    // By the time a handler below runs, the locals of body have been destroyed. A
    // PeriodTransaction opened in it is therefore already gone when the message box appears.
    try {
        return body();
    } catch (const EVkrCancel&) {
        // This handler has to stand before the general one, which could otherwise turn a cancel
        // into an error message and let the next file start.
        throw;
    } catch (const std::exception& e) {
        ShowUnexpected(e);
        return false;
    }
}

// The message for a media file whose taxpayer has no master data.
constexpr const char* kNoMasterForMedia =
    "營業人基本資料檔找不到此營業人資料,請先設定好基本資料再執行進銷項媒體檔資料匯入功能 !!";

// The message for a record of a BAN that has no master data.
std::string ForeignBanText(const std::string& ban, const std::string& own) {
    // The two BANs are easy to swap: ban is the one the file is named after, own is the one found
    // in the record and missing from the master data.
    return B5("媒體檔統編: {") + ban + B5(" }內含有人非本身公司之統編，\r營業人基本資料檔找不到，統編 [") + own +
           B5(" ]之基本資料，\r請先設定好基本資料再執行進銷項媒體檔資料匯入功能 !!");
}

// The taxpayer's BAN list: the BAN, and its branches when it reports them.
std::vector<std::string> BanList(const TBanRec& rec, const std::string& ban) {
    // For a taxpayer marked "Y" the list comes wholly from GetChildBanLosn. The losn array is
    // filled by that call and not used further.
    if (rec.TOHEAD_MK == "Y") {
        TArrayString losn;
        return GetChildBanLosn(ban, losn);
    }
    return {ban};
}

// One purchase/sale record turned into a row.
struct BuySaleRow {
    // Most texts are kept as raw slices with their blanks and are trimmed when they are bound to
    // the insert. A field that does not apply to a format stays empty. In the check pass only
    // format and ban are filled.
    std::string ban, format, losn, yymm, buyer, seller, endNo, copies, track, number, other, cs;
    std::string levy, credit, spRate, sumy, pcts, pub;
    int64_t amount = 0, tax = 0;
    bool amountRead = true, taxRead = true;
};

// Deletes the rows of each BAN the file replaces; a BAN whose rows cannot be
// deleted keeps them and takes none of the file's rows.
void DeleteReplaced(const char* table, const std::set<std::string>& replace,
                    std::set<std::string>& accepted) {
    for (const std::string& b : replace) {
        try {
            vkr::DeleteBanRows(table, b);
        } catch (const Exception&) {
            ShowMessage(B5("統一編號：") + b + B5("資料刪除時發生錯誤 !!"));
            // The insert loop skips records whose BAN is not in accepted, and this removal is what
            // triggers it. Without it the new rows would be added beside the old ones that could
            // not be deleted.
            accepted.erase(b);
        }
    }
}

} // namespace

TDMVKRWD160::TDMVKRWD160() {
    try {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        if (reg.OpenKey("Software\\Quvo\\Vkr", true)) {
            // Debug mode needs the exact text "1". It makes InsertReturnLines show a message for
            // the columns of a .T01 file as they are handled.
            gDebug = reg.ReadString("DebugMode") == "1";
            reg.CloseKey();
        }
    } catch (const Exception&) {
        // without a readable key the program runs without debug mode
    }
}

// True means the transaction was committed, even if the user declined some BANs and their records
// were passed over. YorN is left with the answer to the last overwrite question, or as it was when
// no listed BAN had stored rows, and InsertDBMotoPS reads it afterwards.
bool TDMVKRWD160::InsertDBBuySale(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".TXT");
    return Guarded([&] {
        if (!ChkFileLength(file, 81)) return false;
        std::unique_ptr<TBanRec> master = GetBanRec(ABan);
        if (!master) {
            ShowMessage(MissingTaxpayerText(ABan, kNoMasterForMedia));
            return false;
        }
        // The file is read twice, a block at a time, so that its size does
        // not decide the memory the import takes.
        vkr::MediaLineReader lines(file);
        std::string line;
        // This test consumes the first record, which stays in line for the check loop.
        if (vkr::RefuseEmptyMedia(file, !lines.Next(line))) return false;
        ImportNotes notes;

        // Every record is checked before anything is asked or changed; the
        // rows are derived again while they are added.
        vkr::MediaRecord rec(vkr::MediaKind::TXT);
        MasterCache known;
        BuySaleRow r;
        // False (after its message) for a record the file may not hold.
        auto derive = [&](std::size_t n, const std::string& record, bool check) {
            // rec and r belong to the enclosing body and are overwritten by each call. The loops
            // read them after derive returns, so nothing may keep a reference to them across two
            // records.
            rec.Load(record);
            // The branches below fill only the fields their format uses. Starting from an empty
            // row keeps a buyer or track of the record before from being stored again.
            r = BuySaleRow();
            r.format = rec.Text("FORMAT_CD");
            // Raw slices keep their blanks, which the fixed positions used below depend on.
            const std::string p1 = rec.Raw("P_FIELD1"), p2 = rec.Raw("P_FIELD2"), p3 = rec.Raw("P_FIELD3");
            const bool purchase = BeginsWith(r.format, '2');
            // The taxpayer's own BAN is in the first field of a purchase and in the second field
            // of a sale: format 21 takes P_FIELD1, format 31 takes P_FIELD2.
            const std::string own = purchase ? p1 : p2;
            r.ban = vkr::RightTrim(own);
            // The format is judged before the BAN, because the format decides which field the BAN
            // was taken from. The check pass then returns early, since it needs nothing more than
            // r.ban.
            if (check) {
                if (!purchase && !BeginsWith(r.format, '3')) {
                    ShowMessage(B5("媒體檔 [ ") + file + B5(" ] 第") + std::to_string(n + 1) +
                                B5("筆資料的格式代號 [") + r.format +
                                B5("] 不是進項或銷項格式，整個檔案未匯入，請修正後重新匯入 !!"));
                    return false;
                }
                if (!known.Known(r.ban)) {
                    ShowMessage(B5("第") + std::to_string(n + 1) + B5("筆資料\r") + ForeignBanText(ABan, own));
                    return false;
                }
                return true;
            }
            r.sumy = rec.Raw("SUMY_MK");
            const bool summary = BeginsWith(r.sumy, 'A');
            // Splits a voucher field into track and number. "AB12345678" gives "AB" and "12345678"
            // if ValidInvoiceNo accepts the digits. "BB12345678", a lower-case track or a field
            // that is not ten bytes long goes whole into the other-voucher column.
            auto voucher = [&] {
                if (p3.size() == 10 && IsUpperLetter(p3[0]) && IsUpperLetter(p3[1]) &&
                    p3.substr(0, 2) != "BB" && ValidInvoiceNo(p3.substr(2, 8))) {
                    r.track = p3.substr(0, 2);
                    r.number = p3.substr(2, 8);
                } else {
                    r.other = p3;
                }
            };
            // These two formats also begin with 2, so they must be picked out before the general
            // purchase branch. Their number runs over two fields: with "    1234" in the second
            // and "ABCDEFGHIJ" in the third, cs becomes "1234ABCDEFGHIJ". No seller is set.
            if (r.format == "28" || r.format == "29") {
                r.buyer = p1;
                r.cs = p2.substr(4, 4) + p3;
            } else if (purchase) {
                r.buyer = p1;
                // In a summary purchase the first four bytes of the second field are a number of
                // copies and not part of a seller's BAN.
                if (summary)
                    r.copies = p2.substr(0, 4);
                else
                    r.seller = p2;
                voucher();
            } else {
                r.seller = p2;
                // In a summary sale the first field holds the end number of the range, so the
                // buyer stays empty.
                if (summary)
                    r.endNo = p1;
                else
                    r.buyer = p1;
                voucher();
            }
            r.losn = rec.Raw("VAT_LOSN_X9");
            r.yymm = rec.Raw("DATA_YYMM_X5");
            const bool amount = vkr::ReadPlainInteger(rec.Raw("SALE_AMT_N12"), r.amount);
            // A refused amount is set to 0 explicitly, so that whatever the reader left in it is
            // not stored. The outcome is kept in amountRead for the note on this record.
            if (!amount) r.amount = 0;
            const bool tax = vkr::ReadPlainInteger(rec.Raw("BUSI_TAX_N10"), r.tax);
            if (!tax) r.tax = 0;
            r.amountRead = amount;
            r.taxRead = tax;
            r.levy = rec.Raw("LEVY_TP");
            r.credit = rec.Raw("CREDIT_DED_CD");
            r.spRate = rec.Raw("SP_TAX_RATE");
            r.pcts = rec.Raw("PCTS_MODE");
            const std::string space = rec.Raw("SPACE");
            r.pub = (!space.empty() && (space[0] == 'V' || space[0] == 'v')) ? "V" : "";
            return true;
        };
        std::set<std::string> inFile;
        std::size_t n = 0;
        // The first record was read by the test for an empty file, so the body has to run once
        // before Next is called; a plain while loop would skip that record. The loop ends with
        // every record checked and inFile holding the BANs found.
        do {
            if (!derive(n++, line, true)) return false;
            inFile.insert(r.ban);
        } while (lines.Next(line));

        // The BANs whose rows this file replaces. A branch the head office's
        // file holds no record of loses its stored rows on yes: the question
        // says so.
        std::set<std::string> accepted, replace;
        for (const std::string& b : BanList(*master, ABan)) {
            // A BAN without stored rows is accepted without a question. YorN then keeps its
            // earlier value.
            if (vkr::CountBanRows("VKRDB1_BUYSALE", b) > 0) {
                std::string question = B5("統一編號：") + b + B5("資料重複，是否覆蓋資料？");
                if (!inFile.count(b))
                    question += "\r" + B5("媒體檔 [ ") + file + B5(" ] 中沒有統一編號：") + b +
                                B5(" 的資料，選「是」將刪除此統一編號已存的進銷項資料。");
                YorN = Ask(question) == mrYes;
                // A no concerns this BAN alone. If a head office declines branch A and accepts
                // branch B, the records of B are still imported and those of A are passed over.
                if (!YorN) continue;
                replace.insert(b);
            }
            accepted.insert(b);
        }

        // The overwrite questions have been answered by now, so the transaction is not held open
        // while the user decides. Deletes and inserts share it, and the new rows replace the old
        // ones in one Commit.
        vkr::PeriodTransaction tx;
        DeleteReplaced("VKRDB1_BUYSALE", replace, accepted);
        TQuery ins;
        ins.DatabaseName = kPeriodDb;
        ins.SQL.Add(vkr::kBuySaleInsert);
        // Counts stored rows through the whole file, not per BAN. With records of A, B and A,
        // where B was declined, the rows of A get 1 and 2, while n still names them as records 1
        // and 3 in the notes.
        int serial = 0;
        // The check pass left the reader at the end of the file; without going back to the start
        // the loop would store nothing.
        lines.Rewind();
        for (n = 0; lines.Next(line); ++n) {
            derive(n, line, false);
            // Passes over BANs that were declined, that could not be deleted, or that have master
            // data but are not in this taxpayer's list.
            if (!accepted.count(r.ban)) continue;
            notes.Amount(n, "銷售額", rec.Raw("SALE_AMT_N12"), r.amountRead);
            notes.Amount(n, "稅額", rec.Raw("BUSI_TAX_N10"), r.taxRead);
            // The cleaned text replaces r.other before it is bound below; binding first would
            // store the unreadable characters.
            r.other = notes.Whole(n, "其他憑證號碼", r.other);
            vkr::SetTrimmedText(ins, "BAN", r.ban);
            ins.ParamByName("SERIAL_NO_N7").SetAsFloat(++serial);
            vkr::SetTrimmedText(ins, "FORMAT_CD", r.format);
            vkr::SetTrimmedText(ins, "VAT_LOSN_X9", r.losn);
            vkr::SetTrimmedText(ins, "DATA_YYMM_X5", r.yymm);
            vkr::SetTrimmedText(ins, "BUYER_BAN", r.buyer);
            vkr::SetTrimmedText(ins, "INVO_E_NO", r.endNo);
            vkr::SetTrimmedText(ins, "SELLER_BAN", r.seller);
            vkr::SetTrimmedText(ins, "INVO_TRACK", r.track);
            vkr::SetTrimmedText(ins, "INVO_B_NO", r.number);
            vkr::SetTrimmedText(ins, "OTH_VOUCH_NO", r.other);
            const std::string copies = vkr::TrimBlanks(r.copies);
            // The column is numeric, so "0012" is stored as 12, and text that is not a number
            // clears the parameter instead of stopping the import.
            if (All_Number(copies))
                ins.ParamByName("SUMY_COPY").SetAsInteger(std::stoll(copies));
            else
                ins.ParamByName("SUMY_COPY").Clear();
            vkr::SetTrimmedText(ins, "CS_COLL_VAT_NO", r.cs);
            // The parameter takes a double, which holds whole numbers exactly up to 2 to the power
            // of 53.
            SetNumber(ins, "SALE_AMT_N12", static_cast<double>(r.amount));
            SetNumber(ins, "BUSI_TAX_N10", static_cast<double>(r.tax));
            vkr::SetTrimmedText(ins, "LEVY_TP", r.levy);
            vkr::SetTrimmedText(ins, "CREDIT_DED_CD", r.credit);
            vkr::SetTrimmedText(ins, "SP_TAX_RATE", r.spRate);
            vkr::SetTrimmedText(ins, "SUMY_MK", r.sumy);
            vkr::SetTrimmedText(ins, "PCTS_MODE", r.pcts);
            vkr::SetTrimmedText(ins, "CREATE_DATE", gSysDate);
            vkr::SetTrimmedText(ins, "PUB_INVO_MK", r.pub);
            ins.ExecSQL();
        }
        tx.Commit();
        notes.Show(file);
        return true;
    });
}

// Asks no overwrite question of its own. A BAN with stored rows is replaced only if YorN is true,
// which RunImpBuySale arranges by running the .TXT import first; otherwise its stored rows stay
// and its records are skipped.
bool TDMVKRWD160::InsertDBMotoPS(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".T03");
    return Guarded([&] {
        std::vector<std::string> lines = vkr::ReadMediaLines(file);
        if (vkr::RefuseEmptyMedia(file, lines)) return false;
        ImportNotes notes;
        // The 167-byte layout is tried first and is one byte short of the current one. Inserting
        // "1" at offset 166 makes it byte 167 and moves the old last byte to 168, where the field
        // table expects it.
        if (!lines.empty() && ChkFileLength(file, 167)) {
            // The older layout: the file stays as it is, its lines are widened here.
            for (std::string& l : lines)
                l.insert(166, "1");
            ShowMessage(B5("舊乘人小汽車及機車進項資料長度為舊版格式，將轉為新版格式後匯入。"));
        } else {
            if (!ChkFileLength(file, 168)) return false;
        }
        std::unique_ptr<TBanRec> master = GetBanRec(ABan);
        if (!master) {
            ShowMessage(MissingTaxpayerText(ABan, kNoMasterForMedia));
            return false;
        }
        vkr::MediaRecord rec(vkr::MediaKind::T03);
        MasterCache known;
        // The whole file is checked before the first delete, so a foreign BAN in the last record
        // still leaves the stored rows as they were.
        for (const std::string& line : lines) {
            rec.Load(line);
            const std::string own = rec.Text("SELLER_BAN");
            if (!known.Known(own)) {
                ShowMessage(ForeignBanText(ABan, own));
                return false;
            }
        }
        std::set<std::string> accepted, replace;
        for (const std::string& b : BanList(*master, ABan)) {
            if (vkr::CountBanRows("VKRDB1_MOTOPRS", b) > 0) {
                // With YorN false the BAN is left out of both sets: nothing of it is deleted and
                // none of its records are added.
                if (!YorN) continue;
                replace.insert(b);
            }
            accepted.insert(b);
        }
        vkr::PeriodTransaction tx;
        DeleteReplaced("VKRDB1_MOTOPRS", replace, accepted);
        TQuery ins;
        ins.DatabaseName = kPeriodDb;
        ins.SQL.Add(
            "INSERT INTO VKRDB1_MOTOPRS (BAN, SERIAL_NO_N7, VAT_LOSN, HSN_CD, DATA_YYMM_X5, INVO_TRACK,"
            " INVO_NO, CAR_NO, INVO_DATE, SALE_AMT, S_ITEM_TAX, O_C_OWNER_BAN, BUY_DATE, BUYER_AMT, PRS_AMT,"
            " PRS_TAX, PT_CRD_PURCHS, VOUCH_TP, OTH_VOUCH_NM, CAR_TYPE, CREATE_DATE) VALUES (:BAN,"
            " :SERIAL_NO_N7, :VAT_LOSN, :HSN_CD, :DATA_YYMM_X5, :INVO_TRACK, :INVO_NO, :CAR_NO, :INVO_DATE,"
            " :SALE_AMT, :S_ITEM_TAX, :O_C_OWNER_BAN, :BUY_DATE, :BUYER_AMT, :PRS_AMT, :PRS_TAX,"
            " :PT_CRD_PURCHS, :VOUCH_TP, :OTH_VOUCH_NM, :CAR_TYPE, :CREATE_DATE)");
        int serial = 0;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            rec.Load(lines[n]);
            // The BAN is read exactly as in the check loop and compared with the accepted list as
            // it is, so both places must use the same read.
            const std::string own = rec.Text("SELLER_BAN");
            if (!accepted.count(own)) continue;
            vkr::SetTrimmedText(ins, "BAN", own);
            ins.ParamByName("SERIAL_NO_N7").SetAsFloat(++serial);
            vkr::SetTrimmedText(ins, "VAT_LOSN", rec.Raw("VAT_LOSN"));
            vkr::SetTrimmedText(ins, "HSN_CD", ChangeHSN_CD(rec.Raw("HSN_CD")));
            vkr::SetTrimmedText(ins, "DATA_YYMM_X5", rec.Text("DATA_YM"));
            const std::string trackNo = rec.Text("INVO_TRACK_NO");
            vkr::SetTrimmedText(ins, "INVO_TRACK", trackNo.substr(0, 2));
            // "AB12345678" is split into "AB" and "12345678". The length test is needed because
            // substr throws when its start lies beyond the end, as it would for an empty or
            // one-byte field.
            vkr::SetTrimmedText(ins, "INVO_NO", trackNo.size() > 2 ? trackNo.substr(2, 8) : std::string());
            for (const char* f : {"INVO_DATE", "O_C_OWNER_BAN", "BUY_DATE", "CAR_TYPE"})
                vkr::SetTrimmedText(ins, f, rec.Text(f));
            vkr::SetTrimmedText(ins, "CAR_NO", notes.Whole(n, "車牌號碼", rec.Text("CAR_NO")));
            vkr::SetTrimmedText(ins, "OTH_VOUCH_NM", notes.Whole(n, "其他憑證名稱", rec.Text("OTH_VOUCH_NM")));
            vkr::SetTrimmedText(ins, "VOUCH_TP", rec.Raw("VOUCH_TP"));
            static const std::pair<const char*, const char*> kAmounts[] = {
                {"SALE_AMT", "銷售額"}, {"S_ITEM_TAX", "銷項稅額"},    {"BUYER_AMT", "購入金額"},
                {"PRS_AMT", "進項金額"}, {"PRS_TAX", "進項稅額"}, {"PT_CRD_PURCHS", "得扣抵進項稅額"}};
            for (const auto& [f, label] : kAmounts) {
                // Set anew for each amount, since FieldNumber never raises the flag again; one bad
                // amount would otherwise put notes on those after it.
                bool number = true;
                SetNumber(ins, f, FieldNumber(rec, f, &number));
                notes.Amount(n, label, rec.Raw(f), number);
            }
            vkr::SetTrimmedText(ins, "CREATE_DATE", gSysDate);
            ins.ExecSQL();
        }
        tx.Commit();
        notes.Show(file);
        return true;
    });
}

// The record is cut by fixed byte positions instead of a MediaRecord. Checks and the overwrite
// question come before the transaction, so a false return leaves the table unchanged. The body
// does not run under Guarded, so an exception goes on to the caller.
bool TDMVKRWD160::InsertDB_AUC(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".T09");
    if (!GetBanRec(ABan)) {
        ShowMessage(MissingTaxpayerText(
            ABan, "營業人基本資料檔找不到此營業人資料,請設定好基本資料後再執行匯入作業 !!"));
        return false;
    }
    const std::vector<std::string> lines = vkr::ReadMediaLines(file);
    if (vkr::RefuseEmptyMedia(file, lines)) return false;
    if (!ChkFileLength(file, 341)) return false;
    ImportNotes notes;

    // The amounts of every line are checked before anything changes.
    struct Amount {
        int start;
        const char* message;
    };
    // Positions count from 1 and each amount is 14 bytes wide: the first covers bytes 292 to 305,
    // and the date after it starts at 306. The insert loop reads the same three starts, so both
    // places must change together.
    static const Amount kAmounts[] = {
        {292, "筆資料的拍定或承受金額有誤，請修正後重新匯入!"},
        {313, "筆資料的進項金額有誤，請修正後重新匯入!"},
        {327, "筆資料的得扣抵進項稅額有誤，請修正後重新匯入!"},
    };
    // start counts from 1, so slice(line, 7, 8) takes bytes 7 to 14. A line that ends before start
    // gives an empty text, and one that ends inside the field gives what is there.
    auto slice = [](const std::string& line, int start, int width) {
        return static_cast<int>(line.size()) >= start ? line.substr(start - 1, width) : std::string();
    };
    for (std::size_t n = 0; n < lines.size(); ++n)
        for (const Amount& a : kAmounts)
            if (!All_Number(vkr::TrimBlanks(slice(lines[n], a.start, 14)))) {
                ShowMessage(B5("第 ") + std::to_string(n + 1) + " " + B5(a.message));
                return false;
            }

    const bool existing = vkr::CountBanRows("VKRDB1_AUC_EVIDENCE", ABan) > 0;
    // One BAN is concerned here, so a no ends the import instead of skipping records.
    if (existing && Ask(B5("統一編號：") + ABan + B5("資料重複，是否覆蓋資料？")) != mrYes) return false;

    vkr::PeriodTransaction tx;
    if (existing) vkr::DeleteBanRows("VKRDB1_AUC_EVIDENCE", ABan);
    // Numbering starts at 1 and moves on only if the table still holds rows of this BAN: a highest
    // number of 7 gives 8. The query runs after the delete, so replaced rows do not push the
    // numbers up.
    int64_t item = 1;
    {
        TQuery q;
        q.DatabaseName = kPeriodDb;
        q.SQL.Add("SELECT MAX(ITEM_NO) AS M FROM VKRDB1_AUC_EVIDENCE WHERE BAN = :PBAN");
        q.ParamByName("PBAN").SetAsString(ABan);
        q.Open();
        if (!q.FieldByName("M")->IsNull()) item = q.FieldByName("M")->AsInteger() + 1;
    }
    // Read once, so that the rows of one file share a date even if the import runs past midnight.
    const std::string today = vkr::SysDateROC();
    TQuery ins;
    ins.DatabaseName = kPeriodDb;
    ins.SQL.Add("INSERT INTO VKRDB1_AUC_EVIDENCE (BAN, ITEM_NO, VAT_LOSN_X9, BL_YM, HSN_CD, CB_NO_1, CB_NO_2,"
                " CB_NO_3, CB_NO_4, GOODS_NAME, OWNER_BAN, OWNER_NAME, AUC_DATE, AUC_AMT, CERT_DATE, PRS_AMT,"
                " PRS_TAX, CREDIT_DED_CD, CREATE_DATE) VALUES (:BAN, :ITEM_NO, :VAT_LOSN_X9, :BL_YM, :HSN_CD,"
                " :CB_NO_1, :CB_NO_2, :CB_NO_3, :CB_NO_4, :GOODS_NAME, :OWNER_BAN, :OWNER_NAME, :AUC_DATE,"
                " :AUC_AMT, :CERT_DATE, :PRS_AMT, :PRS_TAX, :CREDIT_DED_CD, :CREATE_DATE)");
    struct Slice {
        const char* column;
        int start, width;
        const char* label; // a text that may hold Chinese characters
    };
    // The slices follow one another from byte 15 to the end of the record, with the three amounts
    // filling the gaps: 24 plus 30 is 54, 54 plus 3 is 57. A changed width therefore moves the
    // starts behind it. Where label is null the text is stored without a pass through Whole.
    static const Slice kTexts[] = {
        {"VAT_LOSN_X9", 15, 9, nullptr},
        {"HSN_CD", 1, 1, nullptr},
        {"CB_NO_1", 24, 30, "執行案號"},
        {"CB_NO_2", 54, 3, "執行案號"},
        {"CB_NO_3", 57, 12, "執行案號"},
        {"CB_NO_4", 69, 6, "執行案號"},
        {"GOODS_NAME", 75, 150, "應稅貨物品名"},
        {"OWNER_BAN", 225, 8, nullptr},
        {"OWNER_NAME", 233, 52, "原物主名稱"},
        {"AUC_DATE", 285, 7, nullptr},
        {"CERT_DATE", 306, 7, nullptr},
        {"CREDIT_DED_CD", 341, 1, nullptr},
    };
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // The BAN comes from the record itself, whereas the question, the delete and the item
        // number above go by the file's name.
        vkr::SetTrimmedText(ins, "BAN", slice(line, 7, 8));
        ins.ParamByName("ITEM_NO").SetAsInteger(item++);
        // The period is taken from gDATAYM; bytes 2 to 6 of the record are not read.
        vkr::SetTrimmedText(ins, "BL_YM", gDATAYM);
        for (const Slice& s : kTexts) {
            const std::string text = vkr::TrimBlanks(slice(line, s.start, s.width));
            vkr::SetTrimmedText(ins, s.column, s.label ? notes.Whole(n, s.label, text) : text);
        }
        SetNumber(ins, "AUC_AMT", std::stod(vkr::TrimBlanks(slice(line, 292, 14))));
        SetNumber(ins, "PRS_AMT", std::stod(vkr::TrimBlanks(slice(line, 313, 14))));
        SetNumber(ins, "PRS_TAX", std::stod(vkr::TrimBlanks(slice(line, 327, 14))));
        vkr::SetTrimmedText(ins, "CREATE_DATE", today);
        ins.ExecSQL();
    }
    tx.Commit();
    notes.Show(file);
    MessageDlg(B5("法院拍賣進項資料已轉入！"), mtInformation, mbOK, 0);
    return true;
}

// A list holding just the folder imports nothing and still shows the closing message. The results
// of the imports are not looked at, so a refused .TXT file does not keep the .T03 and .T09 files
// of that BAN from being tried.
void TDMVKRWD160::RunImpBuySale(const TArrayString& picked) {
    if (picked.empty()) return;
    const std::string folder = picked[0];
    for (std::size_t i = 1; i < picked.size(); ++i) {
        const std::string& ban = picked[i];
        // Reset for each taxpayer. Otherwise a yes given for one would let the .T03 import replace
        // the rows of the next without a question.
        YorN = false;
        for (const char* ext : {".TXT", ".T03", ".T09"})
            vkr::RefuseMediaFolder(vkr::JoinPath(folder, ban + ext));
        // Must come before the .T03 import, which relies on the answer given here.
        if (!vkr::ExistingFile(vkr::JoinPath(folder, ban + ".TXT")).empty()) InsertDBBuySale(folder, ban);
        if (!vkr::ExistingFile(vkr::JoinPath(folder, ban + ".T03")).empty()) InsertDBMotoPS(folder, ban);
        if (!vkr::ExistingFile(vkr::JoinPath(folder, ban + ".T09")).empty()) InsertDB_AUC(folder, ban);
    }
    ShowMessage(B5("進銷項資料匯入作業結束."));
}

namespace {

// The slice of a named field of a return record.
std::string ReturnRaw(const std::string& ext, const std::string& line, const std::string& field) {
    // An unknown field and a line that ends before the field both give an empty text, so callers
    // cannot tell them apart. A line ending inside the field gives the shorter rest.
    unsigned start = 0, width = 0;
    if (!vkr::ReturnFieldPlace(ext, field, start, width) || line.size() < start) return std::string();
    return line.substr(start - 1, width);
}

bool IsNumericColumn(const TField* f) {
    return f->IsNumeric();
}

// The columns of a period table, in the table's order.
std::vector<std::pair<std::string, bool>> TableColumns(const char* table) {
    TQuery q;
    q.DatabaseName = kPeriodDb;
    // The condition is false for every row, so the query returns no data but still describes the
    // columns. The flag beside each name says whether the column is numeric.
    q.SQL.Add(std::string("SELECT * FROM ") + table + " WHERE 1 = 0");
    q.Open();
    std::vector<std::pair<std::string, bool>> cols;
    for (TField* f : q.Fields())
        cols.emplace_back(f->FieldName(), IsNumericColumn(f));
    return cols;
}

// Deletes the BAN's rows and rows without a BAN.
void DeleteWithBlank(const char* table, const std::string& ban) {
    TQuery q;
    q.DatabaseName = kPeriodDb;
    q.SQL.Add(std::string("DELETE FROM ") + table + " WHERE BAN = :PBAN OR BAN IS NULL OR TRIM(BAN) = ''");
    q.ParamByName("PBAN").SetAsString(ban);
    q.ExecSQL();
}

// The condition has to match the one in DeleteWithBlank, so that the user is asked whenever that
// delete would remove something.
int64_t CountWithBlank(const char* table, const std::string& ban) {
    TQuery q;
    q.DatabaseName = kPeriodDb;
    q.SQL.Add(std::string("SELECT COUNT(*) AS N FROM ") + table +
              " WHERE BAN = :PBAN OR BAN IS NULL OR TRIM(BAN) = ''");
    q.ParamByName("PBAN").SetAsString(ban);
    q.Open();
    return q.FieldByName("N")->AsInteger();
}

// Imports the return or schedule lines: every column from its same-named
// field, numbers zoned, texts raw.
void InsertReturnLines(const char* table, const std::string& ext, const std::vector<std::string>& lines,
                       bool hsn) {
    // The statement is built from the table's own columns: BAN and HSN_CD would give "BAN, HSN_CD"
    // and ":BAN, :HSN_CD". A column added to the table is thus filled as soon as the layout has a
    // field of that name.
    const auto cols = TableColumns(table);
    std::string names, values;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        names += (i ? ", " : "") + cols[i].first;
        values += (i ? ", :" : ":") + cols[i].first;
    }
    TQuery ins;
    ins.DatabaseName = kPeriodDb;
    ins.SQL.Add(std::string("INSERT INTO ") + table + " (" + names + ") VALUES (" + values + ")");
    for (const std::string& line : lines) {
        // A line whose BAN or period is not numeric is passed over, and the lines after it still
        // go in.
        if (!All_Number(ReturnRaw(ext, line, "BAN")) || !All_Number(ReturnRaw(ext, line, "DATA_YYMM_X5")))
            continue;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const std::string& c = cols[i].first;
            unsigned start = 0, width = 0;
            if (!vkr::ReturnFieldPlace(ext, c, start, width)) {
                // A column the layout does not know is cleared for each line, because the
                // statement names every column and needs a value for it.
                ins.ParamByName(c).Clear();
                continue;
            }
            if (gDebug && ext == ".T01")
                ShowMessage(B5(" 正處理直接扣抵第 ") + std::to_string(i) +
                            B5(" 個欄位 \r tbDedu.Fields[i].FieldName = ") + c);
            const std::string raw = ReturnRaw(ext, line, c);
            // The three named columns hold plain digits even where the table column is numeric, so
            // they must not go through unSigned. Such a value is stored as an integer, "00012" as
            // 12, or cleared if it is not a number.
            if (c == "DATA_YYMM_X5" || c == "FLG_TMS" || c == "USE_INVO_COPY_N10" || !cols[i].second) {
                std::string v = (hsn && c == "HSN_CD") ? ChangeHSN_CD(raw) : raw;
                if (cols[i].second) {
                    if (All_Number(vkr::TrimBlanks(v)))
                        ins.ParamByName(c).SetAsInteger(std::stoll(vkr::TrimBlanks(v)));
                    else
                        ins.ParamByName(c).Clear();
                } else {
                    vkr::SetTrimmedText(ins, c.c_str(), v);
                }
            } else {
                ins.ParamByName(c).SetAsFloat(static_cast<double>(unSigned(raw)));
            }
        }
        ins.ExecSQL();
    }
}

// Return records of the layout in force before July 2013 hold the foreign-
// service amounts and taxes as plain numbers or blanks. One question covers
// the whole file; on Yes every such field is turned into its signed zoned
// form (blank: 0) in the lines read, the file itself stays as it is. False
// on Cancel.
bool ConvertOldForeignServiceFields(std::vector<std::string>& lines) {
    static const char* const kFields[] = {"FRN_INS_RVNU_AMT", "FRN_ELEVEN_INDUS_AMT", "FRN_OTH_AMT",
                                          "FRN_INS_RVNU_TAX", "FRN_ELEVEN_INDUS_TAX", "FRN_OTH_TAX"};
    bool asked = false;
    for (std::string& line : lines) {
        for (const char* f : kFields) {
            unsigned start = 0, width = 0;
            // A line that does not hold the full width is left alone, because the replacement
            // below needs the whole field.
            if (!vkr::ReturnFieldPlace(".TET", f, start, width) || line.size() < start - 1 + width) continue;
            const std::string text = line.substr(start - 1, width);
            // The field already has the signed form. A file made up of such fields goes through
            // without a question or a change.
            if (unSigned_Chk(text)) continue;
            if (!asked) {
                // The form named in the question comes from the first line that needs conversion:
                // 1 gives 401, 3 gives 403, 4 gives 404, and another value leaves the name out.
                const std::string kind = ReturnRaw(".TET", line, "DATA_TP");
                const std::string type = kind == "1" ? "401" : kind == "3" ? "403" : kind == "4" ? "404" : "";
                const std::string msg = B5("申報書檔案格式自102年7月1日起變更("
                                           "404申報書新增購買國外勞務等欄位)，所匯入(或審核)之") +
                                        type + B5("申報書仍為舊檔格式，是否由系統自動轉換為新檔案格式？") +
                                        "\r\r" +
                                        B5("按「Cancel」取消匯入(或審核)，將無法繼續進行後續申報作業。");
                if (MessageDlg(msg, mtConfirmation, mbYes | mbCancel, 0) != mrYes) return false;
                // One yes covers the remaining fields and lines of the file.
                asked = true;
            }
            const std::string t = vkr::TrimBlanks(text);
            std::int64_t value = 0;
            // A blank passes as 0, but other text that is not a number stops the import. No
            // transaction is open at this point, so the stored rows are untouched, and Guarded in
            // InsertDBTaxRtn shows the message.
            if (!t.empty() && !vkr::ReadPlainInteger(t, value))
                throw Exception(B5("檔案內數值欄位: ") + text +
                                B5(" ，含有非數值型態字元，請修正後再執行審核作業 !!"));
            // Padded with zeros to the field's width, so that the fields behind it keep their
            // positions.
            line.replace(start - 1, width, LPad(deSigned(value), static_cast<int>(width), "0"));
        }
    }
    return true;
}

// A return or schedule file's lines into its table: the taxpayer must be on
// file, rows already there (and rows without a BAN) are replaced only on a
// yes, and the lines go in as one transaction. The return file's older
// foreign-service fields are converted after the overwrite question.
bool StoreReturnFile(const char* table, const char* ext, const std::string& ban,
                     std::vector<std::string> lines, bool hsn, const char* missingText) {
    if (!GetBanRec(ban)) {
        ShowMessage(MissingTaxpayerText(ban, missingText));
        return false;
    }
    const bool existing = CountWithBlank(table, ban) > 0;
    if (existing && Ask(B5("統一編號：") + ban + B5("資料重複，是否覆蓋資料？")) != mrYes) return false;
    // Works on this function's own copy of the lines. It has to run before the transaction, so
    // that a cancel leaves the stored rows as they are.
    if (std::string(ext) == ".TET" && !ConvertOldForeignServiceFields(lines)) return false;
    vkr::PeriodTransaction tx;
    if (existing) DeleteWithBlank(table, ban);
    InsertReturnLines(table, ext, lines, hsn);
    tx.Commit();
    return true;
}

} // namespace

bool TDMVKRWD160::InsertDBTaxRtn(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".TET");
    return Guarded([&] {
        std::vector<std::string> lines = vkr::ReadMediaLines(file);
        if (vkr::RefuseEmptyMedia(file, lines)) return false;
        // The old length is tried first. A 1080-byte record gets a "0" as its 20th byte and
        // becomes 1081 long; the padding below then adds 185 blanks to reach 1266.
        if (ChkFileLength(file, 1080)) {
            // The older records lack a digit of the period; the file stays as it is.
            for (std::string& l : lines)
                l.insert(19, "0");
            ShowMessage(B5("申報書資料長度為舊版格式，將轉為新版格式後匯入。"));
        } else if (!ChkFileLength(file, 1266)) {
            return false;
        }
        // The blanks give the later fields something to read. Without them
        // ConvertOldForeignServiceFields would pass over a field the line does not reach instead
        // of turning the blank into 0.
        for (std::string& l : lines)
            if (l.size() < 1266) l.resize(1266, ' ');
        // The true asks for HSN_CD to go through ChangeHSN_CD; the .T01 import passes false and
        // stores it as read.
        return StoreReturnFile(
            "VKRDB1_TAX_RTN", ".TET", ABan, lines, true,
            "營業人基本資料檔找不到此營業人資料,請先設定好基本資料再執行申報書媒體檔資料匯入功能 !!");
    });
}

bool TDMVKRWD160::InsertDBDedu(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".T01");
    return Guarded([&] {
        // The length is tested before the lines are read, so a file of another length ends here
        // with this message.
        if (!ChkFileLength(file, 1009)) {
            ShowMessage(B5("直接扣抵檔資料長度錯誤，請修正後再匯入。"));
            return false;
        }
        const std::vector<std::string> lines = vkr::ReadMediaLines(file);
        if (vkr::RefuseEmptyMedia(file, lines)) return false;
        return StoreReturnFile(
            "VKRDB1_DEDUCT", ".T01", ABan, lines, false,
            "營業人基本資料檔找不到此營業人資料,請先設定好基本資料再執行直接扣抵媒體檔資料匯入功能 !!");
    });
}

// Rows are stored under the BAN of the file name, whatever BAN the record holds. The question and
// the delete cover that BAN alone and do not touch rows without a BAN, unlike StoreReturnFile.
bool TDMVKRWD160::InsertDBAdjuTax(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".T07");
    return Guarded([&] {
        const std::vector<std::string> lines = vkr::ReadMediaLines(file);
        if (vkr::RefuseEmptyMedia(file, lines)) return false;
        if (!ChkFileLength(file, 226)) return false;
        if (!GetBanRec(ABan)) {
            ShowMessage(MissingTaxpayerText(
                ABan,
                "營業人基本資料檔找不到此營業人資料，請先設定好基本資料，再執行年底調整表資料匯入功能 !!"));
            return false;
        }
        const bool existing = vkr::CountBanRows("VKRDB1_ADJU_TAX", ABan) > 0;
        if (existing) {
            YorN = Ask(B5("統一編號：") + ABan + B5(" 的調整表資料已存在，是否覆蓋？")) == mrYes;
            if (!YorN) return false;
        }
        vkr::PeriodTransaction tx;
        if (existing) vkr::DeleteBanRows("VKRDB1_ADJU_TAX", ABan);
        // Each name in the two lists serves both as a table column and as a .T07 field, so it has
        // to exist in both. The first list is stored as trimmed text, the second as numbers read
        // by unSigned.
        static const char* const kTexts[] = {"DATA_YR",    "DATA_MM",    "DATA_BG_YR", "DATA_BG_MM",
                                             "DATA_ED_YR", "DATA_ED_MM", "HSN_CD",     "VAT_LOSN_X9",
                                             "DCRD_MK",    "BEGIN_DATE"};
        static const char* const kAmounts[] = {"TXL_S_AMT",         "ZTX_S_AMT",        "XMP_S_AMT",
                                               "SP_TAX_S_AMT",      "RATIO_CRD_PURCHS", "PT_CRD_PURCHS",
                                               "BUY_SERV_PRS_TAX",  "MJTXL_PT_CRD",     "SJXMP_FAX",
                                               "SJXMP_BUY_SRV_TAX", "BUY_SRV_AMT",      "BUY_SRV_PYBL_TAX"};
        // BAN stands first without a comma, so each name added below can bring its own: "BAN,
        // DATA_YR, DATA_MM" and so on.
        std::string names = "BAN", values = ":BAN";
        for (const char* c : kTexts) {
            names += std::string(", ") + c;
            values += std::string(", :") + c;
        }
        for (const char* c : kAmounts) {
            names += std::string(", ") + c;
            values += std::string(", :") + c;
        }
        TQuery ins;
        ins.DatabaseName = kPeriodDb;
        ins.SQL.Add("INSERT INTO VKRDB1_ADJU_TAX (" + names + ") VALUES (" + values + ")");
        for (std::size_t n = 0; n < lines.size(); ++n) {
            vkr::SetTrimmedText(ins, "BAN", ABan);
            for (const char* c : kTexts)
                vkr::SetTrimmedText(ins, c, ReturnRaw(".T07", lines[n], c));
            for (const char* c : kAmounts)
                ins.ParamByName(c).SetAsFloat(static_cast<double>(unSigned(ReturnRaw(".T07", lines[n], c))));
            // Caught here rather than in Guarded so that the message can name the record: a
            // failure at n = 4 is shown as record 5. The return skips Commit, for the delete as
            // well as for the rows added before it.
            try {
                ins.ExecSQL();
            } catch (const Exception& e) {
                // a record the table refuses stops the whole file
                ShowMessage(B5("匯入第") + std::to_string(n + 1) + B5("筆資料時, 發生錯誤. \r\n") + e.what() +
                            "\r\n" + ins.SQL.Text());
                return false;
            }
        }
        tx.Commit();
        return true;
    });
}

namespace {

// Shared loop of the three single-file imports. With onlyExisting false a missing file is still
// passed to import, which has to deal with it; with true it is left out. The import's result is
// not used, so the closing message appears after failures too.
template <typename Import>
void RunEach(const TArrayString& picked, const char* ext, bool onlyExisting, const char* done,
             Import import) {
    if (picked.empty()) return;
    for (std::size_t i = 1; i < picked.size(); ++i) {
        const std::string file = vkr::JoinPath(picked[0], picked[i] + ext);
        // A refused path skips this BAN, and the loop goes on with the next one.
        if (vkr::RefuseMediaFolder(file)) continue;
        if (!onlyExisting || !vkr::ExistingFile(file).empty()) import(picked[0], picked[i]);
    }
    ShowMessage(B5(done));
}

} // namespace

void TDMVKRWD160::RunImpTaxRtn(const TArrayString& picked) {
    RunEach(picked, ".TET", false, "申報書資料匯入作業結束.",
            [this](const std::string& f, const std::string& b) { InsertDBTaxRtn(f, b); });
}

void TDMVKRWD160::RunImpDedu(const TArrayString& picked) {
    RunEach(picked, ".T01", false, "直接扣抵資料匯入作業結束.",
            [this](const std::string& f, const std::string& b) { InsertDBDedu(f, b); });
}

void TDMVKRWD160::RunImpAdjuTax(const TArrayString& picked) {
    RunEach(picked, ".T07", true, "年底調整表資料匯入作業結束.",
            [this](const std::string& f, const std::string& b) {
                // InsertDBAdjuTax sets YorN only when rows exist, so without the reset it could
                // still hold the answer given for the BAN before.
                YorN = false;
                InsertDBAdjuTax(f, b);
            });
}
