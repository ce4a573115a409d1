#pragma once
// Message dialogs with the button sets, captions and answers the programs
// expect, and the Qt implementation of the interaction interface: the boxes,
// questions, pickers and progress a core asks for, shown as Qt dialogs.
//
// The routines MessageDlg, MessageDlgCaption and ShowMessage and the button
// and result names are declared in platform/core/Interaction.h, so that a
// core can use them without widgets; they reach the screen through the
// active interaction (a program installs a QtInteraction at start-up).

#include "platform/core/Interaction.h"

#include <memory>
#include <string>

namespace vkr {

// Puts the question through the active interaction and answers the modal
// result.
int AskMessage(const MessageRequest& req);

// The caption of the wait windows (UTF-8).
inline constexpr const char* kWaitCaption = "請稍候...";

// The suite's dialogs on Qt Widgets, owned by the active window.
class QtInteraction : public IInteraction {
public:
    int Message(const MessageRequest& req) override;
    std::optional<std::string> Text(const TextRequest& req) override;
    std::optional<std::string> PickFile(const FileRequest& req) override;
    std::optional<std::string> PickFolder(const FolderRequest& req) override;
    std::optional<int> PickItem(const ItemRequest& req) override;
    std::unique_ptr<IProgress> Progress(const ProgressRequest& req) override;
};

// The interaction of a program: the Qt one, or, when the test setting
// VKR_TEST_INTERACTION names a file, the file interaction of a test run
// (answers VKR_TEST_ANSWERS, texts VKR_TEST_TEXTS) with the dialog script of
// VKR_TEST_DIALOGS answering the program's own modal dialogs (an unscripted
// one is closed; see platform/vcl/DialogScript.h). scripted tells which.
std::unique_ptr<IInteraction> ProgramInteraction(bool& scripted);

} // namespace vkr
