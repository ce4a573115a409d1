#pragma once
// For tests only: the dialog script of a program run under the scripted
// interaction (VKR_TEST_INTERACTION). The message boxes and questions of such
// a run are answered without a window (platform/core/FileInteraction.h); the
// program's own modal dialogs and forms are real widgets, answered here as a
// user answers them.
//
// The setting VKR_TEST_DIALOGS names a UTF-8 script file of blocks:
//
//     # a comment
//     [TfrmSelectFiles]          the dialog's class name or its window title
//     choose 自訂目錄             a radio button by its caption, or a combo box item
//     type 1 /home/me/media      the 1st visible line edit (counted from 1)
//     type after 密碼 secret      the first line edit after the label whose
//                                caption is the word (a final colon aside), else
//                                after the first whose caption holds it (the
//                                word written without a space)
//     check 10000004             a list row holding the text (checked or selected),
//                                or a check box by its caption
//     uncheck 預覽錯誤清單         the same, cleared
//     click 確定                  a button by its caption (a button without
//                                text, a picture's area, by its accessible name)
//     menu 基本資料登錄/離開       a menu item of the window's menu bar by the
//                                captions of its menus and its own
//     key F2                     a key pressed on the window's focused field
//                                (or on the window when none has the focus)
//     close                      the window's close box (a work screen's frame)
//
// A block headed "[box <words>]" holds one step, "answer Yes" (or No, OK,
// Cancel, Abort, Retry, Ignore): every message box of the run whose text
// holds the words and that has that button is answered so, as a user
// answers the same question the same way each time it comes; the others
// are answered from VKR_TEST_ANSWERS. Such an answer is recorded after the
// box's text as "[dialog] box <words>: answer Yes".
//
// Captions are compared as shown: "下一步(&N)" is matched by "下一步(N)" and
// by "下一步". When a modal window is shown, the first unused block whose
// heading names it is applied to it, one step per turn of its event loop;
// the same dialog shown again takes the next block, and the steps of a
// showing that has ended stop there.
// A window that is not modal (a program's main window, a work screen shown
// inside it) takes a block only when one names it; without one it is left
// alone. Its block begins once the window's show is over, and its steps
// wait while a work screen shown after it has a block running: a main
// window's step that opens a screen goes on when that screen's block is done
// or the screen was closed (a screen only hidden behind another is still
// open). A step refused as not enabled is tried again for a second, as a
// user waits for a control the program enables when it is done; an error a
// step raises goes to the program's own error box and the steps go on. A
// work screen its block leaves open stays open, one whose step cannot be
// taken is closed; a main window its block leaves open, or whose step
// cannot be taken, is closed, so that the program ends.
// Every applied step is appended to the interaction's record file as
// "[dialog] <class> <title>: <step>" (the text typed into a password edit
// as "***"). A dialog that has no block, a step that finds no widget, and a
// dialog its block leaves open are recorded and the dialog is closed
// (rejected): a scripted run never waits for a hand. A script file named but
// not readable is recorded once.

#include "platform/core/Interaction.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vkr {

class DialogScript : public QObject {
public:
    struct Block {
        QString Heading;
        QStringList Steps;
        bool Used = false;
    };

    // Reads the blocks of the script text and watches the application's
    // windows until destroyed; recordFile receives the record lines.
    DialogScript(const std::string& scriptText, std::string recordFile);
    ~DialogScript() override;

    static std::vector<Block> Parse(const std::string& scriptText);

    // The standing answer of a "[box <words>]" block to a box of that text
    // (Big5) and those buttons; none when no block answers it. An answer is
    // recorded after noteBox has noted the box.
    std::optional<int> BoxAnswer(const std::string& textBig5, TMsgDlgButtons buttons,
                                 const std::function<void()>& noteBox);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Begin(QWidget* dialog, int showing);
    void RunStep(QPointer<QWidget> dialog, int showing, int block, int step);
    // The next step of the window's running block, when no screen shown
    // after it has one running.
    void Advance(QPointer<QWidget> window);
    // Queues the window's next turn (once).
    void Queue(QPointer<QWidget> window, int delay);
    // Applies one step; false with the reason when it cannot be applied.
    bool Apply(QWidget* dialog, const QString& step, QString& why);
    void Record(QWidget* dialog, const QString& text);
    void Reject(QWidget* dialog, const QString& why);

    // A block of a window that is not modal, under way: the step it is at.
    struct Running {
        QPointer<QWidget> window;
        int block = 0, step = 0;
        bool waiting = false; // the step is held until the screens above end
        bool ready = false;   // the window's show is over
        int tries = 0;        // turns the step waited for its control
        bool queued = false;  // its next turn is queued
        bool busy = false;    // a step is being applied
    };
    // True for a window shown on its own that is not modal, and for a work
    // screen shown inside a main window.
    static bool Modeless(const QWidget* w);
    // The running block of the window (nullptr for none).
    Running* RunningOf(const QWidget* window);
    // Ends the running block of the window; the one below it goes on.
    void EndRunning(const QWidget* window);
    void Close(QWidget* window, const QString& why);

    std::vector<Block> blocks_;
    std::vector<Running> running_;
    std::string record_;
};

} // namespace vkr
