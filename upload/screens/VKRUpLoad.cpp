// The upload program VKRUpLoad: "<BAN> <kind>" files one taxpayer,
// "<BAN> <kind> L" re-issues a receipt, "<agent> <kind> <count>" runs an
// agent's batch, "/BROWSER <file>" takes BAN and kind from a hand-off file,
// and no argument, "/REGSERVER" or "/UNREGSERVER" register or remove the
// hand-off. The exit code is 0 when the job succeeded, 1 otherwise.
//
// For tests only, the setting VKR_TEST_INTERACTION names a file: every
// message box is then answered without a window (from VKR_TEST_ANSWERS, a
// comma list of modal results, else as closing the box would) and its text
// appended to that file as a UTF-8 line; text questions are answered from
// VKR_TEST_TEXTS (a comma list), and the program's own dialogs (the diskette
// wizard) from the dialog script VKR_TEST_DIALOGS names.

#include "Comm/ServicesContext.h"
#include "Comm/TAXException.h"
#include "components/services/screens/GCAInitForm.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Paths.h"
#include "upload/UploadCredentials.h"
#include "upload/UploadRun.h"
#include "upload/screens/UploadDialogs.h"

#include <memory>

int main(int argc, char** argv) {
    vkr::ExceptionTracking tracking; // every exception of the run reported
    vkr::VclApplication app(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    bool scripted = false;
    std::unique_ptr<vkr::IInteraction> ui = vkr::ProgramInteraction(scripted);
    vkr::ServicesContext services(*ui);
    Application.OnException = [](QObject*, const std::exception& e) { upl::onUpLoadExcept(e); };

    if (!scripted) {
        upl::gAskAccountPassword = [](const std::string&) -> std::optional<std::string> {
            TfmAskCertPasswd dlg;
            dlg.FormShow(upl::GetMimeBan(true));
            if (dlg.ShowModal() != mrOk) return std::nullopt;
            return dlg.aPasswd;
        };
        upl::gShowResultNullErr = [](const std::string& text) {
            TfrmDialgForm box;
            box.PdShowDescription(text);
            if (box.ShowModal() != mrNo) return;
            TfrmMsgForm help;
            help.PdShowDescription(upl::FnUploadErrMsg(), "", TfrmMsgForm::KindClose);
        };
    }
    upl::gRunDisketteDialog = [](const std::string& title, const std::string& checkId) {
        TGCAInitDlg dlg;
        dlg.Title = title;
        dlg.CheckID = checkId;
        dlg.GCACtrl = &upl::GcaControl();
        return dlg.Execute();
    };

    const std::string self = vkr::ProgramFolder() + "VKRUpLoad";
    return upl::RunUploadProgram(args, self);
}
