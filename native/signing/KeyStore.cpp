/*
 * Keeps certificates with their private keys as file pairs in one folder, and signs with them. The
 * folder is the only state: paths are rebuilt from StoreFolder, and no key or password is kept
 * between calls. AddToStore checks a PKCS#12 file and writes the pair under a name made from the
 * key hash. FindStoreCertificate lists the folder through OpenStore and picks an entry by that
 * hash. SignWithStoreKey then opens the entry's key file with the password for that one signature
 * and hands the result to BuildSignedData.
 */
#include "native/signing/KeyStore.h"

#include "native/signing/SignedData.h"
#include "native/signing/VortakSecurityClient.h"
#include "platform/core/Files.h"
#include "platform/win/Paths.h"

#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace vsc {

namespace {

// When the file cannot be opened, out is left as it was. After a failed read it takes whatever had
// arrived, so only a true result makes it usable.
bool ReadBytes(const std::string& path, Bytes& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string text;
    bool ok = vkr::ReadToEnd(fd, text);
    ::close(fd);
    out.assign(text.begin(), text.end());
    return ok;
}

// Writes a file of the store (mode 0600) through a temporary name.
std::uint32_t WritePrivate(const std::string& path, const Bytes& data) {
    // The temporary name lies in the same folder, so the rename replaces the target in one step
    // and a reader sees either the old file or the new one.
    const std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return static_cast<std::uint32_t>(errno);
    // The data is flushed to disk before the rename gives it the final name.
    bool ok =
        vkr::WriteFully(fd, reinterpret_cast<const char*>(data.data()), data.size()) && ::fsync(fd) == 0;
    // errno is kept at once, because close and unlink below may change it.
    int e = errno;
    // A failing close counts as a failed write, but it does not replace an earlier error.
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return 0;
    if (ok) e = errno;
    ::unlink(tmp.c_str());
    return static_cast<std::uint32_t>(e);
}

// The folder, made private; false when it cannot be made or is not ours.
bool PrivateFolder(std::string& folder, std::uint32_t& lastError) {
    folder = StoreFolder();
    // The closing slash is dropped, since lstat on a path that ends in one would follow a link
    // instead of reporting it.
    const std::string p = folder.substr(0, folder.size() - 1);
    std::string made;
    // Makes each missing parent in turn, starting at 1 to step over a leading slash: "/a/b" gives
    // "/a" at i = 2 and "/a/b" at i = 4. Folders that exist already are accepted.
    for (std::size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        made = p.substr(0, i);
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            lastError = static_cast<std::uint32_t>(errno);
            return false;
        }
    }
    struct stat st {};
    // A link, a plain file or another user's folder is refused here, because mkdir's EEXIST says
    // nothing about what exists.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        lastError = 5; // access denied
        return false;
    }
    // Only a folder open to group or others is changed: 0755 & 077 leaves 055, so it is set to
    // 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(p.c_str(), 0700) != 0) {
        lastError = static_cast<std::uint32_t>(errno);
        return false;
    }
    return true;
}

// Owns both objects and frees them on every way out of a function. Whoever wants to keep one must
// take the pointer and set the field to null, as OpenStoreKey does.
struct Pkcs12Contents {
    EVP_PKEY* Key = nullptr;
    X509* Cert = nullptr;
    ~Pkcs12Contents() {
        EVP_PKEY_free(Key);
        X509_free(Cert);
    }
};

// Opens PKCS#12 bytes with the password: 0, kWrongPassword or
// kNotCertificate.
std::uint32_t OpenPkcs12(const Bytes& bytes, const std::string& password, Pkcs12Contents& out) {
    // d2i_PKCS12 moves the pointer it is given, so it gets a local one.
    const unsigned char* p = bytes.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    if (!p12) return kNotCertificate;
    std::uint32_t status = 0;
    // The MAC is checked before parsing, so that a wrong password can be told from a file that
    // opens but lacks a certificate with its matching key.
    if (!PKCS12_verify_mac(p12, password.c_str(), static_cast<int>(password.size())))
        status = kWrongPassword;
    else if (!PKCS12_parse(p12, password.c_str(), &out.Key, &out.Cert, nullptr) || !out.Key || !out.Cert ||
             X509_check_private_key(out.Cert, out.Key) != 1)
        status = kNotCertificate;
    PKCS12_free(p12);
    return status;
}

} // namespace

// The environment is read at each call, so it must not change between listing the store and
// opening a key. With only HOME=/home/u set, the result is /home/u/.local/share/quvo/certstore/.
std::string StoreFolder() {
    std::string v = vkr::GetEnv("VKR_CERT_STORE_DIR");
    if (!v.empty()) return vkr::IncludeTrailingSeparator(v);
    std::string data = vkr::GetEnv("XDG_DATA_HOME");
    if (data.empty()) data = vkr::PathJoin(vkr::GetEnv("HOME"), ".local/share/");
    return vkr::PathJoin(data, "quvo/certstore/");
}

// Gives 20 bytes, or an empty value for a null certificate or a failed digest.
Bytes KeyHashOf(X509* cert) {
    unsigned char md[SHA_DIGEST_LENGTH];
    unsigned int n = 0;
    if (!cert || !X509_pubkey_digest(cert, EVP_sha1(), md, &n)) return {};
    return Bytes(md, md + n);
}

// Entries that cannot be used are skipped without an error, so true with an empty list is a valid
// result.
bool OpenStore(std::vector<StoreEntry>& entries, std::uint32_t& lastError) {
    entries.clear();
    std::string folder;
    if (!PrivateFolder(folder, lastError)) return false;
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
        lastError = static_cast<std::uint32_t>(errno);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // The length test passes over a file named just ".cer"; "ab.cer" gives "ab". A leftover
        // "ab.cer.tmp" does not match.
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".cer") == 0)
            names.push_back(n.substr(0, n.size() - 4));
    }
    ::closedir(d);
    // readdir gives no fixed order; sorting makes the list, and the first match in it, repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        StoreEntry entry;
        entry.Name = n;
        struct stat st {};
        // The key file only has to exist; it is not opened here, so listing needs no password.
        if (::stat((folder + n + ".p12").c_str(), &st) != 0 || !ReadBytes(folder + n + ".cer", entry.CertDer))
            continue;
        X509Ptr cert = ParseCertificate(entry.CertDer);
        if (!cert) continue;
        // The hash is computed from the certificate and not taken from the file name.
        entry.KeyHash = KeyHashOf(cert.get());
        entries.push_back(std::move(entry));
    }
    return true;
}

// Nothing is written until the password and contents have been checked. The name depends on the
// key alone, so adding another certificate for the same key replaces the earlier pair. The fields
// of added count only when 0 is returned.
std::uint32_t AddToStore(const Bytes& pkcs12, const std::string& password, StoreEntry& added) {
    Pkcs12Contents c;
    if (std::uint32_t s = OpenPkcs12(pkcs12, password, c); s != 0) return s;
    std::string folder;
    std::uint32_t err = 0;
    if (!PrivateFolder(folder, err)) return err;
    added.KeyHash = KeyHashOf(c.Cert);
    added.Name = Hex(added.KeyHash);
    unsigned char* der = nullptr;
    // With a null pointer i2d_X509 allocates the buffer itself, which is why it is freed below.
    int n = i2d_X509(c.Cert, &der);
    if (n <= 0) return kNotCertificate;
    added.CertDer.assign(der, der + n);
    OPENSSL_free(der);
    // The key file first, so that a listed certificate always has its key.
    if ((err = WritePrivate(folder + added.Name + ".p12", pkcs12)) != 0) return err;
    return WritePrivate(folder + added.Name + ".cer", added.CertDer);
}

EVP_PKEY* OpenStoreKey(const StoreEntry& entry, const std::string& password, std::uint32_t& status) {
    Bytes bytes;
    if (!ReadBytes(StoreFolder() + entry.Name + ".p12", bytes)) {
        status = 0x86200007;
        return nullptr;
    }
    Pkcs12Contents c;
    status = OpenPkcs12(bytes, password, c);
    // A damaged key file is reported like a missing one; kWrongPassword passes through unchanged.
    if (status == kNotCertificate) status = 0x86200007;
    if (status != 0) return nullptr;
    X509Ptr cert = ParseCertificate(entry.CertDer);
    // The key file must hold the very certificate of the entry, since entry.CertDer is what goes
    // into the signed message.
    if (!cert || X509_cmp(cert.get(), c.Cert) != 0) {
        status = 0x86200007;
        return nullptr;
    }
    // Ownership passes to the caller; without clearing the field, the destructor of c would free
    // the returned key.
    EVP_PKEY* key = c.Key;
    c.Key = nullptr;
    return key;
}

std::uint32_t FindStoreCertificate(const vkr::com::Variant& keyHash, StoreEntry& found,
                                   std::uint32_t& lastError) {
    Bytes hash;
    // An omitted optional argument arrives as VT_ERROR, so it counts as not given, like VT_EMPTY.
    const bool given = keyHash.vt != vkr::com::VT_ERROR && keyHash.vt != vkr::com::VT_EMPTY;
    if (given && CONVTARRAYUI1(keyHash, hash) != 0) return 0x86200003;
    std::vector<StoreEntry> entries;
    // The store is opened before a missing identifier is reported, so a failing store gives
    // 0x86200005 even without keyHash.
    if (!OpenStore(entries, lastError)) return 0x86200005;
    // Without a key identifier no certificate is guessed.
    if (!given) return 0x86200006;
    for (StoreEntry& e : entries)
        if (e.KeyHash == hash) {
            found = std::move(e);
            return 0;
        }
    return 0x86200006;
}

std::uint32_t AcquireStoreContainer(const std::u16string& provider, const std::u16string& container,
                                    const StoreEntry& entry) {
    if (vkr::com::Utf16ToUtf8(provider) != kStoreProviderName ||
        vkr::com::Utf16ToUtf8(container) != entry.Name)
        return 0x86200007;
    struct stat st {};
    // Only the presence of the key file is checked; the password is first needed when signing.
    return ::stat((StoreFolder() + entry.Name + ".p12").c_str(), &st) == 0 ? 0 : 0x86200007;
}

std::uint32_t SignWithStoreKey(const Bytes& data, const StoreEntry& entry, const std::string& password,
                               Bytes& result) {
    std::uint32_t status = 0;
    EVP_PKEY* key = OpenStoreKey(entry, password, status);
    if (!key) return status;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = nullptr;
    Bytes signature;
    size_t len = 0;
    // SHA-1 must agree with the digest algorithm that BuildSignedData writes into the message.
    // pctx belongs to ctx and is not freed separately. A key that is not RSA fails at the padding
    // step.
    bool ok = ctx && EVP_DigestSignInit(ctx, &pctx, EVP_sha1(), nullptr, key) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_DigestSign(ctx, nullptr, &len, data.data(), data.size()) == 1;
    if (ok) {
        // The first call gave the largest possible length; the second sets the real one, hence the
        // second resize.
        signature.resize(len);
        ok = EVP_DigestSign(ctx, signature.data(), &len, data.data(), data.size()) == 1;
        signature.resize(len);
    }
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (!ok || !BuildSignedData(data, entry.CertDer, signature, result)) return 0x86103002;
    return 0;
}

} // namespace vsc
