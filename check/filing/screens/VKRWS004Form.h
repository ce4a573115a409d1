#pragma once
// The receipt re-issue window "(VKRWS004)申報書收執聯補發": the period, the
// BAN and the folder of the filed media files, over TWS004Core.

#include "check/filing/VKRWS004.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace chk {

class TWS004 : public QDialog {
    Q_OBJECT
public:
    explicit TWS004(QWidget* parent = nullptr);
    // The media folder chosen now.
    std::string GetDir() const;
    // "確認".
    void Button1Click();

    QLineEdit* edPeriod;
    QLineEdit* edBan;
    QRadioButton* rbDefault;
    QRadioButton* rbCustom;
    QLineEdit* edPath;
    QPushButton* btnBrowse;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    TWS004Core core_;
};

// The job WS004: shows the window modally.
void ShowWS004();

} // namespace chk
