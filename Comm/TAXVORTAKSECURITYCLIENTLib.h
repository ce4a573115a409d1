#pragma once
// Signing with a certificate card through the smart-card PKI client: the
// client's objects created by class identifier, the PIN dialog, signing a
// text to Base64 signed data, the holder ID of the card's certificate, and
// the messages of the client's return codes.

#include "native/signing/VortakSecurityClient.h"

#include <cstdint>
#include <string>

extern vsc::ISignedData* vSignedData;
extern vsc::IAuthUser* vAuthUser;
extern vsc::ICertTool* vCertTool;
// The last return code of the client: 0 success, 0xFFFF the PIN dialog was
// cancelled, any other value a code of casSARVErrCode.
extern std::int32_t viSARVErrCode;
// The PIN typed last; cleared as soon as it has been used.
extern std::u16string vwsPIN;
extern bool vbUserCancel;
// "<code>=<message>", the code in upper-case hexadecimal without leading
// zeros; messages are UTF-8 in the source and handed out as Big5.
extern const char* const casSARVErrCode[147];
// The prompt of the PIN question (UTF-8).
inline constexpr const char* kPinPrompt = "請輸入 PIN 碼：";

// Each raises Exception when the class cannot be created.
void CreateSignedData();
void CreateAuthUser();
void CreateCertTool();
void DestroySignedData();
void DestroyAuthUser();
void DestroyCertTool();
void CreateCertInfo();
void DestroyCertInfo();

// Signs isData (put as a string) with the card and answers the Base64
// signed data; "" on any failure, the code in viSARVErrCode.
std::string CertSingDataB64(const std::u16string& isData, const std::u16string& isPIN);
// The same, asking the PIN (a secret text question of the interaction, with
// the prompt kPinPrompt) until signing succeeds or the user cancels.
std::string CertSingDataB64_2(const std::u16string& isData);
// The holder ID of the certificate loaded into vCertTool ("" on any error).
std::u16string GetCertSID();
std::string GetSARVErrorCode();
// Big5 message of viSARVErrCode ("" for 0 or an unknown code).
std::string GetSARVErrorMsg();
