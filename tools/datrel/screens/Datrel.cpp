// The migration program Datrel: with a step code as its first argument it
// runs that step and ends; otherwise it opens the migration window.

#include "Comm/TAXException.h"
#include "tools/datrel/Datrel.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"
#include "tools/datrel/screens/VKRDT001.h"
#include "tools/datrel/screens/VKRDT002.h"

#include <QApplication>

int main(int argc, char** argv) {
    vkr::ExceptionTracking tracking; // every exception of the run reported
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("資料移轉作業"));
    vkr::ProgramTitle() = vkr::B5("資料移轉作業");
    bool scripted = false;
    auto ui = vkr::ProgramInteraction(scripted);
    vkr::InteractionScope scope(*ui);
    vkr::datrel::TMigration migration(vkr::datrel::DefaultFolders(),
                                      scripted ? vkr::datrel::TAskOverwrite() : vkr::datrel::AskOverwrite);
    if (argc > 1 && migration.RunCode(argv[1])) return 0;
    vkr::datrel::TfmVKRDT001 window(migration);
    window.show();
    return app.exec();
}
