#pragma once
// TDirDialog: lets the user choose a folder. Directory is the folder shown
// first and, after Execute returned true, the folder chosen. While the
// dialog is open Directory follows the highlighted folder, so after Cancel
// it holds the last folder highlighted.

#include <QObject>

#include <functional>
#include <string>

class QWidget;

enum TDirDialogBrowseType { dbtDir, dbtComputer, dbtPrinter, dbtEverything };

class TDirDialog;

namespace vkr {

// The folder browser as TDirDialog drives it; the dialog on screen is one,
// tests give another.
class DirBrowser {
public:
    virtual ~DirBrowser() = default;
    // Highlights a folder before the browser is shown.
    virtual void Select(const std::string& path) = 0;
    // Shows the browser until the user closes it. onHighlight is called for
    // every item highlighted, with its file-system path ("" for an item
    // without one). Returns true when the user chose an item; chosen is
    // then its file-system path ("" when it has none).
    virtual bool Run(const std::function<void(const std::string& path)>& onHighlight,
                     std::string& chosen) = 0;
};

// Execute's rules, over any browser.
bool ExecuteDirDialog(TDirDialog& dialog, DirBrowser& browser);

} // namespace vkr

class TDirDialog : public QObject {
public:
    explicit TDirDialog(QObject* owner = nullptr);

    std::string Title;     // the instruction line (Big5)
    std::string Directory; // a path of the file system

    // Shows the folder browser, owned by the active window. True when the
    // user chose a folder that has a file-system path.
    bool Execute();

    TDirDialogBrowseType BrowseType() const { return FBrowseType; }

private:
    TDirDialogBrowseType FBrowseType = dbtDir;
};
