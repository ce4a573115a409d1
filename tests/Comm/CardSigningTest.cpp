// Card signing through the PKI client created by class identifier: a SoftHSM2
// token stands for the card, the PIN form of the program's interaction is
// answered through its buttons.
#include "Comm/TAXVORTAKSECURITYCLIENTLib.h"
#include "Comm/VkrCommonCard.h"
#include "Comm/screens/TfmInputPIN.h"
#include "QtTestMain.h"
#include "native/notarel/SarvPki.h"
#include "native/signing/SoftToken.h"
#include "platform/com/Com.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Registry.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>

namespace {

using testpki::ReadFile;
using testpki::WriteFile;
using vkr::B5;

const std::string kBuild = VKR_BINARY_DIR;

class CardSigningTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testtoken::MakeCard("comm", pki, holder, token, reader);
        std::filesystem::create_directories(pki->Dir / "reg");
        std::filesystem::create_directories(pki->Dir / "prog");
        setenv("VKR_REGISTRY_DIR", (pki->Dir / "reg").c_str(), 1);
        setenv("VKR_PROGRAM_DIR", (pki->Dir / "prog").c_str(), 1);
        ASSERT_EQ(vkr::com::RegisterServer(kBuild + "/native/signing/libVortakSecurityClient.so"),
                  vkr::com::S_OK);
    }
    static void TearDownTestSuite() { testtoken::FreeCard(pki, token); }
    void SetUp() override {
        testtoken::UseCard(reader, kBuild + "/tests/native/signing/libFakePcsc.so");
        ui_.boxes = &boxes;
    }
    void TearDown() override {
        // The answering timer lives no longer than its case: a later case
        // must not meet a timer that answers for a fixture that is gone.
        delete timer;
        timer = nullptr;
    }

    // Calls step every 10 ms while the case runs; step answers true once it
    // has nothing more to do.
    void Every10ms(std::function<bool()> step) {
        delete timer;
        timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [this, step] {
            if (step()) timer->stop();
        });
        timer->start(10);
    }

    // Answers the PIN dialogs in turn: a PIN, or nullptr to cancel.
    void AnswerPins(std::deque<const char16_t*> pins) {
        answers = std::move(pins);
        Every10ms([this] {
            if (answers.empty()) return true;
            auto* dlg = qobject_cast<TfmInputPIN*>(QApplication::activeModalWidget());
            if (!dlg) {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<TfmInputPIN*>(w); d && d->isVisible()) dlg = d;
            }
            if (!dlg) return false;
            const char16_t* pin = answers.front();
            answers.pop_front();
            ++prompts;
            if (pin) {
                dlg->edPIN->setText(QString::fromUtf16(pin));
                typed = dlg->edPIN->text(); // shares the edit's own text
                dlg->btConfirmClick();
            } else {
                dlg->edPIN->setText(QString::fromUtf16(u"123456"));
                typed = dlg->edPIN->text();
                dlg->btCancelClick();
            }
            return answers.empty();
        });
    }

    // Answers the card selection window once: picks the reader at row, or
    // cancels with row -1; shown keeps the readers it listed.
    void AnswerChooser(int row) {
        Every10ms([this, row] {
            QDialog* dlg = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w);
                    d && d->isVisible() && d->windowTitle() == QStringLiteral("請選擇 IC 卡."))
                    dlg = d;
            if (!dlg) return false;
            auto* list = dlg->findChild<QListWidget*>();
            for (int i = 0; list && i < list->count(); ++i)
                shown.push_back(list->item(i)->text().toStdString());
            if (row < 0 || !list) {
                dlg->reject();
            } else {
                list->setCurrentRow(row);
                dlg->accept();
            }
            return true;
        });
    }

    std::string OpensslContent(const std::string& b64, const std::string& name) {
        auto in = pki->Dir / (name + ".b64");
        WriteFile(in, b64);
        if (testpki::Run("openssl base64 -d -in " + in.string() + " -out " + in.string() + ".der") != 0)
            return "<unverified>";
        return testtoken::VerifiedContent(*pki, ReadFile(in.string() + ".der"), name);
    }

    static testpki::Pki* pki;
    static testpki::Holder holder;
    static testtoken::SoftToken* token;
    static std::string reader;
    // The program's interaction with the PIN form; message boxes are recorded.
    struct CardUi : vkr::ScreenInteraction {
        int Message(const vkr::MessageRequest& m) override {
            boxes->push_back(m.Caption + "|" + m.Text);
            return 1;
        }
        std::vector<std::string>* boxes = nullptr;
    };
    std::vector<std::string> boxes;
    CardUi ui_;
    vkr::InteractionScope scope_{ui_};
    std::deque<const char16_t*> answers;
    int prompts = 0;
    QString typed;
    std::vector<std::string> shown;
    QTimer* timer = nullptr;
};
testpki::Pki* CardSigningTest::pki = nullptr;
testpki::Holder CardSigningTest::holder;
testtoken::SoftToken* CardSigningTest::token = nullptr;
std::string CardSigningTest::reader;

TEST_F(CardSigningTest, SignsTheTextToBase64SignedData) {
    std::string b64 = CertSingDataB64(u"<TBS>\u7a05</TBS>", u"123456");
    EXPECT_EQ(viSARVErrCode, 0);
    EXPECT_EQ(OpensslContent(b64, "direct"), "<TBS>\xE7\xA8\x85</TBS>");
    EXPECT_EQ(vSignedData, nullptr); // released again

    EXPECT_EQ(CertSingDataB64(u"x", u"999999"), "");
    EXPECT_EQ(viSARVErrCode, 0xA0);
}

TEST_F(CardSigningTest, CancelledPromptGivesNothingAndNoBox) {
    AnswerPins({nullptr});
    EXPECT_EQ(CertSingDataB64_2(u"data"), "");
    EXPECT_EQ(viSARVErrCode, 0xFFFF);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(GetSARVErrorMsg(), B5("使用者取消"));
    // what was typed before the cancel is wiped where the edit kept it
    ASSERT_EQ(typed.size(), 6);
    EXPECT_EQ(typed, QString(6, QChar(0)));
    EXPECT_TRUE(vwsPIN.empty());
}

TEST_F(CardSigningTest, WrongPinShowsTheCardCodeAndAsksAgain) {
    setenv("VKR_PKCS11_MODULES",
           ("MelvoPKCS11.dll=" + kBuild + "/tests/native/signing/libShimPkcs11.so").c_str(), 1);
    setenv("SHIM_TARGET", testtoken::kSoftHsm.c_str(), 1);
    setenv("SHIM_DEVICE_ERROR", "63C2", 1);
    AnswerPins({u"000000", u"123456"});
    std::string b64 = CertSingDataB64_2(u"return body");
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(viSARVErrCode, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], B5("憑證錯誤") + "|[63C2]" + B5("PIN 碼驗證錯誤剩 2 次機會"));
    EXPECT_EQ(OpensslContent(b64, "prompted"), "return body");
    EXPECT_TRUE(vwsPIN.empty()); // the PIN does not outlive its use
    ASSERT_EQ(typed.size(), 6);
    EXPECT_EQ(typed, QString(6, QChar(0))); // nor does the edit's copy
}

TEST_F(CardSigningTest, TwoCardsAskTheUserWhichToUse) {
    setenv("FAKE_PCSC_READERS", ("Other Reader|" + reader).c_str(), 1);
    AnswerChooser(1);
    std::string b64 = CertSingDataB64(u"two cards", u"123456");
    EXPECT_EQ(viSARVErrCode, 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Other Reader", reader}));
    EXPECT_EQ(OpensslContent(b64, "chosen"), "two cards");

    shown.clear();
    AnswerChooser(-1);
    EXPECT_EQ(CertSingDataB64(u"two cards", u"123456"), "");
    EXPECT_EQ(static_cast<std::uint32_t>(viSARVErrCode), 0x8010006Eu); // cancelled by the user
    EXPECT_EQ(shown.size(), 2u);

    // the card holder check goes the same way
    shown.clear();
    AnswerChooser(1);
    EXPECT_EQ(chkCaPW(), "12345678");
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(CardSigningTest, HolderIdOfTheCardAndRegistrationOnFirstUse) {
    auto mark = [] {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        return reg.ReadString("CheckTWCACom");
    };
    {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        reg.OpenKey("Software\\Quvo\\Vkr", true);
        reg.DeleteValue("CheckTWCACom");
    }
    const std::filesystem::path prog = pki->Dir / "prog";
    std::filesystem::remove(prog / "libNotarel.so");
    std::filesystem::remove(prog / "libVortakSecurityClient.so");
    EXPECT_EQ(chkCaPW(), "12345678");
    // The signature wrapper is not in the program folder: registration says
    // so, and no mark is written, so the next check tries again.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(B5("註冊元件錯誤: Notarel.dll 找不到")), std::string::npos);
    EXPECT_EQ(mark(), "");
    EXPECT_EQ(chkCaPW(), "12345678");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], boxes[0]);
    boxes.clear();

    // With both components beside the programs (links to the built ones, so
    // the process keeps one copy of each) the check registers them, notes
    // it, and does not register again.
    std::filesystem::create_symlink(kBuild + "/native/notarel/libNotarel.so", prog / "libNotarel.so");
    std::filesystem::create_symlink(kBuild + "/native/signing/libVortakSecurityClient.so",
                                    prog / "libVortakSecurityClient.so");
    EXPECT_EQ(chkCaPW(), "12345678");
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_EQ(mark(), "Yes");
    // (The loader names a library already loaded by the path it was first
    // loaded from: the registered file is the one beside the programs.)
    for (const auto& [clsid, file] : {std::pair{notarel::CLSID_SarvPki, "libNotarel.so"},
                                      std::pair{vsc::CLSID_SignedData, "libVortakSecurityClient.so"}}) {
        const std::string registered = vkr::com::RegisteredServer(clsid);
        ASSERT_FALSE(registered.empty()) << file;
        EXPECT_TRUE(std::filesystem::equivalent(registered, prog / file)) << registered;
    }
    std::filesystem::remove(prog / "libNotarel.so");
    EXPECT_EQ(chkCaPW(), "12345678");
    EXPECT_EQ(boxes, std::vector<std::string>{});

    unsetenv("FAKE_PCSC_READERS");
    EXPECT_EQ(chkCaPW(), "");
    ASSERT_EQ(boxes.size(), 1u);
    // The code kept is that of the last call: the certificate tool refusing
    // the empty certificate.
    EXPECT_NE(boxes[0].find(B5("工商憑證驗證時,發生錯誤 : ") + "84000002" + B5("輸入並不是憑證資料")),
              std::string::npos);
    EXPECT_EQ(vCertTool, nullptr);
}

TEST(CardMessagesTest, EveryListedCodeYieldsItsOwnMessage) {
    for (const char* entry : casSARVErrCode) {
        const char* eq = std::strchr(entry, '=');
        ASSERT_NE(eq, nullptr);
        viSARVErrCode = static_cast<std::int32_t>(std::stoul(std::string(entry, eq), nullptr, 16));
        EXPECT_EQ(GetSARVErrorCode(), std::string(entry, eq));
        EXPECT_EQ(GetSARVErrorMsg(), std::string(vkr::Big5Prefix(B5(eq + 1), 100))) << entry;
    }
    viSARVErrCode = 0;
    EXPECT_EQ(GetSARVErrorMsg(), "");
    viSARVErrCode = 0x6983;
    EXPECT_EQ(GetSARVErrorMsg(), B5("PIN 碼已鎖死"));
    viSARVErrCode = static_cast<std::int32_t>(0x8010002Eu);
    EXPECT_EQ(GetSARVErrorCode(), "8010002E");
    EXPECT_EQ(GetSARVErrorMsg(), B5("找不到智慧卡讀取裝置"));
    viSARVErrCode = 0x1234;
    EXPECT_EQ(GetSARVErrorMsg(), "");
    // The PIN results of the card's module, which contain digits of other
    // entries, read as what they are.
    const std::pair<std::int32_t, const char*> pins[] = {
        {0xA0, "PIN 碼錯誤"}, {0xA1, "PIN 碼格式錯誤"}, {0xA2, "PIN 碼長度不正確"}, {0xA4, "PIN 碼已鎖死"}};
    for (const auto& [code, text] : pins) {
        viSARVErrCode = code;
        EXPECT_EQ(GetSARVErrorMsg(), B5(text)) << code;
    }
    viSARVErrCode = 0;
}

TEST(CardHelpersTest, Base64ForFormPosts) {
    EXPECT_EQ(transB64Code("ab+/=\r\n"), "ab%2B%2F%3D%0D%0A");
    EXPECT_EQ(B64EnDecode("abc", "", 0, 1, false), "YWJj");
    EXPECT_EQ(B64EnDecode("YWJjZA==", "", 1, 1, false), "abcd");

    auto dir = std::filesystem::temp_directory_path() / ("vkr-b64-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string src = (dir / "packet.bin").string(), des = (dir / "packet.B64").string();
    std::string bytes(100, '\xFF');
    WriteFile(src, bytes);
    WriteFile(des, "old");
    EXPECT_EQ(B64EnDecode(src, des, 0, 0, true), des);
    std::string written = ReadFile(des);
    EXPECT_EQ(written.find('\r'), written.size() - 2); // one line, no breaks inside
    EXPECT_FALSE(std::filesystem::exists(src));
    EXPECT_EQ(B64EnDecode(written, "", 1, 1, false), bytes);
    EXPECT_EQ(B64EnDecode((dir / "none.bin").string(), "", 0, 0, false), "");
    std::filesystem::remove_all(dir);
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
