/*
 * Brings the rows of the code tables from a data folder's CSV files into the database of a code
 * folder. LoadCodeDataOrSay wraps InstallCodeData, which first creates missing tables, then
 * compares the VERSION file with the stored version, then reads and checks the files, and only
 * after that replaces rows. Each database access goes through a FolderDatabase opened on the code
 * folder. File texts are UTF-8 and are converted to Big5 on the way in.
 */
#include "entry/shell/vkrDMData.h"

#include "entry/shell/VkrCodeTables.h"

#include "platform/bde/Connection.h"
#include "platform/bde/DBTables.h"
#include "platform/bde/LocalSql.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vkr {

namespace {

// The tables a code folder needs: the code tables in their one form, and the
// version of the loaded data.
std::vector<std::pair<std::string, std::string>> TableStatements() {
    // CodeTableNames decides which tables are created, CodeDataTables which ones are filled; a
    // table named only by the first is created and its rows are left alone.
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& name : CodeTableNames())
        out.emplace_back(name, CodeTableStatement(name));
    out.emplace_back("VKRDB0_DATA_VERSION",
                     "CREATE TABLE \"VKRDB0_DATA_VERSION.DB\" (NAME Char(20), VERSION Integer,"
                     " PRIMARY KEY(NAME))");
    return out;
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as stored, line ends included. A file that cannot be opened
    // gives "", the same as an empty one, so a caller that must tell them apart has to test for
    // the file first.
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A database name of our own for the folder being installed.
class FolderDatabase {
public:
    explicit FolderDatabase(const std::string& folder) {
        // The counter gives each object its own database name ("VKR_CODE_DATA_1", then
        // "VKR_CODE_DATA_2"). InstallCodeData needs this: its own object is still open while
        // InstalledCodeDataVersion opens a second one on the same folder.
        static int serial = 0;
        name_ = "VKR_CODE_DATA_" + std::to_string(++serial);
        db_.SetDatabaseName(name_);
        db_.SetPath(folder);
        db_.Open();
    }
    TDatabase& db() { return db_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    TDatabase db_;
};

bool TableHasRows(FolderDatabase& fd, const std::string& table) {
    TQuery q;
    q.DatabaseName = fd.name();
    // A table name cannot be bound as a parameter, so it is joined into the text; callers pass
    // names from the program's own table list. COUNT gives one row even for an empty table, so no
    // Eof test is needed.
    q.SQL.Add("SELECT COUNT(*) AS N FROM " + table);
    q.Open();
    const bool any = q.FieldByName("N")->AsInteger() > 0;
    q.Close();
    return any;
}

} // namespace

const std::vector<std::string>& InstalledCodeTables() {
    return CodeDataTables();
}

std::string CodeDataFolder() {
    // The variable wins without a test that the folder exists; a wrong path shows up later as a
    // missing data file.
    std::string env = GetEnv("VKR_DATA_DIR");
    if (!env.empty()) return IncludeTrailingSeparator(env);
    std::string beside = PathJoin(ProgramFolder(), "data/");
#ifdef VKR_SOURCE_DATA_DIR
    const std::string source = IncludeTrailingSeparator(VKR_SOURCE_DATA_DIR);
    if (!std::filesystem::is_directory(beside)) return source;
    // A program of the build tree reads the source tree's data files until a
    // code-data update writes some beside it; the files that update did not
    // bring are then taken from the source tree once, so the folder beside
    // the program holds a whole set and the update's files are the ones read.
    // Where they cannot be copied the source tree's set is read as before.
    std::error_code ec;
    if (!std::filesystem::equivalent(NativePath(beside), NativePath(source), ec)) {
        std::vector<std::string> files = InstalledCodeTables();
        for (std::string& f : files)
            f += ".csv";
        files.push_back("VERSION");
        for (const std::string& f : files) {
            const std::string have = NativePath(PathJoin(beside, f)), from = NativePath(PathJoin(source, f));
            // A file already beside the program is kept, even if the source tree's differs. One
            // the source tree lacks as well is passed over here and reported by InstallCodeData
            // when it is a table's file.
            if (std::filesystem::exists(have, ec) || !std::filesystem::is_regular_file(from, ec)) continue;
            if (!std::filesystem::copy_file(from, have, ec)) return source;
        }
    }
#endif
    return beside;
}

int ShippedCodeDataVersion(const std::string& dataFolder) {
    std::string text = ReadFile(PathJoin(dataFolder, "VERSION"));
    // stoi takes the leading number and ignores what follows, so "12" with a line end gives 12.
    // Text without a number, or one too large for int, throws and counts as version 0.
    try {
        return text.empty() ? 0 : std::stoi(text);
    } catch (const std::exception&) {
        return 0;
    }
}

int InstalledCodeDataVersion(const std::string& codeFolder) {
    FolderDatabase fd(codeFolder);
    // A new folder has no version table yet; asking first gives 0 instead of a failing query.
    if (!fd.db().TableExists("VKRDB0_DATA_VERSION")) return 0;
    TQuery q;
    q.DatabaseName = fd.name();
    q.SQL.Add("SELECT VERSION FROM VKRDB0_DATA_VERSION WHERE NAME = :N");
    q.ParamByName("N").SetAsString("CODE");
    q.Open();
    int v = q.Eof() ? 0 : static_cast<int>(q.FieldByName("VERSION")->AsInteger());
    q.Close();
    return v;
}

bool InstallCodeData(const std::string& codeFolder, const std::string& dataFolder) {
    std::filesystem::create_directories(NativePath(codeFolder));
    FolderDatabase fd(codeFolder);
    TDatabase& db = fd.db();
    // This runs before the version test and outside the transaction, so missing tables are created
    // even when no rows are loaded or a data file is refused.
    for (const auto& [table, sql] : TableStatements())
        if (!db.TableExists(table)) db.Execute(sql);

    int shipped = ShippedCodeDataVersion(dataFolder);
    int installed = InstalledCodeDataVersion(codeFolder);
    bool empty = true;
    {
        TQuery q;
        q.DatabaseName = fd.name();
        q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_CODE");
        q.Open();
        empty = q.FieldByName("N")->AsInteger() == 0;
        q.Close();
    }
    // Rows are kept when the loaded version is equal or higher: installed 5 and shipped 5 returns
    // false, shipped 6 loads. An empty VKRDB1_CODE loads whatever the versions say, even with
    // shipped 0.
    if (!empty && installed >= shipped) return false;

    // Read every file before anything is changed.
    struct Load {
        std::string table;
        std::vector<std::string> columns;
        std::vector<std::vector<std::string>> rows;
    };
    std::vector<Load> loads;
    for (const std::string& table : InstalledCodeTables()) {
        std::string path = PathJoin(dataFolder, table + ".csv");
        // ReadFile would return "" for a missing file, so its absence is caught here to get a
        // message of its own.
        if (!std::filesystem::exists(path)) throw ECodeDataError(B5("找不到資料檔:") + Utf8ToBig5(path));
        CodeDataRows checked = CheckCodeDataRows(ReadFile(path), path);
        if (checked.rows.empty() && TableHasRows(fd, table))
            // a file of column names only never empties a table that holds rows
            throw ECodeDataError(B5("資料檔格式錯誤:") + Utf8ToBig5(path) + B5("：檔案沒有資料列"));
        Load l;
        l.table = table;
        auto def = db.Connection()->Table(table);
        const std::vector<std::string>& header = checked.header;
        // Positions of the header columns that the table also has, names compared without regard
        // to case. With header A, X, B and a table lacking X, use becomes {0, 2} and the values of
        // X are dropped.
        std::vector<int> use;
        for (size_t c = 0; c < header.size(); ++c) {
            bool known = false;
            for (const auto& col : def->columns)
                if (SameText(col.name, header[c])) known = true;
            if (known) {
                l.columns.push_back(header[c]);
                use.push_back(static_cast<int>(c));
            }
        }
        for (const CsvRecord& row : checked.rows) {
            std::vector<std::string> values;
            // Values follow the order of l.columns, which the numbered parameters below rely on. A
            // row must have as many fields as the header, since the header's positions index it.
            for (int c : use)
                values.push_back(Utf8ToBig5(row.fields[static_cast<size_t>(c)]));
            l.rows.push_back(std::move(values));
        }
        loads.push_back(std::move(l));
    }

    // Deletes, inserts and the version row stand or fall together; otherwise a failure midway
    // could leave emptied tables or a version that does not match the rows.
    db.StartTransaction();
    try {
        for (const Load& l : loads) {
            TQuery del;
            del.DatabaseName = fd.name();
            del.SQL.Add("DELETE FROM " + l.table);
            del.ExecSQL();
            std::string cols, marks;
            // Two columns A and B give "A, B" and ":p0, :p1", so one prepared statement serves all
            // rows of the table.
            for (size_t c = 0; c < l.columns.size(); ++c) {
                cols += (c ? ", " : "") + l.columns[c];
                marks += (c ? ", :p" : ":p") + std::to_string(c);
            }
            TQuery ins;
            ins.DatabaseName = fd.name();
            ins.SQL.Add("INSERT INTO " + l.table + " (" + cols + ") VALUES (" + marks + ")");
            for (const auto& row : l.rows) {
                for (size_t c = 0; c < row.size(); ++c) {
                    TParam& p = ins.ParamByName("p" + std::to_string(c));
                    // The parameters are reused from row to row, so an empty field has to be
                    // cleared explicitly or the previous row's value would be inserted again.
                    if (row[c].empty())
                        p.Clear();
                    else
                        p.SetAsString(row[c]);
                }
                ins.ExecSQL();
            }
        }
        TQuery ver;
        ver.DatabaseName = fd.name();
        // Deleting first works whether or not a version row exists; NAME is the primary key, so a
        // second "CODE" row would be refused.
        ver.SQL.Add("DELETE FROM VKRDB0_DATA_VERSION WHERE NAME = :N");
        ver.ParamByName("N").SetAsString("CODE");
        ver.ExecSQL();
        ver.SQL.Clear();
        ver.SQL.Add("INSERT INTO VKRDB0_DATA_VERSION (NAME, VERSION) VALUES (:N, :V)");
        ver.ParamByName("N").SetAsString("CODE");
        ver.ParamByName("V").SetAsInteger(shipped);
        ver.ExecSQL();
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
    return true;
}

void LoadCodeDataOrSay(const std::string& codeFolder, const std::string& dataFolder) {
    // Only ECodeDataError is turned into a message. Errors of the database engine or the file
    // system pass on to the caller.
    try {
        InstallCodeData(codeFolder, dataFolder);
    } catch (const ECodeDataError& e) {
        static std::set<std::string> said;
        // The whole message text is the key, so a different file or line is still announced while
        // a repeated one stays silent.
        if (said.insert(e.Message()).second)
            ShowMessage(e.Message() + "\r" + B5("代碼資料未更新，繼續使用代碼資料庫原有的資料。"));
    }
}

} // namespace vkr
