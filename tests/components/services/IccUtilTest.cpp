// The IC card reader wrapper on a stand-in reader library that logs its calls.
#include "components/services/IccUtil.h"
#include "ExceptionText.h"
#include "TempFolder.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vkr::B5;
using vkrtest::MessageOf;

namespace {

// Both libraries are built along with the tests. The partial one lacks an entry point that the
// reader needs, which LibraryFailures relies on.
const std::string kFake = VKR_BINARY_DIR "/tests/components/services/libFakeEgReader.so";
const std::string kPartial = VKR_BINARY_DIR "/tests/components/services/libFakeEgReaderPartial.so";

class IccReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        prog = tmp.Sub("prog");
        setenv("VKR_PROGRAM_DIR", prog.c_str(), 1);
        // Both folders lie inside the temporary folder, so a library name that no test installed
        // is found in neither.
        setenv("VKR_SYSTEM_DIR", tmp.Sub("sys").c_str(), 1);
        Install(kFake);
    }
    void TearDown() override {
        if (lib) dlclose(lib);
    }
    // Puts a reader library into the program folder and holds it, so that its
    // state can be set and read.
    void Install(const std::string& from, const std::string& name = "SRC120.dll") {
        // A test may install a second library after the one from SetUp. The handle is cleared at
        // once, so that TearDown does not close it again if the copy throws. The second library
        // needs a name of its own, because copy_file refuses to overwrite.
        if (lib) dlclose(lib);
        lib = nullptr;
        std::string to = prog + "/" + name;
        fs::copy_file(from, to);
        // Loading the same file twice in one process yields one shared instance, so what Setup
        // stores here is what the reader sees, and its calls land in the log read here.
        lib = dlopen(to.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        // The name is given with a Windows folder in front; the reader keeps only the last part
        // and looks in its own folders.
        reader.SetDLLFileName("C:\\Program Files\\Reader\\" + name);
    }
    // Port 0 means that no port answers. The first two bytes of the file are its length, low byte
    // first, and the default is a file of length 0. Each call also starts the log afresh.
    void Setup(int port, bool card, const char* pin = "1234", std::vector<unsigned char> file = {0, 0}) {
        auto setup = reinterpret_cast<void (*)(int, int, const char*, int, int, const unsigned char*, int)>(
            dlsym(lib, "FakeEg_Setup"));
        setup(port, card ? 1 : 0, pin, 0x10, 0x01, file.data(), static_cast<int>(file.size()));
    }
    std::string Log() { return reinterpret_cast<const char* (*)()>(dlsym(lib, "FakeEg_Log"))(); }

    vkrtest::TempFolder tmp{"icc"};
    std::string prog;
    void* lib = nullptr;
    TSRC120ICCardReader reader;
};

TEST_F(IccReaderTest, OpenLooksForTheReaderPortByPort) {
    EXPECT_EQ(reader.DLLFileName(), "SRC120.dll");
    Setup(3, true);
    EXPECT_TRUE(reader.Open());
    EXPECT_EQ(reader.ComPort(), 3);
    EXPECT_TRUE(reader.Active());
    EXPECT_EQ(reader.Status(), 9000);
    // Ports that did not open are not closed.
    EXPECT_EQ(Log(), "open_comm 1;open_comm 2;open_comm 3;open_icc");
    // While the reader is open, neither the port nor the library name can be changed; both setters
    // throw.
    EXPECT_EQ(MessageOf([&] { reader.SetComPort(1); }), B5("ICCardReader已經啟動, 無法設定ComPort"));
    EXPECT_EQ(MessageOf([&] { reader.SetDLLFileName("Other.dll"); }), B5("DLL已經啟動, 無法設定DLLFileName"));
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.Active());
    EXPECT_EQ(Log(), "open_comm 1;open_comm 2;open_comm 3;open_icc;close_icc;close_comm");
    // A port found stays chosen.
    Setup(3, true);
    reader.SetActive(true);
    EXPECT_TRUE(reader.Active());
    EXPECT_EQ(Log(), "open_comm 3;open_icc");
    reader.SetActive(false);
    EXPECT_FALSE(reader.Active());
    EXPECT_EQ(Log(), "open_comm 3;open_icc;close_icc;close_comm");
}

TEST_F(IccReaderTest, OpenFailsWithoutAReaderOrACard) {
    Setup(0, true);
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.ComPort(), 0);
    EXPECT_FALSE(reader.Active());
    EXPECT_EQ(reader.Status(), 6601);
    EXPECT_EQ(Log(), "open_comm 1;open_comm 2;open_comm 3;open_comm 4;open_comm 5;open_comm 6");

    // The reader answers but no card is in: that port is closed again.
    Setup(2, false);
    // Without a card open_icc fails, so only close_comm follows on port 2, with no close_icc, and
    // the search goes on to port 6.
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.ComPort(), 0);
    EXPECT_EQ(Log(),
              "open_comm 1;open_comm 2;open_icc;close_comm;open_comm 3;open_comm 4;open_comm 5;open_comm 6");

    // A chosen port is the only one tried.
    Setup(3, true);
    reader.SetComPort(2);
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.ComPort(), 2);
    EXPECT_EQ(Log(), "open_comm 2");
    reader.SetComPort(9); // not a port
    EXPECT_EQ(reader.ComPort(), 2);
}

TEST_F(IccReaderTest, PinBlockAndFileRead) {
    // The length is 0x10 + 0x01 * 256 = 272, the number of bytes pushed below.
    std::vector<unsigned char> file = {0x10, 0x01};
    for (int i = 0; i < 272; ++i)
        file.push_back(static_cast<unsigned char>(i * 3));
    Setup(1, true, "12345678", file);
    ASSERT_TRUE(reader.Open());

    // The PIN is sent as eight bytes: a short one is filled up with FF, a long one is cut, so
    // "1234567890" matches the card's "12345678".
    reader.SetPinCode("1234");
    EXPECT_FALSE(reader.VerifyPin());
    EXPECT_EQ(reader.Status(), 6388);
    reader.SetPinCode("1234567890");
    EXPECT_TRUE(reader.VerifyPin());

    // Reading takes two calls: two bytes for the length, then 2 + 272 = 274 bytes from the start
    // again. Bytes() leaves the length out.
    EXPECT_TRUE(reader.ReadFile(0x10, 0x01));
    ASSERT_EQ(reader.Data().Rd.Length, 272);
    EXPECT_EQ(reader.Data().Bytes(), std::string(file.begin() + 2, file.end()));
    EXPECT_EQ(Log(), "open_comm 1;open_icc;ver_pin 31323334FFFFFFFF;ver_pin 3132333435363738;"
                     "read_icc 16,1 0 2;read_icc 16,1 0 274");

    // A file of length 0 leaves the last data; a missing file fails.
    Setup(1, true, "1", {0, 0});
    EXPECT_TRUE(reader.ReadFile(0x10, 0x01));
    EXPECT_EQ(reader.Data().Rd.Length, 272);
    EXPECT_EQ(Log(), "read_icc 16,1 0 2");
    EXPECT_FALSE(reader.ReadFile(0x20, 0x02));
    EXPECT_EQ(reader.Status(), 6100);
}

TEST_F(IccReaderTest, LibraryFailures) {
    // An entry point missing: the library stays loaded but is not used.
    Install(kPartial, "Partial.dll");
    Setup(1, true);
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.Status(), -1);
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(MessageOf([&] { reader.SetDLLFileName("Other.dll"); }), B5("DLL已經啟動, 無法設定DLLFileName"));
    EXPECT_FALSE(reader.ReadFile(1, 1));
    EXPECT_EQ(reader.Status(), -1);
    // Unloading lifts the lock on the name, so the next SetDLLFileName does not throw.
    EXPECT_TRUE(reader.CloseDLL());

    // No library of that name anywhere.
    reader.SetDLLFileName("Missing.dll");
    EXPECT_FALSE(reader.Open());
    EXPECT_EQ(reader.Status(), -1);
    EXPECT_FALSE(reader.OpenCommPort());
}

TEST(IccReaderTexts, StatusTexts) {
    TSRC120ICCardReader reader;
    struct {
        int code;
        const char* text;
    } cases[] = {
        {9000, "正確 執行成功 (#9000)"},
        {6300, "Instruction code not support  請通知卡片供給商 (#6300)"},
        {-1, "無法載入DLL (#-1)"},
        {-2, "無法釋放DLL (#-2)"},
        {12345, "其他 error 請通知卡片供給商 (#12345)"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(reader.GetErrorMessage(code), B5(text)) << code;
}

} // namespace
