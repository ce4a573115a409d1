#pragma once
// The updater's window: current and newest version, the message list with
// its times, the progress of a download, and start, cancel and end. The
// run itself is TUpdateRun on a worker thread.

#include "tools/update/UpdateRun.h"

#include <QWidget>

#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace vkr::update {

// The update service address: $VKR_UPDATE_URL for tests, else the
// production host of the filing service.
std::string UpdateServiceUrl();

class TfrmUpdateMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmUpdateMain(RunOptions options, QWidget* parent = nullptr);
    ~TfrmUpdateMain() override;

    void StartRun();
    bool Running() const { return worker_.joinable() && running_; }
    QTreeWidget* MessageList() const { return list_; }
    QPushButton* StartButton() const { return btnReload_; }
    QPushButton* CancelButton() const { return btnCancel_; }
    QLabel* CurrentLabel() const { return current_; }

signals:
    void RunEnded(bool ok);

private:
    void AddRow(const LogRow& row);
    void Finished(bool ok);
    void Cancel();
    void closeEvent(QCloseEvent* e) override;

    RunOptions options_;
    std::unique_ptr<TUpdateRun> run_;
    std::thread worker_;
    bool running_ = false;
    QLabel *current_, *newest_;
    QTreeWidget* list_;
    QProgressBar* progress_;
    QPushButton *btnReload_, *btnCancel_, *btnEnd_;
};

} // namespace vkr::update
