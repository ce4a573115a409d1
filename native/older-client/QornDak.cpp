// The exports of the older filing client library.
#include "native/older-client/QornDak.h"

#include "native/older-client/ClientWindows.h"
#include "native/older-client/OlderProtocol.h"
#include "native/older-client/QornConfig.h"
#include "native/older-client/StatusCheck.h"
#include "native/older-client/crypto/QornCodec.h"
#include "native/older-client/crypto/QornDer.h"
#include "native/older-client/crypto/QornSecurity.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

using namespace qorn;

namespace {

// A library copy of len bytes (one byte more, a NUL, when withNul).
template <class T> T* Copy(const void* data, std::size_t len, bool withNul = false) {
    // An empty input still allocates at least one byte, because malloc(0) may return null and
    // would look like a failure. Two bytes are taken for an empty text with its NUL. The memory
    // comes from malloc because BEXO_FREE and the Free helpers release it with free.
    auto* p = static_cast<unsigned char*>(std::malloc(len + (withNul ? 1 : 0) + (len == 0 ? 1 : 0)));
    if (!p) return nullptr;
    if (len) std::memcpy(p, data, len);
    if (withNul) p[len] = 0;
    return reinterpret_cast<T*>(p);
}

char* CopyText(const std::string& s) {
    return Copy<char>(s.data(), s.size(), true);
}

// Reads a whole file into a library buffer; False when it cannot be opened
// or is empty.
bool ReadToBuffer(const std::string& path, unsigned char*& data, int& len) {
    FileBytes bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    data = Copy<unsigned char>(bytes.data(), bytes.size());
    len = static_cast<int>(bytes.size());
    return data != nullptr;
}

// Guards the exchanges that take a ready credential. The address is loaded by CLIENT_CHECK_CA2
// through Get_Initial_From_Registry, so a program that calls BEXO_UPLOAD or BEXO_DOWNLOAD without
// a check call first gets this message box and -1.
bool CgiIpMissing() {
    if (!Config().cgiIp.empty()) return false;
    MessageDlgCaption("Can't find the \"cgi_ip\" in the \"HKLM\\SOFTWARE\\Qorn\\Dak\" registry key !", "",
                      mtCustom, mbOK);
    return true;
}

// The security interface's settings from the installation.
void ApplySecuritySettings() {
    const std::string text = Setting("VKR_QORN_KEYPAIR_TEST_TEXT", "KeyPairTestText");
    // Only a text of exactly 20 bytes is taken over; with any other length the test text already
    // in place stays.
    if (text.size() == 20) Security().keyPairTestText.assign(text.begin(), text.end());
    const std::string signer = Setting("VKR_QORN_REPLY_SIGNER", "ReplySignerCertFile");
    std::string bytes;
    // Cleared before the file is read, so a setting that was removed or a file that cannot be read
    // leaves no certificate from an earlier call behind.
    Security().replySignerCertificate.clear();
    if (!signer.empty() && vkr::ReadFileNoCase(vkr::NativePath(signer), bytes))
        Security().replySignerCertificate.assign(bytes.begin(), bytes.end());
}

// The text brings its own line end, and callers print it through "%s" so that its bytes are never
// read as a format.
std::string InstallIncomplete() {
    return vkr::B5("軟體安裝不完整,請重新下載軟體安裝 !\n");
}

// Works on a zeroed or partly filled record, since free accepts null. Resetting the record
// afterwards makes a second call on it harmless.
void FreeCredential(ClientCredential& c) {
    std::free(c.password);
    std::free(c.userCert);
    std::free(c.serverCert);
    std::free(c.keyData);
    c = ClientCredential{};
}

void FreeInfo(CertUserInfo& i) {
    std::free(i.user_name);
    std::free(i.user_id);
    std::free(i.user_serial_no);
    i = CertUserInfo{};
}

// Opens the sealed reply of an upload or a filing: the text (a library copy
// with a NUL added; just the NUL when the reply carried no sealed data), the
// sender's signature element and its length (0 without sealed data). 0 or -1.
int OpenReply(const ClientCredential& c, const std::string& sealed, char** text, char** signature,
              int* signatureLength) {
    // Set before anything can fail, so the caller never reads a stale length. The signature
    // pointer has no such default: it is written only when sealed data was opened.
    if (signatureLength) *signatureLength = 0;
    unsigned char* opened = nullptr;
    int openedLen = 0;
    if (!sealed.empty()) {
        unsigned char* sig = nullptr;
        int sigLen = 0;
        // The length passed includes the terminating NUL of the base64 text, hence the + 1.
        if (Client_Decode64_UnSeal(c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                   sealed.c_str(), static_cast<int>(sealed.size()) + 1, &opened, &openedLen,
                                   &sig, &sigLen) < 0) {
            Diag("Client_Decode64_UnSeal fail !\n");
            return -1;
        }
        // The signature buffer changes owner here: the caller gets it and releases it with
        // BEXO_FREE, or it is freed at once when the caller did not ask for it.
        if (signature)
            *signature = reinterpret_cast<char*>(sig);
        else
            std::free(sig);
        if (signatureLength) *signatureLength = sigLen;
    }
    // With no sealed data, opened is null and openedLen is 0; Copy skips memcpy for length 0 and
    // yields just the NUL. The copy is needed because the opened bytes come with a length, while
    // callers receive text without one.
    if (text) *text = Copy<char>(opened, static_cast<std::size_t>(openedLen), true);
    std::free(opened);
    return 0;
}

// Steps 1 to 4 of the two plug-in exports: the dialogs, the installation's
// server certificate and the key-pair check. 0, -1, -100 or -101.
int PluginCredential(ClientCredential& credential, CertUserInfo& info) {
    // Cancelling either dialog ends the call with -1 before the registry or any file is touched.
    // Both callers release the credential and the holder record whatever the result, so a failure
    // halfway needs no clean-up here.
    std::optional<KeyFiles> files = Windows().AskKeyFiles();
    if (!files) return -1;
    std::optional<std::string> pin = Windows().AskPin();
    if (!pin) return -1;
    std::string home;
    if (!Get_Qorn_Key_Value("Home", home)) {
        Diag("%s", InstallIncomplete().c_str());
        return -100;
    }
    unsigned char* server = nullptr;
    int serverLen = 0;
    // Home is joined without a separator because the stored value ends in a backslash.
    if (!ReadToBuffer(home + "Bin\\server.cer", server, serverLen)) {
        Diag("%s", InstallIncomplete().c_str());
        return -101;
    }
    // The dialog's data lives in containers that free themselves, while CLIENT_CHECK_CA2 releases
    // its inputs with free, so it must be given malloc copies. A copy that fails is null, which
    // the check refuses with -2.
    auto* cert = Copy<unsigned char>(files->certificate.data(), files->certificate.size());
    auto* key = Copy<unsigned char>(files->key.data(), files->key.size());
    // Flags 0 leaves out the online status check, which is why no CA certificate is needed. The
    // call also loads Config(), so the exchange that follows has its host and proxy.
    const int r =
        CLIENT_CHECK_CA2(0, pin->c_str(), cert, static_cast<int>(files->certificate.size()), key,
                         static_cast<int>(files->key.size()), server, serverLen, nullptr, &credential, &info);
    // The PIN is overwritten as soon as it has been used; from here on the exchange uses the copy
    // in credential.password, which lives until FreeCredential.
    std::fill(pin->begin(), pin->end(), '\0');
    if (r != 0) {
        Diag("CLIENT_CHECK_CA Fail !\n");
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

// Keeps the symbol exported by name even when the library is built with hidden visibility;
// together with extern "C" the name stays unmangled.
#define QORN_EXPORT __attribute__((visibility("default")))

// Takes the address of the caller's pointer and accepts null at both levels. The pointer itself is
// not reset, so the caller must not pass it a second time.
QORN_EXPORT void BEXO_FREE(void** buffer) {
    if (buffer && *buffer) std::free(*buffer);
}

QORN_EXPORT int BEXO_VER() {
    return 100;
}

// Checks that key, password and certificate belong together, fills both records and, when asked,
// checks the certificate's status. It returns -2 for bad arguments or a key pair that does not
// match, -12 when a holder field cannot be read, -1 for a missing CA certificate, and otherwise 0
// or the mapped status result. Records can be partly filled on failure, so the caller releases
// them in that case too.
QORN_EXPORT int CLIENT_CHECK_CA2(int flags, const char* password, unsigned char* cert, int certLength,
                                 unsigned char* key, int keyLength, unsigned char* server, int serverLength,
                                 unsigned char* ca, ClientCredential* credential, CertUserInfo* info) {
    // The three input buffers are the library's from here on; they are
    // released on every way out.
    struct Inputs {
        unsigned char *cert, *key, *server;
        ~Inputs() { Release(); }
        void Release() {
            std::free(cert);
            std::free(key);
            std::free(server);
            cert = key = server = nullptr;
        }
    } inputs{cert, key, server};

    QORN_clientInitLib("");
    // A failed read is only reported: the key-pair check goes on with what was loaded, and an
    // exchange without a host is stopped later by CgiIpMissing.
    if (Get_Initial_From_Registry() != 0) Diag("Get_Initial_From_Registry fail !\n");
    // Must come before QORN_clientCheckKeyPair, so that the check runs with the installation's
    // settings.
    ApplySecuritySettings();
    if (!credential || !info || !cert || !key || !server || certLength <= 0 || keyLength <= 0 ||
        serverLength <= 0)
        return -2;

    ClientCredential& c = *credential;
    // The pointers are overwritten without being freed, so the caller must pass a zeroed or
    // already released record.
    c.userCert = Copy<unsigned char>(cert, static_cast<std::size_t>(certLength));
    c.keyLength = keyLength;
    c.keyData = Copy<unsigned char>(key, static_cast<std::size_t>(keyLength));
    c.serverCert = Copy<unsigned char>(server, static_cast<std::size_t>(serverLength));
    c.password = CopyText(password ? password : "");

    const int pair = QORN_clientCheckKeyPair(c.userCert, c.keyData, c.keyLength, c.password);
    if (pair != 0) {
        Diag("Check Client key pair fail , Return code=%d !\n", pair);
        return -2;
    }
    // The length of the caller's buffer also holds for c.userCert, which is a full copy of it.
    const std::size_t avail = static_cast<std::size_t>(certLength);
    std::string id, serial, name;
    if (!CertHolderId(c.userCert, avail, id)) return -12;
    info->user_id = CopyText(id);
    // From here on cert, key and server point to freed memory, so the code below reads c.userCert
    // only. Release also clears its pointers, which keeps the destructor from freeing them twice.
    inputs.Release();
    if (!CertSerialText(c.userCert, avail, serial)) return -12;
    info->user_serial_no = CopyText(serial);
    if (!CertHolderName(c.userCert, avail, name)) return -12;
    info->user_name = CopyText(name);

    // Only the low byte of flags asks for the status check: 0x100 returns 0 here, while 0x101 goes
    // on.
    if ((flags & 0xFF) == 0) return 0;
    if (!ca) {
        Diag("GCA certificate is null !\n");
        return -1;
    }
    const StatusSettings s = LoadStatusSettings();
    const int code = CheckCertificateStatus(c.userCert, avail, s.address, s.port, "", 0, kStatusRequestLine,
                                            s, std::time(nullptr));
    // The check's own code is translated into the export's result, so callers never see the raw
    // value.
    return StatusResult(code);
}

// Reads the files into library buffers and leaves the work to CLIENT_CHECK_CA2. An empty or null
// caPath is allowed and leaves ca null, which ends in -1 only if the low byte of flags asks for
// the status check.
QORN_EXPORT int CLIENT_CHECK_CA(int flags, const char* password, const char* certPath, const char* keyPath,
                                const char* serverPath, const char* caPath, ClientCredential* credential,
                                CertUserInfo* info) {
    unsigned char *cert = nullptr, *key = nullptr, *server = nullptr, *ca = nullptr;
    int certLen = 0, keyLen = 0, serverLen = 0, caLen = 0;
    const char* failed = nullptr;
    // The chain stops at the first file that fails, so failed names that file and the buffers not
    // yet reached are still null.
    if (!certPath || !ReadToBuffer(certPath, cert, certLen))
        failed = certPath;
    else if (!keyPath || !ReadToBuffer(keyPath, key, keyLen))
        failed = keyPath;
    else if (!serverPath || !ReadToBuffer(serverPath, server, serverLen))
        failed = serverPath;
    else if (caPath && *caPath && !ReadToBuffer(caPath, ca, caLen))
        failed = caPath;
    // A null path also ends up in failed as null, so failed alone cannot show that case and the
    // three required paths are tested again.
    if (failed || !certPath || !keyPath || !serverPath) {
        Diag("Read Filename=%s fail !\n", failed ? failed : "");
        std::free(cert);
        std::free(key);
        std::free(server);
        std::free(ca);
        return -1;
    }
    const int r = CLIENT_CHECK_CA2(flags, password, cert, certLen, key, keyLen, server, serverLen, ca,
                                   credential, info);
    // CLIENT_CHECK_CA2 has already freed cert, key and server on every way out; ca is not among
    // its inputs to release and stays ours.
    std::free(ca);
    return r;
}

// Signs and seals the payload, posts it and opens the sealed answer. A negative result is a
// failure; zero or a positive result is the service's own and reaches the caller unchanged once
// the reply has been opened.
QORN_EXPORT int BEXO_UPLOAD(ClientCredential c, int, int, int, const char* payload, int payloadLength,
                            char** content, char** dateTime, char** signature, int* signatureLength) {
    if (CgiIpMissing()) return -1;
    // The work captures locals and parameters by reference, so it must have finished when
    // RunExchange returns. The same holds for the other exchanges.
    return Windows().RunExchange([&]() -> int {
        StartTransferStatus(payloadLength);
        char* b64 = nullptr;
        int b64Len = 0;
        if (Client_Sign_Seal_Encode64(1, c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                      reinterpret_cast<const unsigned char*>(payload), payloadLength, &b64,
                                      &b64Len) < 0) {
            Diag("Client_Sign_Seal_Encode64 fail !\n");
            return -1;
        }
        const std::string base64 = b64;
        std::free(b64);
        std::string sealed, when;
        const int result = CA_Post_Upload_Data(Config().cgiIp, kUploadPath, base64, sealed, when);
        if (result < 0) {
            Diag("CA_Post_Upload_Data Fail !\n");
            return result;
        }
        // Handed over before the reply is opened, so the caller may own this buffer even when the
        // result is -1.
        if (dateTime) *dateTime = CopyText(when);
        return OpenReply(c, sealed, content, signature, signatureLength) < 0 ? -1 : result;
    });
}

QORN_EXPORT int BEXO_DOWNLOAD(ClientCredential c, const char* documentId, const char* documentKind, int,
                              char** content, int* contentLength) {
    // The caller gets an empty text and length 0 up front, so every failure below still leaves a
    // valid buffer to release.
    if (content) *content = Copy<char>("", 0, true);
    if (contentLength) *contentLength = 0;
    if (CgiIpMissing()) return -1;
    return Windows().RunExchange([&]() -> int {
        StartTransferStatus(1024);
        char request[64];
        // The request is the kind followed by the id, left-aligned and padded with blanks to 20:
        // kind "A1" and id "12345" give 2 + 20 = 22 bytes.
        const int n = std::snprintf(request, sizeof request, "%s%-20s", documentKind ? documentKind : "",
                                    documentId ? documentId : "");
        // snprintf returns the length the full text would have had, so it is capped at the 63
        // characters that fit in the buffer.
        const int reqLen = n < 0 ? 0 : std::min<int>(n, static_cast<int>(sizeof request) - 1);
        char* b64 = nullptr;
        int b64Len = 0;
        if (Client_Sign_Seal_Encode64(1, c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                      reinterpret_cast<const unsigned char*>(request), reqLen, &b64,
                                      &b64Len) < 0) {
            Diag("Client_Sign_Seal_Encode64 fail !\n");
            return -1;
        }
        const std::string base64 = b64;
        std::free(b64);
        std::string sealed;
        int sealedLen = 0;
        const int result = CA_Post_Data(Config().cgiIp, kDownloadPath, base64, sealed, sealedLen);
        if (result < 0) {
            Diag("CA_Post_Data Fail !\n");
            return result;
        }
        // A positive result is passed on without opening anything; the caller keeps the empty
        // text.
        if (result != 0) return result;
        unsigned char* opened = nullptr;
        int openedLen = 0;
        if (Client_Decode64_UnSign_UnSeal(1, c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                          sealed.c_str(), sealedLen, &opened, &openedLen) < 0) {
            Diag("Client_Decode64_UnSign_UnSeal Fail !\n");
            return -1;
        }
        if (content) {
            // Frees the empty text set at the start before the opened reply takes its place;
            // without this it would leak.
            std::free(*content);
            *content = reinterpret_cast<char*>(opened);
        } else {
            std::free(opened);
        }
        if (contentLength) *contentLength = openedLen;
        return 0;
    });
}

QORN_EXPORT int BEXO_FILE_ENCODE_FILE(ClientCredential c, const char* inPath, const char* outPath) {
    FileBytes data;
    if (!inPath || !ReadWholeFile(inPath, data)) {
        Diag("Read File=%s fail !\n", inPath ? inPath : "");
        return -1;
    }
    char* b64 = nullptr;
    int b64Len = 0;
    if (Client_Sign_Seal_Encode64(1, c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                  data.data(), static_cast<int>(data.size()), &b64, &b64Len) < 0) {
        Diag("BEXO_STRING_ENCODE Fail !\n");
        return -1;
    }
    // LocalPath maps drive-letter paths and gives "" for a drive that is not set up, in which case
    // fopen fails and the call ends with -1.
    std::FILE* f = outPath ? std::fopen(LocalPath(outPath).c_str(), "wb") : nullptr;
    if (!f) {
        std::free(b64);
        Diag("Open File=%s fail !\n", outPath ? outPath : "");
        return -1;
    }
    const bool ok =
        std::fwrite(b64, 1, static_cast<std::size_t>(b64Len), f) == static_cast<std::size_t>(b64Len);
    std::free(b64);
    // Buffered data may reach the disk only at fclose, so its result counts as much as that of
    // fwrite. It stands first in the condition so that the file is closed even after a short
    // write.
    if (std::fclose(f) != 0 || !ok) {
        Diag("Open File=%s fail !\n", outPath);
        return -1;
    }
    return 0;
}

// Failures of the credential step keep their codes (-1, -100, -101), while any failure of the
// query itself becomes -1. Both records start zeroed, so releasing them is valid on every path.
QORN_EXPORT int BEXO_PLUGIN_QUERY(int type, const char* outPath) {
    ClientCredential credential{};
    CertUserInfo info{};
    int r = PluginCredential(credential, info);
    if (r == 0) {
        const std::string out = outPath ? outPath : "";
        r = Windows().RunExchange([&] { return BEXO_QUERY(type, Config().cgiIp, credential, info, out); });
        if (r != 0) {
            Diag("BEXO_QUERY fail !\n");
            r = -1;
        }
    }
    FreeCredential(credential);
    FreeInfo(info);
    return r;
}

QORN_EXPORT int BEXO_PLUGIN_TOTAX(const char* serialNo, char** text, char** signature, int* signatureLength) {
    ClientCredential c{};
    CertUserInfo info{};
    int r = PluginCredential(c, info);
    if (r == 0) {
        r = Windows().RunExchange([&]() -> int {
            StartTransferStatus(1024);
            Pause(1000);
            StartAnimation(0);
            const std::string serial = serialNo ? serialNo : "";
            char* b64 = nullptr;
            int b64Len = 0;
            if (Client_Sign_Seal_Encode64(1, c.password, c.userCert, c.serverCert, c.keyLength, c.keyData,
                                          reinterpret_cast<const unsigned char*>(serial.data()),
                                          static_cast<int>(serial.size()), &b64, &b64Len) < 0) {
                // Slot 0 belongs to the animation started above with the same number. It must be
                // set on every way out of the sealing and posting steps, or the animation would
                // not learn that the work has ended.
                TransferDone(0) = true;
                Diag("Client_Sign_Seal_Encode64 fail !\n");
                return -1;
            }
            const std::string base64 = b64;
            std::free(b64);
            std::string reply, error;
            const bool posted = FormPost(Config().cgiIp, kToTaxPath, "serno", base64, Config().proxyIp,
                                         Config().proxyPort, reply, error);
            TransferDone(0) = true;
            if (!posted) {
                return PostFailed(error);
            }
            CStringProc sp;
            std::string id, rest, sealed, rest2;
            // The reply carries its fields as tags: "<result_id=0><file_no=ABC>" gives id "0" and
            // then sealed "ABC". A missing or empty id is refused here, because atoi would turn it
            // into 0 and so into success.
            if (!sp.extract(reply, "<result_id=", ">", id, rest)) {
                Diag("Can't find Result_Id !\n");
                return -1;
            }
            if (id.empty()) {
                Diag("Result_Id length=0 !\n");
                return -1;
            }
            const int result = std::atoi(id.c_str());
            // Any nonzero id, positive or negative, goes back to the caller as it is, and file_no
            // is not looked for.
            if (result != 0) {
                Diag("Result_Id=%d\n", result);
                return result;
            }
            if (!sp.extract(rest, "<file_no=", ">", sealed, rest2)) {
                Diag("Can't find file_no !\n");
                return -1;
            }
            return OpenReply(c, sealed, text, signature, signatureLength);
        });
    }
    FreeCredential(c);
    FreeInfo(info);
    return r;
}

// A console self-test: it checks the first certificate and key found on drive A: against the
// installed server certificate, then runs the plug-in query with its dialogs. Each step prints its
// outcome and the first failure ends the run.
QORN_EXPORT void Hello2() {
    Diag("\n=========Begin CLIENT_CHECK_CA==============\n");
    const std::string cer = FindFirstFile("A:\\*.cer");
    if (cer.empty()) {
        Diag("Can't find file=%s\n", "A:\\*.cer");
        return;
    }
    const std::string pvk = FindFirstFile("A:\\*.pvk");
    if (pvk.empty()) {
        Diag("Can't find file=%s\n", "A:\\*.pvk");
        return;
    }
    std::string home;
    if (!Get_Qorn_Key_Value("Home", home)) {
        Diag("Get_Qorn_Path fail !\n");
        return;
    }
    Diag("Program_Path=%s\n", home.c_str());
    const std::string server = home + "Bin\\Server.cer";
    Diag("Server cert=%s\n", server.c_str());
    std::string password = Setting("VKR_QORN_TEST_PASSWORD", "TestPassword");
    if (password.empty()) {
        Diag("No test password is set !\n");
        return;
    }
    ClientCredential c{};
    CertUserInfo info{};
    const int r =
        CLIENT_CHECK_CA(0, password.c_str(), cer.c_str(), pvk.c_str(), server.c_str(), "", &c, &info);
    std::fill(password.begin(), password.end(), '\0');
    if (r < 0) {
        Diag("CLIENT_CHECK_CA fail, ret code=%d\n", r);
        FreeCredential(c);
        FreeInfo(info);
        return;
    }
    Diag("user_name=%s \nuser_id=%s \nuser_serial_no=%s\n", info.user_name, info.user_id,
         info.user_serial_no);
    Diag("==========CLIENT_CHECK_CA success==========\n");
    // Released before the query because BEXO_PLUGIN_QUERY asks for its own key files and builds
    // its own records.
    FreeCredential(c);
    FreeInfo(info);

    Diag("\n========Begin BEXO_PLUGIN_QUERY=============\n");
    char cwd[4096] = {};
    // If the current folder cannot be read, the output path becomes "/Query.html".
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    const std::string out = std::string(cwd) + "/Query.html";
    if (BEXO_PLUGIN_QUERY(1, out.c_str()) != 0) {
        Diag("BEXO_PLUGIN_QUERY fail !\n");
        return;
    }
    Diag("Write to file=%s success\n", out.c_str());
    Diag("=========BEXO_PLUGIN_QUERY success============\n");
}

} // extern "C"
