#include "platform/vcl/DialogScript.h"

#include "platform/vcl/Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <fstream>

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

bool DialogScript::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->isModal() && !w->property("vkrScripted").toBool()) {
            // Once the window is up, as a user would meet it.
            w->setProperty("vkrScripted", true);
            QPointer<QWidget> dialog(w);
            const int showing = Showing(w);
            QTimer::singleShot(0, this, [this, dialog, showing] {
                if (dialog) Begin(dialog, showing);
            });
        }
    } else if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->property("vkrScripted").toBool()) {
            w->setProperty("vkrScripted", false);
            w->setProperty("vkrShowing", Showing(w) + 1);
        }
    }
    return QObject::eventFilter(watched, event);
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
            bool seen = false;
            for (QWidget* w : dialog->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(dialog)) continue;
                if (auto* l = qobject_cast<QLabel*>(w); l && Plain(l->text()).contains(label)) seen = true;
                if (auto* e = qobject_cast<QLineEdit*>(w); e && seen) {
                    edit = e;
                    break;
                }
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
            if (CaptionIs(b->text(), arg)) {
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

    why = QStringLiteral("unknown step");
    return false;
}

void DialogScript::Record(QWidget* dialog, const QString& text) {
    const QString line = QStringLiteral("[dialog] ") + QString::fromLatin1(dialog->metaObject()->className()) +
                         ' ' + dialog->windowTitle() + QStringLiteral(": ") + text;
    std::ofstream(record_, std::ios::app) << line.toStdString() << "\n";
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
