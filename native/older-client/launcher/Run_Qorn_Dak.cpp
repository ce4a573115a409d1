// The launcher the filing button starts: one query or one filing through the
// older filing client library, then it ends (exit code 1 in every case).
//
// For tests only, VKR_TEST_INTERACTION names a file that receives the texts
// of the message boxes instead of showing them.
#include "native/older-client/launcher/QornLauncher.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"

#include <QApplication>

#include <memory>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool scripted = false;
    std::unique_ptr<vkr::IInteraction> ui = vkr::ProgramInteraction(scripted);
    vkr::InteractionScope scope(*ui);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return RunQornLauncher(line);
}
