#pragma once
// The client library's windows on Qt: the certificate-and-key path dialog,
// the PIN dialog, the transfer-status window, the transfer animation with its
// picture buttons, and the Qt implementation of qorn::IClientWindows, which
// keeps every window on the application's thread and runs the exchanges on
// a worker thread.

#include "native/older-client/ClientWindows.h"

#include <QAbstractButton>
#include <QDialog>
#include <QImage>

#include <array>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qorn {

// The certificate-and-key path dialog (resource 131).
class TPathDialog : public QDialog {
public:
    explicit TPathDialog(QWidget* parent = nullptr);
    QLineEdit* PathEdit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* TitleLabel() const { return title_; }
    QLabel* PromptLabel() const { return prompt_; }
    // The files loaded when the dialog closed with OK.
    KeyFiles TakeFiles() { return search_.Take(); }
    const KeyFiles& Files() const { return search_.Files(); }

private:
    void OnOk();

    QLabel* title_;
    QLabel* prompt_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
    KeyPathSearch search_;
};

// The PIN dialog (resource 132): Enter anywhere presses OK.
class TPinDialog : public QDialog {
public:
    explicit TPinDialog(QWidget* parent = nullptr);
    QLineEdit* PinEdit() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    std::string Pin() const { return pin_; }

private:
    QLineEdit* edit_;
    QPushButton* ok_;
    std::string pin_;
};

// The transfer-status window (resource 130): a progress estimated from the
// size on a 100-ms timer; it closes itself.
class TTransferStatusDlg : public QDialog {
public:
    explicit TTransferStatusDlg(int size, QWidget* parent = nullptr);
    QProgressBar* Bar() const { return bar_; }
    QLabel* Percent() const { return label_; }
    int Ticks() const { return ticks_; }

private:
    void OnTick();

    TransferClock clock_;
    QProgressBar* bar_;
    QLabel* label_;
    QTimer* timer_;
    int ticks_ = 0;
};

// A bitmap of the animation (resources 134 to 136; drawn by the library).
class CDib {
public:
    CDib() = default;
    explicit CDib(int resource);
    bool IsNull() const { return image_.isNull(); }
    QSize Size() const { return image_.size(); }
    const QImage& Image() const { return image_; }

private:
    QImage image_;
};

// A push button drawn as pictures. Mode 1 follows the button's state, modes
// 2 and 3 the mouse (3 clicks when the mouse enters), mode 4 a press.
class CDibButton : public QAbstractButton {
public:
    CDibButton(int mode, const CDib& normal, QWidget* parent = nullptr, const CDib& selected = {},
               const CDib& focused = {}, const CDib& disabled = {});
    // Moves to (x, y) and takes the normal picture's size; only sizes when
    // x or y is negative.
    void Place(int x, int y);
    void SetCaption(const QString& text, QColor colour);
    bool Hover() const { return hover_; }
    // The picture the button draws now.
    const CDib& Current() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    int mode_;
    CDib normal_, selected_, focused_, disabled_;
    bool hover_ = false;
    bool pressed_ = true;
    QString caption_;
    QColor colour_;
};

// The transfer animation (resource 133): five picture buttons on a 500-ms
// timer; closes on the tick after its mark is set.
class TTransferAnimationDlg : public QDialog {
public:
    explicit TTransferAnimationDlg(int mark, QWidget* parent = nullptr);
    CDibButton* Button(int i) const { return buttons_[static_cast<std::size_t>(i)]; }
    int Steps() const { return steps_.Count(); }

private:
    void OnTick();

    int mark_;
    std::array<CDibButton*, 5> buttons_{};
    AnimationSteps steps_;
    QTimer* timer_;
};

// The windows of the client library on Qt. The transfer windows are opened
// on the application's thread whatever thread asks; RunExchange called on
// that thread runs the work on a worker and keeps the windows going.
class QtClientWindows final : public IClientWindows {
public:
    std::optional<KeyFiles> AskKeyFiles() override;
    std::optional<std::string> AskPin() override;
    void ShowTransferStatus(int size) override;
    void ShowAnimation(int mark) override;
    void BringToFront(const std::string& title) override;
    int RunExchange(const std::function<int()>& work) override;
};

} // namespace qorn
