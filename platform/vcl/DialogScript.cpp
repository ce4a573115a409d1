#include "platform/vcl/DialogScript.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <fstream>

// Qt's own route of a key press through the shortcut map (as a key of the
// keyboard takes it): true when a shortcut took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace vkr {

namespace {

// A caption as the user reads it: "(&N)" left out, then the other "&" marks.
QString Plain(QString caption) {
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    caption.remove(mnemonic);
    caption.remove('&');
    return caption.trimmed();
}

bool CaptionIs(const QString& caption, const QString& wanted) {
    QString shown = caption;
    shown.remove('&');
    return shown.trimmed() == wanted || Plain(caption) == wanted;
}

// The widgets of the dialog a user can see, in the order they were laid out.
template <class W>
QList<W*> Visible(QWidget* dialog) {
    QList<W*> out;
    for (W* w : dialog->findChildren<W*>())
        if (w->isVisibleTo(dialog)) out.push_back(w);
    return out;
}

// The grid layout under `layout` that holds w, with w's index in it.
QGridLayout* GridOf(QLayout* layout, QWidget* w, int& index) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            index = i;
            return qobject_cast<QGridLayout*>(layout);
        }
        if (QGridLayout* g = GridOf(item->layout(), w, index)) return g;
    }
    return nullptr;
}

// The line edit that is or is held by a control (a code box's edit).
QLineEdit* EditOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
    for (QLineEdit* e : w->findChildren<QLineEdit*>())
        if (e->isVisibleTo(w)) return e;
    return nullptr;
}

// The line edit a label names: its buddy's, else the one shown beside it in
// its grid (in its row, to its right); nullptr for none.
QLineEdit* EditBeside(QLabel* label) {
    if (QWidget* buddy = label->buddy()) return EditOf(buddy);
    QWidget* owner = label->parentWidget();
    int index = -1;
    QGridLayout* g = owner ? GridOf(owner->layout(), label, index) : nullptr;
    if (!g) return nullptr;
    int row = 0, col = 0, rows = 0, cols = 0;
    g->getItemPosition(index, &row, &col, &rows, &cols);
    for (int c = col + cols; c < g->columnCount(); ++c) {
        QLayoutItem* item = g->itemAtPosition(row, c);
        QWidget* w = item ? item->widget() : nullptr;
        if (!w || !w->isVisibleTo(owner)) continue;
        return EditOf(w);
    }
    return nullptr;
}

// Types over the edit's text and ends the edit as leaving it does. The focus
// stays where it was: taking it here would end the edit a second time when
// the dialog closes, after the other steps.
void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    if (text.isEmpty())
        edit->del();
    else
        edit->insert(text);
    emit edit->editingFinished();
}

// The number of the dialog's showing whose steps may still run: it moves on
// when a scripted window is hidden, so steps queued for a showing that has
// ended stop, even when the program shows the same dialog again at once.
int Showing(const QWidget* dialog) {
    return dialog->property("vkrShowing").toInt();
}

} // namespace

std::vector<DialogScript::Block> DialogScript::Parse(const std::string& scriptText) {
    std::vector<Block> out;
    const QStringList lines = QString::fromUtf8(scriptText.data(), static_cast<qsizetype>(scriptText.size()))
                                  .split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            out.push_back({line.mid(1, line.size() - 2).trimmed(), {}, false});
            continue;
        }
        if (!out.empty()) out.back().Steps.push_back(line);
    }
    return out;
}

DialogScript::DialogScript(const std::string& scriptText, std::string recordFile)
    : blocks_(Parse(scriptText)), record_(std::move(recordFile)) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

DialogScript::~DialogScript() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool DialogScript::Modeless(const QWidget* w) {
    if (qobject_cast<const QMdiSubWindow*>(w->parentWidget())) return true;
    return w->isWindow() && !w->isModal() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

bool DialogScript::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
        // A window's show runs until its ShowToParent (its own show code
        // may run the event loop meanwhile).
        if (w->isWindow()) w->setProperty("vkrInShow", true);
        if (w->property("vkrScripted").toBool()) break;
        if (w->isWindow() && w->isModal()) {
            // Once the window is up, as a user would meet it.
            w->setProperty("vkrScripted", true);
            QPointer<QWidget> dialog(w);
            const int showing = Showing(w);
            QTimer::singleShot(0, this, [this, dialog, showing] {
                if (dialog) Begin(dialog, showing);
            });
        } else if (Modeless(w)) {
            const QString cls = QString::fromLatin1(w->metaObject()->className());
            for (std::size_t i = 0; i < blocks_.size(); ++i) {
                Block& b = blocks_[i];
                if (b.Used || (b.Heading != cls && b.Heading != w->windowTitle())) continue;
                b.Used = true;
                w->setProperty("vkrScripted", true);
                // Taken at once, so that the step that showed it waits for it.
                running_.push_back({QPointer<QWidget>(w), static_cast<int>(i), 0, false, false});
                connect(w, &QObject::destroyed, this, [this] { EndRunning(nullptr); });
                Queue(QPointer<QWidget>(w), 0);
                break;
            }
        }
        break;
    case QEvent::ShowToParent:
        // The show of this widget is over: the blocks of it and of the
        // screens it holds can begin.
        if (w->isWindow()) w->setProperty("vkrInShow", false);
        for (Running& r : running_) {
            if (r.ready || !r.window || (r.window != w && !w->isAncestorOf(r.window))) continue;
            r.ready = true;
            Queue(r.window, 0);
        }
        break;
    case QEvent::Hide:
        // A modal window's showing has ended (a screen hidden behind another
        // one in front is still open: it ends when it is closed).
        if (!event->spontaneous() && w->isWindow() && w->property("vkrScripted").toBool() && !RunningOf(w)) {
            w->setProperty("vkrScripted", false);
            w->setProperty("vkrShowing", Showing(w) + 1);
        }
        break;
    case QEvent::HideToParent:
        // The window itself hidden: closed.
        if (RunningOf(w)) {
            w->setProperty("vkrScripted", false);
            EndRunning(w);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

DialogScript::Running* DialogScript::RunningOf(const QWidget* window) {
    for (Running& r : running_)
        if (r.window == window) return &r;
    return nullptr;
}

void DialogScript::EndRunning(const QWidget* window) {
    std::erase_if(running_, [window](const Running& r) { return !r.window || r.window == window; });
    if (running_.empty() || !running_.back().waiting) return;
    running_.back().waiting = false;
    Queue(running_.back().window, 0);
}

void DialogScript::Queue(QPointer<QWidget> window, int delay) {
    Running* r = RunningOf(window);
    if (!r || r->queued) return;
    r->queued = true;
    QTimer::singleShot(delay, this, [this, window] {
        if (Running* q = RunningOf(window)) q->queued = false;
        Advance(window);
    });
}

void DialogScript::Advance(QPointer<QWidget> window) {
    if (!window) return;
    Running* r = RunningOf(window);
    // A step under way (a dialog it opened runs the event loop) goes on by itself.
    if (!r || r->busy) return;
    // A window whose show is over, or a screen inside a window that is not
    // being shown.
    if (!r->ready && (window->isWindow() || window->window()->property("vkrInShow").toBool())) return;
    if (r != &running_.back()) {
        // A screen shown after this window has its block running.
        r->waiting = true;
        return;
    }
    const Block& b = blocks_[static_cast<std::size_t>(r->block)];
    if (r->step >= b.Steps.size()) {
        const bool mainWindow = window->isWindow();
        EndRunning(window);
        if (mainWindow && window->isVisible()) Close(window, QStringLiteral("left open by its script, closed"));
        return;
    }
    const QString text = b.Steps[r->step++];
    QString why;
    // Apply may show further windows (and add to running_): r is not used after it.
    r->busy = true;
    bool applied = true;
    try {
        applied = Apply(window, text, why);
    } catch (const std::exception& e) {
        // The program's error box, as the user meets it; the user goes on.
        if (Running* after = RunningOf(window)) after->busy = false;
        Application.HandleException(window, e);
    }
    if (Running* after = RunningOf(window)) after->busy = false;
    if (!applied) {
        if (!window) return;
        Running* again = RunningOf(window);
        if (again && why == QLatin1String("not enabled") && again->tries < 20) {
            // A control the program enables once it is done with the last
            // step (a screen's menu switched on again as it goes): a user
            // waits for it.
            ++again->tries;
            --again->step;
            Queue(window, 50);
            return;
        }
        EndRunning(window);
        Close(window, why + QStringLiteral(": ") + text + QStringLiteral(", closed"));
        return;
    }
    if (Running* done = RunningOf(window)) done->tries = 0;
    Queue(window, 0);
}

void DialogScript::Begin(QWidget* dialog, int showing) {
    const QString cls = QString::fromLatin1(dialog->metaObject()->className());
    const QString title = dialog->windowTitle();
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        Block& b = blocks_[i];
        if (b.Used || (b.Heading != cls && b.Heading != title)) continue;
        b.Used = true;
        RunStep(QPointer<QWidget>(dialog), showing, static_cast<int>(i), 0);
        return;
    }
    if (Showing(dialog) == showing)
        Reject(dialog, QStringLiteral("no script, closed"));
    else
        Record(dialog, QStringLiteral("no script, closed"));
}

void DialogScript::RunStep(QPointer<QWidget> dialog, int showing, int block, int step) {
    if (!dialog) return;
    const Block& b = blocks_[static_cast<std::size_t>(block)];
    const bool over = step >= b.Steps.size();
    if (Showing(dialog) != showing) {
        // The dialog was closed (and may be up again for another block).
        if (!over) Record(dialog, QStringLiteral("closed before: ") + b.Steps[step]);
        return;
    }
    if (over) {
        // The block is done; a dialog it left open is closed.
        Reject(dialog, QStringLiteral("left open by its script, closed"));
        return;
    }
    QString why;
    const QString text = b.Steps[step];
    if (!Apply(dialog, text, why)) {
        Reject(dialog, why + QStringLiteral(": ") + text + QStringLiteral(", closed"));
        return;
    }
    // Each step is recorded before it is applied: a click may open (and
    // run) another dialog, whose steps come after it.
    QTimer::singleShot(0, this, [this, dialog, showing, block, step] { RunStep(dialog, showing, block, step + 1); });
}

bool DialogScript::Apply(QWidget* dialog, const QString& step, QString& why) {
    const qsizetype sp = step.indexOf(' ');
    const QString verb = step.left(sp < 0 ? step.size() : sp);
    const QString arg = sp < 0 ? QString() : step.mid(sp + 1).trimmed();
    why = QStringLiteral("not found");

    if (verb == QLatin1String("type")) {
        QLineEdit* edit = nullptr;
        QString text;
        const QList<QLineEdit*> edits = Visible<QLineEdit>(dialog);
        if (arg.startsWith(QLatin1String("after "))) {
            // "after <label> <text>": the label's caption holds no space.
            const QString rest = arg.mid(6).trimmed();
            const qsizetype at = rest.indexOf(' ');
            const QString label = rest.left(at < 0 ? rest.size() : at);
            text = at < 0 ? QString() : rest.mid(at + 1);
            // The label of that caption, else the first whose caption holds
            // it; its edit is the one beside it in its grid, else the next
            // one made after it.
            for (const bool exact : {true, false}) {
                bool seen = false;
                for (QWidget* w : dialog->findChildren<QWidget*>()) {
                    if (!w->isVisibleTo(dialog)) continue;
                    if (auto* l = qobject_cast<QLabel*>(w); l && !seen) {
                        const QString shown = Plain(l->text());
                        const QString bare = QString(shown).remove(QRegularExpression(QStringLiteral("[:：]$")));
                        if (exact ? (shown == label || bare == label) : shown.contains(label)) {
                            seen = true;
                            edit = EditBeside(l);
                            if (edit) break;
                        }
                    }
                    if (auto* e = qobject_cast<QLineEdit*>(w); e && seen) {
                        edit = e;
                        break;
                    }
                }
                if (edit) break;
            }
        } else {
            const qsizetype at = arg.indexOf(' ');
            bool ok = false;
            const int n = arg.left(at < 0 ? arg.size() : at).toInt(&ok);
            text = at < 0 ? QString() : arg.mid(at + 1);
            if (ok && n >= 1 && n <= edits.size()) edit = edits[n - 1];
        }
        if (!edit) return false;
        if (!edit->isEnabled() || edit->isReadOnly()) {
            why = QStringLiteral("not enabled");
            return false;
        }
        const bool secret = edit->echoMode() != QLineEdit::Normal;
        Record(dialog, secret ? step.left(step.size() - text.size()) + QStringLiteral("***") : step);
        Type(edit, text);
        return true;
    }

    if (verb == QLatin1String("choose")) {
        for (QRadioButton* r : Visible<QRadioButton>(dialog))
            if (CaptionIs(r->text(), arg)) {
                if (!r->isEnabled()) {
                    why = QStringLiteral("not enabled");
                    return false;
                }
                Record(dialog, step);
                if (!r->isChecked()) r->click();
                return true;
            }
        for (QComboBox* c : Visible<QComboBox>(dialog)) {
            const int i = c->findText(arg);
            if (i < 0) continue;
            Record(dialog, step);
            c->setCurrentIndex(i);
            emit c->activated(i);
            return true;
        }
        return false;
    }

    if (verb == QLatin1String("check") || verb == QLatin1String("uncheck")) {
        const bool on = verb == QLatin1String("check");
        for (QCheckBox* c : Visible<QCheckBox>(dialog))
            if (CaptionIs(c->text(), arg)) {
                Record(dialog, step);
                if (c->isChecked() != on) c->click();
                return true;
            }
        for (QListWidget* l : Visible<QListWidget>(dialog))
            for (int i = 0; i < l->count(); ++i) {
                QListWidgetItem* it = l->item(i);
                if (!it->text().contains(arg)) continue;
                Record(dialog, step);
                if (it->flags() & Qt::ItemIsUserCheckable)
                    it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
                else
                    it->setSelected(on);
                if (on) l->setCurrentItem(it, QItemSelectionModel::NoUpdate);
                return true;
            }
        return false;
    }

    if (verb == QLatin1String("click")) {
        for (QAbstractButton* b : Visible<QAbstractButton>(dialog))
            if (CaptionIs(b->text(), arg) || (b->text().isEmpty() && b->accessibleName() == arg)) {
                if (!b->isEnabled()) {
                    why = QStringLiteral("not enabled");
                    continue; // another button of the caption may be the one
                }
                Record(dialog, step);
                b->click();
                return true;
            }
        return false;
    }

    if (verb == QLatin1String("menu")) {
        auto* main = qobject_cast<QMainWindow*>(dialog);
        QMenuBar* bar = main ? main->menuBar() : dialog->findChild<QMenuBar*>();
        if (!bar) return false;
        QList<QAction*> actions = bar->actions();
        QAction* item = nullptr;
        for (const QString& part : arg.split('/')) {
            item = nullptr;
            for (QAction* a : actions)
                if (a->isVisible() && !a->isSeparator() && CaptionIs(a->text(), part.trimmed())) {
                    item = a;
                    break;
                }
            if (!item) return false;
            if (!item->isEnabled()) {
                why = QStringLiteral("not enabled");
                return false;
            }
            actions = item->menu() ? item->menu()->actions() : QList<QAction*>();
        }
        if (!item || item->menu()) return false;
        Record(dialog, step);
        item->trigger();
        return true;
    }

    if (verb == QLatin1String("close")) {
        // As the window's close box: a work screen's frame, else the window.
        auto* frame = qobject_cast<QMdiSubWindow*>(dialog->parentWidget());
        Record(dialog, step);
        if (frame)
            frame->close();
        else
            dialog->close();
        return true;
    }

    if (verb == QLatin1String("key")) {
        const QKeySequence keys(arg, QKeySequence::PortableText);
        if (keys.isEmpty() || arg.isEmpty()) {
            why = QStringLiteral("unknown key");
            return false;
        }
        const QKeyCombination k = keys[0];
        // The key goes where the user's focus is in that window: on the field
        // that has it, else on the window's first field (a user keying in a
        // window has clicked into it).
        QWidget* target = dialog->focusWidget();
        if (!target || !dialog->isAncestorOf(target) || !target->isVisible() || !target->isEnabled()) {
            target = dialog;
            for (QLineEdit* e : Visible<QLineEdit>(dialog))
                if (e->isEnabled() && !e->isReadOnly()) {
                    target = e;
                    break;
                }
        }
        if (QApplication::activeWindow() != dialog->window()) QApplication::setActiveWindow(dialog->window());
        if (QApplication::focusWidget() != target && target->focusPolicy() != Qt::NoFocus) target->setFocus();
        Record(dialog, step);
        const QString text = k.key() == Qt::Key_Return ? QStringLiteral("\r") : QString();
        QPointer<QWidget> alive(target);
        // A panel key is a shortcut of its screen: the shortcut map takes it
        // first, as it takes a key of the keyboard; any other goes to the field.
        if (qt_sendShortcutOverrideEvent(target, 0, k.key(), k.keyboardModifiers(), text, false, 1)) return true;
        QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers(), text);
        QCoreApplication::sendEvent(target, &press);
        if (alive) {
            QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers(), text);
            QCoreApplication::sendEvent(alive, &release);
        }
        return true;
    }

    why = QStringLiteral("unknown step");
    return false;
}

std::optional<int> DialogScript::BoxAnswer(const std::string& textBig5, TMsgDlgButtons buttons,
                                           const std::function<void()>& noteBox) {
    static const std::pair<const char*, std::pair<TMsgDlgBtn, int>> kAnswers[] = {
        {"Yes", {mbYes, mrYes}},       {"No", {mbNo, mrNo}},          {"OK", {mbOK, mrOk}},
        {"Cancel", {mbCancel, mrCancel}}, {"Abort", {mbAbort, mrAbort}}, {"Retry", {mbRetry, mrRetry}},
        {"Ignore", {mbIgnore, mrIgnore}}};
    const QString text = Big5ToQString(textBig5);
    const TMsgDlgButtons shown = buttons.Bits() == 0 ? TMsgDlgButtons(mbOK) : buttons;
    for (const Block& b : blocks_) {
        if (!b.Heading.startsWith(QLatin1String("box ")) || b.Steps.size() != 1) continue;
        const QString words = b.Heading.mid(4).trimmed();
        if (words.isEmpty() || !text.contains(words)) continue;
        const QString step = b.Steps.front();
        if (!step.startsWith(QLatin1String("answer "))) continue;
        const QString name = step.mid(7).trimmed();
        for (const auto& [n, answer] : kAnswers) {
            if (name != QLatin1String(n) || !shown.Contains(answer.first)) continue;
            if (noteBox) noteBox();
            const QString line = QStringLiteral("[dialog] box ") + words + QStringLiteral(": ") + step;
            std::ofstream(record_, std::ios::app) << line.toStdString() << "\n";
            return answer.second;
        }
    }
    return std::nullopt;
}

void DialogScript::Record(QWidget* dialog, const QString& text) {
    const QString line = QStringLiteral("[dialog] ") + QString::fromLatin1(dialog->metaObject()->className()) +
                         ' ' + dialog->windowTitle() + QStringLiteral(": ") + text;
    std::ofstream(record_, std::ios::app) << line.toStdString() << "\n";
}

void DialogScript::Close(QWidget* window, const QString& why) {
    Record(window, why);
    window->close();
}

void DialogScript::Reject(QWidget* dialog, const QString& why) {
    Record(dialog, why);
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->done(QDialog::Rejected);
    else if (auto* f = qobject_cast<TForm*>(dialog))
        f->SetModalResult(mrCancel);
    else
        dialog->close();
}

} // namespace vkr
