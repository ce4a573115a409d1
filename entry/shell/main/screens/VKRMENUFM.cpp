/*
 * Runs the main window: it builds the menu from a table, opens work screens as MDI children or
 * modal dialogs, and starts import, export and check jobs. A menu click goes through Run() and a
 * click in the flow guide through RunFlowArea(); both lead to OpenScreen(), StartCheckJob() or an
 * action of the window itself. The global itemsort values carry the flow step's choice to modal
 * screens. The shared status bar calls back into the window, which hooks itself up in the
 * constructor and unhooks in the destructor. Closing asks the open work screens first, and one
 * refusal stops it.
 */
#include "entry/shell/main/screens/VKRMENUFM.h"

#include "Comm/VkrCommon.h"
#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWD162.h"
#include "entry/invoices/VKRWD163.h"
#include "entry/shell/main/MediaPicker.h"
#include "entry/shell/main/StartUp.h"
#include "entry/shell/main/Workspace.h"
#include "entry/shell/main/screens/ScreenRegistry.h"
#include "entry/shell/main/screens/VKRFLOW.h"
#include "entry/shell/main/screens/VKRLogo.h"
#include "entry/shell/main/screens/VKRSFILE.h"
#include "entry/shell/main/screens/VKRWS003Dlg.h"
#include "entry/shell/main/screens/VKRWS005.h"
#include "entry/shell/main/screens/WaitForm.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <memory>

TVKRMainForm* VKRMainForm = nullptr;

namespace {

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// An area of the flow guide that is off while what it started runs, and on
// again afterwards, also when that fails.
struct OffWhileRunning {
    explicit OffWhileRunning(QAbstractButton* area) : b(area) {
        if (b) b->setEnabled(false);
    }
    ~OffWhileRunning() {
        if (b) b->setEnabled(true);
    }
    OffWhileRunning(const OffWhileRunning&) = delete;
    OffWhileRunning& operator=(const OffWhileRunning&) = delete;
    // A QPointer turns null when the button is destroyed while the dialog runs, so the destructor
    // does not touch a dead widget.
    QPointer<QAbstractButton> b;
};

std::unique_ptr<TDMVKRWD160> gWD160;
std::unique_ptr<TDMVKRWD162> gWD162;

// The picker of the program, made on first use.
TfrmSelectFiles& Picker() {
    if (!frmSelectFiles) frmSelectFiles = new TfrmSelectFiles(nullptr);
    return *frmSelectFiles;
}

} // namespace

// Gives back a reference to one shared function, so a caller can put another starter in its place.
// With wait set, true says only that the program was started and has ended; its exit code is not
// passed on.
std::function<bool(const std::string&, const std::vector<std::string>&, bool)>&
TVKRMainForm::ProgramStarter() {
    static std::function<bool(const std::string&, const std::vector<std::string>&, bool)> starter =
        [](const std::string& program, const std::vector<std::string>& args, bool wait) {
            if (!wait) return vkr::StartDetached(program, args);
            long pid = vkr::StartProcess(program, args);
            if (pid < 0) return false;
            vkr::WaitForProcess(pid);
            return true;
        };
    return starter;
}

TVKRMainForm::TVKRMainForm(QWidget* parent) : QMainWindow(parent) {
    VKRMainForm = this;
    setWindowTitle("Orvanto");
    setObjectName("VKRMainForm");
    Mdi = new QMdiArea(this);
    setCentralWidget(Mdi);
    Application.MdiArea = Mdi;
    const int widths[3] = {90, 200, 50};
    for (int i = 0; i < 3; ++i) {
        Panels[i] = new QLabel(this);
        Panels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(Panels[i], i == 1 ? 1 : 0);
    }
    TmClearError = new QTimer(this);
    TmClearError->setSingleShot(true);
    TmClearError->setInterval(6000);
    auto& bar = vkr::MainStatusBar();
    connect(TmClearError, &QTimer::timeout, this, [] { vkr::MainStatusBar().TimerFired(); });
    bar.OnStartTimer = [this] { TmClearError->start(); };
    bar.OnBeep = [] { QApplication::beep(); };
    bar.OnChanged = [this] {
        const auto& p = vkr::MainStatusBar().Panels();
        for (int i = 0; i < 3; ++i)
            Panels[i]->setText(vkr::Big5ToQString(p[static_cast<size_t>(i)]));
        setToolTip(vkr::Big5ToQString(vkr::MainStatusBar().Hint()));
    };
    // Called once by hand to show what the status bar already holds, as the hook was not there
    // when that was set.
    bar.OnChanged();
    AskFolder = [this](const std::string& start) {
        return QFileDialog::getExistingDirectory(this, U("網路資料共享:   設定共用資料庫至以下路徑"),
                                                 QString::fromStdString(start))
            .toStdString();
    };
    BuildMenu();
}

TVKRMainForm::~TVKRMainForm() {
    auto& bar = vkr::MainStatusBar();
    // The status bar is shared and can outlive this window. Its hooks hold the this pointer, so
    // left in place they would call into a destroyed object.
    bar.OnStartTimer = nullptr;
    bar.OnBeep = nullptr;
    bar.OnChanged = nullptr;
    if (Application.MdiArea == Mdi) Application.MdiArea = nullptr;
    if (VKRMainForm == this) VKRMainForm = nullptr;
}

// Walks the table once, from top to bottom. Menus is filled on the way, so a submenu has to stand
// before its children: a separator or item whose parent is not known yet would be added through a
// null pointer. Items keeps the action of each entry for Run() and RefreshReceiptReissue().
void TVKRMainForm::BuildMenu() {
    std::map<std::string, bool> shortcutUsed;
    for (const vkr::MenuItemDef& d : vkr::MainMenuItems()) {
        QMenu* parent = *d.Parent ? Menus[d.Parent] : nullptr;
        if (d.Action == vkr::MenuAction::Submenu) {
            QMenu* m = parent ? parent->addMenu(U(d.Caption)) : menuBar()->addMenu(U(d.Caption));
            m->setObjectName(d.Name);
            Menus[d.Name] = m;
            Items[d.Name] = m->menuAction();
            if (*d.ShortCut) m->menuAction()->setShortcut(QKeySequence(d.ShortCut));
            continue;
        }
        if (d.Action == vkr::MenuAction::Separator) {
            Items[d.Name] = parent->addSeparator();
            continue;
        }
        QAction* a = parent->addAction(U(d.Caption));
        a->setObjectName(d.Name);
        a->setVisible(d.Visible);
        // One key runs one item: a shortcut that an earlier item has is
        // left off the later ones.
        if (*d.ShortCut && !shortcutUsed[d.ShortCut]) {
            a->setShortcut(QKeySequence(d.ShortCut));
            shortcutUsed[d.ShortCut] = true;
        }
        std::string name = d.Name;
        // The handler keeps its own copy of the name and looks the entry up again in Run().
        // Exceptions are caught here because they must not pass through Qt's event loop.
        connect(a, &QAction::triggered, this, [this, name] {
            try {
                Run(name);
            } catch (const std::exception& e) {
                Application.HandleException(this, e);
            }
        });
        // Kinds not named in the switch stay enabled. A command needs a target, and ReceiptReissue
        // starts out disabled even though it has one.
        bool available = true;
        switch (d.Action) {
        case vkr::MenuAction::MdiOnce:
        case vkr::MenuAction::MdiNew:
        case vkr::MenuAction::Modal:
            available = vkr::ScreenAvailable(d.Target);
            break;
        case vkr::MenuAction::CheckJob:
            available = vkr::CheckProgramPresent();
            if (!available) a->setStatusTip(vkr::Big5ToQString(vkr::CheckProgramMissingText()));
            break;
        case vkr::MenuAction::Command:
            available = std::string(d.Target) != "ReceiptReissue" && *d.Target;
            break;
        default:
            break;
        }
        a->setEnabled(available);
        Items[d.Name] = a;
    }
}

// Tests the enabled state itself, so a direct call cannot run an item that the menu shows as
// disabled. An unknown name does nothing, and so does the name of a submenu or separator.
void TVKRMainForm::Run(const std::string& itemName) {
    for (const vkr::MenuItemDef& d : vkr::MainMenuItems()) {
        if (itemName != d.Name) continue;
        if (!Items[d.Name]->isEnabled()) return;
        switch (d.Action) {
        case vkr::MenuAction::MdiOnce:
        case vkr::MenuAction::MdiNew:
        case vkr::MenuAction::Modal:
            OpenScreen(d.Target, d.Action, d.PathIndex);
            return;
        case vkr::MenuAction::Job:
            RunJob(d.Target);
            return;
        case vkr::MenuAction::CheckJob:
            StartCheckJob(d.Target, false);
            return;
        case vkr::MenuAction::Command:
            RunCommand(d.Target);
            return;
        default:
            return;
        }
    }
}

// Tries what exists first: a window already open for MdiOnce, then RunScreen() for Modal, and only
// then a new widget. The path index reaches only a widget made by CreateScreen().
void TVKRMainForm::OpenScreen(const std::string& target, vkr::MenuAction kind, int pathIndex) {
    if (kind == vkr::MenuAction::MdiOnce) {
        auto it = OnceWindows.find(target);
        if (it != OnceWindows.end() && it->second) {
            it->second->showMaximized();
            Mdi->setActiveSubWindow(it->second);
            return;
        }
    }
    if (kind == vkr::MenuAction::Modal) {
        // The print lists print what the flow guide's step chose.
        int arg = target == "TFrmVKRWS151" ? itemsort : itemsort_1;
        if (vkr::RunScreen(target, this, arg)) return;
    }
    QWidget* w = vkr::CreateScreen(target, kind == vkr::MenuAction::Modal ? this : nullptr, pathIndex);
    if (!w) return;
    // A dialog runs modally; a screen that is a plain window (one that asks
    // for its taxpayer first, say) opens as a child window like the others.
    if (auto* dlg = qobject_cast<QDialog*>(w); dlg && kind == vkr::MenuAction::Modal) {
        std::unique_ptr<QWidget> owned(w);
        dlg->exec();
        return;
    }
    QMdiSubWindow* sub = OpenMDIChildren(w);
    if (kind == vkr::MenuAction::MdiOnce) OnceWindows[target] = sub;
}

// Wraps the form in a child window and shows both, the child maximized. The form deletes itself on
// closing, so a caller must not delete it.
QMdiSubWindow* TVKRMainForm::OpenMDIChildren(QWidget* form) {
    // A form made as a window of its owner becomes a plain child of the frame.
    if (form->windowFlags() & Qt::Window) form->setWindowFlags(Qt::Widget);
    form->hide();
    QApplication::processEvents();
    QMdiSubWindow* sub = Mdi->addSubWindow(form);
    // Leaving a screen (its 離開, F12 or the window's close box) ends the
    // screen and its child window together.
    form->setAttribute(Qt::WA_DeleteOnClose);
    EndSubWindowWithForm(form, sub);
    PlainSubWindowIcon(sub);
    sub->resize(Mdi->size());
    sub->showMaximized();
    // The form was hidden by an explicit call above, and Qt does not show such a widget along with
    // its parent, so it needs its own show().
    form->show();
    return sub;
}

void TVKRMainForm::MainMenu1Switch(bool on) {
    for (QAction* a : menuBar()->actions())
        a->setEnabled(on);
}

// Looks for an open screen of exactly this class whose edBAN field holds exactly this number,
// brings the first match to the front and returns true. The field text is turned into Big5 because
// it is compared with ban byte by byte. A screen without an edBAN field is passed over.
bool TVKRMainForm::BanFormExist(const std::string& className, const std::string& ban) {
    for (QMdiSubWindow* sub : Mdi->subWindowList()) {
        QWidget* w = sub->widget();
        if (!w || className != w->metaObject()->className()) continue;
        auto* ed = w->findChild<QLineEdit*>("edBAN");
        if (ed && vkr::QStringToBig5(ed->text()) == ban) {
            w->show();
            sub->showMaximized();
            Mdi->setActiveSubWindow(sub);
            return true;
        }
    }
    return false;
}

// This and the next three differ only in the class name. The match is by class, so the same number
// open in a TfrmVKRWS121B is not found here.
bool TVKRMainForm::BanForm111BExist(const std::string& Ban) {
    return BanFormExist("TfrmVKRWS111B", Ban);
}
bool TVKRMainForm::BanForm121BExist(const std::string& Ban) {
    return BanFormExist("TfrmVKRWS121B", Ban);
}
bool TVKRMainForm::BanForm143AExist(const std::string& Ban) {
    return BanFormExist("TfrmVKRWS143A", Ban);
}
bool TVKRMainForm::BanForm143BExist(const std::string& Ban) {
    return BanFormExist("TfrmVKRWS143B", Ban);
}

// Handles three groups of jobs: media file imports, the zero-rate import, and the exports. Each
// asks the user first and returns without a message when nothing is picked; an unknown job name
// does nothing.
void TVKRMainForm::RunJob(const std::string& job) {
    auto wait = [](const std::string& caption) { return std::make_unique<WaitScope>(caption); };
    TArrayString picked;
    if (job == "RunImpBuySale" || job == "RunImpTaxRtn" || job == "RunImpDedu" || job == "RunImpAdjuTax") {
        std::vector<std::string> masks;
        if (job == "RunImpBuySale")
            masks = {"*.TXT", "*.T03", "*.T09"};
        else if (job == "RunImpTaxRtn")
            masks = {"*.TET"};
        else if (job == "RunImpDedu")
            masks = {"*.T01"};
        else
            masks = {"*.T07"};
        Picker().SetPathIndex(2);
        picked = Picker().SelectFiles(masks, vkr::B5("媒體檔匯入"));
        if (picked.empty()) return;
        if (!gWD160) gWD160 = std::make_unique<TDMVKRWD160>();
        {
            // The wait scope ends with this block, before the closing message and also when the
            // import throws.
            auto w = wait({});
            if (job == "RunImpBuySale")
                gWD160->RunImpBuySale(picked);
            else if (job == "RunImpTaxRtn")
                gWD160->RunImpTaxRtn(picked);
            else if (job == "RunImpDedu")
                gWD160->RunImpDedu(picked);
            else
                gWD160->RunImpAdjuTax(picked);
        }
        StateMsg(0, vkr::B5("媒體檔匯入作業結束"));
        return;
    }
    if (job == "RunImpZTX") {
        Picker().SetPathIndex(2);
        picked = Picker().SelectFiles({"*.D02"}, vkr::B5("零稅率資料轉入"));
        if (picked.empty()) return;
        TDMVKRWD163 wd163;
        {
            auto w = wait({});
            wd163.RunImpZTX(picked);
        }
        StateMsg(0, vkr::B5("零稅率資料轉入作業結束"));
        return;
    }
    if (job == "RunExpApplyer" || job == "RunExpAgentContact" || job == "RunExpZTX") {
        std::string sql, db = "VKRCODE", folder = gDbToTxtPath, caption;
        if (job == "RunExpAgentContact") {
            vkr::SetKindOfBAN(0);
            sql = vkr::BanPickSql("VKRDB1_AgentContact", "AGENT_BAN_IDN");
            caption = vkr::B5("代理人資料轉出");
        } else if (job == "RunExpApplyer") {
            vkr::SetKindOfBAN(1);
            sql = vkr::BanPickSql("VKRDB1_APPLYER", "BAN");
            caption = vkr::B5("營業人資料轉出");
        } else {
            vkr::SetKindOfBAN(1);
            db = "VKRWIN";
            folder = gDefault;
            // The left join keeps a number that has no row in VKRDB1_APPLYER; its name then comes
            // back null. DISTINCT folds repeated equal rows into one, and ORDER BY 1 sorts by BAN.
            sql = "SELECT DISTINCT z.BAN AS BAN, a.BAN_NM_X30 AS NAME, a.VAT_LOSN_X9 AS VAT_LOSN_X9"
                  " FROM VKRDB1_ZTX_S_AMT z LEFT JOIN VKRDB1_APPLYER a ON a.BAN = z.BAN ORDER BY 1";
            caption = vkr::B5("零稅率資料轉出");
        }
        TfrmSelectBAN dlg(db, sql, folder, caption, this);
        if (dlg.exec() != QDialog::Accepted) return;
        picked = dlg.Result();
        if (picked.empty()) return;
        {
            auto w = wait({});
            if (job == "RunExpZTX") {
                TDMVKRWD163 wd163;
                // The first entry goes in on its own and the rest as a list: {A, B, C} becomes A
                // and {B, C}. The empty test above makes picked[0] valid.
                wd163.RunExpZTX(picked[0], TArrayString(picked.begin() + 1, picked.end()));
            } else {
                if (!gWD162) gWD162 = std::make_unique<TDMVKRWD162>();
                if (job == "RunExpApplyer")
                    gWD162->RunExpApplyer(picked);
                else
                    gWD162->RunExpAgentContact(picked);
            }
        }
        StateMsg(0, caption + vkr::B5("作業結束"));
    }
}

void TVKRMainForm::StartCheckJob(const std::string& job, bool wait) {
    // The check program of our own program folder, never one found elsewhere.
    std::string program = vkr::CheckProgramFile();
    // The ending is added only when the plain name is missing and the longer one exists; when both
    // are missing the plain name goes on unchanged.
    if (!vkr::FileExistsNoCase(program) && vkr::FileExistsNoCase(program + ".exe")) program += ".exe";
    ProgramStarter()(program, vkr::CheckJobArgs(job, gDATAYM), wait);
}

void TVKRMainForm::VersionCheck() {
    if (!CheckInternetConnected()) {
        ShowMessage(vkr::B5("本機網路未連線，請確定連線後，再行檢查版本。"));
        return;
    }
    TWS005 dlg(this);
    dlg.exec();
}

void TVKRMainForm::RunCommand(const std::string& cmd) {
    if (cmd == "Exit")
        close();
    else if (cmd == "ChangePeriod")
        ChengDB();
    else if (cmd == "ReceiptReissue") {
        // Waits for the program to end, so that the refresh queries the table as it stands after
        // the run.
        StartCheckJob("WS004", true);
        RefreshReceiptReissue();
    } else if (cmd == "Tile")
        Mdi->tileSubWindows();
    else if (cmd == "Cascade")
        Mdi->cascadeSubWindows();
    else if (cmd == "Flow800")
        ShowFlow("800");
    else if (cmd == "Flow1024")
        ShowFlow("1024");
    else if (cmd == "About") {
        TfrmVKRLogo logo(this);
        logo.exec();
    } else if (cmd == "VersionCheck")
        VersionCheck();
    else if (cmd == "SharedDatabase") {
        vkr::Registry reg;
        reg.OpenKey(vkr::kVkrKey, true);
        std::string dir = AskFolder(reg.ReadString("DBPath"));
        if (dir.empty()) return;
        vkr::SetSharedDatabase(dir, [](const std::string& q) {
            return MessageDlg(q, mtConfirmation, mbYes | mbNo, 0) == mrYes;
        });
    }
}

// Returns true only after an accepted change of period. Damaged() is tested before the result,
// since the window is then told to close whatever button ended the dialog.
bool TVKRMainForm::ChengDB() {
    TWS003 dlg(this, true);
    int r = dlg.exec();
    if (dlg.Damaged()) {
        close();
        return false;
    }
    if (r != 1) return false; // 取消 keeps the program and its open screens
    if (dmVKR) vkr::RunPeriodChangeUpgrades(*dmVKR);
    if (frmFlow) RefreshReceiptReissue();
    return true;
}

// Opens the flow guide, or maximizes the one that exists. An empty size, as at the first show,
// leaves GsScreenSize alone; "800" or "1024" is stored and applied. Nothing here assigns frmFlow,
// so the code relies on it being set while the form is made.
void TVKRMainForm::ShowFlow(const std::string& size) {
    if (!frmFlow) {
        auto* flow = new TfrmFlow(nullptr);
        // Both hooks are set before OpenMDIChildren(), whose show() raises the form's show event,
        // so they are in place when it runs.
        flow->OnArea = [this](const vkr::HotArea& a) { RunFlowArea(a); };
        flow->AreaAvailable = [this](const vkr::HotArea& a) { return FlowAreaAvailable(a); };
        OpenMDIChildren(flow);
    } else if (auto* sub = qobject_cast<QMdiSubWindow*>(frmFlow->parentWidget())) {
        if (!sub->isMaximized()) sub->showMaximized();
    }
    if (!size.empty()) {
        GsScreenSize = size;
        frmFlow->PdResetFlowSize(GsScreenSize);
    }
    RefreshReceiptReissue();
}

// Enables the NLast item when at least one row has QRY_SEN '1' and the check program is present.
// Without the data module, or when the query fails, the item goes off and no error reaches the
// caller.
void TVKRMainForm::RefreshReceiptReissue() {
    bool any = false;
    if (dmVKR) {
        try {
            TQuery& q = dmVKR->qryLastUpload;
            q.Close();
            q.SQL.Clear();
            q.SQL.Add("Select * From VKRDB1_LAST_UPLOAD Where QRY_SEN = '1'");
            q.Open();
            any = !q.Eof();
            q.Close();
        } catch (const std::exception&) {
            any = false;
        }
    }
    Items["NLast"]->setEnabled(any && vkr::CheckProgramPresent());
}

// Mirrors the cases of RunFlowArea(), so an action added there needs its test here too; one
// without a case counts as unavailable. TWS005 and Close are accepted by name because the window
// handles them itself.
bool TVKRMainForm::FlowAreaAvailable(const vkr::HotArea& a) const {
    using A = vkr::FlowAction;
    switch (a.Action) {
    case A::MdiOnce:
    case A::MdiNew:
    case A::Modal:
        return vkr::ScreenAvailable(a.Target);
    case A::Job:
    case A::WaitedJob:
        return vkr::CheckProgramPresent();
    case A::Web:
        return !vkr::FlowWebPage(a.Target, gSysDate).empty();
    case A::Special: {
        std::string t = a.Target;
        return t == "TWS005" || t == "Close" || vkr::ScreenAvailable(t);
    }
    }
    return false;
}

void TVKRMainForm::RunFlowArea(const vkr::HotArea& a) {
    using A = vkr::FlowAction;
    try {
        switch (a.Action) {
        case A::MdiOnce:
            OpenScreen(a.Target, vkr::MenuAction::MdiOnce, 0);
            break;
        case A::MdiNew:
            OpenScreen(a.Target, vkr::MenuAction::MdiNew, 0);
            break;
        case A::Modal: {
            // The choice has to be stored before OpenScreen(), which reads it. For lb152R itemsort
            // becomes 1, and OpenScreen() passes that 1 on when the target is TFrmVKRWS151; other
            // modal targets get itemsort_1. Areas not named here leave both values as an earlier
            // step set them.
            std::string n = a.Name;
            if (n == "lb151R") itemsort = 0;
            if (n == "lb152R") itemsort = 1;
            if (n == "lb153R" || n == "lb143") itemsort_1 = 0;
            if (n == "lb154R") itemsort_1 = 1;
            OpenScreen(a.Target, vkr::MenuAction::Modal, n == "sb141" || n == "sb142" ? 2 : 0);
            break;
        }
        case A::Job:
            StartCheckJob(a.Target, false);
            break;
        case A::WaitedJob:
            // A true result ends the step here, before the program is started.
            if (dmVKR && dmVKR->FnChkOSandIfOverDay20180820AM08()) return;
            StartCheckJob(a.Target, true);
            RefreshReceiptReissue();
            break;
        case A::Web:
            vkr::OpenWithDesktop(vkr::FlowWebPage(a.Target, gSysDate));
            break;
        case A::Special: {
            std::string t = a.Target;
            if (t == "TWS005")
                VersionCheck();
            else if (t == "Close")
                close();
            else if (t == "TFrmVKRWS143") {
                // The step's explanation comes first; the other table waits meanwhile.
                OffWhileRunning again(frmFlow ? frmFlow->Areas["sb143B"] : nullptr);
                if (MessageDlg(vkr::YearEndAdjustmentExplanation(), mtConfirmation, mbOK, 0) == mrOk)
                    vkr::RunScreen(t, this, std::string(a.Name) == "sb143A" ? 1 : 2); // direct-deduction or ratio
            } else if (t == "TfrmVKRWS310") {
                // OK opens the payment method; Cancel skips the step.
                OffWhileRunning again(frmFlow ? frmFlow->Areas[a.Name] : nullptr);
                if (MessageDlg(vkr::PaymentStepExplanation(), mtConfirmation, TMsgDlgButtons{mbOK} | mbCancel, 0) ==
                    mrOk)
                    OpenScreen(t, vkr::MenuAction::Modal, 0);
            } else if (t == "TfrmPrintFiles") {
                // The receipt print takes no second click while it runs.
                OffWhileRunning again(frmFlow ? frmFlow->Areas[a.Name] : nullptr);
                if (vkr::ScreenAvailable(t)) OpenScreen(t, vkr::MenuAction::Modal, 0);
            } else if (vkr::ScreenAvailable(t))
                OpenScreen(t, vkr::MenuAction::Modal, 0);
            break;
        }
        }
    } catch (const std::exception& e) {
        Application.HandleException(this, e);
    }
}

// The part after the guard runs on the first show only; bringing the window back later neither
// reopens the flow guide nor sets the caption again.
void TVKRMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shown_) return;
    shown_ = true;
    vkr::Registry reg;
    reg.OpenKey(vkr::kVkrKey, true);
    if (reg.ReadString("ShowWizard") == "1") {
        try {
            ShowFlow({});
        } catch (const std::exception& ex) {
            Application.HandleException(this, ex);
        }
    }
    setWindowTitle(QString::fromStdString(vkr::MainCaption(gVersion)));
}

void TVKRMainForm::closeEvent(QCloseEvent* e) {
    // Each open work screen asks its own close question first (the one in
    // front first); 取消 of one keeps the program and what is still open.
    QList<QMdiSubWindow*> subs = Mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    // The history lists the most recently active window last, so windows used in the order A, B, C
    // are asked as C, B, A.
    std::reverse(subs.begin(), subs.end());
    for (QMdiSubWindow* sub : subs) {
        // The flow guide is not asked, and it stays open when another screen refuses.
        if (!sub->widget() || sub->widget() == frmFlow) continue;
        Mdi->setActiveSubWindow(sub);
        // A refusal stops the closing at once: screens already closed stay closed, and the CRC key
        // below is kept.
        if (!sub->close()) {
            e->ignore();
            return;
        }
    }
    vkr::Registry reg;
    std::string key = std::string(vkr::kVkrKey) + "\\CRC";
    if (reg.KeyExists(key)) reg.DeleteKey(key);
    QMainWindow::closeEvent(e);
}
