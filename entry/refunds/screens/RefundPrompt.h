#pragma once
// The taxpayer prompt the refund list screens open with: "繼續" checks the
// BAN, lets the list offer its copies and closes with the taxpayer found.

#include "entry/refunds/ZeroRateList.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

class TRefundListPrompt : public QDialog {
    Q_OBJECT
public:
    // offer runs for a taxpayer found, before the prompt closes.
    TRefundListPrompt(QWidget* parent, const QString& caption, std::function<void(const std::string&)> offer);
    QLineEdit* MaskEdit1 = nullptr;
    QPushButton* btnContinue = nullptr;
    QPushButton* btnExit = nullptr;
    bool Succeeded = false;
    bool Left = false; // "離開" was chosen
    vkr::ZeroRateTaxpayer Taxpayer;
    void ContinueClick();

private:
    std::function<void(const std::string&)> offer_;
};
