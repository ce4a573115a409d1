#pragma once
// The question which credential an upload uses: 1 account and password,
// 2 company certificate card, 3 citizen certificate card.

#include <QDialog>

class QButtonGroup;
class QRadioButton;

class TfmAskCertType : public QDialog {
    Q_OBJECT
public:
    explicit TfmAskCertType(QWidget* parent = nullptr);
    // The kind chosen (1 to 3) once the dialog was confirmed.
    int CertKind() const;
    // Removes the third choice (one taxpayer, receipt re-issue).
    void HideCitizenCard(bool hide);
    QRadioButton* Items[3] = {};
    class QPushButton* btnOk = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override {} // the only way out is 確認
};

extern TfmAskCertType* fmAskCertType;
