#pragma once
// The wait window shown while a job runs, and the text viewer of the
// announcement file.

#include <QDialog>

#include <string>

class QLabel;
class QTextBrowser;

class TfrmWait : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWait(QWidget* parent = nullptr);
    // Shows the window with a text and lets it paint.
    void ShowWait(const std::string& big5Text);
    void HideWait();
    QLabel* lbMsg = nullptr;
};

extern TfrmWait* frmWait;

// Shows the wait window while it lives.
class WaitScope {
public:
    explicit WaitScope(const std::string& big5Text);
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
};

class TfrmTextView : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTextView(QWidget* parent = nullptr);
    // Loads a file: kind "login" reads it as rich text (the announcement),
    // any other kind as plain Big5 text. A missing file raises Exception.
    void LoadFile(const std::string& fileName, const std::string& kind);
    QTextBrowser* Memo = nullptr;
};
