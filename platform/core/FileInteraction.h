#pragma once
// The interaction of a program that a test starts as a process: every message
// box is answered without a window, from a comma list of modal results (else
// as closing the box would), and its text appended to a file as a UTF-8 line
// (line ends as "|"); text questions are answered from a comma list of texts
// (nothing left: cancelled). Pickers pick nothing; progress never cancels.
// A program's own dialogs (its pickers and wizards) are answered in such a
// run by the dialog script of the widget layer (platform/vcl/DialogScript.h),
// which records its steps in the same file.

#include "platform/core/Interaction.h"

#include <deque>
#include <string>

namespace vkr {

class FileInteraction final : public IInteraction {
public:
    FileInteraction(std::string file, const std::string& answers, const std::string& texts = {});
    int Message(const MessageRequest& req) override;
    // Appends the box's text to the file (as Message does) without taking
    // an answer from the list.
    void Note(const MessageRequest& req);
    std::optional<std::string> Text(const TextRequest& req) override;
    std::optional<std::string> PickFile(const FileRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFolder(const FolderRequest&) override { return std::nullopt; }
    std::optional<int> PickItem(const ItemRequest&) override { return std::nullopt; }
    std::unique_ptr<IProgress> Progress(const ProgressRequest& req) override;

private:
    std::string file_;
    std::deque<int> answers_;
    std::deque<std::string> texts_;
};

} // namespace vkr
