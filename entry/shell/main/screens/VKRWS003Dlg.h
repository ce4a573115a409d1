#pragma once
// The filing-period dialog: the period "YYY/MM", checked, then the workspace
// of that period set up.

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

class TWS003 : public QDialog {
    Q_OBJECT
public:
    // fromMenu: a period change of the running program, whose 取消 keeps
    // the program and its screens; at start 取消 ends the program.
    explicit TWS003(QWidget* parent = nullptr, bool fromMenu = false);

    QLineEdit* MaskEdit1 = nullptr;
    QPushButton* Button1 = nullptr; // 確認
    QPushButton* Button2 = nullptr; // 取消

    // The five digits typed, "YYYMM" (blanks where nothing was typed).
    std::string PeriodText() const;
    void SetPeriodText(const std::string& yyymm);
    void Button1Click();
    // True when the period's tables were found damaged: the program ends.
    bool Damaged() const { return damaged_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool fromMenu_;
    bool damaged_ = false;
};

extern TWS003* WS003;
