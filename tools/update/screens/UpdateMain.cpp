/*
 * Runs an update from a Qt window while the work goes on in a second thread. StartRun makes a new
 * TUpdateRun, hooks its callbacks and starts the worker; the callbacks post their values to the
 * window's thread, where the widgets are changed. Finished then joins the worker, saves the log,
 * resets the buttons and decides whether another program is started and the window closes.
 * running_ and closing_ belong to the window's thread, while workerDone_ is atomic because both
 * threads use it. Closing and destruction cancel the run and wait for the worker, since its
 * callbacks hold this window.
 */
#include "tools/update/screens/UpdateMain.h"

#include "Comm/Encrypts.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "tools/update/ZLibTool.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace vkr::update {

// Looks in three places in turn: the environment variable, taken whole as the address when it is
// not empty, then the machine setting, then VKR_SERVICE_HOST_MAIN. The last two give a host name
// only, so the scheme and the servlet path are put around it; an empty host must give "" and not
// an address without a host.
std::string UpdateServiceUrl() {
    if (const char* u = std::getenv("VKR_UPDATE_URL"); u && *u) return u;
    std::string host = MachineSetting("VKR_MAIN_SERVER", "Software\\Quvo\\Vkr\\Constants", "MAIN_SERVER");
    if (host.empty()) host = VKR_SERVICE_HOST_MAIN;
    return host.empty() ? std::string() : "https://" + host + "/vkr/servletvkrupdate";
}

std::string UpdateSiteUrl() {
    return MachineSetting("VKR_TAX_PORTAL_URL", "Software\\Quvo\\Vkr\\Constants", "TAX_PORTAL_URL");
}

namespace {
QString Q(const std::string& big5) {
    return Big5ToQString(big5);
}
QString TestMark(const std::string& url) {
    std::string test = MachineSetting("VKR_TEST_SERVER", "Software\\Quvo\\Vkr\\Constants", "TEST_SERVER");
    if (test.empty()) test = VKR_SERVICE_HOST_TEST;
    // The empty test is needed: find("") answers 0 for any address, so without it an unset test
    // host would mark every service as the test version.
    return !test.empty() && url.find(test) != std::string::npos ? QStringLiteral("(測試版)") : QString();
}
} // namespace

TfrmUpdateMain::TfrmUpdateMain(RunOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
    setWindowTitle(TestMark(options_.serviceUrl));
    setFixedWidth(535);
    auto* top = new QVBoxLayout(this);
    auto* mainGroup = new QGroupBox(QStringLiteral("主程式"));
    auto* g = new QVBoxLayout(mainGroup);
    current_ = new QLabel(QStringLiteral("目前版本：xxxx xxxxxxxx"));
    newest_ = new QLabel(QStringLiteral("最新版本：xxxx xxxxxxxx"));
    g->addWidget(current_);
    g->addWidget(newest_);
    top->addWidget(mainGroup);
    auto* msgGroup = new QGroupBox(QStringLiteral("下載訊息"));
    auto* m = new QVBoxLayout(msgGroup);
    list_ = new QTreeWidget;
    list_->setHeaderLabels({QStringLiteral("時間"), QStringLiteral("訊息")});
    list_->setRootIsDecorated(false);
    list_->header()->resizeSection(0, 150);
    progress_ = new QProgressBar;
    progress_->setToolTip("0/0");
    m->addWidget(list_);
    m->addWidget(progress_);
    top->addWidget(msgGroup);
    auto* buttons = new QHBoxLayout;
    btnReload_ = new QPushButton(QStringLiteral("開始更新"));
    btnCancel_ = new QPushButton(QStringLiteral("取消下載"));
    btnEnd_ = new QPushButton(QStringLiteral("結束"));
    btnCancel_->setEnabled(false);
    buttons->addWidget(btnReload_);
    buttons->addWidget(btnCancel_);
    buttons->addWidget(btnEnd_);
    top->addLayout(buttons);
    connect(btnReload_, &QPushButton::clicked, this, &TfrmUpdateMain::StartRun);
    connect(btnCancel_, &QPushButton::clicked, this, &TfrmUpdateMain::Cancel);
    connect(btnEnd_, &QPushButton::clicked, this, &QWidget::close);
    BuildHiddenPages();
    ShowCurrentVersion();
}

// The folder and the file name are joined as they are, so versionFolder must end in a separator.
// The label keeps this text until Finished replaces it with the run's own values.
void TfrmUpdateMain::ShowCurrentVersion() {
    std::string version, date;
    FnGetVersionFromEncryptFile(options_.versionFolder + "version", version, date);
    current_->setText(QStringLiteral("目前版本：") + Q(version + " " + date));
}

void TfrmUpdateMain::BuildHiddenPages() {
    pages_ = new QTabWidget(this);
    auto* dev = new QWidget;
    auto* d = new QVBoxLayout(dev);
    const std::pair<const char*, std::function<void()>> tools[] = {
        {"壓縮檔案", [this] { CompressChosen(); }},
        {"解壓縮檔案", [this] { DecompressChosen(); }},
        {"加密版本檔", [this] { CipherChosen(true); }},
        {"解密版本檔", [this] { CipherChosen(false); }},
        {"特殊資料夾", [this] { ListSpecialFolders(); }},
        {"目前版本及DBPath", [this] { ShowVersionAndDbPath(); }},
    };
    for (const auto& [caption, fn] : tools) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        connect(b, &QPushButton::clicked, this, fn);
        d->addWidget(b);
    }
    pages_->addTab(dev, QStringLiteral("測試"));
    auto* settings = new QWidget;
    auto* f = new QFormLayout(settings);
    cbUseProxy_ = new QCheckBox(QStringLiteral("UseProxy"));
    edProxyIp_ = new QLineEdit; // no address is built in
    edProxyPort_ = new QLineEdit(QStringLiteral("888"));
    edVersion_ = new QLineEdit(QStringLiteral("1000"));
    auto* btnVersion = new QPushButton(QStringLiteral("寫入版本"));
    connect(btnVersion, &QPushButton::clicked, this, &TfrmUpdateMain::WriteVersionValue);
    cbShowXml_ = new QCheckBox(QStringLiteral("ShowXMLResult"));
    cbAutoXml_ = new QCheckBox(QStringLiteral("自動下載XML"));
    f->addRow(cbUseProxy_);
    f->addRow(QStringLiteral("Proxy"), edProxyIp_);
    f->addRow(QStringLiteral("Port"), edProxyPort_);
    f->addRow(edVersion_, btnVersion);
    f->addRow(cbShowXml_);
    f->addRow(cbAutoXml_);
    pages_->addTab(settings, QStringLiteral("設定"));
    raw_ = new QPlainTextEdit;
    raw_->setReadOnly(true);
    pages_->addTab(raw_, QStringLiteral("訊息"));
    pages_->hide(); // beside the window's width: not reachable
}

// A cancelled dialog gives an empty name, and the tools then return without touching a file or the
// text shown.
std::string TfrmUpdateMain::Chosen(const std::string& path) {
    if (!path.empty()) return path;
    return QFileDialog::getOpenFileName(this).toStdString();
}

void TfrmUpdateMain::CompressChosen(const std::string& path) {
    const std::string file = Chosen(path);
    if (file.empty()) return;
    const auto r = ZLibTool::CompressFile(file, file + ".zcv");
    raw_->setPlainText(r.ok ? QString::fromStdString(file + ".zcv") : Q(r.error));
}

void TfrmUpdateMain::DecompressChosen(const std::string& path) {
    const std::string file = Chosen(path);
    if (file.empty()) return;
    std::string target = file;
    // Takes the suffix off again, else adds one so that the source is not its own target:
    // a.txt.zcv gives a.txt and a.bin gives a.bin.out. The comparison minds case, so a.ZCV gives
    // a.ZCV.out.
    if (target.size() > 4 && target.compare(target.size() - 4, 4, ".zcv") == 0)
        target.erase(target.size() - 4);
    else
        target += ".out";
    const auto r = ZLibTool::DecompressFile(file, target);
    raw_->setPlainText(r.ok ? QString::fromStdString(target) : Q(r.error));
}

void TfrmUpdateMain::CipherChosen(bool encipher, const std::string& path) {
    const std::string file = Chosen(path);
    if (file.empty()) return;
    // The result has a fixed name in the chosen file's folder, version when enciphering and
    // version.ini when deciphering, whatever the source is called.
    const std::string target = ExtractFilePath(file) + (encipher ? "version" : "version.ini");
    const bool ok = FnEncryptDecryptFile(file, target, encipher ? "E" : "D");
    raw_->setPlainText(ok ? QString::fromStdString(target) : QString());
}

void TfrmUpdateMain::ListSpecialFolders() {
    QString text;
    for (const auto& f : SpecialFolderTable())
        text += QString("%1=%2 %3\n")
                    .arg(QString::fromStdString(f.name))
                    .arg(f.number)
                    .arg(QString::fromStdString(f.path));
    raw_->setPlainText(text);
}

void TfrmUpdateMain::ShowVersionAndDbPath() {
    std::string version, date;
    FnGetVersionFromEncryptFile(options_.versionFolder + "version", version, date);
    raw_->setPlainText(Q(version + " " + date + "\nDBPath=" + ReadSuiteString("DBPath")));
}

bool TfrmUpdateMain::WriteVersionValue() {
    const bool ok = WriteSuiteString("Version", QStringToBig5(edVersion_->text()));
    if (!ok) QMessageBox::warning(this, windowTitle(), QStringLiteral("無法寫入登錄值 Version"));
    return ok;
}

TfrmUpdateMain::~TfrmUpdateMain() {
    // Order matters: closing_ first, so that a question still queued is skipped; then the cancel;
    // then the wait, after which the worker can add nothing more and the log can be saved.
    closing_ = true;
    if (run_) run_->Cancel();
    WaitForWorker();
    if (run_) run_->SaveLog();
}

// The worker may wait for a question on this thread: events go on meanwhile.
void TfrmUpdateMain::WaitForWorker() {
    // A plain join here could hang for good, because the worker may be blocked in onUserThread
    // until this thread has handled the question. Once workerDone_ is set the worker has only its
    // last queued call to post, so the join ends by itself.
    while (worker_.joinable() && !workerDone_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (worker_.joinable()) worker_.join();
}

// Returns at once while a run is active, because a second start would replace run_ under the
// worker that uses it.
void TfrmUpdateMain::StartRun() {
    if (running_) return;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined before worker_ is set again.
    if (worker_.joinable()) worker_.join();
    if (run_) run_->SaveLog();
    list_->clear();
    // the caption names the running program and its first argument
    const QStringList args = QCoreApplication::arguments();
    setWindowTitle(QStringLiteral("Update Program V1.04(") + QCoreApplication::applicationFilePath() + " " +
                   (args.size() > 1 ? args[1] : QString()) + ")" + TestMark(options_.serviceUrl));
    run_ = std::make_unique<TUpdateRun>(options_);
    // The callbacks are set before the thread starts. This one copies its arguments, since the
    // queued call runs later, when the worker's own values may be gone.
    run_->onListVersion = [this](const std::string& version, const std::string& date) {
        QMetaObject::invokeMethod(
            this,
            [this, version, date] {
                newest_->setText(QStringLiteral("最新版本：") + Q(version + " " + date));
            },
            Qt::QueuedConnection);
    };
    run_->onLog = [this](const LogRow& row) {
        QMetaObject::invokeMethod(
            this, [this, row] { AddRow(row); }, Qt::QueuedConnection);
    };
    run_->onProgress = [this](std::int64_t total, std::int64_t got) {
        QMetaObject::invokeMethod(
            this,
            [this, total, got] {
                // With a total of 0 or less the maximum is 0, which Qt draws as a busy bar; the
                // tool tip still shows both counts.
                progress_->setMaximum(total > 0 ? int(total) : 0);
                progress_->setValue(int(got));
                progress_->setToolTip(QString("%1/%2").arg(got).arg(total));
            },
            Qt::QueuedConnection);
    };
    // The worker waits until the window's thread has run the question, so ask can be held by
    // reference and has finished on return. When the window is closing the question is not asked
    // and the worker goes on without it. Calling this from the window's own thread would deadlock.
    run_->onUserThread = [this](const std::function<void()>& ask) {
        QMetaObject::invokeMethod(
            this,
            [this, &ask] {
                if (!closing_) ask();
            },
            Qt::BlockingQueuedConnection);
    };
    running_ = true;
    // Must be reset before the thread exists: set later, it could overwrite the true of a short
    // run, and WaitForWorker would then loop for ever.
    workerDone_ = false;
    btnReload_->setEnabled(false);
    btnCancel_->setEnabled(true);
    btnEnd_->setEnabled(!options_.selfUpdateRun);
    worker_ = std::thread([this] {
        const bool ok = run_->Run();
        workerDone_ = true;
        QMetaObject::invokeMethod(
            this, [this, ok] { Finished(ok); }, Qt::QueuedConnection);
    });
}

void TfrmUpdateMain::AddRow(const LogRow& row) {
    auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(row.time), Q(row.text)});
    list_->setCurrentItem(item);
}

void TfrmUpdateMain::Finished(bool ok) {
    // This call is the worker's last step, so the join is short; after it the run's values can be
    // read here without a race.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    // the run's log is kept as soon as the run has ended, whatever ends the program
    run_->SaveLog();
    std::string reply;
    if (ReadFileNoCase(options_.workFolder + "config.xml", reply))
        raw_->setPlainText(QString::fromStdString(reply));
    current_->setText(QStringLiteral("目前版本：") + Q(run_->CurrentVersion() + " " + run_->CurrentDate()));
    btnReload_->setEnabled(true);
    btnCancel_->setEnabled(false);
    btnEnd_->setEnabled(true);
    progress_->setValue(0);
    progress_->setToolTip("0/0");
    emit RunEnded(ok);
    if (run_->RestartPending()) {
        if (!qEnvironmentVariableIsSet("VKR_UPDATE_NO_BOXES"))
            MessageDlgCaption(vkr::B5("將更新\"線上更新程式\"，線上更新程式將關閉並重新啟動！"),
                              QStringToBig5(windowTitle()), mtInformation, mbOK);
        // The first element is the program and the rest its arguments, so the command must not be
        // empty: {p, a, b} starts p with a and b.
        const auto& cmd = run_->RestartCommand();
        if (!StartDetached(cmd.front(), std::vector<std::string>(cmd.begin() + 1, cmd.end()),
                           options_.workFolder)) {
            // the window stays and says so: the installation is as it was
            const std::string why = vkr::B5("新版更新程式無法啟動：") + cmd.front();
            run_->Note(why);
            run_->SaveLog();
            MessageDlgCaption(why, QStringToBig5(windowTitle()), mtError, mbOK);
            return;
        }
        close();
    } else if (options_.selfUpdateRun && !options_.callerProgram.empty() && !run_->DownloadFailed()) {
        // Reached for a self-update run that knows its caller and had no failed download; after a
        // failed one the window stays open with its messages.
        AddRow({"", vkr::B5("更新程式將關閉，並開啟報稅程式")});
        StartDetached(options_.callerProgram, {}, options_.workFolder);
        close();
    }
}

void TfrmUpdateMain::Cancel() {
    if (run_) run_->Cancel();
    btnCancel_->setEnabled(false);
}

void TfrmUpdateMain::closeEvent(QCloseEvent* e) {
    // The wait handles events, so closing_ is set before it to keep questions from opening over a
    // closing window. The event is accepted only after the worker is gone.
    Cancel();
    closing_ = true;
    WaitForWorker();
    running_ = false;
    e->accept();
}

} // namespace vkr::update
