/*
 * Declares the settings object that a caller fills in and the window it creates for one run. The
 * window reads the control, the identifier and the error limit from that object while it is being
 * constructed, so they must be set before Execute.
 */
#pragma once
// The certificate diskette wizard's window and its dialog component, over the
// steps of components/services/GCAInit.h.

#include "components/services/GCAInit.h"
#include "platform/vcl/Forms.h"

#include <QFont>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

class TGCAInitDlg;

class TfrmGCACheckKey : public TForm {
    Q_OBJECT
public:
    explicit TfrmGCACheckKey(TGCAInitDlg& owner, QWidget* parent = nullptr);
    ~TfrmGCACheckKey() override;

    bool Execute();

    QPushButton* btnPrior;
    QPushButton* btnNext;
    QPushButton* btnClose;
    QStackedWidget* pgMain;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QLabel* labMassage;
    QRadioButton* rdoDiskA;
    QRadioButton* rdoDiskB;
    QLineEdit* edPassword;

    void btnNextClick();
    void btnPriorClick();
    void btnCloseClick();
    // Read-only view of the progress; the steps are advanced through the click methods.
    const vkr::GCACheckKeySteps& Steps() const { return steps_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void ResetForm();

    // Held by reference, so the settings object must outlive the window.
    TGCAInitDlg& owner_;
    vkr::GCACheckKeySteps steps_;
};

class TGCAInitDlg {
public:
    TGCAInitDlg();

    std::string CheckID;
    std::string Title; // Big5; empty gives the standard caption
    QFont Font;
    // Not owned and not deleted here. While it is null, Execute shows an error and returns false.
    TGCACtrl* GCACtrl = nullptr;
    int MaxErrorPasswdCount = 3;

    void SetFont(const QFont& f) { Font = f; }
    bool Execute();
};
