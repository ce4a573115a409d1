#pragma once
// Message dialogs with the button sets, captions and answers the programs
// expect. Every dialog goes through one replaceable function, so a test can
// see the question and give the answer.

#include <cstdint>
#include <functional>
#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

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

// Shows a message dialog and answers the modal result of the button pressed
// (mrOk, mrYes, …). The caption is the dialog type's ("Warning", "Error",
// "Information", "Confirm") or, for mtCustom, the application's title. Texts
// are Big5.
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx);
// The same with a caption of the caller's.
int MessageDlgCaption(const std::string& msg, const std::string& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons);
// A plain information box with an OK button.
void ShowMessage(const std::string& msg);

namespace vkr {

// One question put to the user.
struct MessageRequest {
    std::string Text;    // Big5
    std::string Caption; // Big5
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
    bool DefaultSecond = false; // the second button is the default one
};

// Puts the question and answers the modal result. A handler set with
// SetMessageHandler answers instead of the user; without one a QMessageBox is
// shown.
int AskMessage(const MessageRequest& req);

using MessageHandler = std::function<int(const MessageRequest&)>;
// Replaces the dialog (tests); returns the handler that was set before.
MessageHandler SetMessageHandler(MessageHandler handler);

// The caption MessageDlg uses for a dialog type (Big5).
std::string DialogCaption(TMsgDlgType type);

} // namespace vkr
