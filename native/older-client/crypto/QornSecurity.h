// The client security interface of the older filing client: the private-key
// file, the key-pair check, sealed envelopes and signed messages, and the
// Base64 wrappers the exports call.
//
// Sealed envelope: SEQUENCE { sender certificate, OCTET STRING content key
// (16 bytes, block type 2 to the receiver), OCTET STRING content (two-key
// triple DES, ECB), BIT STRING signature (block type 1 over the raw SHA-1 of
// the content) }. Signed message: SEQUENCE { INTEGER 0, SEQUENCE { SEQUENCE
// { OCTET STRING content, OCTET STRING empty, INTEGER length },
// sha1WithRSA, BIT STRING signature }, signer certificate }; with a modulus
// stored with a leading zero byte the signature's trailing zero byte lies
// after the BIT STRING, inside the SEQUENCE, as the service reads it.
//
// Results are 0 or more on success. Buffers handed out are malloc'ed (the
// exports release them with free) and must be null on entry. Certificates are
// DER whose size is taken from their own header: the caller makes sure the
// buffer holds that many bytes.
#pragma once

#include "native/older-client/crypto/QornCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qorn {

// Settings of the security interface (the exports fill them from the
// installation's configuration).
struct SecuritySettings {
    // Test bytes of the key-pair check (20 bytes; any text serves).
    Bytes keyPairTestText;
    // A certificate the service signs its replies with besides the server
    // certificate of the credential (DER; empty when none).
    Bytes replySignerCertificate;
};
SecuritySettings& Security();

// Opens a private-key file (DES-CBC under the password of a PKCS#8
// PrivateKeyInfo with two-byte lengths): the RSAPrivateKey DER, or false
// when the password is wrong or the file is not one. The plaintext is wiped.
bool OpenKeyFile(const std::uint8_t* data, std::size_t len, const char* password, Bytes& privateKey);

// Size of a certificate from its own header (0 when unreadable).
std::size_t CertSize(const std::uint8_t* cert);

// The serial text remembered by the last successful key-pair check.
std::string RememberedSerial();

} // namespace qorn

extern "C" {

// Marks the library initialised; later calls do nothing. Always 0.
int QORN_clientInitLib(const char* welcome);

// 0 pair good; -9 not initialised; -1 serial number or public key
// unreadable; -2 key file cannot be opened with the password or the private
// operation fails; -3 the test bytes do not come back. A good pair's serial
// number is remembered; any failure forgets it.
int QORN_clientCheckKeyPair(const unsigned char* certificate, const unsigned char* keyData, int keyLength,
                            const char* password);

// Envelope length; -9 not initialised; -4 sender serial differs from the
// remembered one or no key data; -3 receiver key unreadable, content-key
// encipherment failed or a certificate missing; -5 key file cannot be opened
// or signing failed; -2 content missing; -1 *envelope set or no password.
int QORN_clientSealSDE(unsigned char** envelope, const unsigned char* content, int contentLength,
                       const unsigned char* receiverCert, const unsigned char* senderCert,
                       const unsigned char* keyData, int keyLength, const char* password);

// 0; -9 not initialised; -1 envelope missing, signature check failed or no
// sender certificate; -6 an out-buffer already set; -2 key file, content key
// or arguments wrong; -3 out of memory; -4 signature element unreadable. The
// envelope holds envelopeLength bytes.
int QORN_clientUnsealSDE(const unsigned char* envelope, int envelopeLength, const unsigned char* keyData,
                         int keyLength, const char* password, unsigned char** content, int* contentLength,
                         unsigned char** signature, int* signatureLength, unsigned char** senderCert,
                         int* senderCertLength);

// Message length; -9 not initialised; -7 serial differs from the remembered
// one; -1 *message set; -2 negative length; -3 key file cannot be opened;
// -4 signing failed; -5, -6 size errors.
int QORN_clientSignData(unsigned char** message, const unsigned char* content, int contentLength,
                        const unsigned char* certificate, const unsigned char* keyData, int keyLength,
                        const char* password);

// 0; -9 not initialised; -1 no message; -2 an out-buffer already set; -3
// structure wrong; -4 signer key unreadable; -5 signature does not match.
// The content is handed back with a NUL after its length; the signer
// certificate and the signature element whole.
int QORN_clientUnsignData(const unsigned char* message, int messageLength, unsigned char** content,
                          int* contentLength, unsigned char** signerCert, unsigned char** signature,
                          int* signatureLength);

// Wrappers over the credential's fields (password, user certificate, server
// certificate, key length, key data). Mode 1 seals to the server certificate
// from the user certificate, mode 0 signs. They print what failed and return
// -1.
//
// Seals or signs and Base64-encodes: *base64 (malloc'ed) and its length
// counting the NUL.
int Client_Sign_Seal_Encode64(int mode, const char* password, const unsigned char* userCert,
                              const unsigned char* serverCert, int keyLength, const unsigned char* keyData,
                              const unsigned char* data, int length, char** base64, int* base64Length);
// Decodes and opens (mode 1, with the sender check) or unsigns (mode 0): the
// content and its length.
int Client_Decode64_UnSign_UnSeal(int mode, const char* password, const unsigned char* userCert,
                                  const unsigned char* serverCert, int keyLength,
                                  const unsigned char* keyData, const char* base64, int length,
                                  unsigned char** content, int* contentLength);
// Decodes and opens with the sender check: content, length, the signature
// element and its length.
int Client_Decode64_UnSeal(const char* password, const unsigned char* userCert,
                           const unsigned char* serverCert, int keyLength, const unsigned char* keyData,
                           const char* base64, int length, unsigned char** content, int* contentLength,
                           unsigned char** signature, int* signatureLength);
}
