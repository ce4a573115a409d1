#pragma once
// The credential of every request: the payload by credential kind (plain
// Base64 with the account password in the form fields, or the PKCS#7
// signature made on the certificate card), the account password rules, the
// card PIN kept for one job, and the dialog for an empty reply.

#include "components/services/GCADll.h"
#include "upload/UploadProtocol.h"

#include <functional>
#include <optional>
#include <string>

namespace upl {

// Writes the body of a post into outputFile from inputFile by credential
// kind. Kind "1": the file holds the Base64 payload ("=" as "%3D") only, and
// memoryPrefix gets the fields (they hold the password, which never goes to
// disk). Kinds "2", "3": fields, escaped signature, CR LF. Answers the error
// text, "" on success.
std::string PrepareBody(const std::string& kind, const BodyFields& fields, const std::string& inputFile,
                        const std::string& outputFile, std::string& memoryPrefix);

// Writes prefix + the escaped card signature over the Base64 text of
// inputFile as one line into outputFile. Answers "" on success, else the
// card's error text, or a text of its own when the Base64 text could not be
// written or the signature came back empty. The Base64 work file VKRBS64.TXT
// is removed again.
std::string B64andSign(const std::string& prefix, const std::string& inputFile,
                       const std::string& outputFile);
// The Base64 signed record over the bytes of file, "" on failure (the card's
// code stays in viSARVErrCode).
std::string CertSingFileB64(const std::string& file, const std::u16string& PIN);
// The same, asking for the PIN until signing succeeds or the user cancels;
// the PIN of a success is kept for the job.
std::string CertSingFileB64_2(const std::string& file);
// The Base64 signed record escaped for a form, worked in pieces of 404,996
// characters, each trimmed at both ends.
std::string EscapeSignedRecord(const std::string& b64);
// Forgets the job's PIN (each job calls it before its first signature and at
// its end).
void ClearJobPin();
bool JobPinKnown();

// The account password: 4 to 10 characters, letters and digits only.
bool ChkPasswdLen(const std::string& password);
bool ChkPasswdChars(const std::string& password);
// The account dialog through the interaction: asks until a valid password or
// a cancel.
std::optional<std::string> AskAccountPasswordDefault(const std::string& ban);

// The empty-reply dialog ("Ok", or "Help" for the advice text): the
// program's window when it has installed one, else through the interaction.
void PdShowResultNullErr(const std::string& text);
extern std::function<void(const std::string& text)> gShowResultNullErr;

// The certificate client wrapper of kind "0": the diskette dialog loads the
// user's certificate and key into it; the apply record and the archive are
// sealed for the filing service's certificate (server.cer of the program's
// Bin folder) and Base64-encoded with the form fields around them.
TGCACtrl& GcaControl();
std::string SealBody(const BodyFields& fields, const std::string& inputFile, const std::string& outputFile);
std::string FnUploadErrMsg();

} // namespace upl
