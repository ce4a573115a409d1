#pragma once
// The interaction of the tests: every box, question, pick and progress a core
// asks for is recorded, and answered from the answers the test queued (or by
// a responder function the test sets). It is active while it lives.
//
//   vkrtest::ScriptedInteraction ui;
//   ui.Answers.push_back(mrYes);
//   RunJob();
//   EXPECT_EQ(ui.Texts(), std::vector<std::string>{vkr::B5("…")});
//
// A box with nothing queued gets DefaultAnswer (mrOk unless set); a text
// question, file, folder or item pick with nothing queued gets nullopt
// (cancelled). A progress records its steps and is cancelled once the test
// has set CancelAfterSteps and that many steps were made.

#include "platform/core/Interaction.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vkrtest {

class ScriptedInteraction final : public vkr::IInteraction {
public:
    ScriptedInteraction() : scope_(*this) {}
    explicit ScriptedInteraction(int defaultAnswer) : DefaultAnswer(defaultAnswer), scope_(*this) {}

    // Answers of message boxes, in order.
    std::deque<int> Answers;
    // When set, answers every box instead of the queue (it may throw).
    std::function<int(const vkr::MessageRequest&)> OnMessage;
    int DefaultAnswer = mrOk;
    // Answers of text questions and of file and folder picks, in order.
    std::deque<std::optional<std::string>> TextAnswers, FileAnswers, FolderAnswers;
    std::deque<std::optional<int>> ItemAnswers;
    long CancelAfterSteps = -1; // -1: never cancelled

    // What was asked, in order.
    std::vector<vkr::MessageRequest> Messages;
    std::vector<vkr::TextRequest> TextQuestions;
    std::vector<vkr::FileRequest> FilePicks;
    std::vector<vkr::FolderRequest> FolderPicks;
    std::vector<vkr::ItemRequest> ItemPicks;
    std::vector<std::string> ProgressTexts; // captions and step texts
    long Steps = 0;

    // The texts of the message boxes shown.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& m : Messages)
            out.push_back(m.Text);
        return out;
    }
    void Clear() {
        Messages.clear();
        TextQuestions.clear();
        FilePicks.clear();
        FolderPicks.clear();
        ItemPicks.clear();
        ProgressTexts.clear();
        Steps = 0;
    }

    int Message(const vkr::MessageRequest& req) override {
        Messages.push_back(req);
        if (OnMessage) return OnMessage(req);
        if (Answers.empty()) return DefaultAnswer;
        int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    std::optional<std::string> Text(const vkr::TextRequest& req) override {
        TextQuestions.push_back(req);
        return Next(TextAnswers);
    }
    std::optional<std::string> PickFile(const vkr::FileRequest& req) override {
        FilePicks.push_back(req);
        return Next(FileAnswers);
    }
    std::optional<std::string> PickFolder(const vkr::FolderRequest& req) override {
        FolderPicks.push_back(req);
        return Next(FolderAnswers);
    }
    std::optional<int> PickItem(const vkr::ItemRequest& req) override {
        ItemPicks.push_back(req);
        return Next(ItemAnswers);
    }
    std::unique_ptr<vkr::IProgress> Progress(const vkr::ProgressRequest& req) override {
        ProgressTexts.push_back(req.Caption);
        if (!req.Text.empty()) ProgressTexts.push_back(req.Text);
        return std::make_unique<Recorder>(*this);
    }

private:
    template <class T> static std::optional<T> Next(std::deque<std::optional<T>>& q) {
        if (q.empty()) return std::nullopt;
        std::optional<T> a = q.front();
        q.pop_front();
        return a;
    }

    struct Recorder final : vkr::IProgress {
        explicit Recorder(ScriptedInteraction& o) : owner(o) {}
        void Step(long, long, const std::string& text) override {
            ++owner.Steps;
            if (!text.empty()) owner.ProgressTexts.push_back(text);
        }
        bool Cancelled() override {
            return owner.CancelAfterSteps >= 0 && owner.Steps >= owner.CancelAfterSteps;
        }
        ScriptedInteraction& owner;
    };

    vkr::InteractionScope scope_;
};

} // namespace vkrtest
