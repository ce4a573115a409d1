// PKCS#12 and certificate files of any bytes in the personal certificate
// store: a file offered to the store is taken (and then listed, found by its
// key identifier and opened with its password) or refused with nothing of it
// left in the store; files another program left in the store folder are
// listed or passed over, never trusted without their certificate.

#include "FuzzRunFolder.h"
#include "native/signing/KeyStore.h"
#include "platform/com/Com.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string kPassword = "fuzz-store-pass";

std::size_t FilesIn(const std::string& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

void Clear(const std::string& folder) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        std::filesystem::remove(it->path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("keystore");
    static const std::string store = [] {
        const std::string s = folder.Path() + "store/";
        setenv("VKR_CERT_STORE_DIR", s.c_str(), 1);
        return s;
    }();
    if (size == 0) return 0;
    const vsc::Bytes bytes(data + 1, data + size);
    std::vector<vsc::StoreEntry> entries;
    std::uint32_t err = 0;
    if (!vsc::OpenStore(entries, err)) std::abort();
    Clear(store);

    if (data[0] & 1) {
        // Offered to the store.
        vsc::StoreEntry added;
        const std::uint32_t s = vsc::AddToStore(bytes, kPassword, added);
        if (s != 0) {
            if (FilesIn(store) != 0) std::abort();
            return 0;
        }
        if (!vsc::OpenStore(entries, err) || entries.size() != 1 || entries[0].Name != added.Name ||
            entries[0].CertDer != added.CertDer)
            std::abort();
        vsc::StoreEntry found;
        const std::string hash(added.KeyHash.begin(), added.KeyHash.end());
        if (vsc::FindStoreCertificate(vkr::com::Variant::Bytes(std::string_view(hash)), found, err) != 0 ||
            found.Name != added.Name)
            std::abort();
        std::uint32_t status = 0;
        EVP_PKEY* key = vsc::OpenStoreKey(found, kPassword, status);
        if (!key) std::abort();
        EVP_PKEY_free(key);
        if (EVP_PKEY* wrong = vsc::OpenStoreKey(found, kPassword + "x", status)) {
            EVP_PKEY_free(wrong);
            std::abort();
        }
        return 0;
    }
    // Left in the folder by another program: a certificate file and a key file.
    const std::size_t cut = bytes.empty() ? 0 : bytes[0] % (bytes.size() + 1);
    std::ofstream(store + "other.cer", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(cut));
    std::ofstream(store + "other.p12", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data() + cut),
               static_cast<std::streamsize>(bytes.size() - cut));
    if (!vsc::OpenStore(entries, err) || entries.size() > 1) std::abort();
    for (const vsc::StoreEntry& e : entries) {
        std::uint32_t status = 0;
        if (EVP_PKEY* key = vsc::OpenStoreKey(e, kPassword, status)) EVP_PKEY_free(key);
        vsc::StoreEntry found;
        const std::string hash(e.KeyHash.begin(), e.KeyHash.end());
        (void)vsc::FindStoreCertificate(vkr::com::Variant::Bytes(std::string_view(hash)), found, err);
    }
    return 0;
}
