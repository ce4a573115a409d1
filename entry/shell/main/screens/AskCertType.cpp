/*
 * Asks for the credential with three radio buttons. The button ends the dialog with CertKind's
 * number, so exec returns the same 1 to 3 that CertKind still reports afterwards.
 */
#include "entry/shell/main/screens/AskCertType.h"

#include "platform/core/Big5.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfmAskCertType* fmAskCertType = nullptr;

TfmAskCertType::TfmAskCertType(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox(QString::fromUtf8("選擇憑證種類"), this);
    auto* bl = new QVBoxLayout(box);
    const char* names[] = {"帳號密碼", "工商憑證", "自然人憑證"};
    for (int i = 0; i < 3; ++i) {
        Items[i] = new QRadioButton(QString::fromUtf8(names[i]), box);
        bl->addWidget(Items[i]);
    }
    lay->addWidget(box);
    btnOk = new QPushButton(QString::fromUtf8("確認"), this);
    btnOk->setDefault(true);
    lay->addWidget(btnOk);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(CertKind()); });
}

int TfmAskCertType::CertKind() const {
    // isHidden is true just for a choice hidden on purpose; isVisible would be false for all once
    // the dialog has closed.
    for (int i = 0; i < 3; ++i)
        if (Items[i]->isChecked() && !Items[i]->isHidden()) return i + 1; // also once the dialog has closed
    return 1;
}

void TfmAskCertType::HideCitizenCard(bool hide) {
    Items[2]->setVisible(!hide);
}

void TfmAskCertType::showEvent(QShowEvent* e) {
    // Each showing starts at the first choice, whatever was picked before.
    Items[0]->setChecked(true);
    setWindowTitle(QString::fromUtf8("營業稅上傳作業"));
    QDialog::showEvent(e);
}
