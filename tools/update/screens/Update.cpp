// The online updater Update: without arguments a normal run in the current
// folder (the program folder the suite runs from); "U [program]" is the
// run of a newly put-in-place copy, which starts program when it ends
// without a failed download.

#include "platform/win/Paths.h"
#include "tools/update/screens/UpdateMain.h"

#include <QApplication>

#include <filesystem>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vkr::update::RunOptions o;
    o.workFolder = vkr::IncludeTrailingSeparator(std::filesystem::current_path().string());
    o.versionFolder = vkr::ProgramFolder();
    o.serviceUrl = vkr::update::UpdateServiceUrl();
    o.siteUrl = vkr::update::UpdateSiteUrl();
    o.selfUpdateRun = argc > 1 && std::string(argv[1]) == "U";
    if (o.selfUpdateRun && argc > 2) o.callerProgram = argv[2];
    vkr::update::TfrmUpdateMain w(o);
    w.show();
    w.StartRun();
    return app.exec();
}
