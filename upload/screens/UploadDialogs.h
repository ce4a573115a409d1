#pragma once
// The upload program's own windows: the account dialog, the box that
// explains an empty reply and the advice window it opens.

#include "platform/vcl/Forms.h"

#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The account dialog: the BAN (read-only) and the password (masked, at most
// 10 characters); OK is enabled from four characters on.
class TfmAskCertPasswd : public TForm {
    Q_OBJECT
public:
    explicit TfmAskCertPasswd(QWidget* parent = nullptr);

    QLineEdit* edtBAN;
    QLineEdit* edtPasswd;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    // The accepted password (Big5).
    std::string aPasswd;

    void FormShow(const std::string& ban);
    void edtPasswdChange();
    void BitBtn1Click();
    void BitBtn2Click();
    bool ChkPasswdLen() const;
};

// The box of an empty reply: the text, "Ok" and "Help".
class TfrmDialgForm : public TForm {
    Q_OBJECT
public:
    explicit TfrmDialgForm(QWidget* parent = nullptr);
    void PdShowDescription(const std::string& text);
    QLabel* Label1;
    QPushButton* btnOk;
    QPushButton* btnHelp;
};

// The advice window: a read-only text with a close button.
class TfrmMsgForm : public TForm {
    Q_OBJECT
public:
    enum Kind { KindOk, KindClose };
    explicit TfrmMsgForm(QWidget* parent = nullptr);
    void PdShowDescription(const std::string& text, const std::string& caption, Kind kind, bool modal = true);
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn5;
};
