/*
 * Supplies the flow guide with everything it needs to draw and run itself. The size stored in
 * Flow.ini selects the picture through FlowPictureName and the placing of the hot areas through
 * AreaAt, so both must be given the same size. Each hot area pairs an action with a target, and
 * for web areas FlowWebPage turns that target into an address by way of a program constant. The
 * remaining functions build check-program arguments and the Big5 texts; no state is kept here
 * apart from the ini file.
 */
#include "entry/shell/main/FlowGuide.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/win/IniFile.h"
#include "platform/win/Paths.h"

#include <filesystem>

namespace vkr {

std::string FlowIniFile() {
    return ProgramFolder() + "Flow.ini";
}

// An existing file is left as it is, so a size chosen earlier survives the next start; size
// matters only when the file is first made.
void PdIfNotExistThenCreatFlowIni(const std::string& size) {
    std::error_code ec;
    if (std::filesystem::exists(FlowIniFile(), ec)) return;
    TIniFile ini(FlowIniFile());
    ini.WriteString("FlowSize", "size", size);
}

void SetFlowSizeValue(const std::string& size) {
    // Only a blank size is replaced; other text is stored as given, without a check that a picture
    // exists for it.
    std::string s = TrimSpaces(size).empty() ? "800" : size;
    TIniFile ini(FlowIniFile());
    ini.WriteString("FlowSize", "size", s);
}

std::string getFlowSizeValue() {
    TIniFile ini(FlowIniFile());
    // Without a stored size the guide uses the 800 layout.
    return ini.ReadString("FlowSize", "size", "800");
}

// The date is compared as text, which orders correctly only for seven-digit ROC dates (yyymmdd); a
// year below 100 needs its leading zero. "1071231" sorts before "1080101" and gives V3, while
// "1080101" itself gives V4, so size "1024" on that day yields "VKR_V4_Flow_1024.jpg".
std::string FlowPictureName(const std::string& size, const std::string& sysDate) {
    std::string gen = sysDate < "1080101" ? "V3" : "V4";
    std::string s = TrimSpaces(size);
    if (s != "800" && s != "1024") return {};
    return "VKR_" + gen + "_Flow_" + s + ".jpg";
}

// Width 800 still takes the small picture; 801 and above take the large one.
std::string FlowPictureForWidth(int screenWidth, const std::string& sysDate) {
    return FlowPictureName(screenWidth <= 800 ? "800" : "1024", sysDate);
}

// The list is built at the first call and lives until the program ends, so the reference stays
// valid. Several areas share a target (sb143A and sb143B, lb151R and lb152R), so code that must
// tell them apart has to use Name. AreaAt also picks out four link labels by Name, so renaming one
// of them loses its shift.
const std::vector<HotArea>& FlowHotAreas() {
    using A = FlowAction;
    static const std::vector<HotArea> areas = {
        {"sb171", 1, 19, 105, 70, 37, "", A::MdiOnce, "TfrmVKRWS171B", "代理人"},
        {"sb101", 1, 19, 144, 70, 36, "", A::MdiOnce, "TFrmVKRWS101B", "營業人"},
        {"lb191R", 1, 54, 43, 55, 42, "基本資料清單，須為利用本建檔軟體登錄的資料才能列印", A::Modal,
         "TFrmVKRWS191", "基本資料清單"},
        {"sb110", 2, 116, 105, 69, 37, "", A::Modal, "TFrmVKRWS110", "進項"},
        {"sb120", 2, 116, 144, 69, 36, "", A::Modal, "TFrmVKRWS120", "銷項"},
        {"lb151R", 2, 114, 43, 56, 40, "進項扣扺清單，進項資料須為利用本建檔軟體登錄的資料才能列印", A::Modal,
         "TFrmVKRWS151", "進項清單"},
        {"lb152R", 2, 174, 42, 56, 43, "銷項清單列印，銷項資料須為利用本建檔軟體登錄的資料才能列印", A::Modal,
         "TFrmVKRWS151", "銷項清單"},
        {"sb200", 3, 329, 99, 72, 36, "", A::MdiNew, "TfrmVKRWS201", "固定資產退稅"},
        {"sb181", 3, 329, 143, 72, 37, "", A::MdiNew, "TVKRWS181_f", "零稅率清單"},
        {"lb182", 3, 323, 28, 96, 42, "零稅率、固定資產退稅清單列印，須為利用本建檔軟體登錄的資料才能列印",
         A::Modal, "TVKRWS182_f", "清單列印"},
        {"sb141", 4, 434, 115, 87, 49, "", A::Modal, "TFrmVKRWS141", "媒體檔轉出"},
        {"sb210", 5, 612, 99, 88, 36, "", A::Job, "VKR210", "進銷審核"},
        {"lb212R", 5, 618, 31, 66, 43, "進銷統計表列印，需經過進銷資料審核成功後始產生此統計表‧", A::Job,
         "VKR212R", "統計表"},
        {"sb143", 6, 612, 141, 90, 41, "", A::Job, "VKR290", "零稅率及退稅審核"},
        {"sb131", 7, 718, 99, 71, 36, "", A::Modal, "TWS131", "申報書"},
        {"lb153R", 7, 717, 31, 72, 44, "申報書表列印", A::Modal, "TFrmVKRWS152", "申報書列印"},
        {"sb133", 8, 720, 245, 71, 37, "", A::Modal, "TFrmVKRWS133_1", "附表一"},
        {"sb134", 8, 720, 283, 71, 37, "", A::Modal, "TFrmVKRWS134_1", "附表二"},
        {"lb154R", 8, 722, 349, 64, 44, "直接扣抵附表列印", A::Modal, "TFrmVKRWS152", "附表列印"},
        {"sb143A", 9, 629, 288, 73, 34, "", A::Special, "TFrmVKRWS143", "比例扣抵調整"},
        {"sb143B", 9, 629, 252, 73, 34, "", A::Special, "TFrmVKRWS143", "直接扣抵調整"},
        {"lb143", 9, 623, 350, 74, 44, "稅額調整表列印", A::Modal, "TFrmVKRWS143P", "調整表列印"},
        {"sb142", 9, 556, 237, 53, 36, "", A::Modal, "TFrmVKRWS142B", "申報轉出"},
        {"sb220", 10, 407, 236, 68, 36, "", A::Job, "VKR220", "申報書審核"},
        {"sb230", 11, 333, 237, 57, 36, "", A::Job, "VKR230", "交叉審核"},
        {"SpeedButton1", 12, 239, 237, 81, 37, "", A::Special, "TfrmVKRWS310", "繳稅方式"},
        {"sb250", 13, 29, 236, 82, 36, "", A::WaitedJob, "VKR250", "單一上傳"},
        {"sb280", 13, 30, 301, 81, 37, "", A::WaitedJob, "VKR280", "整批上傳"},
        {"lbPrint", 13, 40, 361, 81, 44, "申報書收執聯列印", A::Special, "TfrmPrintFiles", "收執聯列印"},
        {"lbEBUrl", 13, 269, 329, 148, 19, "連到財金公司網路繳稅主網頁", A::Web, "EB", "網路繳稅"},
        {"lbWQNUrl", 13, 329, 309, 80, 21, "連到Velmora稅務入口網", A::Web, "WQN", "稅務入口網"},
        {"lbBEXOUrl", 0, 211, 400, 75, 19, "透過瀏覽器連線至電子報稅網站，查詢當期(月)營業人報繳紀錄", A::Web,
         "BEXO", "報繳紀錄"},
        {"lbEINUrl", 0, 289, 400, 167, 19, "透過瀏覽器連線至電子發票網站", A::Web, "EIN", "電子發票網站"},
        {"sb005", 0, 376, 362, 96, 29, "", A::Special, "TWS005", "版本檢查"},
        {"sbClose", 0, 482, 359, 120, 32, "", A::Special, "Close", "離開"},
    };
    return areas;
}

// size must match exactly, blanks included. At 1024 the area sb171 (19, 105, 70, 37) becomes (23,
// 132, 88, 46), since each product is cut to a whole number and not rounded.
Rect AreaAt(const HotArea& a, const std::string& size, bool* ok) {
    if (ok) *ok = true;
    if (size == "800") return {a.Left, a.Top, a.Width, a.Height};
    if (size == "1024") {
        // SizeBToAY scales the horizontal values and SizeBToAX the vertical ones, whatever their
        // last letters suggest.
        Rect r{static_cast<int>(a.Left * SizeBToAY), static_cast<int>(a.Top * SizeBToAX),
               static_cast<int>(a.Width * SizeBToAY), static_cast<int>(a.Height * SizeBToAX)};
        std::string n = a.Name;
        // The shift is added after scaling, in pixels of the large layout: lbEBUrl goes from Top
        // 329 to 413 and then to 419.
        if (n == "lbWQNUrl" || n == "lbEBUrl" || n == "lbBEXOUrl" || n == "lbEINUrl") r.Top += 6;
        return r;
    }
    // The unscaled place is returned even for an unknown size, so a caller that passes no ok
    // cannot tell this from the 800 layout.
    if (ok) *ok = false;
    return {a.Left, a.Top, a.Width, a.Height};
}

std::vector<std::string> CheckJobArgs(const std::string& job, const std::string& dataYM) {
    return {job, dataYM};
}

std::string CheckProgramFile() {
    return ProgramFolder() + "VKRCheck";
}

// Both the bare name and the name with .exe are tried, so the same test serves platforms with and
// without that extension.
bool CheckProgramPresent() {
    return FileExistsNoCase(CheckProgramFile()) || FileExistsNoCase(CheckProgramFile() + ".exe");
}

// The folder is converted to Big5 before joining, because the pieces around it are Big5 and one
// string must not mix two encodings.
std::string CheckProgramMissingText() {
    return B5("審核程式 VKRCheck 不在程式資料夾 ") + Utf8ToBig5(ProgramFolder()) +
           B5(" 中，審核與上傳的步驟無法使用；請建置全部程式（bash scripts/run.sh）或由安裝的程式資料夾啟動。");
}

std::string YearEndAdjustmentExplanation() {
    return B5("稅額調整表登錄說明：\r\n\r\n若需申報稅額調整表，請依據申報資料填寫所屬起迄年月之間每期/月的調整資料。"
              "\r\n\r\n如不需跨年調整，按期申報者應填寫6筆記錄，按月申報者應填12筆記錄。"
              "\r\n\r\n如有疑議請逕洽所轄國稅局。");
}

std::string PaymentStepExplanation() {
    // The box's buttons read 確定 and 取消, so the text names 取消.
    return B5("繳稅方式登錄說明：\r\n\r\n1.無應納稅額及網際網路繳納稅款之營業人請按「取消」略過此步驟。"
              "\r\n\r\n2.已赴代收稅款機構繳納稅額之營業人應登錄相關繳納資料。"
              "\r\n\r\n3.尚未繳納稅額之營業人應勾選[尚未繳納]，並應於繳款期限內繳納。");
}

// The keys are the Target values of the areas whose action is Web. A new web area needs a line
// here, or FlowWebPage gives it no address.
std::string FlowWebSetting(const std::string& target) {
    if (target == "EB") return "PAYTAX_URL";
    if (target == "WQN") return "TAX_PORTAL_URL";
    if (target == "BEXO") return "FILING_RECORD_URL";
    if (target == "EIN") return "EINVOICE_URL";
    return {};
}

std::string FlowWebPage(const std::string& target, const std::string& /*sysDate*/) {
    // No address is built in; a page is only opened over HTTPS.
    const std::string setting = FlowWebSetting(target);
    // An unknown target stops here, so no constant with an empty name is looked up.
    if (setting.empty()) return {};
    const std::string url = TrimSpaces(ProgramConstant(setting.c_str()));
    return url.rfind("https://", 0) == 0 ? url : std::string();
}

// The setting is shown with the prefix VKR_, so "EB" is reported as VKR_PAYTAX_URL. Meant for
// known targets; another one would leave just the prefix.
std::string FlowWebMissingText(const std::string& target) {
    return B5("此連結的網址尚未設定：請在設定 VKR_") + FlowWebSetting(target) +
           B5(" 填入以 https:// 開頭的網址。");
}

} // namespace vkr
