#pragma once
// The exports of the older filing client library Qorn_Dak (C linkage,
// exported by name). Every buffer an export hands back is allocated by the
// library and released by the caller with BEXO_FREE.

extern "C" {

// The credential record: filled by CLIENT_CHECK_CA / CLIENT_CHECK_CA2 with
// library copies, passed by value to the exchanges.
struct ClientCredential {
    char* password;            // the private key's password, NUL-terminated
    unsigned char* userCert;   // the user's certificate, DER
    unsigned char* serverCert; // the filing server's certificate, DER
    int keyLength;             // bytes of keyData
    unsigned char* keyData;    // the private-key file as read
};

// The holder record, filled by CLIENT_CHECK_CA2.
struct CertUserInfo {
    char* user_name;
    char* user_id;        // 10 characters
    char* user_serial_no; // 10 decimal digits
};

int BEXO_UPLOAD(ClientCredential credential, int reserved1, int reserved2, int reserved3, const char* payload,
                int payloadLength, char** content, char** dateTime, char** signature, int* signatureLength);
int BEXO_DOWNLOAD(ClientCredential credential, const char* documentId, const char* documentKind, int reserved,
                  char** content, int* contentLength);
int BEXO_FILE_ENCODE_FILE(ClientCredential credential, const char* inPath, const char* outPath);
int BEXO_PLUGIN_QUERY(int type, const char* outPath);
int BEXO_PLUGIN_TOTAX(const char* serialNo, char** text, char** signature, int* signatureLength);
int CLIENT_CHECK_CA(int flags, const char* password, const char* certPath, const char* keyPath,
                    const char* serverPath, const char* caPath, ClientCredential* credential,
                    CertUserInfo* info);
int CLIENT_CHECK_CA2(int flags, const char* password, unsigned char* cert, int certLength, unsigned char* key,
                     int keyLength, unsigned char* server, int serverLength, unsigned char* ca,
                     ClientCredential* credential, CertUserInfo* info);
void BEXO_FREE(void** buffer);
int BEXO_VER();
void Hello2();
}
