/*
 * Moves two master tables, taxpayers and agents, out to fixed-width files and back in. One Kind
 * describes each table, and Save and Import take the file layout, the SELECT, the DELETE and the
 * INSERT from it, so both directions share one column list. Save writes one record for each
 * requested key and commits the writer at the end. Import reads and checks the whole file before
 * it starts a transaction, then replaces rows key by key, asking first when the table already held
 * rows. The public functions add the list guards, the wording and the per-record check.
 */
#include "entry/invoices/VKRWD162.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <fstream>

using vkr::B5;

namespace {

constexpr const char* kCodeDb = "VKRCODE";

// Each name serves three times: as table column, as field name in the media record and as SQL
// parameter. A name added here must therefore exist in both the table and the layout.
const char* const kApplyerColumns[] = {
    "BAN",           "BAN_NM_X30",       "VAT_LOSN_X9",
    "VAT_FLG_MODE",  "TOTAL_PAID_MK",    "DCRD_MK",
    "HEAD_BAN",      "RESP_NM_X30",      "HSN_CD",
    "BAN_ADDR_X100", "AGENT_NM_X30",     "AGENT_TEL_AREA_NO",
    "AGENT_TEL_NO",  "AGENT_TEL_EXT_NO", "PS_TO_HEAD_MK",
    "AGENT_BAN_IDN", "UPD_DATE",         "DECL_MK",
    "DECLNT_IDN",    "DECLNT",           "DECLNT_TEL_AREA_NO",
    "DECLNT_CER",    "DECLNT_TEL_NO",    "DECLNT_TEL_EXT_NO",
};
const char* const kAgentColumns[] = {
    "AGENT_BAN_IDN",        "AGENT_BAN_NM",
    "AGENT_HSNCD",          "AGENT_BANADDR",
    "AGENT_BANTEL_AREA_NO", "AGENT_BANTEL_NO",
    "AGENT_BANTEL_EXT_NO",  "AGENT_BANEMAIL",
    "AGENT_CONTACTNAME",    "AGENT_CONTACTTEL_AREA_NO",
    "AGENT_CONTACTTEL_NO",  "AGENT_CONTACTTEL_EXT_NO",
    "AGENT_CONTACTEMAIL",   "UPD_DATE",
};

struct Kind {
    const char* table;
    // Must also be one of the columns, since Import deletes by this field and then inserts the
    // same record.
    const char* key;
    const char* file;
    vkr::MediaKind layout;
    const char* const* columns;
    std::size_t count;
    const char* exists; // the overwrite question
    // Ends in a line break because Save appends "0: " and the exception text.
    const char* failed; // the export's error box
    const char* done;   // the export's closing message
};

const Kind kApplyer = {"VKRDB1_APPLYER",
                       "BAN",
                       "VKRDBT_APPLYER.DXT",
                       vkr::MediaKind::DXTApplyer,
                       kApplyerColumns,
                       std::size(kApplyerColumns),
                       "營業人基本資料檔案已存在，是否覆蓋原資料？",
                       "營業人基本資料檔案轉出發生不明原因錯誤\r",
                       "營業人基本資料轉出完成."};
const Kind kAgent = {"VKRDB1_AgentContact",
                     "AGENT_BAN_IDN",
                     "VKRDBT_AGENTCONTACT.DXT",
                     vkr::MediaKind::DXTAgent,
                     kAgentColumns,
                     std::size(kAgentColumns),
                     "代理人基本資料檔案已存在，是否覆蓋原資料？",
                     "代理人基本資料檔案轉出發生不明原因錯誤\r",
                     "代理人基本資料轉出完成."};

std::string SelectList(const Kind& k) {
    std::string s;
    for (std::size_t i = 0; i < k.count; ++i)
        s += (i ? ", " : "") + std::string(k.columns[i]);
    return s;
}

// list[0] is the folder and the entries after it are keys. True means the file was committed, even
// if some keys had no row.
bool Save(const Kind& k, const TArrayString& list) {
    if (list.empty()) return false;
    const std::string file = vkr::JoinPath(list[0], k.file);
    try {
        // Any answer but Yes keeps the old file under its name plus a stamp, and the export goes
        // on. The rename has to come before the writer opens the same path.
        if (!vkr::ExistingFile(file).empty() &&
            MessageDlgCaption(B5(k.exists), B5("警告訊息"), mtWarning, mbYesNo) != mrYes) {
            const std::string stamp = vkr::FileStamp();
            if (!vkr::MoveOver(file, file + stamp)) {
                // the earlier file is never written over
                ShowMessage(B5("原檔案無法更名，未轉出:") + k.file);
                return false;
            }
            ShowMessage(B5("原檔案已更名為:") + k.file + stamp);
        }
        vkr::MediaRecord rec(k.layout);
        vkr::MediaFileWriter out;
        out.Open(file);
        TQuery q;
        q.DatabaseName = kCodeDb;
        q.SQL.Add("SELECT " + SelectList(k) + " FROM " + k.table + " WHERE " + k.key + " = :KEY");
        for (std::size_t i = 1; i < list.size(); ++i) {
            q.Close();
            q.ParamByName("KEY").SetAsString(list[i]);
            q.Open();
            if (q.Eof()) {
                // A key without a row is reported and skipped, so the file may hold fewer records
                // than keys were asked for.
                MessageDlgCaption(GetError("ERR2003"), B5("錯誤訊息"), mtWarning, mbOK);
                continue;
            }
            rec.Reset();
            for (std::size_t c = 0; c < k.count; ++c)
                rec.Put(k.columns[c], q.FieldByName(k.columns[c])->AsString());
            out.Write(rec.PlainText());
        }
        q.Close();
        // Reached only when every key has been handled; an exception on the way leaves the output
        // uncommitted.
        out.Commit();
        return true;
    } catch (const EVkrCancel&) {
        // Stands before the general handler so that a cancel reaches the caller instead of ending
        // in the error box.
        throw;
    } catch (const std::exception& e) {
        MessageDlg(B5(k.failed) + "0: " + e.what(), mtError, mbOK, 0);
        return false;
    }
}

// The answers of the record question.
enum class Answer { Yes, No, All, NoToAll };

Answer AskRecord(const std::string& text) {
    switch (MessageDlg(text + "\r" + B5("如欲全部覆蓋請選擇「All」"), mtConfirmation,
                       mbYes | mbNo | mbAll | mbNoToAll, 0)) {
    case mrYes:
        return Answer::Yes;
    case mrAll:
        return Answer::All;
    case mrNoToAll:
        return Answer::NoToAll;
    // Whatever else the dialog returns counts as No, the answer that leaves the table untouched.
    default:
        return Answer::No;
    }
}

bool HasRows(const char* table) {
    TQuery q;
    q.DatabaseName = kCodeDb;
    q.SQL.Add(std::string("SELECT COUNT(*) AS N FROM ") + table);
    // COUNT(*) yields one row even for an empty table, so no Eof test is needed.
    q.Open();
    return q.FieldByName("N")->AsInteger() > 0;
}

// Every record is a taxpayer the tables can hold, read as the file says:
// a BAN of eight digits and no field ending in half a double-byte
// character. The first record that is not refuses the whole file.
bool WholeRecords(const Kind& k, const std::string& file, const std::vector<std::string>& lines) {
    vkr::MediaRecord rec(k.layout);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        rec.Load(lines[n]);
        // Reports the record number counted from 1 and returns false, so a check can return its
        // result directly.
        auto refuse = [&](const char* field, const std::string& value, const char* why) {
            MessageDlg(B5("檔案 [ ") + file + B5(" ] 第 < ") + std::to_string(n + 1) + B5(" > 筆資料的欄位 ") +
                           field + " [ " + value + " ] " + B5(why) + B5("，整個檔案未轉入，請修正後重新轉入 !!"),
                       mtError, mbOK, 0);
            return false;
        };
        // Only the taxpayer table is held to eight digits; agent keys go through the character
        // checks alone.
        if (std::string(k.key) == "BAN") {
            const std::string ban = rec.Raw("BAN");
            if (ban.size() != 8 || !All_Number(ban)) return refuse("BAN", ban, "不是 8 位數字");
        }
        for (std::size_t c = 0; c < k.count; ++c) {
            const std::string raw = rec.Raw(k.columns[c]);
            // A shorter result means a cut character: a 30-byte field whose last byte is only the
            // first half of one comes back with 29 bytes. This is tested before readability so
            // that the message names the right cause.
            const std::string kept(vkr::Big5WholeCharacters(raw));
            if (kept.size() != raw.size()) return refuse(k.columns[c], vkr::RightTrim(kept), "的最後一個中文字不完整");
            const std::string readable = vkr::Big5ReadableCharacters(raw);
            if (readable.size() != raw.size())
                return refuse(k.columns[c], vkr::RightTrim(readable), "含有無法辨識的中文字");
        }
    }
    return true;
}

// Shared import: check = false stops (after its own message).
template <typename Check>
bool Import(const Kind& k, const std::string& folder, const std::string& missing, const std::string& question,
            const std::string& success, bool widenOld, Check check) {
    const std::string file = vkr::JoinPath(folder, k.file);
    if (vkr::RefuseMediaFolder(file)) return false;
    if (vkr::ExistingFile(file).empty()) {
        ShowMessage(B5("您所選擇的資料夾") + folder + missing);
        return false;
    }
    TDatabase* db = TDatabase::Find(kCodeDb);
    try {
        std::vector<std::string> lines;
        if (widenOld && ChkFileLength(file, 356)) {
            // The length check of the older layout lets a last line without
            // its line end through, whatever its length: every line must be a
            // whole record before it is widened.
            lines = vkr::ReadMediaLines(file);
            for (std::size_t n = 0; n < lines.size(); ++n)
                if (lines[n].size() != 356) {
                    MessageDlg(B5("營業人基本資料轉出檔案 [ ") + file + B5(" ] 資料長度不符\r檔案中第 < ") +
                                   std::to_string(n + 1) + B5(" > 筆有誤，請確認檔案是否正確！"),
                               mtError, mbOK, 0);
                    return false;
                }
            // Inserts 30 blanks at offset 38, turning 356 bytes into 386: bytes 0 to 37 stay and
            // the old byte 38 moves to 68. Only the lines in memory change.
            for (std::string& l : lines)
                l.insert(38, std::string(30, ' '));
        } else if (ChkFileLength(file, static_cast<int>(vkr::MediaRecordLength(k.layout)))) {
            lines = vkr::ReadMediaLines(file);
        } else {
            return false;
        }
        if (vkr::RefuseEmptyMedia(file, lines)) return false;
        if (!WholeRecords(k, file, lines)) return false;
        // Read once, before the first insert, so rows added by this run don't switch the questions
        // on. With an empty table, records go in without the check callback or a question.
        const bool filled = HasRows(k.table);
        std::string cols, vals;
        // Builds "BAN, BAN_NM_X30" beside ":BAN, :BAN_NM_X30", which lets the loop below bind each
        // value by its column name.
        for (std::size_t c = 0; c < k.count; ++c) {
            cols += (c ? ", " : "") + std::string(k.columns[c]);
            vals += (c ? ", :" : ":") + std::string(k.columns[c]);
        }
        TQuery ins, del;
        // Both queries name the database that db stands for, so their statements belong to the
        // transaction started below.
        ins.DatabaseName = del.DatabaseName = kCodeDb;
        ins.SQL.Add(std::string("INSERT INTO ") + k.table + " (" + cols + ") VALUES (" + vals + ")");
        del.SQL.Add(std::string("DELETE FROM ") + k.table + " WHERE " + k.key + " = :KEY");
        vkr::MediaRecord rec(k.layout);
        bool all = false, declShown = false;
        db->StartTransaction();
        for (const std::string& line : lines) {
            rec.Load(line);
            const std::string key = rec.Text(k.key);
            if (filled) {
                // Runs before the question and also after All. One refused record undoes the
                // replacements already made from this file.
                if (!check(rec)) {
                    db->Rollback();
                    return false;
                }
                if (!all) {
                    // The \x01 in the question marks where the key goes: "A\x01B" with key
                    // 12345678 becomes "A12345678B". Callers must supply the marker.
                    Answer a = AskRecord(question.substr(0, question.find('\x01')) + key +
                                         question.substr(question.find('\x01') + 1));
                    // Keeps the records accepted so far, leaves the rest of the file out and
                    // returns false without the success message.
                    if (a == Answer::NoToAll) {
                        db->Commit();
                        return false;
                    }
                    // Skips before the DELETE, so an existing row survives. The question depends
                    // on the table having rows, not on this key, so No also leaves out a new key.
                    if (a == Answer::No) continue;
                    if (a == Answer::All) all = true;
                }
            }
            // Deleting first makes the insert work whether or not the key exists; if a key comes
            // twice in the file, the later accepted record stays.
            del.ParamByName("KEY").SetAsString(key);
            del.ExecSQL();
            for (std::size_t c = 0; c < k.count; ++c) {
                std::string v = rec.Text(k.columns[c]);
                const std::string name = k.columns[c];
                if (name == "HSN_CD" || name == "AGENT_HSNCD") v = ChangeHSN_CD(v);
                // The date in the file is dropped in favour of gSysDate.
                if (name == "UPD_DATE") v = gSysDate;
                // An empty field is stored as NULL. Clear also removes the value bound for the
                // previous record, as the query is reused.
                if (v.empty())
                    ins.ParamByName(name).Clear();
                else
                    ins.ParamByName(name).SetAsString(v);
            }
            ins.ExecSQL();
            // Shown at most once per import. widenOld is tested first because only the taxpayer
            // columns include DECL_MK.
            if (widenOld && !declShown && rec.Text("DECL_MK").empty()) {
                declShown = true;
                ShowMessage(B5("步驟一、營業人資料登錄：申辦情形欄項資料尚未登錄，請於登載錄完竣後，再循步驟"
                               "程序完成申報作業"));
            }
        }
        db->Commit();
        ShowMessage(success);
        return true;
    } catch (const EVkrCancel&) {
        // The exception may come before StartTransaction, for instance while reading the file,
        // hence the test.
        if (db->InTransaction()) db->Rollback();
        throw;
    } catch (const std::exception& e) {
        if (db->InTransaction()) db->Rollback();
        MessageDlg(B5("轉檔發生不明原因錯誤\r") + "0: " + e.what(), mtError, mbOK, 0);
        return false;
    }
}

} // namespace

// Truncation on opening empties an existing file or creates a missing one; the stream closes on
// return.
void TDMVKRWD162::ClearTFile(const std::string& Fname) {
    std::ofstream out(Fname, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception(B5("無法開啟指定的檔案") + " " + Fname);
}

bool TDMVKRWD162::SaveApplyer(const TArrayString& AFileList) {
    return Save(kApplyer, AFileList);
}

bool TDMVKRWD162::SaveAgentContact(const TArrayString& AFileList) {
    return Save(kAgent, AFileList);
}

void TDMVKRWD162::RunExpApplyer(const TArrayString& AFileList) {
    // A list with only the folder names no key; without this guard Save would go on to write a
    // file without records.
    if (AFileList.size() < 2) return;
    if (SaveApplyer(AFileList)) ShowMessage(B5(kApplyer.done));
}

void TDMVKRWD162::RunExpAgentContact(const TArrayString& AFileList) {
    if (AFileList.size() < 2) return;
    if (SaveAgentContact(AFileList)) ShowMessage(B5(kAgent.done));
}

namespace vkr {

bool TranApplyerData(const std::string& folder) {
    return Import(
        kApplyer, folder, B5("並無營業人基本資料轉出檔案，請確認路徑是否正確！"),
        B5("營業人統編【") + "\x01" + B5("】轉入時，資料若已存在，是否覆蓋？"),
        B5("營業人基本資料轉入成功！"), true, [](const MediaRecord& rec) {
            const std::string ban = rec.Text("BAN");
            const std::string hsn = ChangeHSN_CD(rec.Text("HSN_CD"));
            const std::string losn = rec.Text("VAT_LOSN_X9");
            if (!Verify_LOSN(hsn, losn)) {
                MessageDlg(B5("營業人統編【") + ban +
                               B5("】縣市別及稅籍前二碼檢查有不符合之情形,請重新檢查後再匯入."),
                           mtError, mbOK, 0);
                return false;
            }
            // A non-numeric period becomes 0, which falls outside the range tested next.
            const long ym = All_Number(gDATAYM) ? std::stol(gDATAYM) : 0;
            // The range takes in 10012 and 10106 but not 10011 or 10107. The code is compared as
            // it stands in the file, unlike the converted one given to Verify_LOSN, and rfind at
            // position 0 is a prefix test: "0501" at the start matches, later on it doesn't.
            if (ym > 10011 && ym <= 10106 && rec.Text("HSN_CD") == "E" &&
                (losn.rfind("0501", 0) == 0 || losn.rfind("0901", 0) == 0)) {
                MessageDlg(B5("配合高雄市國稅局組織調整，凡高加、楠加稽徵所轄下營業單位，且稅籍前4碼為0501者"
                              "請改為\n\r0808，"
                              "0901者請改為0703後，再行匯入。如已產生相關媒體檔，請依新稅籍資料進行修改。"),
                           mtError, mbOK, 0);
                return false;
            }
            return true;
        });
}

bool TranAgentData(const std::string& folder) {
    // Passing false for widenOld accepts only the current record length and skips the DECL_MK
    // notice.
    return Import(kAgent, folder, B5("並無代理申報人基本資料轉出檔案，請確認路徑是否正確！"),
                  B5("代理申報人統編【") + "\x01" + B5("】轉入時，資料若已存在，是否覆蓋？"),
                  B5("代理申報人基本資料轉入成功！"), false, [](const MediaRecord& rec) {
                      const std::string d = GetDESCByID("CT", ChangeHSN_CD(rec.Text("AGENT_HSNCD")));
                      // The lookup result "null" is treated like an empty one: the code has no
                      // description, and the import is refused.
                      if (d.empty() || d == "null") {
                          MessageDlg(B5("代理人統編【") + rec.Text("AGENT_BAN_IDN") +
                                         B5("】縣市別有誤,請重新檢查後再匯入."),
                                     mtError, mbOK, 0);
                          return false;
                      }
                      return true;
                  });
}

} // namespace vkr
