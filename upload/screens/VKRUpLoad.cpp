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
// VKR_TEST_TEXTS (a comma list).

#include "Comm/ServicesContext.h"
#include "components/services/screens/GCAInitForm.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Paths.h"
#include "upload/UploadCredentials.h"
#include "upload/UploadRun.h"
#include "upload/screens/UploadDialogs.h"

#include <deque>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

std::deque<std::string> CommaList(const std::string& text) {
    std::deque<std::string> out;
    std::stringstream ss(text);
    std::string a;
    while (std::getline(ss, a, ','))
        out.push_back(a);
    return out;
}

// The interaction of a test run started as a process.
class FileInteraction final : public vkr::IInteraction {
public:
    FileInteraction(std::string file, const std::string& answers, const std::string& texts)
        : file_(std::move(file)), texts_(CommaList(texts)) {
        for (const std::string& a : CommaList(answers))
            if (!a.empty()) answers_.push_back(std::stoi(a));
    }
    int Message(const vkr::MessageRequest& req) override {
        Record(req.Text);
        if (answers_.empty()) return vkr::CloseAnswer(req.Buttons);
        const int a = answers_.front();
        answers_.pop_front();
        return a;
    }
    std::optional<std::string> Text(const vkr::TextRequest& req) override {
        Record("? " + req.Prompt);
        if (texts_.empty()) return std::nullopt;
        std::string t = texts_.front();
        texts_.pop_front();
        return t;
    }
    std::optional<std::string> PickFile(const vkr::FileRequest&) override { return std::nullopt; }
    std::optional<std::string> PickFolder(const vkr::FolderRequest&) override { return std::nullopt; }
    std::optional<int> PickItem(const vkr::ItemRequest&) override { return std::nullopt; }
    std::unique_ptr<vkr::IProgress> Progress(const vkr::ProgressRequest& req) override {
        Record("~ " + req.Text);
        struct Quiet final : vkr::IProgress {
            void Step(long, long, const std::string&) override {}
            bool Cancelled() override { return false; }
        };
        return std::make_unique<Quiet>();
    }

private:
    void Record(const std::string& big5) {
        std::string line = vkr::Big5ToUtf8(big5);
        for (char& c : line)
            if (c == '\r' || c == '\n') c = '|';
        std::ofstream(file_, std::ios::app) << line << "\n";
    }
    std::string file_;
    std::deque<int> answers_;
    std::deque<std::string> texts_;
};

} // namespace

int main(int argc, char** argv) {
    vkr::VclApplication app(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    std::unique_ptr<vkr::IInteraction> ui;
    const std::string recordFile = vkr::GetEnv("VKR_TEST_INTERACTION");
    const bool scripted = !recordFile.empty();
    if (scripted)
        ui = std::make_unique<FileInteraction>(recordFile, vkr::GetEnv("VKR_TEST_ANSWERS"),
                                               vkr::GetEnv("VKR_TEST_TEXTS"));
    else
        ui = std::make_unique<vkr::QtInteraction>();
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
