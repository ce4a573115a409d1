/*
 * Checks the shell's small helpers one by one: the form of invoice numbers, two-month periods,
 * settings looked up by name, the deduction mark, and the insertion of text into each line of a
 * file. Most are plain calls compared with fixed answers. The period test also writes the global
 * gDATAYM, and the settings test changes environment variables and removes them at its end. The
 * file tests work in a temporary folder of their own, which the fixture makes and deletes around
 * each test.
 */
#include "entry/shell/uConstant.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrPeriod.h"
#include "TempFolder.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Two capitals must be followed by at least one digit, and the characters up to the tenth must be
// digits. "AB12345678X" passes because its X is the eleventh character, while in "AB1234567X" it
// is the tenth.
TEST(Constants, InvoiceNumberForm) {
    for (const char* ok : {"AB12345678", "AB1234567", "AB12345678X", "ZZ1"})
        EXPECT_TRUE(ValidInvFmt(ok)) << ok;
    for (const char* bad : {"Ab12345678", "AB1234567X", "AB", "", "AB 2345678", "1B12345678"})
        EXPECT_FALSE(ValidInvFmt(bad)) << bad;
}

// A period starts in an odd month, so 10803 and 10804 both give 10803 to 10804. Mark "2" moves the
// low end back by one more pair, across the year end if need be: 10801 gives 10711 to 10802.
TEST(Constants, TwoMonthPeriods) {
    struct Case {
        const char* ym;
        const char* mark;
        const char* low;
        const char* high;
    } cases[] = {
        {"10803", "", "10803", "10804"},  {"10804", "", "10803", "10804"},  {"10804", "2", "10801", "10804"},
        {"10801", "2", "10711", "10802"}, {"10812", "1", "10811", "10812"},
    };
    for (const auto& c : cases) {
        auto r = YMLowHighAPPY(c.ym, c.mark);
        EXPECT_EQ(r[0], c.low) << c.ym << c.mark;
        EXPECT_EQ(r[1], c.high) << c.ym << c.mark;
    }
    // An empty month falls back to this global. Month 05 is odd, so it is its own low end.
    gDATAYM = "11005";
    EXPECT_EQ(YMLowHighAPPY("", "")[0], "11005");
}

TEST(Constants, ServiceAddressesAreSettingsWithoutBuiltInValue) {
    vkrtest::TempFolder reg("vkr-const");
    setenv("VKR_REGISTRY_DIR", reg.Path().c_str(), 1);
    const struct {
        const char* name;
        std::string (*get)();
    } constants[] = {
        {"MAIN_SERVER", MAIN_SERVER},
        {"TEST_SERVER", TEST_SERVER},
        {"TAX_URL", TAX_URL},
        {"TAX_URL2", TAX_URL2},
        {"DB_TABLE_NAME", DB_TABLE_NAME},
        {"APPLYER_TABLE_NAMBE", APPLYER_TABLE_NAMBE},
        {"DATAREG_DATABASE_NAME", DATAREG_DATABASE_NAME},
    };
    for (const auto& c : constants) {
        const std::string env = std::string("VKR_") + c.name;
        // A variable already set where the tests run would hide the empty default, so it is
        // removed first.
        unsetenv(env.c_str());
        EXPECT_EQ(c.get(), "") << c.name; // nothing built in
        {
            vkr::Registry r(vkr::RegRoot::LocalMachine);
            ASSERT_TRUE(r.OpenKey("Software\\Quvo\\Vkr\\Constants", true));
            r.WriteString(c.name, std::string("stored-") + c.name);
        }
        EXPECT_EQ(c.get(), std::string("stored-") + c.name);
        // The stored value is still there, so this shows that the environment wins over the
        // registry.
        setenv(env.c_str(), "from-environment", 1);
        EXPECT_EQ(c.get(), "from-environment");
        unsetenv(env.c_str());
    }
    unsetenv("VKR_REGISTRY_DIR");
}

TEST(Constants, DirectDeductionMark) {
    EXPECT_EQ(FnValueDCRD_MK("Y"), "0");
    EXPECT_EQ(FnValueDCRD_MK("N"), "1");
    EXPECT_EQ(FnValueDCRD_MK("y"), "");
    EXPECT_EQ(FnValueDCRD_MK(""), "");
}

class InsertColumn : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test runs at the same time out of each other's folder.
        dir = std::filesystem::temp_directory_path() / ("vkrins-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "old.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end of
    // the statement, so the file is complete before InsOldData opens it.
    void Write(const std::string& s) { std::ofstream(file, std::ios::binary) << s; }
    std::string Read() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
    std::string file;
};

// Positions count from 1, so 3 puts the text before the third character: "abc" becomes "ab-c".
// Position 0 acts like 1, and one past the end appends. Each line is written back with "\r\n",
// including a last line that had no line end.
TEST_F(InsertColumn, AtEveryPosition) {
    Write("abc\ndefg\r\nhi");
    InsOldData(file, "XY", 1);
    EXPECT_EQ(Read(), "XYabc\r\nXYdefg\r\nXYhi\r\n");
    Write("abc\ndefg\r\n");
    InsOldData(file, "-", 3);
    EXPECT_EQ(Read(), "ab-c\r\nde-fg\r\n");
    Write("abc\ndefg\n");
    InsOldData(file, "!", 99);
    EXPECT_EQ(Read(), "abc!\r\ndefg!\r\n");
    Write("abc\n");
    InsOldData(file, "<", 0);
    EXPECT_EQ(Read(), "<abc\r\n");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);
}

TEST_F(InsertColumn, AMissingFileIsAnErrorAndCreatesNothing) {
    EXPECT_THROW(InsOldData((dir / "none.txt").string(), "x", 1), Exception);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.txt"));
}

} // namespace
