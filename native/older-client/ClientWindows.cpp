/*
 * Runs the client library's dialogs and transfer windows through a replaceable interface, falling
 * back to plain questions when no windows are set. Callers reach it through Windows(); the Start
 * functions open a window, pause and then raise it by title. The path dialog's logic sits in
 * KeyPathSearch, which looks for the two files through FindFirstFile and ReadWholeFile and keeps
 * what it has loaded between attempts. TransferClock computes progress from a size alone, with no
 * link to the real transfer.
 */
#include "native/older-client/ClientWindows.h"

#include "native/older-client/QornConfig.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace qorn {

using vkr::B5;

namespace {

// The path and PIN dialogs as questions of the active interaction; no
// transfer windows.
class QuestionWindows final : public IClientWindows {
public:
    std::optional<KeyFiles> AskKeyFiles() override {
        // Lives across the rounds of the loop, so a certificate read from one disk is still held
        // when the key comes from the next.
        KeyPathSearch search;
        std::string prompt = DialogTexts::PathPrompt();
        for (;;) {
            vkr::TextRequest q;
            q.Caption = DialogTexts::PathCaption();
            q.Prompt = prompt;
            q.Initial = DialogTexts::InitialPath();
            auto path = vkr::UI().Text(q);
            if (!path) return std::nullopt;
            const KeyPathSearch::Result r = search.Ok(*path);
            if (r.kind == KeyPathSearch::Outcome::Done) return search.Take();
            MessageDlgCaption(r.message, r.caption, mtCustom, mbOK);
            // A NoneFound result carries no prompt, so the wording of the previous round stays.
            if (!r.prompt.empty()) prompt = r.prompt;
        }
    }
    std::optional<std::string> AskPin() override {
        vkr::TextRequest q;
        q.Caption = DialogTexts::PinCaption();
        q.Prompt = DialogTexts::PinPrompt();
        q.Secret = true;
        // Cancelling gives nullopt, which callers must keep apart from an empty string, a valid
        // answer.
        return vkr::UI().Text(q);
    }
    void ShowTransferStatus(int) override {}
    void ShowAnimation(int) override {}
    void BringToFront(const std::string&) override {}
};

IClientWindows*& Current() {
    static IClientWindows* w = nullptr;
    return w;
}

} // namespace

IClientWindows& InteractionWindows() {
    static QuestionWindows w;
    return w;
}

IClientWindows& Windows() {
    return Current() ? *Current() : InteractionWindows();
}

void SetWindows(IClientWindows* windows) {
    Current() = windows;
}

std::atomic<bool>& TransferDone(int mark) {
    static std::atomic<bool> marks[2];
    // Any non-zero mark maps to 1, so the index stays inside the array.
    return marks[mark ? 1 : 0];
}

void Pause(int ms) {
    // Read once, at the first pause; later changes to the variable have no effect. Values outside
    // 0 to 100 count as 100, and 0 removes the pauses. At 10, Pause(300) sleeps 30 ms.
    static const int scale = [] {
        const char* v = std::getenv("VKR_QORN_PAUSE_SCALE");
        const int s = v ? std::atoi(v) : 100;
        return s >= 0 && s <= 100 ? s : 100;
    }();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms * scale / 100));
}

std::string TransferStatusTitle() {
    return B5("傳輸狀態");
}

std::string AnimationTitle() {
    return B5("下傳資料");
}

void StartTransferStatus(int size) {
    Windows().ShowTransferStatus(size);
    // BringToFront finds the window by its title, so the window gets time to appear first.
    Pause(300);
    Windows().BringToFront(TransferStatusTitle());
}

void StartAnimation(int mark) {
    // Must come before the window opens: a mark still set by the previous exchange would close the
    // new animation at once.
    TransferDone(mark) = false;
    Windows().ShowAnimation(mark);
    Pause(300);
    Windows().BringToFront(AnimationTitle());
}

TransferClock::TransferClock(int size) {
    // 1,024 bytes give 1,024,000 / 1,200 = 853 ms. The product is formed in long long because a
    // size of a few million would overflow an int. Sizes of 1 or less come out as zero or negative
    // and take the 1,200 ms default.
    const long long t = static_cast<long long>(size) * 1000 / 1200;
    total_ = t <= 0 ? 1200 : static_cast<int>(t);
}

bool TransferClock::Tick() {
    // Tested before the step is added, so the bar can reach its end and be shown before the window
    // closes. With 853 ms the ninth tick moves to 900 and 105 percent, which Bar() cuts to 100;
    // the tenth returns False.
    if (elapsed_ > total_) return false;
    elapsed_ += 100;
    percent_ = static_cast<int>(static_cast<long long>(elapsed_) * 100 / total_);
    return true;
}

std::string TransferClock::Label() const {
    return std::to_string(Bar()) + " %";
}

std::string DialogTexts::PathCaption() {
    return B5("個人憑證及私密鑰匙檢驗");
}
std::string DialogTexts::PathTitle() {
    return B5("--- 憑證檢驗作業 ---");
}
std::string DialogTexts::PathPrompt() {
    return B5("請輸入您的憑證或私密鑰匙檔案所在路徑 :");
}
std::string DialogTexts::PinCaption() {
    return B5("個人密碼輸入");
}
std::string DialogTexts::PinTitle() {
    return B5("--- 密碼檢驗作業 ---");
}
std::string DialogTexts::PinPrompt() {
    return B5("請輸入您的個人密碼 :");
}
std::string DialogTexts::Ok() {
    return B5("確定");
}
std::string DialogTexts::Cancel() {
    return B5("取消");
}

std::string FindFirstFile(const std::string& pattern) {
    // "A:\*.cer" is cut into the folder "A:\" and the name pattern "*.cer". A pattern with no
    // separator searches the current directory.
    const std::size_t cut = pattern.find_last_of("\\/");
    const std::string folderPart = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string namePattern = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::string folder = folderPart.empty() ? std::string("./") : LocalPath(folderPart);
    if (folder.empty()) return {};
    std::error_code ec;
    std::vector<std::string> names;
    // The error_code forms keep a missing or unreadable folder from throwing; it simply yields no
    // names.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (::fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
    }
    if (names.empty()) return {};
    // Directory order is unspecified, so sorting makes the choice among several matches
    // repeatable. The order is by byte value: "B.cer" comes before "a.cer".
    std::sort(names.begin(), names.end());
    // The folder is returned as the caller wrote it, not in its local form, because ReadWholeFile
    // applies LocalPath itself.
    return folderPart + names.front();
}

bool ReadWholeFile(const std::string& path, FileBytes& out) {
    std::string bytes;
    if (!vkr::ReadFileNoCase(LocalPath(path), bytes) || bytes.empty()) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

KeyPathSearch::Result KeyPathSearch::Ok(const std::string& path) {
    if (files_.certificate.empty()) {
        // The path goes straight before the pattern, so it needs its closing separator: "A:\"
        // gives "A:\*.cer".
        const std::string f = FindFirstFile(path + "*.cer");
        if (!f.empty() && !ReadWholeFile(f, files_.certificate)) files_.certificate.clear();
    }
    if (files_.key.empty()) {
        const std::string f = FindFirstFile(path + "*.pvk");
        if (!f.empty() && !ReadWholeFile(f, files_.key)) files_.key.clear();
    }
    Result r;
    // An empty vector means "not loaded yet". This works because ReadWholeFile refuses empty
    // files. A first disk with only a .cer file gives NeedKey; a second one with the .pvk file
    // then gives Done.
    const bool cert = !files_.certificate.empty(), key = !files_.key.empty();
    if (cert && key) {
        r.kind = Outcome::Done;
    } else if (!cert && !key) {
        r.kind = Outcome::NoneFound;
        r.message = B5("找不到 *.cer 或 *.pvk 檔案在您輸入路徑下 !");
        r.caption = B5("找不到檔案");
    } else if (!cert) {
        r.kind = Outcome::NeedCertificate;
        r.message = B5("請放入個人憑證磁片後 , 再選 \"確定\" 按鈕 !");
        r.caption = B5("找不到個人憑證檔案");
        r.title = B5("---個人憑證檢驗作業---");
        r.prompt = B5("請輸入您的個人憑證檔案所在路徑 :");
    } else {
        r.kind = Outcome::NeedKey;
        r.message = B5("請放入個人私密鑰匙磁片後 , 再選 \"確定\" 按鈕 !");
        r.caption = B5("找不到個人私密鑰匙檔案");
        r.title = B5("---個人私密鑰匙檢驗作業---");
        r.prompt = B5("請輸入您的個人私密鑰匙檔案所在路徑 :");
    }
    return r;
}

} // namespace qorn
