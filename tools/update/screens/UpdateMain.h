#pragma once
// The updater's window: current and newest version, the message list with
// its times, the progress of a download, and start, cancel and end. The
// run itself is TUpdateRun on a worker thread.

#include "tools/update/UpdateRun.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace vkr::update {

// The update service address: $VKR_UPDATE_URL for tests, else on the
// production host of the filing service (MAIN_SERVER, as the other programs
// take it); "" when no host is set.
std::string UpdateServiceUrl();
// The filing web site the updater offers to open: the installation's
// constant TAX_PORTAL_URL ($VKR_TAX_PORTAL_URL, else HKLM
// Software\Quvo\Vkr\Constants); none is built in.
std::string UpdateSiteUrl();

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
    QLabel* NewestLabel() const { return newest_; }

    // The pages beside the window's width, hidden: developer tools ("測試"),
    // settings ("設定") and the raw reply ("訊息").
    QTabWidget* HiddenPages() const { return pages_; }
    QLineEdit* VersionEdit() const { return edVersion_; }
    QPlainTextEdit* RawText() const { return raw_; }
    // The developer page's tools; the chosen file comes from a file dialog
    // when path is empty. The outcome is shown on the "訊息" page.
    void CompressChosen(const std::string& path = {});
    void DecompressChosen(const std::string& path = {});
    void CipherChosen(bool encipher, const std::string& path = {});
    void ListSpecialFolders();
    void ShowVersionAndDbPath();
    // The settings page's button: the version edit into the registry value Version.
    bool WriteVersionValue();

signals:
    void RunEnded(bool ok);

private:
    void AddRow(const LogRow& row);
    void ShowCurrentVersion();
    void Finished(bool ok);
    void Cancel();
    void closeEvent(QCloseEvent* e) override;
    void WaitForWorker();
    void BuildHiddenPages();
    std::string Chosen(const std::string& path);

    RunOptions options_;
    std::unique_ptr<TUpdateRun> run_;
    std::thread worker_;
    bool running_ = false;
    std::atomic<bool> workerDone_{true};
    bool closing_ = false;
    QLabel *current_, *newest_;
    QTreeWidget* list_;
    QProgressBar* progress_;
    QPushButton *btnReload_, *btnCancel_, *btnEnd_;
    QTabWidget* pages_;
    QCheckBox *cbUseProxy_, *cbShowXml_, *cbAutoXml_;
    QLineEdit *edProxyIp_, *edProxyPort_, *edVersion_;
    QPlainTextEdit* raw_;
};

} // namespace vkr::update
