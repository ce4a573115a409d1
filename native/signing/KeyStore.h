#pragma once
// The user's personal certificate store: a folder of the user's own (mode
// 0700) that holds, per certificate, a PKCS#12 file "<name>.p12" with the
// certificate and its private key, encrypted under the user's password, and
// the certificate alone beside it ("<name>.cer", DER), so that certificates
// are listed and found without opening a key. A key is opened only with the
// user's password and is never written in the clear.
//
// Errors: nothing raises; failures are status codes of the PKI client.

#include "native/signing/Conversions.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace vsc {

// The provider name under which the store's keys are reported; their
// provider type is PROV_RSA_FULL and their key specification
// AT_KEYEXCHANGE.
inline constexpr const char* kStoreProviderName = "VKR PKCS#12 Store";
inline constexpr std::int32_t kStoreProviderType = 1;
inline constexpr std::int32_t kStoreKeySpec = 1;
// A password that does not open the key.
inline constexpr std::uint32_t kWrongPassword = 0x8010006B;

struct StoreEntry {
    std::string Name; // the container: the file name without extension
    Bytes CertDer;
    Bytes KeyHash; // SHA-1 of the certificate's public key
};

// $VKR_CERT_STORE_DIR, else <data folder>/quvo/certstore/ ($XDG_DATA_HOME,
// else ~/.local/share). Ends in "/".
std::string StoreFolder();
// Lists the store; the folder is made when missing and made private again
// when it is ours. false (with the system error in lastError) when it
// cannot be made or belongs to another user.
bool OpenStore(std::vector<StoreEntry>& entries, std::uint32_t& lastError);
// Puts a PKCS#12 file into the store as it is (still encrypted) after
// checking that password opens it and that it holds a certificate with its
// key. 0, kWrongPassword, kNotCertificate, or the system error of a write.
std::uint32_t AddToStore(const Bytes& pkcs12, const std::string& password, StoreEntry& added);
// The private key of an entry (the caller frees it); nullptr with
// kWrongPassword, or 0x86200007 when the file is missing or does not match
// the certificate.
EVP_PKEY* OpenStoreKey(const StoreEntry& entry, const std::string& password, std::uint32_t& status);
// The key identifier of a certificate: SHA-1 of its public key bits.
Bytes KeyHashOf(X509* cert);

// The look-up of InitializeCAPI: the store entry whose key identifier is
// keyHash. 0, 0x86200003 (keyHash is no byte array), 0x86200005 (store),
// 0x86200006 (no keyHash, or no such certificate). lastError takes the
// system error of a failing store.
std::uint32_t FindStoreCertificate(const vkr::com::Variant& keyHash, StoreEntry& found,
                                   std::uint32_t& lastError);
// The container check of InitializeCAPI: the provider must be the store's
// and the container the entry's. 0 or 0x86200007.
std::uint32_t AcquireStoreContainer(const std::u16string& provider, const std::u16string& container,
                                    const StoreEntry& entry);
// Signs data with the key of a store entry and builds the PKCS#7 signed
// data as the card path does. 0 or a status code.
std::uint32_t SignWithStoreKey(const Bytes& data, const StoreEntry& entry, const std::string& password,
                               Bytes& result);

} // namespace vsc
