// The check program VKRCheck: "VKRCheck <job code> <period>" runs one job,
// without arguments the menu.
//
// For tests only, the setting VKR_TEST_INTERACTION names a file: every
// message box is then answered without a window (from VKR_TEST_ANSWERS, a
// comma list of modal results, else as closing the box would) and its text
// appended to that file as a UTF-8 line; the program's own dialogs (the
// pickers, the credential question) are answered from the dialog script
// VKR_TEST_DIALOGS names (platform/vcl/DialogScript.h).

#include "Comm/ServicesContext.h"
#include "Comm/TAXException.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/screens/BuiltJobs.h"
#include "check/shell/screens/MsgForm2.h"
#include "platform/win/Process.h"
#include "check/shell/screens/TextView.h"
#include "check/shell/screens/VKRMENUFM.h"
#include "check/shell/screens/VKRSDB.h"
#include "check/shell/screens/VKRWS003Form.h"
#include "check/shell/screens/VKRWSWaitForm.h"
#include "components/services/OthCtrls.h"
#include "entry/shell/main/screens/VKRWS005.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"

#include <memory>

int main(int argc, char** argv) {
    vkr::ExceptionTracking tracking; // every exception of the run reported
    vkr::VclApplication app(argc, argv);
    vkr::KeepSecretsOutOfCoreDumps(); // a filing's preparation takes the card's PIN
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    bool scripted = false;
    std::unique_ptr<vkr::IInteraction> ui = vkr::ProgramInteraction(scripted);
    vkr::ServicesContext services(*ui);

    std::unique_ptr<chk::TVKRMainForm> mainForm;
    std::unique_ptr<chk::TfrmWait> wait;
    std::unique_ptr<chk::TfrmSelectDB> picker;
    std::unique_ptr<TdmVKR> dm;

    chk::StartHooks h;
    const vkr::FixedFileInfo& version = vkr::OwnVersionRecord();
    h.OwnMajor = static_cast<int>(version.FileVersionMS >> 16);
    h.OwnMinor = static_cast<int>(version.FileVersionMS & 0xFFFF);
    h.InitApplication = [] {
        Application.Title = vkr::B5("審核程式");
        vkr::ProgramTitle() = Application.Title;
    };
    h.CreateMainWindow = [&] {
        mainForm = std::make_unique<chk::TVKRMainForm>();
        // The pair's window class; the data-entry program may hold it while
        // it runs this program, which makes no single-instance test.
        mainForm->ClaimWindowClass();
    };
    h.CreateWaitDialog = [&] {
        wait = std::make_unique<chk::TfrmWait>();
        chk::frmWait = wait.get();
        if (!scripted) chk::SetWaitWindow(wait.get());
    };
    h.CreateTaxpayerPicker = [&] {
        picker = std::make_unique<chk::TfrmSelectDB>();
        chk::frmSelectDB = picker.get();
    };
    h.SelectPeriod = [] {
        chk::TWS003 ws003;
        return ws003.ShowModal() == mrOk;
    };
    h.CreateDataModule = [&] {
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
        vkr::InstallExceptionHandler();
    };
    h.RunUpgrades = [] { chk::MenuRunUpgrades(); };
    h.ShowVersionCheck = [] {
        TWS005 dlg;
        dlg.exec();
    };
    h.RunMenu = [&] {
        mainForm->show();
        app.exec();
    };

    chk::RegisterBuiltJobs();
    chk::RunCheckProgram(args, std::move(h));
    chk::SetWaitWindow(nullptr);
    return 0;
}
