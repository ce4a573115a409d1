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
//     type after 密碼 secret      the first line edit after the label (whose
//                                caption holds the word, written without a space)
//     check 10000004             a list row holding the text (checked or selected),
//                                or a check box by its caption
//     uncheck 預覽錯誤清單         the same, cleared
//     click 確定                  a button by its caption
//
// Captions are compared as shown: "下一步(&N)" is matched by "下一步(N)" and
// by "下一步". When a modal window is shown, the first unused block whose
// heading names it is applied to it, one step per turn of its event loop;
// the same dialog shown again takes the next block, and the steps of a
// showing that has ended stop there.
// Every applied step is appended to the interaction's record file as
// "[dialog] <class> <title>: <step>" (the text typed into a password edit
// as "***"). A dialog that has no block, a step that finds no widget, and a
// dialog its block leaves open are recorded and the dialog is closed
// (rejected): a scripted run never waits for a hand. A script file named but
// not readable is recorded once.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Begin(QWidget* dialog, int showing);
    void RunStep(QPointer<QWidget> dialog, int showing, int block, int step);
    // Applies one step; false with the reason when it cannot be applied.
    bool Apply(QWidget* dialog, const QString& step, QString& why);
    void Record(QWidget* dialog, const QString& text);
    void Reject(QWidget* dialog, const QString& why);

    std::vector<Block> blocks_;
    std::string record_;
};

} // namespace vkr
