/*
 * Moves the data of an old installation into the new data root, then renames or removes what is
 * left behind. RunCode picks one step by its code, and CopyInteractive is a separate copy that the
 * user steers. Both go through CopyFolder and CopyEntries, which share mode_ (the current
 * overwrite answer), copied_, kept_ and done_, so a caller has to read these before it starts the
 * next copy. Database files are copied through the engine and other files byte for byte, while the
 * tables of the Code folder take their own way through CopyMasterTables. Steps that read the old
 * installation have to run before REN_VKR, because OldInstall no longer finds the folder once it
 * is renamed. Failures are shown in boxes, and mostly the work goes on with the next entry.
 */
#include "tools/datrel/Datrel.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonOs.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDMUpgrades.h"
#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace vkr::datrel {
namespace {

const char* kBr = "\n\r"; // the line break of the migration's boxes

// Turns a path into Big5 so that it can be joined with the B5 texts of a box. The result is for
// display only; file calls need the unconverted path.
std::string P(const std::string& path) {
    return Utf8ToBig5(path);
}

// The text has to be in Big5 already, while the caption is converted here.
void Box(const std::string& text, const char* caption, TMsgDlgType type) {
    MessageDlgCaption(text, B5(caption), type, mbOK);
}

// A real folder (a link to one is not).
bool IsDir(const std::string& p) {
    // The trailing separator has to go first: with it the system would resolve a link and report
    // the folder behind it. An empty path gives false, so a failed lookup can be passed straight
    // in.
    std::error_code ec;
    return !p.empty() && fs::is_directory(fs::symlink_status(ExcludeTrailingSeparator(p), ec));
}

// The folder path as found on disk without regard to case, "" when there is none.
std::string FoundDir(const std::string& path) {
    // The result has no trailing separator and carries the spelling found on disk, which later
    // plain string comparisons of paths rely on.
    const std::string found = FindFileNoCase(ExcludeTrailingSeparator(NativePath(path)));
    return IsDir(found) ? ExcludeTrailingSeparator(found) : std::string();
}

// The entries of a folder in name order (links included, not followed).
std::vector<fs::directory_entry> Entries(const std::string& folder) {
    // The list is complete before a caller acts on it, so entries can be deleted or created while
    // walking it. A folder that cannot be read gives an empty list, and an error midway ends the
    // list early without being reported.
    std::vector<fs::directory_entry> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(*it);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
    return out;
}

// Renames a folder; a target that already exists is never replaced.
bool RenameFolder(const std::string& from, const std::string& to) {
    // The check comes first because a plain rename may silently take the place of an empty folder.
    // Looking at the link itself makes a dangling link count as existing too.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) return false;
    fs::rename(from, to, ec);
    return !ec;
}

bool HasDatabase(const std::string& folder) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(folder + "/" + kDatabaseFileName, ec));
}

// The journal files the engine keeps beside a database file.
bool IsJournalFile(const std::string& name) {
    const std::string db = kDatabaseFileName;
    return name == db + "-wal" || name == db + "-shm" || name == db + "-journal";
}

// A journal left from a replaced database would be taken by the engine as belonging to the new
// file and could corrupt it. A journal that does not exist is no error here.
void RemoveJournals(const std::string& databaseFile) {
    std::error_code ec;
    for (const char* s : {"-wal", "-shm", "-journal"})
        fs::remove(databaseFile + s, ec);
}

// The copy grows under a .part name and takes the target's name only when complete, so a broken
// copy leaves the existing target untouched. A .part file left from an earlier run is overwritten.
bool PlainCopy(const std::string& from, const std::string& to) {
    const std::string temp = to + ".part";
    std::error_code ec;
    fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, to, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// A database file as one whole: the engine writes a clean copy of it, its
// journal included, which then takes the target's place.
bool CopyDatabase(const std::string& fromFolder, const std::string& to) {
    const std::string temp = to + ".part";
    std::error_code ec;
    // VACUUM INTO refuses a target file that already has content, so a leftover .part file has to
    // go first.
    fs::remove(temp, ec);
    try {
        auto src = Connection::ForFolder(fromFolder);
        Statement st = src->Prepare("VACUUM INTO ?1");
        sqlite3_bind_text(st.get(), 1, temp.c_str(), -1, SQLITE_TRANSIENT);
        src->Run(st.get());
    } catch (const std::exception&) {
        fs::remove(temp, ec);
        return false;
    }
    // The target's old journals go before the new file takes its name; otherwise the engine could
    // replay them into the fresh copy. The copy itself needs no journal, as the engine has already
    // merged the source's into it.
    RemoveJournals(to);
    fs::rename(temp, to, ec);
    if (ec) fs::remove(temp, ec);
    return !ec;
}

// ---- tables of one database

std::string StoredTableName(Connection& c, const std::string& name) {
    // Gives the table's name as the database spells it, or an empty string when there is none.
    // ReplaceTable needs that spelling because it compares names exactly.
    Statement st =
        c.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    sqlite3_bind_text(st.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st.get()) != SQLITE_ROW) return {};
    return reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
}

// Doubles quotes inside the name so that it stays one identifier: a"b becomes "a""b".
std::string Quoted(const std::string& identifier) {
    std::string out = "\"";
    for (char ch : identifier)
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

long long RowCount(Connection& c, const std::string& table) {
    Statement st = c.Prepare("SELECT COUNT(*) FROM " + Quoted(table));
    return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
}

// True when no table of the folder's database holds a row (false for a
// database that cannot be read, which is then not taken for an empty one).
bool DatabaseIsEmpty(const std::string& folder) {
    // A database without tables also counts as empty. The engine's own tables are left out, and
    // the search ends at the first table with a row.
    try {
        auto c = Connection::ForFolder(folder);
        std::vector<std::string> tables;
        {
            Statement st = c->Prepare(
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
            while (sqlite3_step(st.get()) == SQLITE_ROW)
                tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
        for (const auto& t : tables)
            if (RowCount(*c, t) > 0) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Runs one stored CREATE statement of the old database: exactly one
// statement, and only a table or index definition.
void RunStoredDefinition(Connection& c, const std::string& sql) {
    // The longest accepted beginning has 19 characters, so 32 are enough to compare. A trigger's
    // definition, which the query in ReplaceTable also returns, is refused here and makes that
    // whole replacement roll back.
    std::string head = sql.substr(0, 32);
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char ch) { return char(std::toupper(ch)); });
    if (head.rfind("CREATE TABLE", 0) != 0 && head.rfind("CREATE INDEX", 0) != 0 &&
        head.rfind("CREATE UNIQUE INDEX", 0) != 0)
        throw Exception(B5("資料表定義異常：") + Utf8ToBig5(sql.substr(0, 60)));
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(c.db(), sql.c_str(), int(sql.size()), &raw, &tail) != SQLITE_OK)
        c.Fail(SQLITE_ERROR);
    Statement st(raw);
    // The engine compiles only the first statement and points tail at the rest. Blanks and
    // semicolons may follow, but "CREATE TABLE a(x); DROP TABLE b" is refused before anything
    // runs.
    if (tail && std::string(tail).find_first_not_of(" \t\r\n;") != std::string::npos)
        throw Exception(B5("資料表定義異常：") + Utf8ToBig5(sql.substr(0, 60)));
    c.Run(st.get());
}

// Replaces table dstName of dst (when there is one) by table srcName of src:
// its definition, its indexes and all its rows, in one transaction.
void ReplaceTable(Connection& src, const std::string& srcName, Connection& dst, const std::string& dstName) {
    // The definitions are collected before dst is touched. srcName has to be spelled as stored,
    // since the query compares it exactly.
    std::vector<std::string> definitions;
    {
        // The sort term is 0 for the table and 1 for its indexes, so the table exists before they
        // are created. Indexes without SQL text belong to PRIMARY KEY or UNIQUE rules, and the
        // engine makes them again with the table.
        Statement st = src.Prepare("SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL "
                                   "ORDER BY type = 'index', rowid");
        sqlite3_bind_text(st.get(), 1, srcName.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st.get()) == SQLITE_ROW)
            definitions.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    }
    // The engine can undo table definitions as well as rows, so an error anywhere below brings
    // back the old table with its data.
    dst.Begin();
    try {
        // Dropping the table also drops its indexes, which frees their names for the definitions
        // that follow. The new table takes the source's spelling, which may differ from dstName in
        // case.
        if (!dstName.empty()) dst.Exec("DROP TABLE " + Quoted(dstName));
        for (const auto& sql : definitions)
            RunStoredDefinition(dst, sql);
        Statement read = src.Prepare("SELECT * FROM " + Quoted(srcName));
        const int n = sqlite3_column_count(read.get());
        // Values go in by position, which fits because the table has just been made from the
        // source's own definition. Three columns give VALUES (?,?,?).
        std::string insert = "INSERT INTO " + Quoted(srcName) + " VALUES (";
        for (int i = 0; i < n; ++i)
            insert += i ? ",?" : "?";
        Statement write = dst.Prepare(insert + ")");
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            // Parameters count from 1 and columns from 0, hence i + 1. Binding the value as it is
            // keeps its stored type, NULL and blobs included.
            for (int i = 0; i < n; ++i)
                sqlite3_bind_value(write.get(), i + 1, sqlite3_column_value(read.get(), i));
            dst.Run(write.get());
            write.Reset();
        }
        // The loop also ends on a read error. Without this check a partly read table would be
        // committed as if it were whole.
        if (rc != SQLITE_DONE) src.Fail(rc);
        dst.Commit();
    } catch (...) {
        dst.Rollback();
        dst.SchemaChanged();
        throw;
    }
    dst.SchemaChanged();
}

// ---- period tables

bool IsPeriodName(const std::string& name) {
    // Accepts five digits without checking the month: 11411 passes, while 752DB and Code do not.
    return name.size() == 5 && name.find_first_not_of("0123456789") == std::string::npos;
}

// Creates the period tables the folder's database lacks, in their current
// form (the work table is made by the data-entry program itself).
void CreateMissingPeriodTables(const std::string& folder) {
    // A table that exists is left as it is, even in an older form; UpgradeTables runs the schema
    // upgrades after this for that reason. A code may need several statements, and they run one by
    // one in the given order.
    for (char code : std::string("BDTIZMX3LAFG")) {
        if (TableFileExists(folder + "/" + PeriodTableName(code) + ".DB")) continue;
        for (const std::string& sql : CreateTableStatements(code)) {
            TQuery q;
            q.DatabaseName = folder;
            q.SQL.SetText(sql);
            q.ExecSQL();
        }
    }
    if (!TableFileExists(folder + "/VKRDB1_ATBANKPAY.DB")) CreateVKRDB1ATBANKPAYTable(folder);
}

// Searches at any depth, also below a folder that is itself a period. The code folder is skipped
// with all it holds; it is recognised by plain comparison, so code has to be spelled as on disk. A
// five-digit folder without a database file is not listed.
void FindPeriodFolders(const std::string& folder, const std::string& code, std::vector<std::string>& out) {
    for (const auto& e : Entries(folder)) {
        const std::string p = e.path().string();
        if (!IsDir(p) || p == code) continue;
        if (IsPeriodName(e.path().filename().string()) && HasDatabase(p)) out.push_back(p);
        FindPeriodFolders(p, code, out);
    }
}

// Deletes a folder tree without following links (a link itself is removed).
bool DeleteTree(const std::string& folder) {
    bool ok = true;
    for (const auto& e : Entries(folder)) {
        const std::string p = e.path().string(), name = e.path().filename().string();
        if (IsDir(p)) {
            // The call stands left of && so that it runs even after an earlier failure; one
            // stubborn file does not stop the rest from being deleted.
            ok = DeleteTree(p) && ok;
            continue;
        }
        std::error_code ec;
        fs::remove(p, ec);
        if (ec) {
            Box(P(folder) + "/" + kBr + P(name) + kBr + B5("文件刪除失敗！"), "資料刪除錯誤", mtError);
            ok = false;
        }
    }
    // The outcome is judged by whether the folder is still there, not by the error code. A file
    // that could not be deleted therefore also brings a box for its folder and for the folders
    // above it within the tree.
    std::error_code ec;
    fs::remove(folder, ec);
    if (fs::exists(fs::symlink_status(folder, ec))) {
        Box(P(folder) + kBr + B5("目錄刪除失敗！"), "資料刪除錯誤", mtError);
        return false;
    }
    return ok;
}

// True when a lies inside b or is b (real paths compared).
bool Within(const std::string& a, const std::string& b) {
    // Links are resolved first and the paths then compared part by part, not as text. So /a/bc is
    // not inside /a/b: the third part differs, although the text begins the same.
    std::error_code ec;
    const fs::path ra = fs::weakly_canonical(ExcludeTrailingSeparator(a), ec);
    const fs::path rb = fs::weakly_canonical(ExcludeTrailingSeparator(b), ec);
    auto ia = ra.begin(), ib = rb.begin();
    for (; ib != rb.end(); ++ia, ++ib)
        if (ia == ra.end() || *ia != *ib) return false;
    return true;
}

// The entries a copy left as they were, one a line (at most 30 named).
std::string KeptList(const std::vector<std::string>& kept) {
    // The closing line gives the total, not the remainder: with 45 entries, 30 are named and the
    // line says 45.
    std::string out;
    const std::size_t shown = std::min<std::size_t>(kept.size(), 30);
    for (std::size_t i = 0; i < shown; ++i)
        out += kBr + P(kept[i]);
    if (kept.size() > shown) out += kBr + B5("…等共 ") + std::to_string(kept.size()) + B5(" 項");
    return out;
}

// The folders the suite keeps in a data root.
bool IsSuiteDataFolder(const std::string& name) {
    for (const char* f : {"DB", "UpLoad", "Log", "DbTxt", "BIN"})
        if (SameNameNoCase(name, f)) return true;
    return false;
}

} // namespace

// Without the ProgramFiles variable the drive is taken from the first two characters of windir:
// C:\Windows gives C:/Program Files. If that is unset too, the result is /Program Files.
std::string GetProgramFilesFolder() {
    std::string pf = GetEnv("ProgramFiles");
    if (!pf.empty()) return ExcludeTrailingSeparator(NativePath(pf));
    return GetEnv("windir").substr(0, 2) + "/Program Files";
}

TFolders DefaultFolders() {
    const std::string pf = GetProgramFilesFolder();
    // the folder under which the suite keeps Documents/quvo/vkr/ without a
    // shared profile
    std::string drive = GetEnv("XDG_DATA_HOME");
    if (drive.empty() && !GetEnv("HOME").empty()) drive = PathJoin(GetEnv("HOME"), ".local/share/");
    return {IncludeTrailingSeparator(pf), GetALLUSERSPROFILEPath(), GetOSVersion(),
            IncludeTrailingSeparator(drive)};
}

// The No button, and a box that is closed without a choice, count as No for this one file, so what
// exists is kept in doubt.
int AskOverwriteUI(const std::string& folder, const std::string& name, const std::string& message) {
    MessageRequest r;
    r.Text = folder + "\n" + name + "\n" + message;
    r.Caption = B5("疑問訊息");
    r.Type = mtConfirmation;
    r.Buttons = mbYes | mbNo | mbYesToAll | mbNoToAll;
    switch (UI().Message(r)) {
    case mrYes:
        return amYes;
    case mrYesToAll:
        return amAll;
    case mrNoToAll:
        return amNone;
    default:
        return amNo;
    }
}

// The two folders end in a separator from here on, so the other methods append names to them
// directly. An empty ask function is replaced by the message box.
TMigration::TMigration(TFolders folders, TAskOverwrite ask) : f_(std::move(folders)), ask_(std::move(ask)) {
    f_.programFiles = IncludeTrailingSeparator(NativePath(f_.programFiles));
    f_.dataRoot = IncludeTrailingSeparator(NativePath(f_.dataRoot));
    if (!ask_) ask_ = AskOverwriteUI;
}

// Gives a path even when the folder does not exist, unlike OldInstall, which then answers an empty
// string.
std::string TMigration::OldRoot() const {
    const std::string found = FoundDir(f_.programFiles + "QUVO");
    return IncludeTrailingSeparator(found.empty() ? f_.programFiles + "QUVO" : found);
}

// Looked up afresh at each call. After RenameOldFolder has succeeded it finds nothing, and
// MoveOldData and EngineFiles then have no source to work on.
std::string TMigration::OldInstall() const {
    const std::string found = FoundDir(OldRoot() + "VKR");
    return found.empty() ? std::string() : IncludeTrailingSeparator(found);
}

// False means only that the code is unknown. A step that ran and failed still answers true, having
// reported the failure in a box.
bool TMigration::RunCode(const std::string& code) {
    if (code == "REN_VKR")
        RenameOldFolder();
    else if (code == "OVD_VKR")
        MoveOldData();
    else if (code == "BDE_VKR")
        EngineFiles();
    else if (code == "UIM_VKR")
        BeforeRemoval();
    else if (code == "D98_VKR")
        RemoveOldDataRoot();
    else
        return false;
    return true;
}

void TMigration::RenameOldFolder() {
    const std::string old = OldInstall();
    if (old.empty()) return;
    Box(P(ExcludeTrailingSeparator(old)) + kBr + B5("將舊系統目錄，變更名稱為：") + kBr + "752VKR",
        "舊系統目錄更名", mtInformation);
    // This also fails when a 752VKR folder exists from an earlier run, since RenameFolder does not
    // replace one.
    if (!RenameFolder(ExcludeTrailingSeparator(old), OldRoot() + "752VKR"))
        Box(B5("請確認舊系統下所有執行中的檔案已關閉，再重新執行。"), "舊系統目錄更名", mtError);
}

// Carries the master tables, then the periods, then the media files, and sets the old folders
// aside under a 752 name. Without an old installation only the table upgrade at the end takes
// place, and without a warning.
void TMigration::MoveOldData() {
    const std::string old = OldInstall();
    // A missing parent makes the paths below it empty as well, so testing oldCode and newCode
    // covers the whole chain.
    const std::string oldDb = old.empty() ? "" : FoundDir(old + "DB");
    const std::string oldCode = oldDb.empty() ? "" : FoundDir(oldDb + "/Code");
    const std::string newDb = FoundDir(f_.dataRoot + "DB");
    const std::string newCode = newDb.empty() ? "" : FoundDir(newDb + "/Code");
    const std::string note = B5("此為提示訊息，請按確定繼續執行");
    if (!old.empty() && (oldCode.empty() || newCode.empty())) {
        // nothing is moved, so nothing of the old installation is renamed or deleted
        const std::string why = newCode.empty()
                                    ? B5("新系統的資料目錄不存在：") + P(f_.dataRoot + "DB/Code") + kBr +
                                          B5("請先執行一次資料登錄程式，再重新執行資料移轉。")
                                    : B5("舊系統沒有基本資料目錄：") + P(old + "DB/Code");
        Box(B5("舊系統資料未移轉：舊系統目錄未更名，也未刪除任何檔案。") + kBr + why, "舊系統資料移轉",
            mtWarning);
    }
    if (!oldCode.empty() && !newCode.empty()) {
        if (HasDatabase(oldCode)) {
            Box(P(oldCode) + kBr + B5("將舊系統Code目錄，移轉基本資料至以下目錄") + kBr + P(newCode) + kBr +
                    note,
                "舊系統資料移轉", mtInformation);
            // Clears an answer for all files that an earlier copy may have left in mode_, which
            // would otherwise decide these tables without asking.
            mode_ = amYes;
            CopyMasterTables(oldCode, newCode);
        } else {
            // only the older engine's table files: nothing this program reads
            Box(P(oldCode) + kBr + B5("舊系統的基本資料為舊版資料庫引擎的資料表檔，無法移轉，") + kBr +
                    B5("營業人、代理人基本資料未移轉；請在舊系統以基本資料的匯出功能匯出，再於新系統匯入。"),
                "舊系統資料移轉", mtWarning);
        }

        Box(P(oldDb) + kBr + B5("將舊系統DB目錄，移轉DB資料至以下目錄") + kBr + P(newDb) + kBr + note,
            "舊系統資料移轉", mtInformation);
        // Existing files are kept without a question, apart from a period database that holds no
        // rows, which is filled with the old data.
        CopyFolder(oldDb, newDb, amNone);
        // Saved now because the UpLoad copy below empties kept_ again.
        const std::vector<std::string> keptDb = kept_;
        Box(P(oldDb) + kBr + B5("將變更以上目錄名稱，請關閉此目錄下正在執行的檔案，變更名稱為：") + kBr +
                "752DB" + kBr + note,
            "舊系統目錄更名", mtInformation);
        // Renaming comes after copying, and a second run then finds no DB folder and does not
        // carry the data again. CopyInteractive knows the 752 name and can still read from it.
        const bool renamed = RenameFolder(oldDb, old + "752DB");
        if (!renamed) Box(B5("目錄變更失敗，需變更的目錄下有檔案正在執行。"), "舊系統目錄更名", mtError);
        // a period (or file) the new installation has already is not carried
        if (!keptDb.empty())
            Box(B5("下列期別及檔案在新系統已存在，依規定不覆蓋新系統的檔案，舊系統的資料未移轉：") +
                    KeptList(keptDb) + kBr + B5("舊系統的資料保留在：") + P(renamed ? old + "752DB" : oldDb),
                "舊系統資料移轉", mtWarning);

        const std::string oldUp = FoundDir(old + "UpLoad");
        if (!oldUp.empty()) {
            std::string newUp = FoundDir(f_.dataRoot + "UpLoad");
            if (newUp.empty()) {
                newUp = f_.dataRoot + "UpLoad";
                std::error_code ec;
                fs::create_directories(newUp, ec);
            }
            Box(P(oldUp) + kBr + B5("將舊系統UpLoad目錄，移轉UpLoad資料至以下目錄") + kBr + P(newUp) + kBr +
                    note,
                "舊系統資料移轉", mtInformation);
            CopyFolder(oldUp, newUp, amNone);
            const std::vector<std::string> keptUp = kept_;
            Box(P(oldUp) + kBr + B5("將變更以上目錄名稱，請先關閉此目錄下正在執行的檔案，變更名稱為：") +
                    kBr + "752UpLoad" + kBr + note,
                "舊系統目錄更名", mtInformation);
            const bool upRenamed = RenameFolder(oldUp, old + "752UpLoad");
            if (!upRenamed)
                Box(B5("目錄變更失敗，需變更的目錄下有檔案正在執行。"), "舊系統目錄更名", mtError);
            if (!keptUp.empty())
                Box(B5("下列申報媒體檔在新系統已存在，依規定不覆蓋新系統的檔案，舊系統的檔案未移轉：") +
                        KeptList(keptUp) + kBr + B5("舊系統的檔案保留在：") +
                        P(upRenamed ? old + "752UpLoad" : oldUp),
                    "舊系統資料移轉", mtWarning);
        }
    }
    // These folders are dropped only when both Code folders were found. DeleteFolder looks up the
    // old installation again, so its VKR folder must still have its name here.
    if (!oldCode.empty() && !newCode.empty())
        for (const char* sub : {"Log", "DbTxt"}) {
            const std::string f = FoundDir(old + sub);
            if (!f.empty()) DeleteFolder(f);
        }
    // Runs after the copies so that periods just carried over are brought to the current form
    // along with those already there.
    if (!newDb.empty()) UpgradeTables(newDb);
}

// Looks for the engine's folder in two places. The files are copied over existing ones without
// asking, and only if the PUBLIC variable is set, but the old installation's own BDE folder is
// removed whether or not anything was copied.
void TMigration::EngineFiles() {
    std::string bde = FoundDir(f_.programFiles + "Borland/Common Files/BDE");
    if (bde.empty()) bde = FoundDir(f_.programFiles + "Common Files/Borland Shared/BDE");
    const std::string old = OldInstall();
    const std::string src = old.empty() ? "" : FoundDir(old + "BIN/BDE");
    if (!bde.empty() && !src.empty() && !GetEnv("PUBLIC").empty()) {
        Box(B5("安裝程式將自動設定資料庫引擎(BDE)路徑，若需要保留舊設定，\n\r請自行備份資料庫引擎設定檔("
               "IDAPI32.CFG)。"),
            "資料庫引擎設定", mtInformation);
        const std::string vista = FoundDir(src + "/Vista");
        if (!vista.empty()) CopyFolder(vista, bde, amAll);
    }
    if (!src.empty()) DeleteFolder(src);
}

void TMigration::BeforeRemoval() {
    // Only shows the notice; nothing is saved or deleted in this step.
    Box(B5("移除程式時會移除營業人(代理人)基本資料檔等資料，請以匯出方式，\n\r"
           "備份營業人(代理人)基本資料檔，避免被移除後需重新建檔。\n\r"
           "系統目前為暫停狀態，可以逕自進行備份後再移除，或者，\n\r"
           "拖曳本視窗後，取消移除，再關閉本視窗，完全取消移除作業。"),
        "系統移除訊息", mtInformation);
}

void TMigration::RemoveOldDataRoot() {
    // The oldest systems keep their data there still.
    if (f_.osVersion.rfind("1-4", 0) == 0) return;
    if (f_.driveRoot.empty()) return;
    const std::string docs = FoundDir(ExcludeTrailingSeparator(f_.driveRoot) + "/Documents");
    const std::string quvo = docs.empty() ? "" : FoundDir(docs + "/quvo");
    const std::string root = quvo.empty() ? "" : FoundDir(quvo + "/vkr");
    if (root.empty()) return;
    // Only the suite's folder goes, and never while it is the data root in use.
    if (Within(root, f_.dataRoot) || Within(f_.dataRoot, root)) return;
    if (!Within(root, quvo) || !Within(quvo, docs)) return; // reached through a link
    // a data root of the suite holds its code database
    const std::string code = FoundDir(FoundDir(root + "/DB") + "/Code");
    if (code.empty() || !HasDatabase(code)) return;
    // only the folders the suite keeps there go; anything else stays
    for (const auto& e : Entries(root))
        if (IsDir(e.path().string()) && IsSuiteDataFolder(e.path().filename().string()))
            DeleteTree(e.path().string());
    std::error_code ec;
    // The inner folder goes first, since quvo can only become empty once vkr is gone. A folder
    // that still holds something of the user's stays, and so does Documents.
    for (const std::string& f : {root, quvo})
        if (fs::is_empty(f, ec) && !ec) fs::remove(f, ec);
}

// Copies the chosen parts one after the other and sums them up in one closing box. A part whose
// source or destination is missing is reported and skipped, and the other is still tried.
bool TMigration::CopyInteractive(const TCopyChoice& c) {
    done_ = false;
    mode_ = c.answerMode;
    const std::string source = IncludeTrailingSeparator(NativePath(c.source));
    const std::string dest = IncludeTrailingSeparator(NativePath(c.destination));
    struct Part {
        bool on;
        const char *sub, *noSource, *noDest;
    } const parts[] = {
        {c.database, "DB", "來源端「資料庫檔案」DB目錄不存在！", "目的端「資料庫檔案」目錄不存在！"},
        {c.media, "UpLoad", "來源端「申報媒體檔」UpLoad目錄不存在！", "目的端「申報媒體檔」目錄不存在！"},
    };
    int copied = 0;
    std::vector<std::string> kept;
    bool codeLeft = false;
    for (const auto& part : parts) {
        if (!part.on) continue;
        std::string from = FoundDir(source + part.sub);
        // the folder the data move renamed it to in the old installation
        if (from.empty()) from = FoundDir(source + "752" + part.sub);
        if (from.empty()) {
            Box(B5(part.noSource), "資料移轉錯誤", mtError);
            continue;
        }
        // The destination root has to exist already; only the DB or UpLoad folder below it is
        // created.
        if (!IsDir(dest)) {
            Box(B5(part.noDest), "資料移轉錯誤", mtError);
            continue;
        }
        done_ = true;
        std::string to = FoundDir(dest + part.sub);
        if (to.empty()) {
            to = dest + part.sub;
            std::error_code ec;
            fs::create_directory(to, ec);
        }
        // Passing mode_ on lets an answer for all files given during the DB copy hold for UpLoad
        // too.
        CopyFolder(from, to, mode_);
        // CopyFolder starts copied_ and kept_ anew, so both are gathered after each part. The
        // part's name goes before each kept entry: period 11411 becomes DB/11411.
        copied += copied_;
        for (const auto& k : kept_)
            kept.push_back(std::string(part.sub) + "/" + k);
        if (std::string(part.sub) == "DB" && !FoundDir(from + "/Code").empty()) codeLeft = true;
    }
    // Still false when no part could start, in which case the summary is left out.
    if (!done_) return false;
    // what was carried, what was kept and what this copy never carries
    std::string text = B5("移轉作業完成！") + kBr + B5("已複製 ") + std::to_string(copied) + B5(" 個檔案。");
    if (!kept.empty()) text += kBr + B5("下列檔案已存在，未覆蓋：") + KeptList(kept);
    if (codeLeft)
        text += kBr + B5("基本資料目錄 Code（營業人、代理人基本資料）不在此作業移轉，未複製；") + kBr +
                B5("請以基本資料的匯出、匯入移轉。");
    Box(text, "移轉作業訊息", mtInformation);
    return true;
}

// Asks only while mode_ lies below amAll; an answer for all stays in mode_ and settles later
// questions silently. Odd values mean overwrite and even ones keep, so the enumerators' numbers
// matter: amNone has to be even and not below amAll.
bool TMigration::Ask(const std::string& folder, const std::string& name, const std::string& message) {
    if (mode_ < amAll) mode_ = ask_(folder, name, message);
    return mode_ % 2 == 1;
}

// Counts and kept entries cover this one call, and mode sets how its first conflict is handled.
void TMigration::CopyFolder(const std::string& source, const std::string& destination, int mode) {
    mode_ = mode;
    copied_ = 0;
    kept_.clear();
    CopyEntries(ExcludeTrailingSeparator(source), ExcludeTrailingSeparator(destination), {});
}

// relative is the path below the starting folder, empty at the top and 11411/ one level down. A
// kept plain file there is listed as 11411/name, while a kept database is listed as 11411, or as a
// dot when it lies at the top.
void TMigration::CopyEntries(const std::string& source, const std::string& destination,
                             const std::string& relative) {
    for (const auto& e : Entries(source)) {
        const std::string from = e.path().string(), name = e.path().filename().string();
        std::error_code ec;
        const auto st = fs::symlink_status(from, ec);
        // Looked up without regard to case, so an entry spelled differently is met as the same one
        // and not doubled beside it.
        const std::string existing = FindFileNoCase(destination, name);
        const std::string target = existing.empty() ? destination + "/" + name : existing;
        if (fs::is_directory(st)) {
            // Skipped at any depth: its tables are only replaced one by one in CopyMasterTables,
            // not as a whole file.
            if (SameNameNoCase(name, "Code")) continue;
            // A file or link in the way of the folder also ends up here. The whole subfolder is
            // then left out, and the copy goes on with its neighbours.
            if (!IsDir(target) && !fs::create_directory(target, ec)) {
                Box(P(destination) + "/" + kBr + P(name) + kBr + B5("目錄建立失敗！"), "資料移轉錯誤",
                    mtError);
                done_ = false;
                continue;
            }
            CopyEntries(from, target, relative + name + "/");
            continue;
        }
        // links, devices and the engine's journal files are not copied on their own
        if (!fs::is_regular_file(st) || IsJournalFile(name)) continue;
        const bool database = name == kDatabaseFileName;
        // a period the new installation has made but holds no row in (as its
        // first start makes the chosen one) takes the old period's data
        const bool emptyDatabase = database && !existing.empty() && DatabaseIsEmpty(destination);
        if (!existing.empty() && !emptyDatabase &&
            !Ask(destination + "/", name, B5("檔案已存在，是否覆蓋？"))) {
            // a database file stands for its folder (a period)
            kept_.push_back(!database          ? relative + name
                            : relative.empty() ? std::string(".")
                                               : relative.substr(0, relative.size() - 1));
            continue;
        }
        // CopyDatabase gets the folder, not the file, because it opens the database there and
        // takes in the journals that were skipped above.
        const bool ok = database ? CopyDatabase(source, target) : PlainCopy(from, target);
        if (ok) ++copied_;
        if (!ok) {
            Box(P(destination) + "/" + kBr + P(name) + kBr + B5("文件複製失敗！"), "資料移轉錯誤", mtError);
            done_ = false;
        }
    }
}

// Deletes only what lies below the old installation. With old as /pf/QUVO/VKR/, the folder
// /pf/QUVO/VKR/Log passes, but VKR itself is too short and VKR2/Log does not match the beginning.
// The comparison minds case, so callers pass paths as FoundDir returns them.
bool TMigration::DeleteFolder(const std::string& folder) {
    const std::string old = OldInstall();
    const std::string f = ExcludeTrailingSeparator(NativePath(folder));
    if (old.empty() || !IsDir(f) || f.size() <= old.size() || f.compare(0, old.size(), old) != 0 ||
        !StaysInside(old, f.substr(old.size()))) {
        Box(P(f) + kBr + B5("目錄刪除失敗！"), "資料刪除錯誤", mtError);
        return false;
    }
    return DeleteTree(f);
}

// Replaces the two master tables one at a time. A table the old database lacks is skipped, and the
// new one keeps its rows.
void TMigration::CopyMasterTables(const std::string& oldCode, const std::string& newCode) {
    if (!HasDatabase(oldCode)) return;
    try {
        auto src = Connection::ForFolder(oldCode);
        auto dst = Connection::ForFolder(newCode);
        for (const char* table : {"VKRDB1_AgentContact", "VKRDB1_Applyer"}) {
            const std::string from = StoredTableName(*src, table);
            if (from.empty()) continue;
            const std::string to = StoredTableName(*dst, table);
            // A missing or empty table in the new database counts as zero rows and is filled
            // without a question.
            const long long held = to.empty() ? 0 : RowCount(*dst, to);
            if (held > 0) {
                // the question says what Yes and No each keep
                const std::string oldRows = std::to_string(RowCount(*src, from));
                const std::string newRows = std::to_string(held);
                const std::string message = B5("檔案已存在，是否覆蓋？") + "\n" + B5("舊系統 ") + oldRows +
                                            B5(" 筆，新系統 ") + newRows + B5(" 筆：") + "\n" +
                                            B5("「是」以舊系統的 ") + oldRows + B5(" 筆取代新系統的 ") +
                                            newRows + B5(" 筆；「否」保留新系統的 ") + newRows +
                                            B5(" 筆，舊系統的資料不移轉。");
                if (!Ask(newCode + "/", table, message)) continue;
            }
            // A failure here is rolled back for this table alone, and the next one is still tried.
            // The outer handler is for errors outside the replacement, such as a database that
            // does not open.
            try {
                ReplaceTable(*src, from, *dst, to);
            } catch (const std::exception& e) {
                Box(ExceptionMessage(e) + kBr + table + kBr + B5("文件複製失敗！"), "資料移轉錯誤", mtError);
                done_ = false;
            }
        }
    } catch (const std::exception& e) {
        Box(ExceptionMessage(e), "資料移轉錯誤", mtError);
        done_ = false;
    }
}

// True also when there is no code database yet and so nothing to upgrade; false only after an
// error has been shown.
bool TMigration::UpgradeTables(const std::string& dbFolder) {
    const std::string db = ExcludeTrailingSeparator(NativePath(dbFolder));
    const std::string code = FoundDir(db + "/Code");
    if (code.empty() || !HasDatabase(code)) return true; // set up by the data-entry program's first start
    std::vector<std::string> periods;
    FindPeriodFolders(db, code, periods);
    try {
        // Missing tables are created before the upgrades run on the period. An error ends the
        // loop, so the periods after it stay as they were until the next run.
        for (const auto& period : periods) {
            CreateMissingPeriodTables(period);
            TSchemaUpgradeContext ctx;
            ctx.PeriodDatabase = period;
            ctx.CodeDatabase = code;
            ctx.DataYM = fs::path(period).filename().string();
            RunSchemaUpgrades(ctx);
        }
        // Without a period there is no period database to hand over, so only the two steps for the
        // code database are run.
        if (periods.empty()) {
            TSchemaUpgradeContext ctx;
            ctx.CodeDatabase = code;
            CheckAPPLYERTable(ctx);
            UpdateTaoyunCity(ctx);
        }
    } catch (const EVkrCancel&) {
        // A cancellation goes on to the caller instead of being shown as an update error.
        throw;
    } catch (const std::exception& e) {
        Box(ExceptionMessage(e), "資料更新錯誤", mtError);
        return false;
    }
    return true;
}

} // namespace vkr::datrel
