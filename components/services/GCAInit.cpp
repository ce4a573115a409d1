/*
 * Walks a user through reading a certificate file and then a private key file from diskette, and
 * checks both with the password through one shared TGCACtrl. Next acts on step_: 0 loads the
 * certificate, 1 the key, 2 verifies, and from 3 on it reports Finish. What steps 0 and 1 load
 * stays in ctrl_ for step 2, so they must run first. Failed loads keep the step, while mismatched
 * data goes back to 0 through StartOver.
 */
#include "components/services/GCAInit.h"

#include "components/services/GCADll.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using vkr::B5;

namespace vkr {

std::string DiskDriveRoot(char drive) {
    // Any letter other than A or a selects the second drive.
    const bool a = drive == 'A' || drive == 'a';
    std::string root = GetEnv(a ? "VKR_DRIVE_A" : "VKR_DRIVE_B");
    if (root.empty()) root = a ? "/media/floppy0/" : "/media/floppy1/";
    return IncludeTrailingSeparator(NativePath(root));
}

std::string FirstFileWithExtension(const std::string& folder, const std::string& ext) {
    std::error_code ec;
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string want = lower(ext);
    // The error_code overloads make an absent or unreadable folder end the loop and return ""
    // instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (lower(it->path().extension().string()) == want) return it->path().string();
    }
    return {};
}

GCACheckKeySteps::GCACheckKeySteps(TGCACtrl& ctrl, std::string checkId, int maxErrorPasswdCount)
    : ctrl_(ctrl), checkId_(std::move(checkId)), maxErrors_(maxErrorPasswdCount) {}

void GCACheckKeySteps::Restart() {
    step_ = 0;
    attempts_ = 1;
}

GCACheckKeySteps::Result GCACheckKeySteps::StartOver(const std::string& message) {
    Restart();
    return {Outcome::StartOver, message};
}

void GCACheckKeySteps::Prior() {
    // From step 3 there is no way back except Restart.
    if (step_ == 1 || step_ == 2) --step_;
}

GCACheckKeySteps::Result GCACheckKeySteps::Next(char drive, const std::string& password) {
    switch (step_) {
    case 0:
    case 1: {
        const bool cert = step_ == 0;
        // Files on the diskette are named by the file system; the buffers
        // take Big5 names.
        std::string file = FirstFileWithExtension(DiskDriveRoot(drive), cert ? ".cer" : ".pvk");
        if (file.empty())
            return {Outcome::Stay, B5(cert ? "本磁片不是憑證磁片." : "本磁片不是私秘金鑰磁片.")};
        try {
            (cert ? ctrl_.Cert() : ctrl_.Pvk()).LoadFromFile(Utf8ToBig5(file));
        } catch (const Exception& e) {
            return {Outcome::Stay, e.Message()};
        }
        ++step_;
        return {Outcome::Advance, {}};
    }
    case 2: {
        ctrl_.SetPassword(password);
        if (!ctrl_.VerifyKeypair()) {
            // These three numbers put the blame on the diskettes, so both are read again; any
            // other number counts as a wrong password.
            switch (ctrl_.ErrorNo()) {
            case 21:
                return StartOver(B5("憑證過期, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
            case 29:
                return StartOver(
                    B5("憑證資料與私秘金鑰不成對, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
            case 31:
                return StartOver(B5("憑證資料錯誤, 請檢查憑證磁片是否正確, 並重新輸入憑證資料."));
            default:
                break;
            }
            const std::string msg = B5("密碼錯誤, 請重新輸入正確密碼.");
            // attempts_ starts at 1, so with maxErrors_ 3 the first two wrong passwords give Stay
            // and the third gives Cancel.
            if (attempts_ < maxErrors_) {
                ++attempts_;
                return {Outcome::Stay, msg};
            }
            return {Outcome::Cancel, msg};
        }
        if (!ctrl_.GetCertInfo())
            return StartOver(
                B5("取得憑證使用者資料失敗, 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
        // An empty checkId_ accepts any holder.
        if (!checkId_.empty() && checkId_ != ctrl_.ID())
            return StartOver(B5("此憑證登錄之使用者為") + ctrl_.CommonName() +
                             B5(", 請檢查憑證磁片與私秘金鑰磁片是否正確, 並重新輸入資料."));
        step_ = 3;
        return {Outcome::Advance, {}};
    }
    default:
        return {Outcome::Finish, {}};
    }
}

} // namespace vkr
