// The shared library's set-up: its message boxes go to the program's
// interaction (Qt, or the file of a test run), and its dialogs and transfer
// windows are the Qt ones whenever the calling program runs a Qt
// application (else the questions go through that interaction).
#include "native/older-client/ClientWindows.h"
#include "native/older-client/screens/ClientDialogs.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"

#include <QCoreApplication>

#include <memory>

namespace {

class ProgramWindows final : public qorn::IClientWindows {
public:
    explicit ProgramWindows(bool scripted) : scripted_(scripted) {}
    std::optional<qorn::KeyFiles> AskKeyFiles() override { return Use().AskKeyFiles(); }
    std::optional<std::string> AskPin() override { return Use().AskPin(); }
    void ShowTransferStatus(int size) override { Use().ShowTransferStatus(size); }
    void ShowAnimation(int mark) override { Use().ShowAnimation(mark); }
    void BringToFront(const std::string& title) override { Use().BringToFront(title); }
    int RunExchange(const std::function<int()>& work) override { return Use().RunExchange(work); }

private:
    qorn::IClientWindows& Use() {
        if (!scripted_ && QCoreApplication::instance()) return qt_;
        return qorn::InteractionWindows();
    }
    bool scripted_;
    qorn::QtClientWindows qt_;
};

struct Setup {
    Setup() : ui(vkr::ProgramInteraction(scripted)), scope(*ui), windows(scripted) {
        qorn::SetWindows(&windows);
    }
    ~Setup() { qorn::SetWindows(nullptr); }
    bool scripted = false;
    std::unique_ptr<vkr::IInteraction> ui;
    vkr::InteractionScope scope;
    ProgramWindows windows;
};

const Setup gSetup;

} // namespace
