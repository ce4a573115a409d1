/*
 * Checks the file cipher from both sides: what TEncrypt writes must equal bytes built here with
 * plain OpenSSL and zlib calls, and files built that way must read back through it. The fixture
 * supplies a folder, a registry directory and a scripted interaction, and Run turns a thrown
 * stream error into text, so a test can walk one TEncrypt through a series of settings and compare
 * messages. The later tests move up a level, to the source of the settings, enciphering in place
 * and the version file, where messages arrive in shown_ instead of as exceptions.
 */
#include "Comm/Encrypts.h"
#include "ScriptedInteraction.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using vkr::B5;
namespace fs = std::filesystem;

namespace {

// Gives the 16 raw digest bytes, not hex text, because Encipher XORs them byte by byte.
std::string Md5(const std::string& s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), md, &n, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(md), n);
}

std::string Crc32Text(const std::string& s) {
    uLong c = crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
    // Room for eight hex digits and the terminating zero. The format pads with zeros, so the CRC
    // text stays 8 characters wide even for a small value, as in 0000BEEF.
    char b[9];
    std::snprintf(b, sizeof b, "%08lX", c);
    return b;
}

// The enciphered form built from the file layout alone.
std::string Encipher(const std::string& plain, const std::string& keyPw, const std::string& head,
                     bool withCrc) {
    std::string k = Md5(keyPw), h = Md5(head);
    std::string body(16, '\0');
    // The first 16 bytes are the head's digest XORed with the key's. XORing them with the key's
    // digest again gives back the head's digest, which is what lets a reader recognise a wrong
    // password.
    for (int i = 0; i < 16; ++i)
        body[i] = static_cast<char>(h[i] ^ k[i]);
    // The key repeats after 16 bytes and starts at its first byte for the text, not where the head
    // left off: plain[0] and plain[16] both meet k[0].
    for (std::size_t i = 0; i < plain.size(); ++i)
        body += static_cast<char>(plain[i] ^ k[i % 16]);
    // The CRC covers the enciphered body, head included, so it can be tested without the password.
    // Nine bytes of text give a body of 16 + 9 = 25 bytes, and 8 + 25 = 33 with the CRC.
    return withCrc ? Crc32Text(body) + body : body;
}

// Environment variables are shared by the whole process, so TearDown has to undo what a test sets.
// ui_ is declared after shown_ and is therefore destroyed first, while the list its handler fills
// still exists.
class EncryptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the closing slash
        // lets File simply append a name.
        dir_ = (fs::temp_directory_path() / ("vkr-cipher-" + std::to_string(::getpid()))).string() + "/";
        fs::create_directories(dir_);
        ::setenv("VKR_REGISTRY_DIR", (dir_ + "registry").c_str(), 1);
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            shown_.push_back(r.Text);
            return 1;
        };
    }
    void TearDown() override {
        // A test that sets another VKR_CIPHER_ variable needs its name in this list, or the value
        // carries over into later tests.
        for (const char* name : {"DefaultPw", "JuxKey", "FyrKey", "DakHead", "CommonHead", "VersionPw"})
            ::unsetenv((std::string("VKR_CIPHER_") + name).c_str());
        ::unsetenv("VKR_REGISTRY_DIR");
        fs::remove_all(dir_);
    }
    // Runs one cipher step and answers the error message ("" on success).
    static std::string Run(TEncrypt& e, bool encipher) {
        // An exception of another type leaves Run and fails the test. An EStreamError with an
        // empty message would look like success.
        try {
            encipher ? e.Encrypt() : e.Decrypt();
            return "";
        } catch (const EStreamError& ex) {
            return ex.Message();
        }
    }
    std::string File(const char* name) const { return dir_ + name; }

    std::string dir_;
    std::vector<std::string> shown_;
    vkrtest::ScriptedInteraction ui_;
};

TEST_F(EncryptTest, NineBytesWithCrcMakeThirtyThreeAndComeBack) {
    vkrtest::WriteAll(File("plain"), "123456789");
    TEncrypt e;
    e.Tax = TTaxType::VKR;
    e.PW = "secret";
    e.FileSource = File("plain");
    e.FileDestination = File("enc");
    ASSERT_EQ(Run(e, true), "");
    std::string enc = vkrtest::ReadAll(File("enc"));
    ASSERT_EQ(enc.size(), 33u);
    EXPECT_EQ(enc, Encipher("123456789", "secret", vkr::CipherSetting("CommonHead"), true));
    // The component keeps the CRC text after the run; it is the same 8 characters that open the
    // file.
    EXPECT_EQ(e.CRC(), enc.substr(0, 8));

    // The first run cleared the password, so it has to be given again before deciphering.
    e.PW = "secret";
    e.FileSource = File("enc");
    e.FileDestination = File("back");
    ASSERT_EQ(Run(e, false), "");
    EXPECT_EQ(vkrtest::ReadAll(File("back")), "123456789");
}

// A file written from the layout with a known password and head text reads
// back, for every kind and both head positions.
TEST_F(EncryptTest, KnownFilesReadBack) {
    ::setenv("VKR_CIPHER_CommonHead", "HEAD-COMMON-01", 1);
    ::setenv("VKR_CIPHER_DakHead", "DK12345678", 1);
    ::setenv("VKR_CIPHER_JuxKey", "jux-key-pw1", 1);
    ::setenv("VKR_CIPHER_FyrKey", "fyr-key-password-1", 1);
    // 70 bytes in all, so the 16-byte key wraps around several times, and the Big5 part brings in
    // bytes above 0x7F.
    const std::string plain = "[Version]\r\nnow=1.2.3\r\n" + B5("中文資料") + std::string(40, 'z');
    struct Case {
        TTaxType tax;
        const char* keyPw;
        const char* head;
    } cases[] = {
        {TTaxType::VKR, "pw-vkr", "HEAD-COMMON-01"}, {TTaxType::ZEB, "pw-zeb", "HEAD-COMMON-01"},
        {TTaxType::DAK, "pw-dak", "DK12345678"},     {TTaxType::DEF, "pw-def", "my own head"},
        {TTaxType::JUX, "jux-key-pw1", "pw-jux"},    {TTaxType::FYR, "fyr-key-password-1", "pw-fyr"},
    };
    for (const Case& c : cases) {
        for (bool withCrc : {true, false}) {
            vkrtest::WriteAll(File("known"), Encipher(plain, c.keyPw, c.head, withCrc));
            TEncrypt e;
            e.Tax = c.tax;
            e.CheckCRC = withCrc;
            // The password given is the key for most kinds, the head text for JUX and FYR.
            e.PW = (c.tax == TTaxType::JUX || c.tax == TTaxType::FYR) ? c.head : c.keyPw;
            // Set for all the kinds, though DEF alone has this head in its file: a kind that
            // wrongly took its head from HeadPw would fail to read back.
            e.HeadPw = "my own head";
            e.FileSource = File("known");
            e.FileDestination = File("out");
            ASSERT_EQ(Run(e, false), "") << static_cast<int>(c.tax) << " " << withCrc;
            EXPECT_EQ(vkrtest::ReadAll(File("out")), plain);
        }
    }
}

TEST_F(EncryptTest, ShortSources) {
    TEncrypt e;
    e.Tax = TTaxType::VKR;
    // One password has to last through the runs below, so it must not be cleared after each.
    e.ClearPw = false;
    e.PW = "pw";
    e.FileSource = File("src");
    e.FileDestination = File("dst");
    // With the CRC on, 8 bytes are still too few to encipher, while the 9 bytes of the first test
    // are enough.
    vkrtest::WriteAll(File("src"), "12345678");
    EXPECT_EQ(Run(e, true), B5("來源資料資料異常(資料量不足)!!"));
    vkrtest::WriteAll(File("src"), "");
    EXPECT_EQ(Run(e, true), B5("來源資料空白!!"));
    EXPECT_EQ(Run(e, false), B5("來源資料空白!!"));
    vkrtest::WriteAll(File("src"), "1234");
    EXPECT_EQ(Run(e, false), B5("來源資料資料異常(資料量不足)!!"));

    // With the CRC off the minimum drops to a single byte, which becomes 16 + 1 = 17 bytes.
    e.CheckCRC = false;
    vkrtest::WriteAll(File("src"), "A");
    ASSERT_EQ(Run(e, true), "");
    EXPECT_EQ(fs::file_size(File("dst")), 17u);
    e.FileSource = File("dst");
    e.FileDestination = File("back");
    ASSERT_EQ(Run(e, false), "");
    EXPECT_EQ(vkrtest::ReadAll(File("back")), "A");
    // Sixteen bytes can hold the head but no text, which has a message of its own, different from
    // the one for too little data above.
    vkrtest::WriteAll(File("dst"), std::string(16, 'x'));
    EXPECT_EQ(Run(e, false), B5("來源資料錯誤，資料過短!!"));
    vkrtest::WriteAll(File("dst"), "");
    EXPECT_EQ(Run(e, false), B5("來源資料空白!!"));
}

TEST_F(EncryptTest, WrongPasswordOrKindAndDamage) {
    vkrtest::WriteAll(File("plain"), "some version text");
    TEncrypt e;
    e.Tax = TTaxType::VKR;
    e.PW = "right";
    e.FileSource = File("plain");
    e.FileDestination = File("enc");
    ASSERT_EQ(Run(e, true), "");
    const std::string enc = vkrtest::ReadAll(File("enc"));

    e.FileSource = File("enc");
    e.FileDestination = File("out");
    // The CRC still matches here, because it does not depend on the password; the error comes from
    // the head, which no longer yields the expected digest.
    e.PW = "wrong";
    EXPECT_EQ(Run(e, false), B5("密碼錯誤或資料異常"));
    e.PW = "right";
    e.Tax = TTaxType::DAK; // another head text
    EXPECT_EQ(Run(e, false), B5("密碼錯誤或資料異常"));
    EXPECT_FALSE(fs::exists(File("out"))); // nothing written on failure

    e.Tax = TTaxType::VKR;
    // Positions 0 and 7 lie in the CRC text, 8 and 20 in the head (bytes 8 to 23) and 30 in the
    // enciphered text. One flipped bit in any of these places must be reported as a CRC error, not
    // as a wrong password.
    for (std::size_t pos : {0u, 7u, 8u, 20u, 30u}) {
        std::string bad = enc;
        bad[pos] = static_cast<char>(bad[pos] ^ 0x01);
        vkrtest::WriteAll(File("enc"), bad);
        e.PW = "right";
        EXPECT_EQ(Run(e, false), B5("來源資料資料可能毀損(CRC ERROR)!!")) << pos;
    }
}

TEST_F(EncryptTest, SettingsTest) {
    vkrtest::WriteAll(File("src"), "123456789");
    TEncrypt e;
    e.Tax = TTaxType::VKR;
    // The settings are completed one at a time, so each run gets past the previous complaint and
    // stops at the next.
    EXPECT_EQ(Run(e, true), B5("來源檔案不可以空白!!"));
    e.FileSource = File("src");
    EXPECT_EQ(Run(e, true), B5("目的檔案不可以空白!!"));
    e.FileDestination = File("dst");
    e.FileSource = File("missing");
    EXPECT_EQ(Run(e, true), B5("來源檔案不存在!!"));
    e.FileSource = File("src");
    e.Tax = TTaxType::DEF;
    e.PW = "pw";
    EXPECT_EQ(Run(e, true), B5("TAX選擇DEF表示自訂HEAD，HeadPw不可以空白!!"));
    e.Tax = TTaxType::VKR;
    e.PW.clear();
    EXPECT_EQ(Run(e, false), B5("密碼不可以空白!!"));
    // A new component holds the default password; after a run it is cleared.
    TEncrypt fresh;
    EXPECT_EQ(fresh.PW, vkr::CipherSetting("DefaultPw"));
    fresh.Tax = TTaxType::WOT;
    fresh.FileSource = File("src");
    fresh.FileDestination = File("dst");
    ASSERT_EQ(Run(fresh, true), "");
    EXPECT_TRUE(fresh.PW.empty());
    EXPECT_TRUE(fresh.getDataHead().empty());
    EXPECT_EQ(Run(fresh, true), B5("密碼不可以空白!!"));
    // Also a failed run clears the password.
    fresh.PW = "pw";
    fresh.FileSource = File("dst");
    fresh.FileDestination = File("out");
    // With the check off, the 8 CRC characters that open this file are read as part of the head,
    // so the head cannot match, whatever the password.
    fresh.CheckCRC = false;
    EXPECT_EQ(Run(fresh, false), B5("密碼錯誤或資料異常"));
    EXPECT_TRUE(fresh.PW.empty());
}

TEST_F(EncryptTest, JuxPasswordFromTheFile) {
    // The record number fills bytes 0 to 7, and 197 blanks put the nine-digit registration number
    // at offset 8 + 197 = 205.
    std::string rec = "20110001" + std::string(197, ' ') + "123456789" + std::string(40, ' ');
    vkrtest::WriteAll(File("jux"), rec);
    TEncrypt e;
    e.Tax = TTaxType::JUX;
    e.PW.clear();
    // No password is set between the two runs, so the decipher run depends on what the encipher
    // run leaves in e.
    e.ClearPw = false;
    e.FileSource = File("jux");
    e.FileDestination = File("enc");
    ASSERT_EQ(Run(e, true), "");
    EXPECT_EQ(e.getDataHead(), "123456789"); // the head text is the tax registration number
    EXPECT_EQ(e.getHeadofMd5(), TEncrypt::getMD5("123456789"));
    EXPECT_EQ(e.getPwOfMd5(), TEncrypt::getMD5(vkr::CipherSetting("JuxKey")));
    e.FileSource = File("enc");
    e.FileDestination = File("back");
    ASSERT_EQ(Run(e, false), "");
    EXPECT_EQ(vkrtest::ReadAll(File("back")), rec);

    e.PW.clear();
    e.FileSource = File("jux");
    // A letter in the leading number stops the run before the registration number is looked at.
    vkrtest::WriteAll(File("jux"), "2011000A" + rec.substr(8));
    EXPECT_EQ(Run(e, true), B5("檔案編號錯誤(2011000A)!!"));
    vkrtest::WriteAll(File("jux"), "20110001" + std::string(197, ' ') + "12345678X");
    EXPECT_EQ(Run(e, true), B5("稅籍編號錯誤(12345678X)!!"));
    // Eight digits and 200 blanks make 208 bytes, so only three blanks lie at offset 205 and
    // beyond. The other six of the nine places appear as zero bytes in the message.
    vkrtest::WriteAll(File("jux"), "20110001" + std::string(200, ' ')); // too short: zero bytes count
    EXPECT_EQ(Run(e, true), B5("稅籍編號錯誤(   ") + std::string(6, '\0') + B5(")!!"));
}

TEST_F(EncryptTest, SettingsComeFromEnvironmentThenMachineStore) {
    // With neither a variable nor a stored value, built-in settings answer; only their lengths are
    // pinned here.
    EXPECT_EQ(vkr::CipherSetting("VersionPw").size(), 13u);
    EXPECT_EQ(vkr::CipherSetting("DefaultPw").size(), 11u);
    EXPECT_EQ(vkr::CipherSetting("CommonHead").size(), 14u);
    {
        // The block closes the key before the setting is read back. The store lies under the
        // fixture's folder and goes away with it.
        vkr::Registry reg(vkr::RegRoot::LocalMachine);
        ASSERT_TRUE(reg.OpenKey("Software\\Quvo\\Vkr\\Cipher", true));
        reg.WriteString("VersionPw", "from-store");
    }
    EXPECT_EQ(vkr::CipherSetting("VersionPw"), "from-store");
    ::setenv("VKR_CIPHER_VersionPw", "from-env", 1);
    EXPECT_EQ(vkr::CipherSetting("VersionPw"), "from-env");
}

TEST_F(EncryptTest, EncryptDecryptFileInPlace) {
    vkrtest::WriteAll(File("version"), "[Version]\r\nnow=9.9\r\n");
    // Source and destination are the same file, so the result passes through a second file, which
    // must be gone afterwards.
    ASSERT_TRUE(FnEncryptDecryptFile(File("version"), File("version"), "E"));
    EXPECT_FALSE(fs::exists(File("versiontmp")));
    EXPECT_EQ(vkrtest::ReadAll(File("version")),
              Encipher("[Version]\r\nnow=9.9\r\n", vkr::CipherSetting("VersionPw"),
                       vkr::CipherSetting("CommonHead"), true));
    // The mode letter is accepted in lower case too.
    ASSERT_TRUE(FnEncryptDecryptFile(File("version"), File("version"), "d"));
    EXPECT_EQ(vkrtest::ReadAll(File("version")), "[Version]\r\nnow=9.9\r\n");
    EXPECT_TRUE(shown_.empty());

    EXPECT_FALSE(FnEncryptDecryptFile(File("version"), File("x"), "X"));
    EXPECT_FALSE(fs::exists(File("x")));
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], B5("需定義加解密方式"));
    // A failure is shown and leaves the file as it was.
    EXPECT_FALSE(FnEncryptDecryptFile(File("version"), File("version"), "D"));
    ASSERT_EQ(shown_.size(), 2u);
    // The file is plain by now, so its first 8 characters, "[Version", are taken for the CRC text
    // and do not match.
    EXPECT_EQ(shown_[1], B5("來源資料資料可能毀損(CRC ERROR)!!"));
    EXPECT_EQ(vkrtest::ReadAll(File("version")), "[Version]\r\nnow=9.9\r\n");
    EXPECT_FALSE(fs::exists(File("versiontmp")));
}

TEST_F(EncryptTest, VersionFile) {
    std::string version = "unchanged", date = "unchanged";
    // A missing file returns false but still overwrites both outputs with placeholders, unlike the
    // failed decipher at the end of this test.
    EXPECT_FALSE(FnGetVersionFromEncryptFile(File("version"), version, date));
    EXPECT_EQ(version, "xxxx");
    EXPECT_EQ(date, "xxxxxxxx");

    // The readable .ini copy must not outlast either the writing or the reading, as it would leave
    // the version in plain text.
    ASSERT_TRUE(vkr::WriteVersionFile(File("version"), "3.1.0", "1150620"));
    EXPECT_FALSE(fs::exists(File("version.ini")));
    ASSERT_TRUE(FnGetVersionFromEncryptFile(File("version"), version, date));
    EXPECT_EQ(version, "3.1.0");
    EXPECT_EQ(date, "1150620");
    EXPECT_FALSE(fs::exists(File("version.ini")));

    // Missing keys read as empty texts.
    vkrtest::WriteAll(File("plain.ini"), "[Version]\r\nnow=2.0\r\n");
    ASSERT_TRUE(FnEncryptDecryptFile(File("plain.ini"), File("version"), "E"));
    ASSERT_TRUE(FnGetVersionFromEncryptFile(File("version"), version, date));
    EXPECT_EQ(version, "2.0");
    EXPECT_EQ(date, "");

    // Enciphered with another password: False, outputs unchanged, no copy left.
    ::setenv("VKR_CIPHER_VersionPw", "another-pass1", 1);
    version = date = "kept";
    EXPECT_FALSE(FnGetVersionFromEncryptFile(File("version"), version, date));
    EXPECT_EQ(version, "kept");
    EXPECT_EQ(date, "kept");
    EXPECT_FALSE(fs::exists(File("version.ini")));
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back(), B5("密碼錯誤或資料異常"));
}

} // namespace
