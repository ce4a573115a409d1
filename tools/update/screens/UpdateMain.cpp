#include "tools/update/screens/UpdateMain.h"

#include "platform/core/Big5.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace vkr::update {

std::string UpdateServiceUrl() {
    if (const char* u = std::getenv("VKR_UPDATE_URL"); u && *u) return u;
    return std::string("https://") + VKR_SERVICE_HOST_MAIN + "/vkr/servletvkrupdate";
}

namespace {
QString Q(const std::string& big5) {
    return Big5ToQString(big5);
}
QString TestMark(const std::string& url) {
    const std::string test = VKR_SERVICE_HOST_TEST;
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
}

TfrmUpdateMain::~TfrmUpdateMain() {
    if (run_) run_->Cancel();
    if (worker_.joinable()) worker_.join();
    if (run_) run_->SaveLog();
}

void TfrmUpdateMain::StartRun() {
    if (running_) return;
    if (worker_.joinable()) worker_.join();
    if (run_) run_->SaveLog();
    list_->clear();
    run_ = std::make_unique<TUpdateRun>(options_);
    run_->onLog = [this](const LogRow& row) {
        QMetaObject::invokeMethod(
            this, [this, row] { AddRow(row); }, Qt::QueuedConnection);
    };
    run_->onProgress = [this](std::int64_t total, std::int64_t got) {
        QMetaObject::invokeMethod(
            this,
            [this, total, got] {
                progress_->setMaximum(total > 0 ? int(total) : 0);
                progress_->setValue(int(got));
                progress_->setToolTip(QString("%1/%2").arg(got).arg(total));
            },
            Qt::QueuedConnection);
    };
    running_ = true;
    btnReload_->setEnabled(false);
    btnCancel_->setEnabled(true);
    btnEnd_->setEnabled(!options_.selfUpdateRun);
    worker_ = std::thread([this] {
        const bool ok = run_->Run();
        QMetaObject::invokeMethod(
            this, [this, ok] { Finished(ok); }, Qt::QueuedConnection);
    });
}

void TfrmUpdateMain::AddRow(const LogRow& row) {
    auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(row.time), Q(row.text)});
    list_->setCurrentItem(item);
}

void TfrmUpdateMain::Finished(bool ok) {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    current_->setText(QStringLiteral("目前版本：") + Q(run_->CurrentVersion() + " " + run_->CurrentDate()));
    btnReload_->setEnabled(true);
    btnCancel_->setEnabled(false);
    btnEnd_->setEnabled(true);
    progress_->setValue(0);
    progress_->setToolTip("0/0");
    emit RunEnded(ok);
    if (run_->RestartPending()) {
        if (!qEnvironmentVariableIsSet("VKR_UPDATE_NO_BOXES"))
            QMessageBox::information(
                this, windowTitle(),
                QStringLiteral("將更新\"線上更新程式\"，線上更新程式將關閉並重新啟動！"));
        const auto& cmd = run_->RestartCommand();
        StartDetached(cmd.front(), std::vector<std::string>(cmd.begin() + 1, cmd.end()));
        close();
    } else if (options_.selfUpdateRun && !options_.callerProgram.empty() && !run_->DownloadFailed()) {
        AddRow({"", vkr::B5("更新程式將關閉，並開啟報稅程式")});
        StartDetached(options_.callerProgram, {});
        close();
    }
}

void TfrmUpdateMain::Cancel() {
    if (run_) run_->Cancel();
    btnCancel_->setEnabled(false);
}

void TfrmUpdateMain::closeEvent(QCloseEvent* e) {
    Cancel();
    if (worker_.joinable()) worker_.join();
    running_ = false;
    e->accept();
}

} // namespace vkr::update
