/*
 * Turns the requests of the interaction interface into modal Qt dialogs and hands the answers back
 * as modal results, strings or indexes. Text is converted between Big5 and Unicode at this border,
 * so callers see no Qt types. A dialog the user gives up comes back as an empty optional, which
 * keeps it apart from an empty text. A test run puts another implementation in the same place: a
 * dialog script may answer a message box first, and what it leaves goes to the file interaction.
 * ProgramInteraction chooses between the two from the environment.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/core/Big5.h"
#include "platform/core/FileInteraction.h"
#include "platform/vcl/DialogScript.h"
#include "platform/vcl/Forms.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <utility>

namespace vkr {

namespace {

// One row ties a button of a request to its Qt button, the modal result it answers and its UTF-8
// caption.
struct ButtonInfo {
    TMsgDlgBtn btn;
    QMessageBox::StandardButton std;
    int result;
    const char* text; // as the desktop's Traditional Chinese buttons read
};

// ShowBox adds and counts the buttons in the order of these rows, so the order also settles which
// button is the second one.
const ButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes, "是(&Y)"},
    {mbNo, QMessageBox::No, mrNo, "否(&N)"},
    {mbOK, QMessageBox::Ok, mrOk, "確定"},
    {mbCancel, QMessageBox::Cancel, mrCancel, "取消"},
    {mbAbort, QMessageBox::Abort, mrAbort, "中止(&A)"},
    {mbRetry, QMessageBox::Retry, mrRetry, "重試(&R)"},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, "略過(&I)"},
    {mbAll, QMessageBox::YesToAll, mrAll, "全部(&A)"},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll, "全部皆否"},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll, "全部皆是"},
    {mbHelp, QMessageBox::Help, mrNone, "說明"},
};

int ShowBox(const MessageRequest& req) {
    QMessageBox box(QApplication::activeWindow());
    switch (req.Type) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case mtCustom:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    box.setWindowTitle(Big5ToQString(req.Caption));
    // CR LF pairs are replaced before lone CRs; the other way round "a\r\nb" would show an empty
    // line between a and b.
    box.setText(
        Big5ToQString(req.Text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n'));
    int index = 0;
    // A box with a lone Yes is a notice: its button reads OK (and answers Yes).
    const bool loneYes = req.Buttons == TMsgDlgButtons{mbYes};
    for (const ButtonInfo& b : kButtons) {
        if (!req.Buttons.Contains(b.btn)) continue;
        // Qt adds a standard button to a box once, and mbAll and mbYesToAll share YesToAll. All is
        // therefore added as a button of its own with the Yes role, so that both can stand in one
        // box.
        QPushButton* qb = b.btn == mbAll ? box.addButton(QString(), QMessageBox::YesRole) : box.addButton(b.std);
        qb->setText(QString::fromUtf8(loneYes ? "確定" : b.text));
        // The answer is read from this property of the clicked button, not from exec(); a button
        // added without it would answer 0.
        qb->setProperty("vkrResult", b.result);
        // The default is the first button added, or the second when the request asks for it: Yes
        // and No with DefaultSecond starts on No. The count follows kButtons, not the order in the
        // request.
        if (index == (req.DefaultSecond ? 1 : 0)) box.setDefaultButton(qb);
        ++index;
    }
    // A request that names no button of the table still gets an OK, so that the user can answer
    // it.
    if (index == 0) {
        QPushButton* ok = box.addButton(QMessageBox::Ok);
        ok->setText(QString::fromUtf8("確定"));
        ok->setProperty("vkrResult", int(mrOk));
    }
    box.exec();
    // Without a clicked button the answer is Cancel or No if the box has one, in that order, and
    // mrCancel otherwise, even for a box with just OK.
    if (QAbstractButton* clicked = box.clickedButton()) return clicked->property("vkrResult").toInt();
    // Closed with the window's close box or Escape.
    return req.Buttons.Contains(mbCancel) ? mrCancel : (req.Buttons.Contains(mbNo) ? mrNo : mrCancel);
}

} // namespace

int AskMessage(const MessageRequest& req) {
    return UI().Message(req);
}

int QtInteraction::Message(const MessageRequest& req) {
    return ShowBox(req);
}

std::optional<std::string> QtInteraction::Text(const TextRequest& req) {
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(Big5ToQString(req.Caption));
    dlg.setLabelText(Big5ToQString(req.Prompt));
    dlg.setTextValue(Big5ToQString(req.Initial));
    dlg.setTextEchoMode(req.Secret ? QLineEdit::Password : QLineEdit::Normal);
    // QInputDialog has no length setting, so the limit goes to the line edit inside it. A limit of
    // 0 or less means none. An initial text longer than the limit is cut to it.
    if (req.MaxLength > 0)
        if (auto* edit = dlg.findChild<QLineEdit*>()) edit->setMaxLength(req.MaxLength);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    std::string text = QStringToBig5(dlg.textValue());
    // The text has been copied out by now, so emptying the edit does not change the answer.
    if (auto* edit = dlg.findChild<QLineEdit*>()) edit->clear();
    return text;
}

namespace {

// "Text (*.txt)|*.txt|All (*.*)|*.*" as Qt's ";;"-separated filter.
QString QtFilter(const std::string& filter) {
    // Captions and patterns come in pairs, so a last part without a partner is dropped.
    // "Images|*.png;*.jpg" becomes "Images (*.png *.jpg)", as Qt separates patterns by spaces. An
    // empty filter gives an empty string.
    QStringList parts = Big5ToQString(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out.join(";;");
}

QString Utf8Path(const std::string& big5) {
    return Big5ToQString(big5);
}

} // namespace

std::optional<std::string> QtInteraction::PickFile(const FileRequest& req) {
    QFileDialog dlg(QApplication::activeWindow(), Big5ToQString(req.Caption), Utf8Path(req.Folder),
                    QtFilter(req.Filter));
    // With the native dialog off this is an ordinary window of Qt widgets with Qt's own texts,
    // which LoadQtTranslations translates. Qt expects this option before the other properties are
    // changed.
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(req.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving may name a file that does not exist yet; opening takes an existing one.
    dlg.setFileMode(req.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!req.FileName.empty()) dlg.selectFile(Big5ToQString(req.FileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return QStringToBig5(dlg.selectedFiles().first());
}

std::optional<std::string> QtInteraction::PickFolder(const FolderRequest& req) {
    QFileDialog dlg(QApplication::activeWindow(), Big5ToQString(req.Caption), Utf8Path(req.Folder));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    // This option has effect in the Directory mode set on the next line.
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    dlg.setFileMode(QFileDialog::Directory);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return QStringToBig5(dlg.selectedFiles().first());
}

std::optional<int> QtInteraction::PickItem(const ItemRequest& req) {
    QStringList items;
    for (const std::string& i : req.Items)
        items << Big5ToQString(i);
    // getItem returns a text even when the user cancels, so ok is what tells a choice from a
    // cancel. The list is not editable, so a chosen text can be looked up among the items again.
    bool ok = false;
    QString chosen = QInputDialog::getItem(QApplication::activeWindow(), Big5ToQString(req.Caption),
                                           Big5ToQString(req.Prompt), items, req.Current, false, &ok);
    if (!ok) return std::nullopt;
    qsizetype index = items.indexOf(chosen);
    if (index < 0) return std::nullopt;
    return static_cast<int>(index);
}

namespace {

// The run keeps the thread while it works, so the window is painted and a click on Cancel noticed
// when the run calls Step or Cancelled, which process the waiting events. Other handlers of the
// program may therefore run inside these two calls.
class QtProgress final : public IProgress {
public:
    // A null cancel text, unlike an empty caption, makes a window without a Cancel button.
    explicit QtProgress(const ProgressRequest& req)
        : dlg_(Big5ToQString(req.Text), req.CanCancel ? QString::fromUtf8("取消") : QString(), 0,
               static_cast<int>(req.Total), QApplication::activeWindow()) {
        dlg_.setWindowTitle(req.Caption.empty() ? QString::fromUtf8(kWaitCaption) : Big5ToQString(req.Caption));
        // Marked before it can be shown: the window is modal itself, and without the mark its own
        // show would count as a box and close the other wait windows.
        MarkWaitWindow(&dlg_);
        dlg_.setWindowModality(Qt::WindowModal);
        // A run expected to end within half a second shows no window.
        dlg_.setMinimumDuration(500);
        // Reaching the maximum neither hides nor resets the window, so a run can go on to another
        // stage in it with a new total.
        dlg_.setAutoClose(false);
        dlg_.setAutoReset(false);
    }
    void Step(long done, long total, const std::string& text) override {
        if (ClosedForBox(&dlg_)) dlg_.show(); // the run goes on after a box
        if (total != dlg_.maximum()) dlg_.setMaximum(static_cast<int>(total));
        if (!text.empty()) dlg_.setLabelText(Big5ToQString(text));
        // A count past the total is held at the total: 120 of 100 shows as 100. With a total of 0
        // the range is empty, Qt shows a busy bar and the count is passed on as it is.
        dlg_.setValue(static_cast<int>(total > 0 && done > total ? total : done));
        QCoreApplication::processEvents();
    }
    bool Cancelled() override {
        // Lets a waiting click on Cancel arrive before the flag is read.
        QCoreApplication::processEvents();
        return dlg_.wasCanceled();
    }

private:
    QProgressDialog dlg_;
};

} // namespace

std::unique_ptr<IProgress> QtInteraction::Progress(const ProgressRequest& req) {
    return std::make_unique<QtProgress>(req);
}

namespace {

// The interaction of a scripted run: the file interaction, and the dialog
// script that answers the program's own dialogs while it lives.
class ScriptedProgramInteraction final : public IInteraction {
public:
    // The members are built in the order of their declaration, so files_ exists before the script
    // is read and dialogs_ starts watching. Both are given the same record file.
    ScriptedProgramInteraction(const std::string& file, const std::string& answers, const std::string& texts,
                               const std::string& scriptFile)
        : files_(file, answers, texts), dialogs_(ReadScript(scriptFile, file), file) {}
    int Message(const MessageRequest& req) override {
        // The box's text first, then the script's answer to it.
        if (std::optional<int> a = dialogs_.BoxAnswer(req.Text, req.Buttons, [&] { files_.Note(req); }))
            return *a;
        return files_.Message(req);
    }
    std::optional<std::string> Text(const TextRequest& req) override { return files_.Text(req); }
    std::optional<std::string> PickFile(const FileRequest& req) override { return files_.PickFile(req); }
    std::optional<std::string> PickFolder(const FolderRequest& req) override { return files_.PickFolder(req); }
    std::optional<int> PickItem(const ItemRequest& req) override { return files_.PickItem(req); }
    std::unique_ptr<IProgress> Progress(const ProgressRequest& req) override { return files_.Progress(req); }

private:
    // The script named; a named file that cannot be read is recorded, as its
    // dialogs will then all be closed unanswered.
    static std::string ReadScript(const std::string& file, const std::string& record) {
        if (file.empty()) return {};
        std::ifstream in(file, std::ios::binary);
        std::error_code ec;
        // On some systems a directory opens like a file and fails only when read, so it is tested
        // for separately. The error_code form reports failure without throwing.
        if (!in || std::filesystem::is_directory(file, ec)) {
            std::ofstream(record, std::ios::app) << "[dialog] the dialog script " << file << " could not be read\n";
            return {};
        }
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    FileInteraction files_;
    DialogScript dialogs_;
};

} // namespace

std::unique_ptr<IInteraction> ProgramInteraction(bool& scripted) {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const std::string file = env("VKR_TEST_INTERACTION");
    // An unset variable and an empty one count the same: no test run. The caller's flag is set on
    // both paths.
    scripted = !file.empty();
    if (scripted)
        return std::make_unique<ScriptedProgramInteraction>(file, env("VKR_TEST_ANSWERS"), env("VKR_TEST_TEXTS"),
                                                            env("VKR_TEST_DIALOGS"));
    return std::make_unique<QtInteraction>();
}

} // namespace vkr
