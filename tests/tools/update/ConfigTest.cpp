/*
 * Checks how an XML update list is loaded, bound to its root element, read field by field, changed
 * and saved. Each test writes its XML to one file in a scratch folder, loads it into a
 * TUpdateListDocument and hands that to BindUpdateList, whose result gives the header fields and
 * the entries. Refusals come as EUpdateListError at three points: on loading for XML that is not
 * well formed, on binding for a wrong root, and on reading for a field with child elements or an
 * index past the last entry.
 */
#include "tools/update/config.h"

#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Has no Msg element, which the first test uses to see a missing field read as empty. Copies of it
// are identical, so only their position tells two entries apart.
const char* kEntry =
    "<UpdateList><Name>VKRMain.exe</Name><Version>1.2.3</Version>"
    "<VersionDate>20261201</VersionDate><DownloadPath>https://h/VKRMain.exe.zcv</DownloadPath>"
    "<InstallPath>VKR_REG_DBPath\\bin\\</InstallPath><Action>U</Action>"
    "<CRC>0A1B2C3D</CRC></UpdateList>";

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder;
        // remove_all clears what an earlier process with the same id left.
        dir_ = fs::path(vkr::PrivateTempFolder()) / ("cfg-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = (dir_ / "config.xml").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a document opens it.
    void Write(const std::string& s) { std::ofstream(file_, std::ios::binary) << s; }
    std::string Read() {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path dir_;
    std::string file_;
};

} // namespace

TEST_F(ConfigTest, ListsBindOrAreRefusedByTheirRoot) {
    // A bare <Zurvo> or <TAX> root binds, but <Zurvo a="1"> does not, and a <Zurvo> line nested
    // under another root does not help that root. Entries and Code are optional: without them the
    // list binds with a count of 0 and an empty code.
    const struct {
        const char* name;
        std::string xml;
        bool binds;
        int entries;
        const char* code;
    } cases[] = {
        {"Zurvo",
         std::string("<?xml version=\"1.0\"?>\n<Zurvo>\n<Version> 1005 </Version><Code>-2</Code>") + kEntry +
             kEntry + "</Zurvo>\n",
         true, 2, "-2"},
        {"TAX without a Zurvo line",
         std::string("<TAX><Version>1005</Version><Code>-3</Code>") + kEntry + "</TAX>", true, 1, "-3"},
        {"Zurvo with attributes reads as TAX", "<Zurvo a=\"1\"><Code>-2</Code></Zurvo>", false, 0, ""},
        {"no entries, a comment after the root", "<Zurvo>\n</Zurvo>\n<!-- -->", true, 0, ""},
        {"wrong root under a Zurvo line", "<Other><x>&lt;Zurvo&gt;</x>\n<Zurvo></Zurvo></Other>", false, 0,
         ""},
        {"no Code, no entries", "<Zurvo>\n<Version>1</Version></Zurvo>", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.xml);
        TUpdateListDocument doc;
        // Stands outside the try below: the documents to be refused are well formed too, so an
        // exception here fails the test.
        doc.LoadFromFile(file_);
        if (!c.binds) {
            try {
                BindUpdateList(doc, file_);
                ADD_FAILURE() << "bound";
            } catch (const EUpdateListError& e) {
                EXPECT_EQ(e.Message(), vkr::B5("Config 資料異常！(Format ERROR)"));
            }
            continue;
        }
        auto root = BindUpdateList(doc, file_);
        EXPECT_EQ(root.Code(), c.code);
        EXPECT_EQ(root.UpdateList().Count(), c.entries);
        if (c.entries) {
            auto e = root.UpdateList().Item(0);
            EXPECT_EQ(e.Name(), "VKRMain.exe");
            EXPECT_EQ(e.Version(), "1.2.3");
            EXPECT_EQ(e.InstallPath(), "VKR_REG_DBPath\\bin\\");
            EXPECT_EQ(e.CRC(), "0A1B2C3D");
            EXPECT_EQ(e.Msg(), ""); // missing field reads empty
        }
    }
}

TEST_F(ConfigTest, MalformedDocumentsAreRefusedOnLoad) {
    for (const std::string xml : {"", "<Zurvo>", "not xml at all", "<Zurvo></TAX>"}) {
        SCOPED_TRACE(xml);
        Write(xml);
        TUpdateListDocument doc;
        EXPECT_THROW(doc.LoadFromFile(file_), EUpdateListError);
    }
    TUpdateListDocument doc;
    EXPECT_THROW(doc.LoadFromFile((dir_ / "missing.xml").string()), EUpdateListError);
}

TEST_F(ConfigTest, FieldWithChildElementsIsRefusedWhenRead) {
    Write("<Zurvo>\n<Version><b>1</b></Version><UpdateList><CRC>1<i/>2</CRC></UpdateList></Zurvo>");
    TUpdateListDocument doc;
    doc.LoadFromFile(file_);
    // Binding succeeds although two fields hold child elements; the error waits until such a field
    // is read. An absent field such as VersionDate reads as empty instead.
    auto root = BindUpdateList(doc, file_);
    EXPECT_THROW(root.Version(), EUpdateListError);
    EXPECT_EQ(root.VersionDate(), "");
    EXPECT_THROW(root.UpdateList().Item(0).CRC(), EUpdateListError);
    EXPECT_THROW(root.UpdateList().Item(1), EUpdateListError);
}

TEST_F(ConfigTest, ActionWrittenBackKeepsTheRestAndTheEncoding) {
    // a Big5 list: its message reads as the same Big5 bytes and is saved as Big5 again
    const std::string msg = vkr::B5("請重新安裝");
    Write("<?xml version=\"1.0\" encoding=\"Big5\"?>\n<Zurvo>\n<Msg>" + msg + "</Msg>" + kEntry + kEntry +
          "</Zurvo>\n");
    {
        // The block ends this document before the file is read again, so the checks after it see
        // what was saved, not what was in memory.
        TUpdateListDocument doc;
        doc.LoadFromFile(file_);
        auto root = BindUpdateList(doc, file_);
        EXPECT_EQ(root.Msg(), msg);
        root.UpdateList().Item(1).SetAction("X");
        // Inserting at 0 moves the others up: U, X becomes new, U, X, so the entry changed at
        // index 1 is found at index 2 below.
        auto added = root.UpdateList().Insert(0);
        added.SetCRC("FFFFFFFF");
        doc.SaveToFile(file_);
    }
    // Looks at the raw bytes, since a check through the parser alone would also pass if the file
    // had been saved in another encoding.
    EXPECT_NE(Read().find(msg), std::string::npos);
    TUpdateListDocument doc;
    doc.LoadFromFile(file_);
    auto root = BindUpdateList(doc, file_);
    ASSERT_EQ(root.UpdateList().Count(), 3);
    EXPECT_EQ(root.UpdateList().Item(0).CRC(), "FFFFFFFF");
    EXPECT_EQ(root.UpdateList().Item(1).Action(), "U");
    EXPECT_EQ(root.UpdateList().Item(2).Action(), "X");
    EXPECT_EQ(root.UpdateList().Item(2).Name(), "VKRMain.exe");
    EXPECT_EQ(root.Msg(), msg);
}
