/*
 * Collects an old taxpayer number, a new one and a year and month, and hands them to
 * vkr::RunBanChange when the run button is pressed. The conversion runs inside the click handler,
 * so the progress callback has to process events itself for the label to repaint. The run button
 * stays disabled until the run returns or throws.
 */
#include "entry/master/screens/VKRWS102.h"

#include "entry/master/BanChange.h"
#include "platform/core/Big5.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TFrmVKRWS102::TFrmVKRWS102(QWidget* parent) : QDialog(parent) {
    setObjectName("FrmVKRWS102");
    setWindowTitle(QString::fromUtf8("(VKRWS102)營業人基本資料轉換"));
    setToolTip(QString::fromUtf8("轉換進銷項、申報書檔等相關於營業人之基本資料欄"));
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto digits = [this](int n) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(n);
        // The pattern accepts from none to n digits, so a half-typed number can still be edited.
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QString("[0-9]{0,%1}").arg(n)), e));
        return e;
    };
    edOldBAN = digits(8);
    edNewBAN = digits(8);
    meDataYM = new QLineEdit(this);
    // In a Qt mask 9 is a required digit and 0 an optional one; open positions show as an
    // underscore.
    meDataYM->setInputMask("900年00月;_");
    form->addRow(QString::fromUtf8("修正前營業人統編"), edOldBAN);
    form->addRow(QString::fromUtf8("修正後營業人統編"), edNewBAN);
    form->addRow(QString::fromUtf8("修正資料年月"), meDataYM);
    main->addLayout(form);
    lbMsg = new QLabel(this);
    main->addWidget(lbMsg);
    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(QString::fromUtf8("執行"), this);
    BitBtn2 = new QPushButton(QString::fromUtf8("離開"), this);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    main->addLayout(buttons);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFrmVKRWS102::BitBtn1Click() {
    // The period as typed, without the mask's literal characters.
    QString ym;
    // "113年05月" becomes "11305".
    for (QChar c : meDataYM->text())
        if (c.isDigit()) ym += c;
    // Disabled before events are processed; otherwise a second click could start a run inside this
    // one.
    BitBtn1->setEnabled(false);
    lbMsg->setText(QString::fromUtf8("資料轉換中,請稍後....."));
    QApplication::processEvents();
    bool ok = false;
    try {
        ok = vkr::RunBanChange(vkr::QStringToBig5(ym), vkr::QStringToBig5(edOldBAN->text()),
                               vkr::QStringToBig5(edNewBAN->text()), [this](const std::string& text) {
                                   lbMsg->setText(vkr::Big5ToQString(text));
                                   QApplication::processEvents();
                               });
    } catch (...) {
        // The label and button are restored before the exception goes on, so the dialog can be
        // used again.
        lbMsg->clear();
        BitBtn1->setEnabled(true);
        throw;
    }
    lbMsg->clear();
    BitBtn1->setEnabled(true);
    return ok;
}

void TFrmVKRWS102::keyPressEvent(QKeyEvent* e) {
    // Enter moves to the next field.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (focusWidget() != BitBtn1 && focusWidget() != BitBtn2) {
            // Returning here keeps Enter from reaching QDialog, which would press its default
            // button.
            focusNextChild();
            return;
        }
    }
    QDialog::keyPressEvent(e);
}
