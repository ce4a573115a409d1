#pragma once
// What the client library shows while it works: the certificate-and-key path
// dialog, the PIN dialog, the transfer-status window and the transfer
// animation, behind one interface so that the library's work has no
// widgets. The program's Qt windows implement it (screens/ClientDialogs.h);
// without them the questions go through vkr::UI() and the transfer windows
// are not shown.
//
// The exchange itself runs through RunExchange: the Qt implementation runs it
// on a worker thread while the calling (window) thread keeps its windows
// alive; the two share only the transfer-done marks.
//
// Texts are Big5.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qorn {

using FileBytes = std::vector<std::uint8_t>;

// The certificate and the private-key file read by the path dialog.
struct KeyFiles {
    FileBytes certificate;
    FileBytes key;
};

class IClientWindows {
public:
    virtual ~IClientWindows() = default;
    // The path dialog: nullopt when cancelled.
    virtual std::optional<KeyFiles> AskKeyFiles() = 0;
    // The PIN dialog: nullopt when cancelled (an empty PIN is an answer).
    virtual std::optional<std::string> AskPin() = 0;
    // Opens the transfer-status window for an exchange of size bytes.
    virtual void ShowTransferStatus(int size) = 0;
    // Opens the transfer animation that closes when mark is set.
    virtual void ShowAnimation(int mark) = 0;
    // Restores and raises the top-level window of exactly this title.
    virtual void BringToFront(const std::string& title) = 0;
    // Runs work and answers its result.
    virtual int RunExchange(const std::function<int()>& work) { return work(); }
};

// The windows in use (the one set last, else InteractionWindows()).
IClientWindows& Windows();
// The path and PIN questions through vkr::UI(); no transfer windows.
IClientWindows& InteractionWindows();
// Replaces them (null: back to vkr::UI()); the object must outlive its use.
void SetWindows(IClientWindows* windows);

// The two transfer-done marks: 0 for the to-tax exchange, 1 for the query.
std::atomic<bool>& TransferDone(int mark);

// The exports' sequences: the transfer-status window, a pause of 300 ms and
// its title brought to the front; the animation of a mark the same way
// (clearing the mark first).
void StartTransferStatus(int size);
void StartAnimation(int mark);
// Milliseconds the exports pause between the windows (300 and 1,000 by
// default; VKR_QORN_PAUSE_SCALE, a percentage, shortens them in tests).
void Pause(int ms);

// Window titles (Big5).
std::string TransferStatusTitle(); // 傳輸狀態
std::string AnimationTitle();      // 下傳資料

// The transfer-status window's clock: an estimated duration from the size
// (1,200 bytes a second, at least 1 ms, else 1,200 ms), one tick per 100 ms.
class TransferClock {
public:
    explicit TransferClock(int size);
    int TotalMs() const { return total_; }
    // One timer tick: False when the window is to close now; else the bar
    // and the label are updated.
    bool Tick();
    int Bar() const { return percent_ > 100 ? 100 : percent_; }
    std::string Label() const; // "40 %"

private:
    int total_;
    int elapsed_ = 0;
    int percent_ = 0;
};

// The animation's steps: each tick shows one of the five buttons and hides
// the next; after the tick the window closes when its mark is set.
class AnimationSteps {
public:
    // Indexes 0 to 4 of the buttons shown and hidden by this tick.
    struct Step {
        int show, hide;
    };
    Step Tick() {
        const Step s{step_ % 5, (step_ + 1) % 5};
        ++step_;
        return s;
    }
    int Count() const { return step_; }

private:
    int step_ = 0;
};

// The path dialog without its window: what pressing OK with a path does.
class KeyPathSearch {
public:
    enum class Outcome {
        Done,            // both files loaded: the dialog closes with OK
        NoneFound,       // neither file: a box, the dialog stays
        NeedCertificate, // only the key loaded: a box, other labels
        NeedKey          // only the certificate loaded: a box, other labels
    };
    struct Result {
        Outcome kind = Outcome::NoneFound;
        std::string message, caption; // the box (empty for Done)
        std::string title, prompt;    // new label texts ("" keeps them)
    };
    // The path as typed ("A:\" style); a file already loaded stays loaded.
    Result Ok(const std::string& path);
    const KeyFiles& Files() const { return files_; }
    KeyFiles Take() { return std::move(files_); }

private:
    KeyFiles files_;
};

// Texts of the path and PIN dialogs (Big5).
struct DialogTexts {
    static std::string PathCaption(); // 個人憑證及私密鑰匙檢驗
    static std::string PathTitle();   // --- 憑證檢驗作業 ---
    static std::string PathPrompt();  // 請輸入您的憑證或私密鑰匙檔案所在路徑 :
    static std::string PinCaption();  // 個人密碼輸入
    static std::string PinTitle();    // --- 密碼檢驗作業 ---
    static std::string PinPrompt();   // 請輸入您的個人密碼 :
    static std::string Ok();          // 確定
    static std::string Cancel();      // 取消
    static std::string InitialPath() { return "A:\\"; }
};

// The first file matching pattern ("<folder>\*.cer"; the folder as for
// LocalPath, the name matched without regard to case): the pattern's folder
// part followed by the file's name, "" when there is none.
std::string FindFirstFile(const std::string& pattern);
// Reads a whole file into out: False when it cannot be opened or is empty.
bool ReadWholeFile(const std::string& path, FileBytes& out);

} // namespace qorn
