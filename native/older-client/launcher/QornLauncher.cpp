/*
 * Turns one command line into one query or one filing and reports the outcome in message boxes.
 * RunQornLauncher splits the line at its first blank and picks Query or File by the leading
 * number. Query has the library write a page to a temporary file and opens it on success. File
 * empties both result files, files the return, writes the text and the signature, and finally
 * posts the result to the filing program's window. A result file that cannot be written ends File
 * before that post.
 */
#include "native/older-client/launcher/QornLauncher.h"

#include "native/older-client/QornConfig.h"
#include "native/older-client/QornDak.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Process.h"
#include "platform/win/WindowClass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using vkr::B5;

constexpr std::uint32_t WM_DAK_PLUGIN = 0x0400 + 2000; // 3024
const char* const kClientWindowClass = "TFrmDAKMain";

void Box(const std::string& text, const std::string& caption) {
    MessageDlgCaption(text, caption, mtCustom, mbOK);
}

std::string ServerCertCaption() {
    return "Can't find \" Server.cer\" ";
}

void Query(int type) {
    const std::string page = qorn::WindowsFolder() + "Temp_Query.html";
    const int r = BEXO_PLUGIN_QUERY(type, page.c_str());
    if (r >= 0)
        vkr::OpenWithDesktop(page);
    else if (r == -101)
        Box(B5("軟體安裝不完整,請重新下載軟體安裝 !"), ServerCertCaption());
    else if (r == -100)
        Box(B5("軟體安裝不完整,請重新下載軟體安裝 !"), "Can't find correct registry");
    else
        Box(B5("網路查詢失敗 !"), "Query PlunIn");
}

// Writes len bytes to path; False (reported) when it cannot.
bool WriteResult(const std::string& path, const char* data, std::size_t len) {
    // A short write and a failed close both count as failure, since buffered bytes may reach the
    // disk only at the close. The file is closed even after a short write.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(data, 1, len, f) == len;
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        std::printf("Open filename=%s file fail !\n", path.c_str());
        std::fflush(stdout);
        Box(B5("無法寫入結果檔 ") + path + " !", B5("未完成"));
    }
    return ok;
}

void File(const std::string& serial) {
    // The window is looked for before the filing starts, so one that opens only during the filing
    // is not notified.
    const bool client = vkr::FindWindowClass(kClientWindowClass);
    const std::string dir = qorn::WindowsFolder();
    const std::string textFile = dir + "BEXO_DAK.txt", signFile = dir + "BexoSign.txt";
    for (const std::string& f : {textFile, signFile})
        if (std::FILE* h = std::fopen(f.c_str(), "wb")) std::fclose(h);

    char* text = nullptr;
    char* signature = nullptr;
    int signatureLength = 0;
    const int r = BEXO_PLUGIN_TOTAX(serial.c_str(), &text, &signature, &signatureLength);
    int result = r;
    if (r == 0) {
        const bool written =
            WriteResult(textFile, text ? text : "", text ? std::strlen(text) : 0) &&
            WriteResult(signFile, signature ? signature : "",
                        signature && signatureLength > 0 ? static_cast<std::size_t>(signatureLength) : 0);
        // Both buffers are released before the early return below, so a failed write does not leak
        // them.
        BEXO_FREE(reinterpret_cast<void**>(&text));
        BEXO_FREE(reinterpret_cast<void**>(&signature));
        if (!written) return;
        Box(B5("完成線上報稅"), B5("完成"));
    } else if (r == -101) {
        Box(B5("軟體安裝不完整,請重新下載軟體安裝 !"), ServerCertCaption());
        // Both installation errors reach the window as -1; other failure codes are posted
        // unchanged.
        result = -1;
    } else if (r == -100) {
        Box(B5("軟體安裝不完整,請重新下載軟體安裝 !"), "Can't find correct registry");
        result = -1;
    } else {
        char msg[64];
        std::snprintf(msg, sizeof msg, "%d", r);
        Box(B5("rude失敗 , 回傳值=") + msg, "ToTax PlunIn");
    }
    if (!client || !vkr::PostWindowClassMessage(kClientWindowClass, WM_DAK_PLUGIN, 1, result))
        Box(B5("找不到rude視窗程式 !"), B5("未完成"));
}

} // namespace

int RunQornLauncher(const std::string& line) {
    if (line.empty()) Box("No input argument !", "Error");
    const std::size_t blank = line.find(' ');
    // Without a blank, find gives npos and the minimum becomes 49. "2 AB12" gives first "2" and
    // rest "AB12"; an empty line gives 0 from atoi and so does nothing more.
    const std::string first = line.substr(0, std::min<std::size_t>(blank, 49));
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1, 31);
    switch (std::atoi(first.c_str())) {
    case 1:
        Query(1);
        break;
    case 2:
        File(rest);
        break;
    case 3:
        Query(3);
        break;
    default:
        break;
    }
    return 1;
}
