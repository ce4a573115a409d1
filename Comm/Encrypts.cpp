/*
 * Enciphers and deciphers whole files by XOR with a 16-byte key, and keeps the version file in
 * that form. A TEncrypt run goes from checkSettings to setUpKey, which fills the key and head
 * digest both directions share, then reads the source into memory, transforms it and passes it to
 * WriteFile. FnEncryptDecryptFile wraps one run and turns exceptions into messages and False. The
 * version functions build on it and pass the INI text through a short-lived "version.ini". A
 * caller fills in the public settings before a run, since by default PW is cleared after it.
 */
#include "Comm/Encrypts.h"

#include "components/services/CRC32.h"
#include "components/services/md5.h"
#include "platform/core/Big5.h"
#include "platform/core/Files.h"
#include "platform/core/Interaction.h"
#include "platform/core/Secret.h"
#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

using vkr::B5;

namespace {

struct CipherDefault {
    const char* name;
    const char* value;
};

// Defaults of the cipher settings.
constexpr CipherDefault kDefaults[] = {
    {"DefaultPw", "Quvo Cipher"},     // the password of a new component
    {"JuxKey", "JuxKey-2011"},        // key password of the kind JUX
    {"FyrKey", "FyrKeyPassword2011"}, // key password of the kind FYR
    {"DakHead", "DK20110520"},        // head text of the kind DAK
    {"CommonHead", "QuvoHead201105"}, // head text of ZEB, WOT, VKR and QIL
    {"VersionPw", "QuvoVersionPw"},   // password of the version file
};

using vkr::Wipe;

std::string ReadFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Exception(B5("無法開啟檔案：") + vkr::Utf8ToBig5(file));
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw Exception(B5("無法讀取檔案：") + vkr::Utf8ToBig5(file));
    return ss.str();
}

// Writes the whole file through a temporary file in the same folder, so that
// the destination is either the old file or the complete new one.
void WriteFile(const std::string& file, const std::string& bytes) {
    std::string dir = vkr::ExtractFilePath(file);
    // The temporary file shares the destination's folder because rename cannot cross file systems.
    std::string tmpl = (dir.empty() ? std::string("./") : dir) + ".enc-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    auto fail = [&]() -> void { throw Exception(B5("無法寫入檔案：") + vkr::Utf8ToBig5(file)); };
    if (fd < 0) fail();
    bool ok = vkr::WriteFully(fd, bytes.data(), bytes.size());
    // The call stands before "&& ok" here and at close, so both run even after a failed write and
    // the descriptor is not left open.
    ok = ::fsync(fd) == 0 && ok;
    ::fchmod(fd, 0644);
    ok = ::close(fd) == 0 && ok;
    // Rename swaps the file in one step and is reached only when all bytes were written and
    // flushed; otherwise the temporary file goes and the old destination stays.
    if (!ok || ::rename(name.data(), file.c_str()) != 0) {
        ::unlink(name.data());
        fail();
    }
}

// True for an empty string as well; the callers pass pieces of fixed length, 8 and 9 characters.
bool IsDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Holds an exclusive lock of a folder: the programs that share the program
// folder take turns with the temporary "version.ini" there.
class FolderLock {
public:
    // Waits until another holder lets go, and tries again when a signal interrupts the wait. An
    // empty folder means the current one.
    explicit FolderLock(const std::string& folder) {
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        // Closing the descriptor also releases the lock.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

namespace vkr {

// An empty setting counts as not set and falls through to the default. A name without a setting or
// default gives an empty string.
std::string CipherSetting(const char* name) {
    std::string v = MachineSetting(std::string("VKR_CIPHER_") + name, "Software\\Quvo\\Vkr\\Cipher", name);
    if (!v.empty()) return v;
    for (const CipherDefault& d : kDefaults)
        if (std::string(d.name) == name) return d.value;
    return {};
}

} // namespace vkr

TEncrypt::TEncrypt() : PW(vkr::CipherSetting("DefaultPw")) {}

TEncrypt::~TEncrypt() {
    clearSecrets();
}

// PW belongs to the caller's settings but is cleared too, so after a run with ClearPw it has to be
// set again before the next one.
void TEncrypt::clearSecrets() {
    Wipe(PW);
    Wipe(head_);
    key_.fill(0);
    headDigest_.fill(0);
}

void TEncrypt::checkSettings(bool enciphering) {
    if (FileSource.empty()) throw EStreamError(B5("來源檔案不可以空白!!"));
    if (FileDestination.empty()) throw EStreamError(B5("目的檔案不可以空白!!"));
    if (!vkr::FileExistsNoCase(FileSource)) throw EStreamError(B5("來源檔案不存在!!"));
    // Only enciphering can take the password from the source, as the text is still plain there. It
    // does so only while PW is empty, and the constructor fills PW from DefaultPw, so a caller who
    // wants the number from the file empties PW first.
    if (Tax == TTaxType::JUX && enciphering) {
        if (!PW.empty()) return;
        // The password of a JUX file is its tax registration number.
        std::string head = ReadFile(vkr::ResolveNoCase(FileSource)).substr(0, 250);
        // Padding keeps both substr calls in range. In a short file the padded bytes are not
        // digits, so it ends in one of the messages below and not in std::out_of_range.
        head.resize(250, '\0');
        std::string fileNo = head.substr(0, 8);
        if (!IsDigits(fileNo)) throw EStreamError(B5("檔案編號錯誤(") + fileNo + B5(")!!"));
        std::string taxNo = head.substr(205, 9);
        if (!IsDigits(taxNo)) throw EStreamError(B5("稅籍編號錯誤(") + taxNo + B5(")!!"));
        PW = taxNo;
        return;
    }
    if (Tax == TTaxType::DEF && HeadPw.empty())
        throw EStreamError(B5("TAX選擇DEF表示自訂HEAD，HeadPw不可以空白!!"));
    if (PW.empty()) throw EStreamError(B5("密碼不可以空白!!"));
}

// PW plays one of two parts. For JUX and FYR it is the head text and the key comes from a setting;
// for the other kinds it gives the key, and the head text comes from a setting or, for DEF, from
// HeadPw. Encrypt and Decrypt must run with the same kind to arrive at the same pair.
void TEncrypt::setUpKey() {
    std::string keyPw;
    switch (Tax) {
    case TTaxType::JUX:
        keyPw = vkr::CipherSetting("JuxKey");
        head_ = PW;
        break;
    case TTaxType::FYR:
        keyPw = vkr::CipherSetting("FyrKey");
        head_ = PW;
        break;
    case TTaxType::DAK:
        keyPw = PW;
        head_ = vkr::CipherSetting("DakHead");
        break;
    case TTaxType::DEF:
        keyPw = PW;
        head_ = HeadPw;
        break;
    default:
        keyPw = PW;
        head_ = vkr::CipherSetting("CommonHead");
        break;
    }
    key_ = MD5String(keyPw);
    headDigest_ = MD5String(head_);
    Wipe(keyPw);
}

void TEncrypt::Encrypt() {
    checkSettings(true);
    try {
        setUpKey();
        std::string src = ReadFile(vkr::ResolveNoCase(FileSource));
        if (src.empty()) throw EStreamError(B5("來源資料空白!!"));
        if (CheckCRC && src.size() < 9) throw EStreamError(B5("來源資料資料異常(資料量不足)!!"));
        // The result is 16 bytes longer than the source, plus 8 with the CRC text: 20 source bytes
        // give a body of 36 and a file of 44.
        std::string body(16 + src.size(), '\0');
        for (std::size_t i = 0; i < 16; ++i)
            body[i] = static_cast<char>(headDigest_[i] ^ key_[i]);
        // The key starts again with every block, so source byte 16 meets key_[0] like byte 0.
        for (std::size_t i = 0; i < src.size(); ++i)
            body[16 + i] = static_cast<char>(static_cast<std::uint8_t>(src[i]) ^ key_[i % 16]);
        // The CRC covers the enciphered bytes, head block included, so Decrypt can test for damage
        // before it uses the key.
        crc_ = vkr::Crc32Text(vkr::Crc32(body));
        WriteFile(vkr::NativePath(FileDestination), CheckCRC ? crc_ + body : body);
    } catch (...) {
        // Cleared on the failing path as well, before the exception goes on to the caller.
        if (ClearPw) clearSecrets();
        throw;
    }
    if (ClearPw) clearSecrets();
}

void TEncrypt::Decrypt() {
    checkSettings(false);
    try {
        setUpKey();
        std::string src = ReadFile(vkr::ResolveNoCase(FileSource));
        if (src.empty()) throw EStreamError(B5("來源資料空白!!"));
        std::string body;
        // CheckCRC must be as it was when the file was written, since the 8 characters shift
        // everything behind them.
        if (CheckCRC) {
            if (src.size() < 9) throw EStreamError(B5("來源資料資料異常(資料量不足)!!"));
            body = src.substr(8);
            crc_ = vkr::Crc32Text(vkr::Crc32(body));
            if (src.compare(0, 8, crc_) != 0) throw EStreamError(B5("來源資料資料可能毀損(CRC ERROR)!!"));
        } else {
            // Otherwise CRC() would still return the value of an earlier run.
            crc_.clear();
            body = src;
        }
        // 16 bytes are the head block alone. Encrypt refuses an empty source, so at least one data
        // byte must follow.
        if (body.size() <= 16) throw EStreamError(B5("來源資料錯誤，資料過短!!"));
        // Undoing the XOR must give back the head digest. This is tested before WriteFile, so a
        // wrong password leaves the destination as it was.
        for (std::size_t i = 0; i < 16; ++i)
            if ((static_cast<std::uint8_t>(body[i]) ^ key_[i]) != headDigest_[i])
                throw EStreamError(B5("密碼錯誤或資料異常"));
        std::string out(body.size() - 16, '\0');
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<char>(static_cast<std::uint8_t>(body[16 + i]) ^ key_[i % 16]);
        WriteFile(vkr::NativePath(FileDestination), out);
    } catch (...) {
        if (ClearPw) clearSecrets();
        throw;
    }
    if (ClearPw) clearSecrets();
}

// Reads what the last setUpKey left. With ClearPw on, the digest is all zeros once a run has
// ended, so a useful read-out needs ClearPw off; the same holds for getPwOfMd5.
std::string TEncrypt::getHeadofMd5() const {
    MD5Digest d;
    std::copy(headDigest_.begin(), headDigest_.end(), d.begin());
    return MD5Print(d);
}

std::string TEncrypt::getPwOfMd5() const {
    MD5Digest d;
    std::copy(key_.begin(), key_.end(), d.begin());
    return MD5Print(d);
}

std::string TEncrypt::getMD5(const std::string& S) {
    return MD5Print(MD5String(S));
}

bool FnEncryptDecryptFile(const std::string& PstrFileSource, const std::string& PstrFileDestination,
                          const std::string& PstrEnOrDecrypt) {
    bool encipher = PstrEnOrDecrypt == "E" || PstrEnOrDecrypt == "e";
    bool decipher = PstrEnOrDecrypt == "D" || PstrEnOrDecrypt == "d";
    if (!encipher && !decipher) {
        ShowMessage(B5("需定義加解密方式"));
        return false;
    }
    bool same = PstrFileSource == PstrFileDestination;
    // For one and the same name the result goes to a "tmp" name first and replaces the source only
    // after the run has succeeded.
    std::string target = same ? PstrFileDestination + "tmp" : PstrFileDestination;
    try {
        TEncrypt e;
        e.Tax = TTaxType::VKR;
        e.PW = vkr::CipherSetting("VersionPw");
        e.FileSource = PstrFileSource;
        e.FileDestination = target;
        if (encipher)
            e.Encrypt();
        else
            e.Decrypt();
        // Renames onto the name ResolveNoCase gives for the source, the same one the run read
        // from, and removes the "tmp" file if that fails.
        if (same &&
            ::rename(vkr::NativePath(target).c_str(), vkr::ResolveNoCase(PstrFileSource).c_str()) != 0) {
            ::unlink(vkr::NativePath(target).c_str());
            throw Exception(B5("無法寫入檔案：") + vkr::Utf8ToBig5(PstrFileSource));
        }
        return true;
    } catch (const Exception& ex) {
        ShowMessage(ex.Message());
    } catch (const std::exception& ex) {
        ShowMessage(ex.what());
    }
    return false;
}

bool FnGetVersionFromEncryptFile(const std::string& PstrFileName, std::string& PstrVersion,
                                 std::string& PstrVersionDate) {
    if (!vkr::FileExistsNoCase(PstrFileName)) {
        PstrVersion = "xxxx";
        PstrVersionDate = "xxxxxxxx";
        return false;
    }
    std::string folder = vkr::ExtractFilePath(vkr::NativePath(PstrFileName));
    std::string ini = folder + "version.ini";
    // Declared before removeIni on purpose: locals are destroyed in reverse order, so
    // "version.ini" is deleted while the lock is still held.
    FolderLock lock(folder);
    struct Remove {
        std::string file;
        ~Remove() { ::unlink(file.c_str()); }
    } removeIni{ini};
    // Leaves both output strings untouched, unlike the missing-file case above; removeIni still
    // runs.
    if (!FnEncryptDecryptFile(PstrFileName, ini, "D")) return false;
    TIniFile read(ini);
    PstrVersion = read.ReadString("Version", "now", "");
    PstrVersionDate = read.ReadString("VersionDate", "date", "");
    return true;
}

namespace vkr {

bool WriteVersionFile(const std::string& FileName, const std::string& Version,
                      const std::string& VersionDate) {
    std::string ini = ExtractFilePath(NativePath(FileName)) + "version.ini";
    // Its destructor runs after the return expression has been worked out, so the file is still
    // there while it is enciphered, and it is removed on the failing path too.
    struct Remove {
        std::string file;
        ~Remove() { ::unlink(file.c_str()); }
    } removeIni{ini};
    try {
        ::unlink(ini.c_str()); // a copy left from before is not part of the new file
        TIniFile write(ini);
        write.WriteString("Version", "now", Version);
        write.WriteString("VersionDate", "date", VersionDate);
    } catch (const Exception& ex) {
        ShowMessage(ex.Message());
        return false;
    }
    // Stands outside the try block so that the TIniFile object is gone before its file is read.
    return FnEncryptDecryptFile(ini, NativePath(FileName), "E");
}

} // namespace vkr
