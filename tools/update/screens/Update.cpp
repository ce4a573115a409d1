// The online updater Update: without arguments a normal run for the
// installation of its program folder; "U [program]" is the run of a newly
// put-in-place copy, which starts program when it ends without a failed
// download.
// For tests only, the setting VKR_TEST_INTERACTION names a file: every
// message box is answered without a window and its text appended there.

#include "Comm/TAXException.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"
#include "tools/update/screens/UpdateMain.h"

#include <QApplication>

#include <filesystem>

int main(int argc, char** argv) {
    vkr::ExceptionTracking tracking; // every exception of the run reported
    QApplication app(argc, argv);
    // the questions of the run show as the suite's boxes (a test run answers
    // them through the test interaction)
    bool scripted = false;
    auto ui = vkr::ProgramInteraction(scripted);
    vkr::InteractionScope scope(*ui);
    vkr::update::RunOptions o;
    // the installation it brings up to date is the one of its own program
    // folder, whichever folder it was started from
    o.workFolder = vkr::ProgramFolder();
    o.versionFolder = o.workFolder;
    std::error_code ec;
    std::filesystem::current_path(o.workFolder, ec);
    o.serviceUrl = vkr::update::UpdateServiceUrl();
    o.siteUrl = vkr::update::UpdateSiteUrl();
    o.selfUpdateRun = argc > 1 && std::string(argv[1]) == "U";
    if (o.selfUpdateRun && argc > 2) o.callerProgram = argv[2];
    // one updater at a time in a program folder; the new copy of a hand-over
    // waits for the updater that started it to end
    vkr::update::TUpdaterClaim claim(o.workFolder, o.selfUpdateRun ? 60000 : 0);
    if (!claim.Held()) {
        MessageDlgCaption(vkr::update::UpdaterRunningMessage(), "Update", mtInformation, mbOK);
        return 0;
    }
    vkr::update::TfrmUpdateMain w(o);
    w.show();
    w.StartRun();
    return app.exec();
}
