#include "platform/win/Registry.h"
#include "platform/core/Big5.h"
#include "platform/win/StoreTempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using vkr::B5;
using vkr::RegDataType;
using vkr::Registry;
using vkr::RegRoot;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("VKR_REGISTRY_DIR", dir_.Path().c_str(), 1); }
    void TearDown() override { ::unsetenv("VKR_REGISTRY_DIR"); }
    vkrtest::TempDir dir_;
};

TEST_F(RegistryTest, StoreLivesInTheConfiguredFolder) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
    reg.WriteString("DBPath", "/data/DB/");
    EXPECT_TRUE(std::filesystem::exists(dir_.Path() + "HKCU.sqlite"));
    EXPECT_EQ(vkr::RegistryFolder(), dir_.Path());
}

TEST_F(RegistryTest, KeyAndValueNamesIgnoreCase) {
    {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
        reg.WriteString("DataYM", "10204");
    }
    // The spellings the programs use all reach the same key.
    for (const char* spelling :
         {"SOFTWARE\\Quvo\\VKR", "\\SOFTWARE\\Quvo\\VKR", "software/quvo/vkr/", "Software\\\\Quvo\\Vkr"}) {
        Registry reg;
        ASSERT_TRUE(reg.OpenKey(spelling, false)) << spelling;
        EXPECT_EQ(reg.ReadString("DATAYM"), "10204") << spelling;
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\QUVO\\VKR", false));
    reg.WriteString("dataym", "10206"); // replaces, does not add
    EXPECT_EQ(reg.GetValueNames().size(), 1u);
    EXPECT_EQ(reg.ReadString("DataYM"), "10206");
}

TEST_F(RegistryTest, MissingKeysAndValues) {
    Registry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Quvo\\Nothing", false));
    EXPECT_FALSE(reg.KeyExists("Software\\Quvo\\Nothing"));
    EXPECT_THROW(reg.ReadString("x"), vkr::ERegistryError); // no key open
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Quvo")); // parents are made too
    EXPECT_FALSE(reg.ValueExists("DebugMode"));
    EXPECT_EQ(reg.ReadString("DebugMode"), "");
    EXPECT_THROW(reg.ReadInteger("Count"), vkr::ERegistryError);
    EXPECT_FALSE(reg.DeleteValue("DebugMode"));
}

TEST_F(RegistryTest, ValueTypesRoundTrip) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
    const std::string chinese = B5("彙總報繳");
    const std::string unmapped = std::string("\x81\x40", 2) + "x"; // a Big5 pair with no Unicode mapping
    reg.WriteString("Name", chinese);
    reg.WriteString("Raw", unmapped);
    reg.WriteString("", "default value");
    reg.WriteInteger("Size", -7);
    reg.WriteBinaryData("ATR", std::string("\x3b\x00\xff", 3));

    EXPECT_EQ(reg.ReadString("Name"), chinese);
    EXPECT_EQ(reg.ReadString("Raw"), unmapped);
    EXPECT_EQ(reg.ReadString(""), "default value");
    EXPECT_EQ(reg.ReadInteger("Size"), -7);
    EXPECT_EQ(reg.ReadBinaryData("ATR"), std::string("\x3b\x00\xff", 3));
    EXPECT_EQ(reg.GetDataType("Size"), RegDataType::Integer);
    EXPECT_EQ(reg.GetDataType("ATR"), RegDataType::Binary);
    EXPECT_EQ(reg.GetDataType("Name"), RegDataType::String);
    EXPECT_EQ(reg.GetDataType("None"), RegDataType::Unknown);
    EXPECT_THROW(reg.ReadString("Size"), vkr::ERegistryError);
    EXPECT_THROW(reg.ReadInteger("Name"), vkr::ERegistryError);
    // A value may change its type.
    reg.WriteString("Size", "12");
    EXPECT_EQ(reg.ReadString("Size"), "12");
}

TEST_F(RegistryTest, RootsAreSeparate) {
    Registry user(RegRoot::CurrentUser), machine(RegRoot::LocalMachine);
    ASSERT_TRUE(user.OpenKey("Software\\Quvo\\Vkr", true));
    user.WriteString("Where", "user");
    EXPECT_FALSE(machine.KeyExists("Software\\Quvo\\Vkr"));
    ASSERT_TRUE(machine.OpenKey("Software\\Quvo\\Vkr", true));
    machine.WriteString("Where", "machine");
    EXPECT_EQ(user.ReadString("Where"), "user");
}

TEST_F(RegistryTest, SubkeysListDeleteAndRelativeOpen) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
    reg.WriteString("DataYM", "10204");
    ASSERT_TRUE(reg.OpenKey("CRC", true)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Quvo\\Vkr\\CRC");
    reg.WriteString("12345675TET", "0A1B2C3D");
    reg.WriteString("12345675T01", "11111111");
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Quvo\\VKR\\UploadCRC\\Deep", true));
    reg.WriteString("12345675big", "22222222");

    ASSERT_TRUE(reg.OpenKey("\\Software\\Quvo\\Vkr", false));
    EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"CRC", "UploadCRC"}));
    ASSERT_TRUE(reg.OpenKey("CRC", false));
    EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"12345675TET", "12345675T01"}));

    // Deleting a key takes its values and subkeys, and nothing beside it.
    Registry other;
    EXPECT_TRUE(other.DeleteKey("software\\quvo\\vkr\\uploadcrc"));
    EXPECT_FALSE(other.KeyExists("Software\\Quvo\\Vkr\\UploadCRC\\Deep"));
    EXPECT_FALSE(other.DeleteKey("Software\\Quvo\\Vkr\\UploadCRC"));
    EXPECT_TRUE(other.KeyExists("Software\\Quvo\\Vkr\\CRC"));
    ASSERT_TRUE(other.OpenKey("Software\\Quvo\\Vkr\\UploadCRC", true));
    EXPECT_TRUE(other.GetValueNames().empty()); // no value came back with the key
    ASSERT_TRUE(other.OpenKey("\\Software\\Quvo\\Vkr", false));
    EXPECT_EQ(other.ReadString("DataYM"), "10204");
    EXPECT_TRUE(other.DeleteValue("DataYM"));
    EXPECT_FALSE(other.ValueExists("DataYM"));
}

TEST_F(RegistryTest, KeyNamedLikeAPrefixSurvivesDelete) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\VkrOld", true));
    reg.WriteString("Keep", "1");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quvo\\Vkr", true));
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Quvo\\Vkr"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quvo\\VkrOld", false));
    EXPECT_EQ(reg.ReadString("Keep"), "1");
}

// The three programs write one key at the same moment: two processes each write
// their own values a few thousand times; none may be lost.
std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A damaged store file (as a crash, a disk or another program may leave it)
// is refused at once, and its bytes stay as they were: a table statement that
// no longer parses, and a key table whose index pages are damaged.
TEST_F(RegistryTest, ADamagedStoreFileIsRefusedAndLeftAsItWas) {
    std::string unparsable;
    {
        const std::string made = dir_.Path() + "made.sqlite";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE reg_key(id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        unparsable = FileBytes(made);
        const std::size_t at = unparsable.find("PRIMARY KEY)");
        ASSERT_NE(at, std::string::npos);
        unparsable[at + 11] = '#';
    }
    // Valid SQL whose key column is no longer the row id (one byte of the
    // schema text changed): it would take writes it cannot read back.
    std::string notRowId;
    {
        const std::string made = dir_.Path() + "rowid.sqlite";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(made.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE reg_key( id INTEGER_PRIMARY KEY, path TEXT NOT NULL UNIQUE COLLATE "
                               "NOCASE, parent TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        notRowId = FileBytes(made);
    }
    const std::pair<const char*, std::string> cases[] = {
        {"unparsable", unparsable},
        {"key column not the row id", notRowId},
        {"damaged key table",
         FileBytes(std::string(VKR_TEST_FIXTURES) + "/registry/damaged-key-table.sqlite")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.empty());
        // A folder of its own: the store keeps one connection per file.
        const std::string folder = dir_.Path() + name + "/";
        std::filesystem::create_directories(folder);
        ::setenv("VKR_REGISTRY_DIR", folder.c_str(), 1);
        std::ofstream(folder + "HKCU.sqlite", std::ios::binary) << bytes;
        Registry reg;
        EXPECT_THROW(reg.KeyExists("Software\\Quvo\\Vkr"), vkr::ERegistryError);
        EXPECT_THROW(reg.OpenKey("Software\\Quvo\\Vkr", true), vkr::ERegistryError);
        EXPECT_EQ(FileBytes(folder + "HKCU.sqlite"), bytes);
    }
}

TEST_F(RegistryTest, TwoProcessesWritingOneKeyLoseNothing) {
    constexpr int kWrites = 2500;
    auto writer = [](char tag) {
        try {
            for (int i = 0; i < kWrites; ++i) {
                Registry reg;
                if (!reg.OpenKey("Software\\Quvo\\Vkr\\CRC", true)) return 2;
                reg.WriteString(std::string(1, tag) + std::to_string(i), std::to_string(i * 7));
                if (i % 50 == 0) reg.WriteInteger("Shared", i); // both touch one value too
            }
            return 0;
        } catch (...) {
            return 1;
        }
    };
    pid_t kids[2];
    const char tags[2] = {'A', 'B'};
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        ASSERT_GE(kids[k], 0);
        if (kids[k] == 0) ::_exit(writer(tags[k]));
    }
    for (pid_t kid : kids) {
        int status = 0;
        ASSERT_EQ(::waitpid(kid, &status, 0), kid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr\\CRC", false));
    std::vector<std::string> names = reg.GetValueNames();
    EXPECT_EQ(names.size(), 2u * kWrites + 1);
    for (char tag : tags)
        for (int i = 0; i < kWrites; ++i)
            ASSERT_EQ(reg.ReadString(std::string(1, tag) + std::to_string(i)), std::to_string(i * 7));
}

} // namespace

namespace {

// A store as a program finds it at start: a damaged file is set aside
// under a name that says so and a fresh store works in its place; a store
// that cannot be a file is named and left alone; a sound store or none at
// all is simply used.
TEST_F(RegistryTest, AStoreCheckedAtStartIsSetAsideRefusedOrUsed) {
    // a sound store of several pages, whose copy is then cut in half
    std::string sound;
    {
        const std::string made = dir_.Path() + "sound/";
        std::filesystem::create_directories(made);
        ::setenv("VKR_REGISTRY_DIR", made.c_str(), 1);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((made + "copy.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE filler(t TEXT); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                               "i + 1 FROM n WHERE i < 400) INSERT INTO filler SELECT printf('%0200d', i) FROM n",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        sound = FileBytes(made + "copy.sqlite");
        ASSERT_GT(sound.size(), 40000u);
    }
    struct Case {
        const char* name;
        std::string bytes; // the store file's content
        bool folder;       // a folder in the file's place
        bool usable, setAside;
    } cases[] = {
        {"none", "", false, true, false},
        {"truncated", sound.substr(0, sound.size() / 2), false, true, true},
        {"random bytes", std::string(5000, '\x5a'), false, true, true},
        {"damaged key table", FileBytes(std::string(VKR_TEST_FIXTURES) + "/registry/damaged-key-table.sqlite"), false,
         true, true},
        {"a folder", "", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir_.Path() + "start-" + c.name + "/";
        std::filesystem::create_directories(folder);
        ::setenv("VKR_REGISTRY_DIR", folder.c_str(), 1);
        const std::string file = folder + "HKCU.sqlite";
        if (c.folder)
            std::filesystem::create_directories(file);
        else if (!c.bytes.empty())
            std::ofstream(file, std::ios::binary) << c.bytes;
        const vkr::SettingsStoreCheck check = vkr::CheckSettingsStore(RegRoot::CurrentUser);
        EXPECT_EQ(check.usable, c.usable);
        EXPECT_EQ(check.file, file);
        EXPECT_EQ(!check.setAside.empty(), c.setAside);
        if (c.setAside) {
            EXPECT_EQ(check.setAside.rfind(file + ".damaged-", 0), 0u) << check.setAside;
            EXPECT_EQ(FileBytes(check.setAside), c.bytes); // kept as it was, for whoever looks into it
            EXPECT_NE(check.message.find(B5("已損壞")), std::string::npos);
            EXPECT_NE(check.message.find(check.setAside), std::string::npos);
        }
        if (!c.usable) EXPECT_NE(check.message.find(file), std::string::npos);
        if (c.usable && !c.setAside) EXPECT_EQ(check.message, "");
        if (c.usable) {
            Registry reg;
            ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr", true));
            reg.WriteString("DBPath", "/x/");
            EXPECT_EQ(reg.ReadString("DBPath"), "/x/");
            // checked again, the fresh store is sound
            EXPECT_TRUE(vkr::CheckSettingsStore(RegRoot::CurrentUser).setAside.empty());
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(file));
        }
    }
}

} // namespace
