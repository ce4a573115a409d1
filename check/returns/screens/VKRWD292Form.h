#pragma once
// The fixed-asset refund check window "固定資產退稅資料審核作業": a folder
// (the default media folder or one of the user's), the taxpayers whose .T08
// files lie there with a tick each, and 確定 to check the ticked ones. The
// check itself is TFixedAssetRefundCheck; the window closes after a run.

#include "platform/vcl/Forms.h"

#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace chk {

class TVKRWD292_f : public TForm {
    Q_OBJECT
public:
    explicit TVKRWD292_f(QWidget* parent = nullptr);

    // Lists the taxpayers of the folder (ending in "/" or not).
    void GetFiles(const std::string& path);
    const std::string& Folder() const { return folder_; }
    // Inverts every tick.
    void InvertAll();
    // Checks the ticked taxpayers and closes the window.
    void btnOkClick();

    QRadioButton* rbDefaultPath;
    QRadioButton* rbSelectPath;
    QLineEdit* edDir;
    QListWidget* clbSelectBAN;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* BitBtn1;

private:
    void FolderChanged();
    void TicksChanged();
    std::string folder_;
};

} // namespace chk
