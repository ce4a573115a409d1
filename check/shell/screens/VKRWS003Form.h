#pragma once
// The period window of the check program's menu run: the user types the
// filing period "YYY/MM"; 確認 sets up the workspace (IniCheck) and closes
// with modal result 1.

#include "platform/vcl/Forms.h"

#include <string>

class QLineEdit;
class QPushButton;

namespace chk {

class TWS003 : public TForm {
    Q_OBJECT
public:
    explicit TWS003(QWidget* parent = nullptr);

    // The period "YYYMM" typed (the text without the "/" and blanks).
    std::string PeriodText() const;
    // The month before today as the window proposes it.
    static std::string DefaultPeriod();
    // 確認: checks the text and sets up the workspace.
    void Button1Click();

    QLineEdit* MaskEdit1;
    QPushButton* Button1;
    QPushButton* Button2;
    // The announcement shown when the window is first shown; empty: none.
    std::string NoticeFile;
    // How often the announcement has been shown.
    int NoticesShown() const { return noticesShown_; }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool noticeShown_ = false;
    int noticesShown_ = 0;
};

} // namespace chk
