/*
 * Builds the body of a post from an input file in the way its credential kind asks for.
 * PrepareBody chooses: kind 1 encodes the file and keeps the form fields in memory, kinds 2 and 3
 * sign it with the card, kind 0 seals it through one shared control. Signing goes through
 * CertSingFileB64, which leaves its code in viSARVErrCode; a PIN that worked is kept in GsVwsPIN
 * until ClearJobPin. Failures come back as text, but a missing input file raises for kinds 0 and
 * 1, so callers must handle both.
 */
#include "upload/UploadCredentials.h"

#include "Comm/TAXVORTAKSECURITYCLIENTLib.h"
#include "Comm/VkrCommonCard.h"
#include "Comm/VkrFolders.h"
#include "platform/com/Com.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Secret.h"
#include "platform/win/Paths.h"
#include "upload/UploadFiles.h"
#include "upload/UploadRun.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace upl {

using vkr::B5;

namespace {

// The PIN of the last signature the user confirmed. Empty means that none is known, and B64andSign
// then asks for one.
std::u16string GsVwsPIN;

// Kind "1": the file's Base64 with every "=" as "%3D".
std::string PlainPayload(const std::string& inputFile) {
    std::string bytes;
    if (!ReadBytes(inputFile, bytes)) throw Exception(B5("TParamRecord:檔案不存在") + inputFile + ".");
    std::string b64 = B64EnDecode(bytes, "", 0, 1, false);
    std::string out;
    out.reserve(b64.size() + 8);
    for (char c : b64) {
        // In a form "=" parts a name from its value, so the padding is escaped, and line breaks
        // are dropped: QQ== followed by CR LF becomes QQ%3D%3D.
        if (c == '=')
            out += "%3D";
        else if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

} // namespace

std::string PrepareBody(const std::string& kind, const BodyFields& fields, const std::string& inputFile,
                        const std::string& outputFile, std::string& memoryPrefix) {
    // Wiped first, so that fields left from an earlier post cannot go out with this body when a
    // later step fails.
    vkr::Wipe(memoryPrefix);
    if (!fields.ok) return {}; // no body for this combination: the post then fails on the missing file
    if (kind == "1") {
        std::string payload = PlainPayload(inputFile);
        if (!WriteWhole(outputFile, payload + fields.suffix)) return B5("無法自寫入資料至檔案") + outputFile;
        memoryPrefix = fields.prefix;
        return {};
    }
    if (kind == "2" || kind == "3") return B64andSign(fields.prefix, inputFile, outputFile);
    if (kind == "0") return SealBody(fields, inputFile, outputFile);
    return {};
}

std::string EscapeSignedRecord(const std::string& b64) {
    // 404,996 is a multiple of 4, so in text without line breaks no group of four Base64
    // characters is cut in two. One million characters give pieces of 404,996, 404,996 and
    // 190,008. Each is trimmed before it is escaped, so blanks and line ends at a seam do not
    // reach the form.
    constexpr std::size_t kPiece = 404996;
    std::string out;
    out.reserve(b64.size() + b64.size() / 8);
    for (std::size_t at = 0; at < b64.size(); at += kPiece) {
        std::string_view piece(b64.data() + at, std::min(kPiece, b64.size() - at));
        auto isEdge = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; };
        while (!piece.empty() && isEdge(piece.front()))
            piece.remove_prefix(1);
        while (!piece.empty() && isEdge(piece.back()))
            piece.remove_suffix(1);
        out += transB64Code(std::string(piece));
    }
    return out;
}

std::string CertSingFileB64(const std::string& file, const std::u16string& PIN) {
    std::string result;
    // Cleared first, so that an old code is not taken for this call's. An unreadable file
    // therefore answers "" with code 0, and callers must look at the text as well as the code.
    // Anything raised is swallowed and also gives "", and the signing object is destroyed on that
    // path too.
    viSARVErrCode = 0;
    try {
        std::string bytes;
        if (!ReadBytes(file, bytes)) return {};
        CreateSignedData();
        vSignedData->put_content(vkr::com::Variant::Bytes(std::string_view(bytes)));
        std::int32_t rc = 0;
        vSignedData->MakeSignedData(PIN, &rc);
        viSARVErrCode = rc;
        vkr::com::Variant b64;
        vSignedData->get_signedDataB64(&b64);
        if (rc == 0 && b64.vt == vkr::com::VT_BSTR) result = vkr::com::Utf16ToUtf8(b64.bstrVal);
    } catch (...) {
        result.clear();
    }
    DestroySignedData();
    return result;
}

std::string CertSingFileB64_2(const std::string& file) {
    try {
        for (;;) {
            vkr::TextRequest req;
            req.Prompt = B5(kPinPrompt);
            req.Secret = true;
            std::optional<std::string> typed = vkr::UI().Text(req);
            if (!typed) {
                // A cancel sets a code other than 0, which tells it apart from a signature that
                // came back empty.
                vbUserCancel = true;
                viSARVErrCode = 0xFFFF;
                return {};
            }
            std::u16string pin(typed->begin(), typed->end());
            std::fill(typed->begin(), typed->end(), '\0');
            std::string signedB64 = CertSingFileB64(file, pin);
            // Both tests are needed, since a file that cannot be read leaves the code at 0. After
            // any failure the PIN is wiped and the user is asked again.
            if (viSARVErrCode == 0 && !signedB64.empty()) {
                vkr::Wipe(GsVwsPIN);
                GsVwsPIN = pin; // the rest of the job signs without asking
                vkr::Wipe(pin);
                return signedB64;
            }
            vkr::Wipe(pin);
            MessageDlgCaption("[" + GetSARVErrorCode() + "]" + GetSARVErrorMsg(), B5("憑證錯誤"), mtError,
                              mbOK);
        }
    } catch (const Exception&) {
        return {};
    }
}

void ClearJobPin() {
    vkr::Wipe(GsVwsPIN);
}

bool JobPinKnown() {
    return !GsVwsPIN.empty();
}

std::string B64andSign(const std::string& prefix, const std::string& inputFile,
                       const std::string& outputFile) {
    // The work file has a fixed name beside the input, so two signatures in one folder must not
    // run at the same time. The guard object removes it on every return, and its error code keeps
    // the destructor from raising.
    const std::string work = vkr::PathJoin(vkr::ExtractFilePath(inputFile), "VKRBS64.TXT");
    struct RemoveWork {
        std::string path;
        ~RemoveWork() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } removeWork{work};
    try {
        B64EnDecode(inputFile, work, 0, 0, false);
    } catch (const std::exception& e) {
        return B5("上傳資料編碼失敗：") + vkr::ExceptionMessage(e);
    }
    if (!std::filesystem::exists(work)) return B5("上傳資料編碼失敗：") + work;
    // A PIN known from before is used without asking, and a failure with it is returned, not
    // retried; only the asking variant loops.
    std::string signedB64 = JobPinKnown() ? CertSingFileB64(work, GsVwsPIN) : CertSingFileB64_2(work);
    if (signedB64.empty()) {
        std::string why = GetSARVErrorMsg();
        return why.empty() ? B5("憑證簽章失敗，未取得簽章資料") : why;
    }
    if (!WriteWhole(outputFile, prefix + EscapeSignedRecord(signedB64) + "\r\n"))
        return B5("無法自寫入資料至檔案") + outputFile;
    // The output is written by now; the caller takes an empty card message as success.
    return GetSARVErrorMsg();
}

bool ChkPasswdLen(const std::string& password) {
    return password.size() >= 4 && password.size() <= 10;
}

bool ChkPasswdChars(const std::string& password) {
    // all_of is true for an empty text, so this check needs ChkPasswdLen beside it. The cast keeps
    // bytes above 127 from reaching isalnum as negative numbers.
    return std::all_of(password.begin(), password.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::optional<std::string> AskAccountPasswordDefault(const std::string& ban) {
    for (;;) {
        vkr::TextRequest req;
        req.Caption = B5("營業稅上傳作業");
        req.Prompt = B5("帳號 ") + ban.substr(0, 8) + B5("  密碼");
        req.Secret = true;
        req.MaxLength = 10;
        std::optional<std::string> pw = vkr::UI().Text(req);
        if (!pw) return std::nullopt;
        if (ChkPasswdLen(*pw) && ChkPasswdChars(*pw)) return pw;
        std::fill(pw->begin(), pw->end(), '\0');
        ShowMessage(B5("密碼應為長度4~10位之英數字，請重新輸入！"));
    }
}

std::string FnUploadErrMsg() {
    return B5("       \r\n『伺服器無回傳值』，請先確認網路連線與代理伺服器之設定後再試試看：\r\n       \r\n"
              "1. 確認電腦可連上網際網路，且系統日期與時間正確。\r\n"
              "2. 若經由代理伺服器上網，請確認代理伺服器之位址與連接埠設定正確。\r\n"
              "3. 本程式以 TLS 1.2 以上之安全連線與申報主機連線，請勿為此調低系統之安全設定。\r\n"
              "關閉VKR申報軟體→確認上述設定→開啟VKR申報軟體→\r\n全部審核作業重新執行再上傳。");
}

std::function<void(const std::string&)> gShowResultNullErr;

TGCACtrl& GcaControl() {
    // Made at the first call and kept for the life of the program, so what was loaded into it is
    // still there for the next seal.
    static TGCACtrl* control = [] {
        auto* c = new TGCACtrl;
        c->SetDLLFileName("Vexcli.dll");
        return c;
    }();
    return *control;
}

std::string SealBody(const BodyFields& fields, const std::string& inputFile, const std::string& outputFile) {
    TGCACtrl& g = GcaControl();
    if (!std::filesystem::exists(vkr::ResolveNoCase(inputFile)))
        throw Exception(B5("TParamRecord:檔案不存在") + inputFile + ".");
    g.SetAutoSave(false);
    g.Content().LoadFromFile(vkr::ResolveNoCase(inputFile));
    g.SenderReceiveCert().LoadFromFile(vkr::ResolveNoCase(gBinPath + "server.cer"));
    if (!g.SealData()) {
        Log("GCAControl.ErrorNo 3: " + std::to_string(g.ErrorNo()));
        return g.GetErrorMessage(g.ErrorNo());
    }
    g.Base64DecodeData().Assign(&g.Sealed());
    std::error_code ec;
    // An old output is removed before encoding, so a failed encode cannot leave an earlier body to
    // be posted.
    std::filesystem::remove(outputFile, ec);
    g.SetAutoSave(true);
    g.SetBase64EncodeFileName(outputFile);
    const bool ok = g.Base64EncodeWithPrefixPostFix(fields.prefix, fields.suffix);
    // Saving is switched off before the result is looked at, so the shared control is left the
    // same way on success and on failure.
    g.SetAutoSave(false);
    if (!ok) {
        Log("GCAControl.ErrorNo 4: " + std::to_string(g.ErrorNo()));
        return g.GetErrorMessage(g.ErrorNo());
    }
    return {};
}

void PdShowResultNullErr(const std::string& text) {
    if (gShowResultNullErr) {
        gShowResultNullErr(text);
        return;
    }
    vkr::MessageRequest box;
    box.Text = text;
    box.Caption = B5("異常");
    box.Type = mtError;
    box.Buttons = mbOK | mbHelp;
    // The help button answers no modal result of its own (or No, as the
    // dialog's own Help button does).
    const int answer = vkr::UI().Message(box);
    if (answer != mrNone && answer != mrNo) return;
    vkr::MessageRequest help;
    help.Text = FnUploadErrMsg();
    help.Caption = B5("說明");
    help.Type = mtInformation;
    vkr::UI().Message(help);
}

} // namespace upl
