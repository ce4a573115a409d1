/*
 * Lets the user pick a folder and keeps the dialog object's Directory in step with the highlighted
 * one. TDirDialog::Execute builds a Qt browser and hands it to vkr::ExecuteDirDialog, which
 * prepares the start folder, calls Select and then Run, and decides the result. The rules see only
 * the DirBrowser interface, so they do not depend on Qt's file dialog.
 */
#include "components/services/screens/DirDialog.h"

#include "platform/core/Big5.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <exception>

namespace {

// Paths travel as UTF-8 in std::string, unlike the title, which is Big5.
QString Q(const std::string& path) {
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

std::string S(const QString& path) {
    return path.toUtf8().toStdString();
}

// The folder browser on screen: a folder-only file dialog of our own (not
// the desktop's), so the highlighted folder can be followed.
class QtDirBrowser : public vkr::DirBrowser {
public:
    explicit QtDirBrowser(const std::string& title)
        : dlg_(QApplication::activeWindow(), vkr::Big5ToQString(title)) {
        dlg_.setOption(QFileDialog::DontUseNativeDialog, true);
        dlg_.setOption(QFileDialog::ShowDirsOnly, true);
        dlg_.setFileMode(QFileDialog::Directory);
        dlg_.setAcceptMode(QFileDialog::AcceptOpen);
    }
    void Select(const std::string& path) override {
        QFileInfo fi(Q(path));
        if (fi.isDir()) {
            // The dialog opens the parent and selects the folder inside it, so the folder appears
            // highlighted rather than entered. A path that is no existing folder is ignored.
            dlg_.setDirectory(fi.absoluteDir());
            dlg_.selectFile(fi.absoluteFilePath());
        }
    }
    bool Run(const std::function<void(const std::string&)>& onHighlight, std::string& chosen) override {
        // The handlers capture by reference and run while exec() is active. Execute makes a new
        // browser each time, so they are connected once per dialog.
        QObject::connect(&dlg_, &QFileDialog::currentChanged, &dlg_, [&](const QString& path) {
            QFileInfo fi(path);
            // A highlighted file is reported as an empty path, which the callback in
            // ExecuteDirDialog ignores.
            onHighlight(fi.isDir() ? S(fi.absoluteFilePath()) : std::string());
        });
        // Opening a folder highlights it too.
        QObject::connect(&dlg_, &QFileDialog::directoryEntered, &dlg_,
                         [&](const QString& path) { onHighlight(S(QFileInfo(path).absoluteFilePath())); });
        if (dlg_.exec() != QDialog::Accepted) return false;
        const QStringList files = dlg_.selectedFiles();
        chosen = files.isEmpty() ? std::string() : S(QFileInfo(files.first()).absoluteFilePath());
        // An accepted item that is no folder leaves chosen empty while Run still returns true; the
        // caller has to test both.
        if (!chosen.empty() && !QFileInfo(Q(chosen)).isDir()) chosen.clear();
        return true;
    }
    QFileDialog& Dialog() { return dlg_; }

private:
    QFileDialog dlg_;
};

} // namespace

bool vkr::ExecuteDirDialog(TDirDialog& d, DirBrowser& browser) {
    try {
        // When the browser comes up: start in the current folder, drop a
        // trailing separator, highlight the folder.
        if (d.Directory.empty()) d.Directory = S(QDir::currentPath());
        // Removes one separator: "/srv/data/" becomes "/srv/data". A lone "/" becomes empty, and
        // Select is then skipped.
        if (!d.Directory.empty() && (d.Directory.back() == '/' || d.Directory.back() == '\\'))
            d.Directory.pop_back();
        if (!d.Directory.empty()) browser.Select(d.Directory);
        std::string chosen;
        const bool picked = browser.Run(
            [&d](const std::string& path) {
                // The callback is called from a Qt signal handler, and Qt does not support
                // exceptions passing through its signal dispatch, so they are reported here.
                try {
                    if (!path.empty()) d.Directory = path;
                } catch (const std::exception& e) {
                    QMessageBox::critical(nullptr, QString(), QString::fromLocal8Bit(e.what()));
                }
            },
            chosen);
        // Without a usable choice the result is false, and Directory keeps the folder highlighted
        // last.
        if (picked && !chosen.empty()) {
            d.Directory = chosen;
            return true;
        }
        return false;
    } catch (...) {
        // An exception from the preparation or the browser counts as no choice.
        return false;
    }
}

TDirDialog::TDirDialog(QObject* owner) : QObject(owner) {}

bool TDirDialog::Execute() {
    QtDirBrowser browser(Title);
    return vkr::ExecuteDirDialog(*this, browser);
}
