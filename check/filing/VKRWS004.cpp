/*
 * Asks the service again for the receipt of a filing already sent. Button1Click compares the
 * stored filing record with the taxpayer's data, the files in the folder and the current period,
 * and stops at the first mismatch with a message. Only then does it write the request and start
 * the upload program. The request repeats the stored values, so the tests are what ties them to
 * the present files.
 */
#include "check/filing/VKRWS004.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "check/filing/CommonFunction.h"
#include "check/filing/FilingHooks.h"
#include "check/filing/FilingRecords.h"
#include "check/filing/VKRWD250.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

namespace chk {

using vkr::B5;

// For "20100315" the year is 99 and ym "9903", padded to "09903"; one month back is "09902". Text
// shorter than six characters gives an empty answer.
std::string TWS004Core::PeriodShown(const std::string& today) {
    if (today.size() < 6) return {};
    const int year = std::stoi(today.substr(0, 4)) - 1911;
    const std::string ym = std::to_string(year) + today.substr(4, 2);
    // The min keeps the unsigned subtraction from wrapping round if ym were longer than five
    // characters.
    return IntToYM(YMToInt(std::string(5 - std::min<size_t>(5, ym.size()), '0') + ym) - 1);
}

std::string TWS004Core::GetDir(bool defaultFolder, const std::string& path) {
    if (defaultFolder) return gDefault;
    return GetPath(path);
}

// A missing file yields "00000000" and would match a stored "00000000", so Button1Click tests that
// the files exist before it calls this.
bool TWS004Core::CheckModify(const std::string& file, const std::string& stored) {
    const std::string crc = FileFingerprint(file);
    if (gDebug) ShowMessage(crc + " " + stored);
    return crc == stored;
}

void TWS004Core::AddUploadPathToReg(const std::string& folder) {
    // The chk:: is needed: without it the name would mean this method, which would call itself
    // without end.
    chk::AddUploadPathToReg(folder);
}

bool TWS004Core::Button1Click(const std::string& banText, const std::string& folder) {
    const std::string ban(vkr::TrimSpaces(banText));
    // 1.
    if (ban.empty()) {
        ShowMessage(B5("\"統一編號\"不可空白！"));
        return false;
    }
    // 2.
    std::unique_ptr<TBanRec> rec = GetBanRec(ban);
    if (!rec) {
        ShowMessage(B5("輸入的\"統一編號\"查無基本資料！"));
        return false;
    }
    // 3.
    const TBanRow F("VKRDB1_LAST_UPLOAD", ban);
    // 4.
    if (!Verify_Ban(ban)) {
        MessageDlg(ban + "\r" + GetError("ERR2102"), mtWarning, mbOK, 0);
        return false;
    }
    // 5.
    if (!F.Found()) {
        ShowMessage(B5("無申報紀錄，無法補發。"));
        return false;
    }
    // 6.
    if (F("QRY_SEN") == "0") {
        ShowMessage(B5("無申報失敗紀錄，無須補發。"));
        return false;
    }
    // 7.
    const std::string txt = vkr::JoinPath(folder, ban + ".TXT"), tet = vkr::JoinPath(folder, ban + ".TET");
    if (vkr::ExistingFile(txt).empty()) {
        ShowMessage(B5("無進銷項資料檔，請重新確認位置。"));
        return false;
    }
    if (vkr::ExistingFile(tet).empty()) {
        ShowMessage(B5("無申報書資料檔，請重新確認位置。"));
        return false;
    }
    // 8.
    if (!CheckModify(txt, F("TXT_CRC"))) {
        ShowMessage(B5("進銷項資料檔已被異動，請重新執行「進銷項資料審核」。"));
        return false;
    }
    if (!CheckModify(tet, F("TET_CRC"))) {
        ShowMessage(B5("申報書資料檔已被異動，請重新執行「申報書資料審核」。"));
        return false;
    }
    // 9.-11.
    const std::string hsn = F("HSN_CD");
    // The county must still be the one filed under; a change in the taxpayer's data since then
    // stops the request.
    if (hsn != rec->HSN_CD) {
        ShowMessage(B5("縣市代碼資料錯誤，請檢查後重新再申請補發。"));
        return false;
    }
    // These three codes are refused even when record and taxpayer data agree on them.
    if (hsn == "L" || hsn == "R" || hsn == "S") {
        ShowMessage(B5("申報資料中有不存在的縣市代號，請匯入資料後，再行匯出申報資料檔，即可解決此問題。"));
        return false;
    }
    if (F("DATA_YYMM_X5") != gDATAYM) {
        ShowMessage(B5("申報年期月資料錯誤，請檢查後重新再申請補發。"));
        return false;
    }
    // 12. The request, written whole: an older, longer file leaves no tail.
    TFilingRecord rgd(TFilingLayout::RGD);
    rgd.Set("BAN", ban);
    rgd.Set("DATA_YYMM_X5", F("DATA_YYMM_X5"));
    rgd.Set("HSN_CD", hsn);
    rgd.Set("TXT_CRC", F("TXT_CRC"));
    rgd.Set("TET_CRC", F("TET_CRC"));
    vkr::WriteMediaFile(gUpLoadPath + ban + ".RGD", rgd.Text());
    AddUploadPathToReg(folder);
    // 13.
    std::string kind;
    if (FilingDialogs().AskCertType) kind = FilingDialogs().AskCertType(false);
    // Backing out here leaves the request file and the registry path already written; only the
    // upload program is not started.
    if (kind.empty()) return false;
    // 14.
    StartUpload(" " + ban + " " + kind + " L");
    return true;
}

} // namespace chk
