#pragma once
// The logo window shown at start and as the "about" box: version, version
// date, the last lines of the readme file sliding in, and the announcement
// file shown once each time the window is shown.

#include <QDialog>

#include <functional>
#include <string>

class QFrame;
class QLabel;
class QTimer;

class TfrmVKRLogo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVKRLogo(QWidget* parent = nullptr);
    // The start-up greeting.
    void showmessage();
    // One timer tick (150 ms): slide, and close after more than 50 ticks.
    void Timer1Timer();

    QLabel* labTitle = nullptr;
    QLabel* labVerDate = nullptr;
    QLabel* labVersion = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lbContinue = nullptr;
    QFrame* Shape1 = nullptr;
    QTimer* Timer1 = nullptr;
    int Ticks() const { return ticks_; }

    // Shows the announcement file; by default the text viewer, modally.
    static std::function<void(QWidget* owner, const std::string& file)>& NoticeViewer();

    // The readme text of the label for a year ("2018": readme.txt, later
    // readme_20190101.txt, both in the program folder); throws when the file
    // cannot be read.
    static std::string ReadmeText(const std::string& year);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void done(int r) override;

private:
    void ShowNotice();
    int ticks_ = 0;
    bool noticeShown_ = false;
};
