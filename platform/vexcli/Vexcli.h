#pragma once
// The certificate client library: the twelve entry points the certificate
// wrapper binds by name, with their C calling interface.
//
// Every text is zero-terminated; a certificate given as bare bytes is DER
// (its own header gives its length) or PEM text. A private key is a
// password-protected PKCS#8 key, DER or PEM. Results are 0 or more on
// success; negative values are the reasons the wrapper turns into messages.
// Outputs other than Base64 are allocated here and released with
// QornFreeMem; the Base64 entry points write into the caller's buffer.

#include <cstdint>

extern "C" {

// A buffer descriptor handed over by address.
struct TParamRd {
    unsigned char* Data;
    std::int32_t Length;
};

#define VEXCLI_API __attribute__((visibility("default")))

VEXCLI_API int QornGCACheckVersion(void);
VEXCLI_API int QornGCAInitLib(const char* initMessage);
VEXCLI_API int QornFreeMem(void* p);
VEXCLI_API int QornGCACertOnlineCheck(const unsigned char* gcaCert, const unsigned char* cert,
                                      const char* host, int port, const char* third, int fourth,
                                      const char* cgiPath);
VEXCLI_API int QornGCAGetCertInfo(const unsigned char* cert, char** commonName, char** id, char** serialNo);
VEXCLI_API int QornGCAVerifyKeypair(const char* password, const unsigned char* cert, TParamRd* pvk);
VEXCLI_API int QornGCASignData(const char* password, const unsigned char* cert, TParamRd* pvk,
                               const unsigned char* content, int contentLen, TParamRd* signedOut);
VEXCLI_API int QornGCAVerifySignData(const unsigned char* signedData, int signedLen, TParamRd* content,
                                     TParamRd* senderCert, TParamRd* signature);
VEXCLI_API int QornGCASealData(const char* password, const unsigned char* cert, TParamRd* pvk,
                               const unsigned char* recipientCert, const unsigned char* content,
                               int contentLen, TParamRd* sealed);
VEXCLI_API int QornGCAUnsealData(const char* password, const unsigned char* cert, TParamRd* pvk,
                                 const unsigned char* sealed, int sealedLen, TParamRd* content,
                                 TParamRd* senderCert, TParamRd* signature);
VEXCLI_API int QornBase64Encode(const unsigned char* plain, int len, TParamRd* out);
VEXCLI_API int QornBase64Decode(const unsigned char* b64, int len, TParamRd* out);

} // extern "C"

// Function types of the entry points, for binding them by name.
using TQornGCACheckVersion = int (*)();
using TQornGCAInitLib = int (*)(const char*);
using TQornFreeMem = int (*)(void*);
using TQornGCACertOnlineCheck = int (*)(const unsigned char*, const unsigned char*, const char*, int,
                                        const char*, int, const char*);
using TQornGCAGetCertInfo = int (*)(const unsigned char*, char**, char**, char**);
using TQornGCAVerifyKeypair = int (*)(const char*, const unsigned char*, TParamRd*);
using TQornGCASignData = int (*)(const char*, const unsigned char*, TParamRd*, const unsigned char*, int,
                                 TParamRd*);
using TQornGCAVerifySignData = int (*)(const unsigned char*, int, TParamRd*, TParamRd*, TParamRd*);
using TQornGCASealData = int (*)(const char*, const unsigned char*, TParamRd*, const unsigned char*,
                                 const unsigned char*, int, TParamRd*);
using TQornGCAUnsealData = int (*)(const char*, const unsigned char*, TParamRd*, const unsigned char*, int,
                                   TParamRd*, TParamRd*, TParamRd*);
using TQornBase64Encode = int (*)(const unsigned char*, int, TParamRd*);
using TQornBase64Decode = int (*)(const unsigned char*, int, TParamRd*);
