#pragma once
// The suite's file cipher and the version file.
//
// An enciphered file is, in order: with CheckCRC the CRC-32 text (8
// characters) of everything after it; 16 bytes H xor K; the plain data in
// blocks of 16 bytes, each xor K. K is the MD5 of the key password, H the MD5
// of the head text; which texts those are depends on the product kind.
//
// The built-in passwords and head texts are settings: each is read from the
// environment (VKR_CIPHER_<NAME>), else from the machine settings key
// "Software\Quvo\Vkr\Cipher" value <NAME>, else its default. The names are
// DefaultPw, JuxKey, FyrKey, DakHead, CommonHead and VersionPw. The version
// file written by the updater must use the same VersionPw.

#include "platform/core/Exception.h"

#include <array>
#include <cstdint>
#include <string>

// A failure of the cipher (bad settings, short or damaged data, wrong
// password).
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

enum class TTaxType { JUX, ZEB, WOT, DAK, VKR, QIL, FYR, DEF };

// One run enciphers or deciphers FileSource into FileDestination.
//
// Errors:
// - EStreamError: a setting missing or wrong (source or destination empty,
//   source missing, file or tax number not digits, an empty password or
//   head text), source data empty or too short, a CRC that does not match,
//   a wrong password or damaged data.
// - Exception naming the file: a file that cannot be opened, read or written.
class TEncrypt {
public:
    TEncrypt();
    ~TEncrypt();

    std::string FileSource;
    std::string FileDestination;
    std::string PW; // the password (a new component holds the default password)
    TTaxType Tax = TTaxType::JUX;
    bool ClearPw = true;  // clear PW, the head text and the digests after every run
    std::string HeadPw;   // head text of the kind DEF
    bool CheckCRC = true; // write, and check when deciphering, the CRC-32 text

    const std::string& CRC() const { return crc_; }
    const char* Version() const { return "20110520-001"; }

    // Enciphers FileSource into FileDestination; raises EStreamError.
    void Encrypt();
    // Deciphers FileSource into FileDestination; raises EStreamError.
    void Decrypt();

    // Read-outs of the last key set-up.
    const std::string& getDataHead() const { return head_; }
    std::string getHeadofMd5() const;
    std::string getPwOfMd5() const;
    static std::string getMD5(const std::string& S);

private:
    void checkSettings(bool enciphering);
    void setUpKey();
    void clearSecrets();

    std::string crc_;
    std::string head_;
    std::array<std::uint8_t, 16> key_{};
    std::array<std::uint8_t, 16> headDigest_{};
};

// Enciphers (mode "E") or deciphers (mode "D", either case) a file with the
// kind VKR and the version-file password. Source and destination may be the
// same file. Errors are shown as messages; True on success.
bool FnEncryptDecryptFile(const std::string& PstrFileSource, const std::string& PstrFileDestination,
                          const std::string& PstrEnOrDecrypt);
// Reads the version ([Version] now) and version date ([VersionDate] date) of
// an enciphered version file. A missing file gives "xxxx" and "xxxxxxxx" and
// False.
bool FnGetVersionFromEncryptFile(const std::string& PstrFileName, std::string& PstrVersion,
                                 std::string& PstrVersionDate);

namespace vkr {

// The value of one cipher setting (see the header comment).
std::string CipherSetting(const char* name);

// Writes an enciphered version file: the INI text goes through a temporary
// "version.ini" beside FileName, which is removed again. True on success.
bool WriteVersionFile(const std::string& FileName, const std::string& Version,
                      const std::string& VersionDate);

} // namespace vkr
