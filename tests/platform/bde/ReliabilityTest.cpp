// Several programs on one period folder, and programs that die half-way.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/bde/DBTables.h"
#include "platform/bde/DbTestUtil.h"
#include "platform/core/Big5.h"

namespace {

const char* kCreate =
    "CREATE TABLE \"VKRDB1_BUYSALE.DB\" (BAN Char(8), SERIAL_NO_N7 Numeric, FORMAT_CD Char(2), "
    "SALE_AMT_N12 Numeric, BUSI_TAX_N10 Numeric, PRIMARY KEY(BAN, SERIAL_NO_N7))";

void MakeTable(const std::string& folder) {
    TDatabase db("SETUP", folder);
    db.Execute(kCreate);
}

void AddInvoice(TTable& t, int i) {
    t.Append();
    t.FieldByName("BAN")->SetAsString(i % 2 ? "11111111" : "22222222");
    t.FieldByName("SERIAL_NO_N7")->SetAsFloat(i);
    t.FieldByName("FORMAT_CD")->SetAsString("21");
    t.FieldByName("SALE_AMT_N12")->SetAsFloat(100);
    t.FieldByName("BUSI_TAX_N10")->SetAsFloat(5);
    t.Post();
}

int64_t Count(const std::string& folder) {
    TDatabase db("CHECK", folder);
    TQuery q;
    q.DatabaseName = "CHECK";
    q.SQL.Add("SELECT COUNT(*) AS N FROM VKRDB1_BUYSALE");
    q.Open();
    return q.FieldByName("N")->AsInteger();
}

std::string IntegrityCheck(const std::string& folder) {
    TDatabase db("CHECK", folder);
    TQuery q;
    q.DatabaseName = "CHECK";
    q.SQL.Add("PRAGMA integrity_check");
    q.Open();
    return q.Fields()[0]->AsString();
}

// Runs fn in a child process; the child's exit code is 0 when fn returned and
// 1 when it raised (its message goes to the pipe).
pid_t Child(int fd, const std::function<void()>& fn) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 0;
        try {
            fn();
        } catch (const Exception& e) {
            std::string m = "E" + e.Message();
            (void)!::write(fd, m.data(), m.size());
            rc = 1;
        } catch (...) {
            rc = 1;
        }
        ::_exit(rc);
    }
    return pid;
}

char ReadByte(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : '\0';
}

TEST(Reliability, KilledInTheMiddleOfALargeInsertKeepsExactlyTheCommittedRows) {
    vkrtest::TempFolder tmp;
    std::string folder = tmp.Sub("11201");
    MakeTable(folder);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    pid_t pid = Child(p[1], [&] {
        TDatabase db("REL", folder);
        TTable t;
        t.DatabaseName = "REL";
        t.TableName = "VKRDB1_BUYSALE.DB";
        t.Open();
        db.StartTransaction();
        for (int i = 0; i < 5000; ++i)
            AddInvoice(t, i);
        db.Commit();
        (void)!::write(p[1], "A", 1);
        db.StartTransaction();
        for (int i = 5000; i < 105000; ++i) {
            AddInvoice(t, i);
            if (i == 55000) (void)!::write(p[1], "B", 1);
        }
        // not reached in time: the parent kills us first
        ::pause();
        db.Commit();
    });
    EXPECT_EQ(ReadByte(p[0]), 'A');
    EXPECT_EQ(ReadByte(p[0]), 'B');
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ::close(p[0]);
    ::close(p[1]);

    EXPECT_EQ(IntegrityCheck(folder), "ok");
    EXPECT_EQ(Count(folder), 5000);
    // and the folder stays usable
    TDatabase db("AFTER", folder);
    TTable t;
    t.DatabaseName = "AFTER";
    t.TableName = "VKRDB1_BUYSALE";
    t.Open();
    AddInvoice(t, 5000);
    t.Last();
    EXPECT_EQ(t.FieldByName("BAN")->AsString(), "22222222");
    EXPECT_EQ(t.FieldByName("SERIAL_NO_N7")->AsInteger(), 5000);
    EXPECT_EQ(t.RecordCount(), 5001);
}

TEST(Reliability, WriterAndStatisticsReaderSideBySide) {
    vkrtest::TempFolder tmp;
    std::string folder = tmp.Sub("11201");
    MakeTable(folder);
    int w[2], r[2];
    ASSERT_EQ(::pipe(w), 0);
    ASSERT_EQ(::pipe(r), 0);
    const auto runFor = std::chrono::seconds(3);

    pid_t writer = Child(w[1], [&] {
        TDatabase db("WRITER", folder);
        TTable t;
        t.DatabaseName = "WRITER";
        t.TableName = "VKRDB1_BUYSALE";
        t.Open();
        auto end = std::chrono::steady_clock::now() + runFor;
        int i = 0;
        while (std::chrono::steady_clock::now() < end) {
            // single posts and short transactions, as the entry screens and imports write
            if (i % 3 == 0) {
                db.StartTransaction();
                for (int k = 0; k < 50; ++k)
                    AddInvoice(t, i++);
                db.Commit();
            } else {
                AddInvoice(t, i++);
            }
        }
        std::string n = "N" + std::to_string(i);
        (void)!::write(w[1], n.data(), n.size());
    });
    pid_t reader = Child(r[1], [&] {
        TDatabase db("READER", folder);
        auto end = std::chrono::steady_clock::now() + runFor;
        long reads = 0;
        double last = 0;
        while (std::chrono::steady_clock::now() < end) {
            TQuery q;
            q.DatabaseName = "READER";
            q.SQL.Add("SELECT BAN, COUNT(*) AS N, SUM(SALE_AMT_N12) AS AMT, SUM(BUSI_TAX_N10) AS TAX FROM "
                      "VKRDB1_BUYSALE");
            q.SQL.Add("WHERE FORMAT_CD LIKE :f GROUP BY BAN");
            q.ParamByName("f").SetAsString("2%");
            q.Open();
            double total = 0;
            for (q.First(); !q.Eof(); q.Next()) {
                total += q.FieldByName("AMT")->AsFloat();
                if (q.FieldByName("TAX")->AsFloat() * 20 != q.FieldByName("AMT")->AsFloat())
                    throw Exception("sums do not match");
            }
            if (total < last) throw Exception("statistics went backwards");
            last = total;
            ++reads;
        }
        std::string n = "N" + std::to_string(reads);
        (void)!::write(r[1], n.data(), n.size());
    });
    int ws = 0, rs = 0;
    ::waitpid(writer, &ws, 0);
    ::waitpid(reader, &rs, 0);
    auto drain = [](int fd) {
        char buf[512] = {};
        ssize_t n = ::read(fd, buf, sizeof buf - 1);
        return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    ::close(w[1]);
    ::close(r[1]);
    std::string wout = drain(w[0]), rout = drain(r[0]);
    ::close(w[0]);
    ::close(r[0]);
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0) << wout;
    ASSERT_TRUE(WIFEXITED(rs) && WEXITSTATUS(rs) == 0) << rout;
    ASSERT_EQ(wout[0], 'N');
    ASSERT_EQ(rout[0], 'N');
    long written = std::stol(wout.substr(1));
    EXPECT_GT(written, 0);
    EXPECT_GT(std::stol(rout.substr(1)), 0);
    EXPECT_EQ(Count(folder), written);
}

// The check program keeps its period file open while it asks whether a table
// is there, then starts the upload program, which writes the file and ends.
// Asking must not drop the check program's hold on the file: else the upload
// program, closing last, folds the write-ahead log into the file and removes
// it, and the check program goes on reading what it had seen before.
TEST(Reliability, AProgramReadsWhatAnotherWroteAfterAskingWhetherATableIsThere) {
    vkrtest::TempFolder tmp;
    std::string folder = tmp.Sub("11201");
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    // The writer starts before this side opens anything, so that it shares
    // nothing with it.
    pid_t writer = Child(done[1], [&] {
        if (ReadByte(go[0]) != 'G') return;
        auto update = [](const char* mark) {
            TQuery q;
            q.DatabaseName = "UPLOAD";
            q.SQL.Add("UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = :S WHERE BAN = :BAN");
            q.ParamByName("S").SetAsString(mark);
            q.ParamByName("BAN").SetAsString("12345675");
            q.ExecSQL();
            if (q.RowsAffected() != 1) throw Exception("no row updated");
        };
        // An earlier run of the upload program, which closes the file at its
        // end; then one that is still running when the other side reads.
        {
            TDatabase db("UPLOAD", folder);
            update("9");
        }
        TDatabase db("UPLOAD", folder);
        update("0");
        (void)!::write(done[1], "D", 1);
        ReadByte(go[0]);
    });
    auto db = std::make_unique<TDatabase>("CHECK", folder);
    db->Execute("CREATE TABLE VKRDB1_LAST_UPLOAD (BAN Char(8), QRY_SEN Char(1), PRIMARY KEY(BAN))");
    db->Execute("INSERT INTO VKRDB1_LAST_UPLOAD VALUES ('12345675', '1')");
    auto mark = [] {
        TQuery q;
        q.DatabaseName = "CHECK";
        q.SQL.Add("SELECT QRY_SEN FROM VKRDB1_LAST_UPLOAD WHERE BAN = :BAN");
        q.ParamByName("BAN").SetAsString("12345675");
        q.Open();
        return q.FieldByName("QRY_SEN")->AsString();
    };
    EXPECT_EQ(mark(), "1");
    EXPECT_TRUE(vkr::TableFileExists(folder + "/VKRDB1_LAST_UPLOAD.DB"));
    EXPECT_FALSE(vkr::TableFileExists(folder + "/VKRDB1_BUYSALE.DB"));
    EXPECT_FALSE(vkr::TableFileExists(tmp.Path() + "/none/VKRDB1_LAST_UPLOAD.DB"));
    (void)!::write(go[1], "G", 1);
    char answer = ReadByte(done[0]);
    const std::string seen = answer == 'D' ? mark() : "";
    (void)!::write(go[1], "R", 1);
    int ws = 0;
    ::waitpid(writer, &ws, 0);
    for (int fd : {go[0], go[1], done[0], done[1]})
        ::close(fd);
    ASSERT_EQ(answer, 'D');
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    EXPECT_EQ(seen, "0");
    EXPECT_EQ(mark(), "0");
    // What this side writes now is in the file once it is closed.
    db->Execute("UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = '2'");
    db.reset();
    TDatabase again("CHECK", folder);
    EXPECT_EQ(mark(), "2");
}

} // namespace

// Opening a folder's database must not drop the locks this program already
// holds on that file through another connection (an attached period file, a
// copy opened by the engine directly): POSIX locks belong to the process, and
// any other handle of the file that is closed releases them all.
TEST(Reliability, OpeningAFolderKeepsTheLocksOfAConnectionAlreadyOnTheFile) {
    vkrtest::TempFolder tmp;
    std::string folder = tmp.Sub("11202");
    {
        TDatabase make("MAKE", folder);
        make.Execute("CREATE TABLE T (A Char(1))");
        make.Execute("INSERT INTO T VALUES ('1')");
    }
    const std::string file = folder + "/" + vkr::kDatabaseFileName;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "SELECT * FROM T", nullptr, nullptr, nullptr), SQLITE_OK);
    // Another process asks whether anyone holds a lock on the file.
    auto lockedForOthers = [&file] {
        pid_t pid = ::fork();
        if (pid == 0) {
            int fd = ::open(file.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = 0;
            fl.l_len = 0;
            const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
            ::_exit(locked ? 0 : 1);
        }
        int ws = 0;
        ::waitpid(pid, &ws, 0);
        return WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
    };
    ASSERT_TRUE(lockedForOthers());
    {
        TDatabase db("OTHER", folder);
        TQuery q;
        q.DatabaseName = "OTHER";
        q.SQL.Add("SELECT A FROM T");
        q.Open();
        EXPECT_EQ(q.FieldByName("A")->AsString(), "1");
    }
    EXPECT_TRUE(lockedForOthers());
    sqlite3_close_v2(raw);
}

namespace {

// A folder that cannot be written and a full disk are told in plain words
// with the folder, whichever statement met them, and are storage faults
// (trying again does not help); other errors are not.
TEST(Reliability, StorageFaultsAreToldWithTheFolder) {
    vkrtest::TempFolder dir;
    const std::string folder = dir.Path() + "/period";
    std::filesystem::create_directories(folder);
    MakeTable(folder);
    TDatabase db("FAULTS", folder);
    struct Case {
        const char* what;
        const char* setup;
        const char* message;
        bool storage;
    } cases[] = {
        {"read-only", "PRAGMA query_only = 1", "資料庫目錄無法寫入", true},
        {"full", "PRAGMA max_page_count = 1", "磁碟空間已滿", true},
        {"syntax", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setup) db.Execute(c.setup);
        std::string insert = "INSERT INTO \"VKRDB1_BUYSALE.DB\" (BAN, SERIAL_NO_N7, FORMAT_CD) VALUES ";
        for (int i = 0; i < 400; ++i)
            insert += std::string(i ? ", " : "") + "('1111111" + std::to_string(i % 10) + "', " + std::to_string(i) +
                      ", '" + std::string(2, 'x') + "')";
        try {
            db.Execute(c.setup ? insert : "INSERT INTO nowhere VALUES (1)");
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.IsStorageFault(), c.storage) << vkr::Big5ToUtf8(e.Message());
            if (c.message) {
                EXPECT_NE(e.Message().find(vkr::B5(c.message)), std::string::npos) << vkr::Big5ToUtf8(e.Message());
                EXPECT_NE(e.Message().find("period"), std::string::npos) << vkr::Big5ToUtf8(e.Message());
            }
        }
        db.Execute("PRAGMA query_only = 0");
    }
}

} // namespace
