#pragma once
// How the suite's cores talk to the user: one small interface for message
// boxes, text questions, file/folder/item pickers and progress with cancel.
//
// A core (media export, data module, validators, return rules, check and
// upload jobs) never includes a widget header; it calls the routines below or
// the active IInteraction. A program installs the Qt implementation
// (vkr::QtInteraction of platform/vcl) through its services context at
// start-up; a test installs the scripted one of tests/ScriptedInteraction.h,
// which answers from a queue and records every text shown. Without either a
// headless implementation answers: it writes the text to stderr and gives the
// answer of closing the box (Cancel, else No, else OK), picks nothing and
// never cancels a progress.
//
// Texts are Big5 throughout, as everywhere in the suite.
//
// Errors: none of its own; an implementation may throw (a test's script runs
// dry, a user's cancel raised as EVkrCancel), and that goes on to the caller.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The kinds of message box (its icon and, for MessageDlg, its caption).
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of a message box.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};

// A set of buttons.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(TMsgDlgBtn b) : bits_(1u << b) {}
    constexpr TMsgDlgButtons operator|(TMsgDlgBtn b) const { return TMsgDlgButtons(bits_ | (1u << b)); }
    constexpr TMsgDlgButtons operator|(TMsgDlgButtons o) const { return TMsgDlgButtons(bits_ | o.bits_); }
    constexpr bool Contains(TMsgDlgBtn b) const { return (bits_ >> b) & 1u; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;
    constexpr std::uint32_t Bits() const { return bits_; }

private:
    constexpr explicit TMsgDlgButtons(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_ = 0;
};
constexpr TMsgDlgButtons operator|(TMsgDlgBtn a, TMsgDlgBtn b) {
    return TMsgDlgButtons(a) | b;
}

inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
inline constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results, with the values the programs store and compare (a message
// box answers the one of the button pressed).
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// Shows a message box through the active interaction and answers the modal
// result of the button pressed. The caption is the type's ("Warning",
// "Error", "Information", "Confirm") or, for mtCustom, the program's title.
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
// The same with a caption of the caller's.
int MessageDlgCaption(const std::string& msg, const std::string& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons);
// A plain box with an OK button, captioned with the program's title.
void ShowMessage(const std::string& msg);

namespace vkr {

// A message box.
struct MessageRequest {
    std::string Text;
    std::string Caption;
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;     // none: an OK button
    bool DefaultSecond = false; // the second button is the default one
};

// A question answered with a line of text (a PIN, a name, a number).
struct TextRequest {
    std::string Prompt;
    std::string Caption;
    std::string Initial;
    bool Secret = false; // typed characters are not shown (a PIN)
    int MaxLength = 0;   // 0: no limit
};

// A file to open or to save.
struct FileRequest {
    std::string Caption;
    std::string Folder;   // shown first ("" the current folder)
    std::string FileName; // proposed name
    std::string Filter;   // "Media files (*.txt)|*.txt|All (*.*)|*.*"
    bool Save = false;    // a name to write (may not exist yet)
};

// A folder to read from or write to.
struct FolderRequest {
    std::string Caption;
    std::string Folder; // shown first
};

// One of a list of items (a taxpayer of a BAN list, a tax office, a period).
struct ItemRequest {
    std::string Caption;
    std::string Prompt;
    std::vector<std::string> Items;
    int Current = 0; // highlighted first
};

// A long job's progress. Step is called as the work goes on; Cancelled says
// whether the user asked to stop (the job then stops at the next record and
// raises EVkrCancel or reports the stop as its own results say). The
// progress closes when the object is destroyed.
class IProgress {
public:
    virtual ~IProgress() = default;
    // done of total (total 0: unknown), with a line of text ("" keeps it).
    virtual void Step(long done, long total, const std::string& text) = 0;
    virtual bool Cancelled() = 0;
};

// A progress that shows nothing and is never cancelled.
std::unique_ptr<IProgress> NoProgress();

struct ProgressRequest {
    std::string Caption;
    std::string Text;
    long Total = 0;
    bool CanCancel = true;
};

// The user, as a core sees it.
class IInteraction {
public:
    virtual ~IInteraction() = default;
    // A message box; answers the modal result of the button pressed.
    virtual int Message(const MessageRequest& req) = 0;
    // A line of text; nullopt when the user cancelled.
    virtual std::optional<std::string> Text(const TextRequest& req) = 0;
    // A file path; nullopt when the user cancelled.
    virtual std::optional<std::string> PickFile(const FileRequest& req) = 0;
    // A folder path; nullopt when the user cancelled.
    virtual std::optional<std::string> PickFolder(const FolderRequest& req) = 0;
    // The index of the item chosen; nullopt when the user cancelled.
    virtual std::optional<int> PickItem(const ItemRequest& req) = 0;
    // Starts a progress; never null.
    virtual std::unique_ptr<IProgress> Progress(const ProgressRequest& req) = 0;
};

// The interaction the cores use now: the one of the current services context
// (see InteractionScope), else the headless one. Never null.
IInteraction& UI();

// Makes ui the active interaction while the scope lives (scopes nest; the
// one made last wins). The services context opens one; tests open one with
// their scripted interaction.
class InteractionScope {
public:
    explicit InteractionScope(IInteraction& ui);
    ~InteractionScope();
    InteractionScope(const InteractionScope&) = delete;
    InteractionScope& operator=(const InteractionScope&) = delete;

private:
    IInteraction* previous_;
};

// The answer of closing a box of these buttons with its close box or Escape:
// Cancel when it has one, else No, else OK.
int CloseAnswer(TMsgDlgButtons buttons);

// The caption MessageDlg uses for a dialog type.
std::string DialogCaption(TMsgDlgType type);

// The program's title (the caption of ShowMessage and mtCustom boxes).
std::string& ProgramTitle();

} // namespace vkr
