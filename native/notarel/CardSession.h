#pragma once
// The card under the signature wrapper: which certificate card lies in a
// reader (DetectCard), one logged-in PKCS#11 session on it (CardSession), its
// signing certificate and key, and the two signed forms: the suite's signed
// record (a Base64 MIME body of type application/x-cvscef) and a PKCS#7
// SignedData.

#include "native/notarel/CertSummary.h"

#include <p11-kit/pkcs11.h>

#include <string>

namespace notarel {

// The card in the first reader that answers: type 0, 1 or 2 and the name of
// the PKCS#11 module that serves it, or -1 (the PC/SC library cannot be
// loaded), -2 (no service, no reader, no reader holding a card, or no
// answer-to-reset), -3 (a card of no known type), -4 (the PC/SC library lacks
// a function). The reader is always released before it returns.
struct DetectedCard {
    int Type = -3;
    std::string Module;
};
int DetectCard(DetectedCard& card);
// The card type of an answer-to-reset, or -3. Type 1 needs the eight bytes of
// its historical text, the setting VKR_MELVO_ATR_HISTORY (16 hexadecimal
// digits); without it no card is taken for type 1.
int CardTypeOfAtr(const Bytes& atr, std::string& module);

// "010" for 0, "0235" for 35, "041234" for 1234: the digit count in two
// digits, then the length.
std::string FormatLengthPrefix(std::size_t length);
// The signed record (data, signature, certificate, certificate, each with
// its length prefix).
Bytes SignedRecord(const Bytes& data, const Bytes& signature, const Bytes& cert);
// The MIME text of a record: three header lines, an empty line and the
// record's Base64 in lines of 76 characters, every line ended by CR LF.
std::string SignedRecordText(const Bytes& record);

// Results of CardSession::Open.
enum OpenResult : int {
    kOpened = 0,
    kNoModule = -1,
    kNoGetFunctionList = -2,
    kGetFunctionListFailed = -3,
    kInitializeFailed = -4,
    kSlotListFailed = -5,
    kOpenSessionFailed = -6,
    kPinLocked = -7,
    kPinIncorrect = -8,
    kLoginFailed = -9, // any other login failure
};

class CardSession {
public:
    CardSession() = default;
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;
    ~CardSession();

    // Loads the module (a name as DetectCard gives it), initialises it,
    // opens a session on the first slot that holds a token and logs the
    // user in. Anything but kOpened leaves nothing open. With verifyPin a
    // login that another session of the process holds already is made again,
    // so that the PIN is checked.
    int Open(const std::string& pin, const std::string& moduleName, bool verifyPin = false);
    // True while the session answers; a dead session is closed, the module
    // finalised and unloaded.
    bool IsAlive();
    // Takes the first certificate that has digitalSignature and not
    // keyCertSign, and its CKA_ID. 0 or -1.
    int FindSigningCert();
    // The signed record text, or "" when the signing fails.
    bool SignRecord(const Bytes& data, std::string& text);
    // Base64 of the DER PKCS#7 SignedData (no line breaks).
    bool SignPkcs7(const Bytes& data, std::string& text);
    // Closes the session and releases the module; finalise as well when the
    // owner goes.
    void Close(bool finalize = false);

    const Bytes& Certificate() const { return cert_; }
    CK_RV LastResult() const { return last_; }

private:
    bool Signature(const Bytes& data, Bytes& signature);
    void Unload(bool finalize);

    CK_SESSION_HANDLE session_ = 0;
    CK_RV last_ = CKR_OK;
    CK_FUNCTION_LIST* fn_ = nullptr;
    void* module_ = nullptr;
    bool initialisedHere_ = false;
    Bytes cert_;
    Bytes keyId_;
};

} // namespace notarel
