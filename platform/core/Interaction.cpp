/*
 * Sends message boxes to whichever interaction is active and supplies the silent defaults.
 * MessageDlg and ShowMessage both go through MessageDlgCaption, which builds the request and
 * passes it to UI(). UI() follows the pointer held by Active(), which InteractionScope replaces
 * for its lifetime. That pointer is one for the whole process, not one per thread.
 */
#include "platform/core/Interaction.h"

#include "platform/core/Big5.h"

#include <cstdio>

namespace vkr {

namespace {

// Answers as a box closed without a choice would; nothing is picked.
class HeadlessInteraction final : public IInteraction {
public:
    int Message(const MessageRequest& req) override {
        std::fprintf(stderr, "%s\n", req.Text.c_str());
        return CloseAnswer(req.Buttons);
    }
    std::optional<std::string> Text(const TextRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFile(const FileRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFolder(const FolderRequest&) override { return std::nullopt; }
    std::optional<int> PickItem(const ItemRequest&) override { return std::nullopt; }
    std::unique_ptr<IProgress> Progress(const ProgressRequest&) override { return NoProgress(); }
};

IInteraction*& Active() {
    static IInteraction* active = nullptr;
    return active;
}

} // namespace

std::unique_ptr<IProgress> NoProgress() {
    struct Silent final : IProgress {
        void Step(long, long, const std::string&) override {}
        bool Cancelled() override { return false; }
    };
    return std::make_unique<Silent>();
}

IInteraction& UI() {
    static HeadlessInteraction headless;
    IInteraction* a = Active();
    // The fallback is chosen on each call, so a scope that opens or closes takes effect at the
    // next UI().
    return a ? *a : headless;
}

// Only the address of ui is kept, so the object must outlive the scope.
InteractionScope::InteractionScope(IInteraction& ui) : previous_(Active()) {
    Active() = &ui;
}

InteractionScope::~InteractionScope() {
    // Scopes must end in the reverse order of their creation, or this would put back a pointer to
    // an interaction whose scope is already over.
    Active() = previous_;
}

int CloseAnswer(TMsgDlgButtons buttons) {
    if (buttons.Contains(mbCancel)) return mrCancel;
    if (buttons.Contains(mbNo)) return mrNo;
    // mbYesNo has already answered mrNo above. An empty set counts as an OK box, while
    // mbAbortRetryIgnore, which has none of these buttons, gives mrCancel.
    return buttons == TMsgDlgButtons() || buttons.Contains(mbOK) ? mrOk : mrCancel;
}

std::string& ProgramTitle() {
    static std::string title;
    return title;
}

std::string DialogCaption(TMsgDlgType type) {
    switch (type) {
    // The captions in Big5, as the other texts of the boxes.
    case mtWarning:
        return B5("警告");
    case mtError:
        return B5("錯誤");
    case mtInformation:
        return B5("資訊");
    case mtConfirmation:
        return B5("確認");
    case mtCustom:
        break;
    }
    return ProgramTitle();
}

} // namespace vkr

// The help context, the last parameter, is ignored.
int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    return MessageDlgCaption(msg, vkr::DialogCaption(type), type, buttons);
}

int MessageDlgCaption(const std::string& msg, const std::string& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons) {
    vkr::MessageRequest req;
    req.Text = msg;
    req.Caption = caption;
    req.Type = type;
    req.Buttons = buttons;
    return vkr::UI().Message(req);
}

void ShowMessage(const std::string& msg) {
    MessageDlgCaption(msg, vkr::ProgramTitle(), mtCustom, mbOK);
}
