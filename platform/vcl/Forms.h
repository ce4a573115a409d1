#pragma once
// Window notions the programs rely on that Qt Widgets lacks: modal results,
// a form that can be shown modally or as an MDI child, the application object
// with its message pump and exception hook, owner freeing, and the mapping of
// the programs' font names onto the installed CJK fonts.

#include "platform/core/Interaction.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class Exception;
class QEventLoop;
class QMdiArea;
class QMdiSubWindow;

enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

// A top-level form. Shown modally it runs its own event loop until
// ModalResult becomes non-zero (or the form is closed, which gives mrCancel).
// As an MDI child it lives in the main window's MDI area.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult r);
    bool IsModal() const { return loop_ != nullptr; }

    // Shows the form as a child of the application's MDI area (or as a plain
    // window when there is none).
    void ShowMdiChild();
    QMdiSubWindow* MdiSubWindow() const;

    // Closes the form: a modal form ends its loop, an MDI child closes with
    // its sub-window (ended with it when the form is deleted on close), any
    // other form hides.
    void Close();

    // Asked before closing; false keeps the form open.
    std::function<bool()> OnCloseQuery;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    TModalResult modalResult_ = mrNone;
    QEventLoop* loop_ = nullptr;
    bool closeConfirmed_ = false; // OnCloseQuery already said yes
};

// Ties an MDI child to its sub-window: a form that is deleted when it closes
// takes its sub-window with it, so leaving a screen leaves no empty frame.
void EndSubWindowWithForm(QWidget* form, QMdiSubWindow* sub);
// A child window without the toolkit's logo as its icon (it would stand in
// the menu bar's corner while the child is maximized).
void PlainSubWindowIcon(QMdiSubWindow* sub);

// The form that a widget lies on (nullptr when it lies on none).
TForm* GetParentForm(QWidget* w);

// The application object of the programs.
class TApplication {
public:
    // Runs the pending events of the main thread.
    void ProcessMessages();

    // A message box with Windows-style flags (MB_OK, MB_YESNO | MB_ICONQUESTION,
    // …); answers IDOK, IDCANCEL, IDYES, IDNO, …  Texts are Big5.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

    // The handler for exceptions that reach the event loop. Without one the
    // message of the exception is shown in an error box.
    std::function<void(QObject* sender, const std::exception& e)> OnException;
    // Hands an exception caught at the event loop to OnException.
    void HandleException(QObject* sender, const std::exception& e);
    // Shows the message of an exception in an error box.
    void ShowException(const std::exception& e);

    // The program's title (Big5), used as the caption of message boxes (the
    // one vkr::ProgramTitle of the interaction routines).
    std::string& Title = vkr::ProgramTitle();

    // The MDI area of the main window, where MDI child forms go.
    QPointer<QMdiArea> MdiArea;
};

extern TApplication Application;

// Windows message-box flags and answers.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONASTERISK = 0x40;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace vkr {

// Loads Qt's own Traditional Chinese texts (its file and print dialogs, the
// standard buttons) from Qt's translation folder; false when they are not
// installed.
bool LoadQtTranslations();

// Lets every dialog opened without an owner window, and every form, open
// centred over the window that is active when it is shown (the one it
// belongs to), or on the screen when none is, and within the screen's free
// area, instead of where the window system puts an ownerless window.
void CentreOwnerlessDialogs();

// Wait windows (the progress and "請稍候..." windows of a run): a box or any
// other modal window closes those open before it shows (CloseWaitWindows),
// once CloseWaitWindowsUnderBoxes is installed.
void MarkWaitWindow(QWidget* w);
bool IsWaitWindow(const QWidget* w);
void CloseWaitWindows();
void CloseWaitWindowsUnderBoxes();
// True once after a wait window was closed for a box (the run then shows it
// again at its next step).
bool ClosedForBox(QWidget* w);

// A QApplication that hands exceptions escaping an event handler to
// Application.HandleException instead of ending the program; it speaks
// Traditional Chinese in Qt's own dialogs too.
class VclApplication : public QApplication {
public:
    VclApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* e) override;
};

// Frees `owned` together with `owner` (for objects whose owner is not their
// visual parent). Freeing `owned` earlier is fine.
void OwnBy(QObject* owned, QObject* owner);

// The installed font family for a font name of the programs ("細明體",
// "新細明體", "標楷體", given in Big5); other names are returned unchanged.
QString FontFamily(const std::string& big5Name);
// A font of that name and point size.
QFont MakeFont(const std::string& big5Name, int pointSize);

} // namespace vkr
