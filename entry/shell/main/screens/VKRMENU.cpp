// The data-entry program VKRMain.
//
// For tests only, the setting VKR_TEST_INTERACTION names a file: every
// message box is then answered without a window (from VKR_TEST_ANSWERS, a
// comma list of modal results, else as closing the box would) and its text
// appended to that file as a UTF-8 line; text questions are answered from
// VKR_TEST_TEXTS, and the program's own windows (the period dialog, the
// pickers, the work screens and the main window's menu) from the dialog
// script VKR_TEST_DIALOGS names (platform/vcl/DialogScript.h).

#include "Comm/ServicesContext.h"
#include "Comm/TAXException.h"
#include "Comm/TAXFunSys.h"
#include "Comm/VkrCommon.h"
#include "entry/shell/main/StartUp.h"
#include "entry/shell/main/screens/AskCertType.h"
#include "entry/shell/main/screens/MsgForm3.h"
#include "entry/shell/main/screens/ScreenRegistry.h"
#include "entry/shell/main/screens/VKRLogo.h"
#include "entry/shell/main/screens/VKRMENUFM.h"
#include "entry/shell/main/screens/VKRSFILE.h"
#include "entry/shell/main/screens/VKRWS003Dlg.h"
#include "entry/shell/main/screens/VKRWS005.h"
#include "entry/shell/main/screens/WaitForm.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/WindowClass.h"

#include <memory>

namespace {

std::string OsKey() {
    return GetOSVersion(false);
}

} // namespace

int main(int argc, char** argv) {
    vkr::ExceptionTracking tracking; // every exception of the run reported
    vkr::VclApplication app(argc, argv);
    bool scripted = false;
    std::unique_ptr<vkr::IInteraction> ui = vkr::ProgramInteraction(scripted);
    vkr::ServicesContext services(*ui);
    services.DataRootOsKey = &OsKey;
    vkr::RegisterBuiltScreens();

    vkr::WindowClassServer claim;
    std::unique_ptr<TVKRMainForm> mainForm;
    std::unique_ptr<TdmVKR> dm;
    vkr::StartUpSteps s;
    s.OtherInstance = [&] { return vkr::ClaimOrRaise(claim); };
    claim.OnBringToFront = [&] {
        if (!mainForm) return;
        mainForm->showMaximized();
        mainForm->raise();
        mainForm->activateWindow();
    };
    s.InitApplication = [] {
        Application.Title = vkr::B5("建檔程式");
        QApplication::setApplicationName(QString::fromUtf8("建檔程式"));
    };
    s.ShowLogo = [] {
        TfrmVKRLogo logo;
        logo.showmessage();
        logo.exec();
    };
    s.SelectDB = [&] {
        try {
            WriteVkrLog(gLogFile, "SelectDB_1");
            mainForm = std::make_unique<TVKRMainForm>();
            // The start log's steps, one for each object of the run made
            // here; the steps between have no object of their own.
            WriteVkrLog(gLogFile, "SelectDB_2");
            WriteVkrLog(gLogFile, "SelectDB_3");
            WriteVkrLog(gLogFile, "SelectDB_4");
            frmWait = new TfrmWait(mainForm.get());
            WriteVkrLog(gLogFile, "SelectDB_5");
            frmSelectFiles = new TfrmSelectFiles(mainForm.get());
            for (const char* step : {"SelectDB_6", "SelectDB_7", "SelectDB_8", "SelectDB_9", "SelectDB_10"})
                WriteVkrLog(gLogFile, step);
            fmAskCertType = new TfmAskCertType(mainForm.get());
            WriteVkrLog(gLogFile, "SelectDB_11");
            WriteVkrLog(gLogFile, "SelectDB_12");
            TWS003 dlg(nullptr, false);
            WS003 = &dlg;
            int r = dlg.exec();
            WriteVkrLog(gLogFile, "SelectDB_16");
            WS003 = nullptr;
            WriteVkrLog(gLogFile, "SelectDB_17");
            return r == 1;
        } catch (const std::exception& e) {
            // Start-up stops here rather than going on with a window missing.
            Application.ShowException(e);
            return false;
        }
    };
    s.VersionOffer = [] {
        vkr::OfferVersionCheck([] { return CheckInternetConnected(); },
                               [] {
                                   TWS005 dlg;
                                   dlg.exec();
                               });
    };
    s.CreateModules = [&] {
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
        fmAskTotHead = new TfmAskTotHead(mainForm.get());
        vkr::InstallExceptionHandler();
    };
    s.Upgrades = [&] { vkr::RunStartUpgrades(*dm); };
    s.RunLoop = [&] {
        mainForm->showMaximized();
        return app.exec();
    };
    int rc = vkr::RunVkrMain(s);
    mainForm.reset();
    dm.reset();
    return rc;
}
