/*
 * Gives programs forms, modal loops, MDI screens and central error handling on top of Qt Widgets.
 * A modal form runs a local event loop, ended by a modal result, a close or the form's
 * destruction; a screen lives in a sub window of Application.MdiArea, or stands alone when there
 * is none. Two event filters watch windows being shown: one places them, the other hides wait
 * windows under a modal window. Constructing a VclApplication installs both, and its notify passes
 * exceptions from event handlers to Application. The filters keep their marks as dynamic
 * properties, so they work on widgets of different classes.
 */
#include "platform/vcl/Forms.h"

#include "platform/core/FontTable.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/vcl/Dialogs.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QLibraryInfo>
#include <QTranslator>
#include <QMdiArea>
#include <QIcon>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <memory>

TApplication Application;

// A form with a parent is still a window of its own; without Qt::Window it would be embedded in
// the parent.
TForm::TForm(QWidget* parent) : QWidget(parent, parent ? Qt::Window : Qt::WindowFlags()) {}

TForm::~TForm() {
    // Ends the loop of a form destroyed while modal; otherwise ShowModal would wait on with no
    // form left to close.
    if (loop_) loop_->exit(mrCancel);
}

TModalResult TForm::ShowModal() {
    modalResult_ = mrNone;
    QEventLoop loop;
    // Points at a local of this call, so it must be cleared before the call returns. A non-null
    // loop_ is how the other methods know that the form is shown modally.
    loop_ = &loop;
    QPointer<TForm> self(this);
    // Set before show(), because the wait window filter reads the modality when the Show event
    // comes.
    setWindowModality(Qt::ApplicationModal);
    show();
    int r = loop.exec();
    // The form was deleted during the loop, so no member may be touched any more; the loop's exit
    // code is the answer.
    if (!self) return r;
    loop_ = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void TForm::SetModalResult(TModalResult r) {
    // mrNone resets the result without ending the loop, so the form stays open.
    modalResult_ = r;
    if (r != mrNone && loop_) loop_->exit(r);
}

void TForm::ShowMdiChild() {
    // The form already has a frame from an earlier call. Form and frame are hidden and shown
    // separately, so both are shown before the frame is brought to the front.
    if (QMdiSubWindow* sub = MdiSubWindow()) {
        show();
        sub->show();
        sub->raise();
        Application.MdiArea->setActiveSubWindow(sub);
        return;
    }
    if (Application.MdiArea) {
        // Drops the window flag the constructor may have set, so that the form can be laid inside
        // a frame.
        setWindowFlags(Qt::Widget);
        QMdiSubWindow* sub = Application.MdiArea->addSubWindow(this);
        // A frame made by addSubWindow deletes itself on closing. That is switched off so that a
        // closed screen can be shown again in the same frame; EndSubWindowWithForm switches it on
        // again for forms that delete themselves.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        PlainSubWindowIcon(sub);
        // Beside a maximized screen it opens maximized too, as MDI windows do.
        QMdiSubWindow* front = Application.MdiArea->activeSubWindow();
        if (front && front->isMaximized())
            sub->showMaximized();
        else
            sub->show();
        // Comes after the show, so that the maximized state it starts from is the one the frame
        // really opened with.
        EndSubWindowWithForm(this, sub);
        Application.MdiArea->setActiveSubWindow(sub);
    } else {
        show();
    }
}

QMdiSubWindow* TForm::MdiSubWindow() const {
    // addSubWindow makes the frame the form's parent. With another parent, or none, the cast gives
    // nullptr.
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TForm::Close() {
    // A refusal leaves the form as it is; having no handler counts as consent.
    if (OnCloseQuery && !OnCloseQuery()) return;
    // The form is not hidden here: ending the loop lets ShowModal do that. A result set earlier is
    // kept, and mrCancel stands in for none.
    if (loop_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        loop_->exit(modalResult_);
        return;
    }
    if (MdiSubWindow()) {
        // close() leads to closeEvent, which would put OnCloseQuery a second time; the flag tells
        // it that the question has been answered.
        closeConfirmed_ = true;
        close();
        closeConfirmed_ = false;
    } else {
        hide();
    }
}

void TForm::closeEvent(QCloseEvent* e) {
    // Closing by the window's close box comes here without passing through Close, so the question
    // is asked here in that case.
    if (!closeConfirmed_ && OnCloseQuery && !OnCloseQuery()) {
        e->ignore();
        return;
    }
    if (loop_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        loop_->exit(modalResult_);
    }
    QWidget::closeEvent(e);
}

void PlainSubWindowIcon(QMdiSubWindow* sub) {
    // A transparent picture is used instead of no icon, since a window without an icon of its own
    // takes the application's.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    sub->setWindowIcon(QIcon(blank));
}

void EndSubWindowWithForm(QWidget* form, QMdiSubWindow* sub) {
    // A form that outlives its closing keeps its frame for the next ShowMdiChild, so nothing is
    // tied together for it.
    if (!form->testAttribute(Qt::WA_DeleteOnClose)) return;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(form, &QObject::destroyed, sub, [sub] { sub->deleteLater(); });
    // When a maximized window goes, the one that comes to the front fills the
    // frame again instead of standing restored at a size it never had.
    auto maximized = std::make_shared<bool>(sub->isMaximized());
    // The state is kept in a bool shared by both handlers because the frame can no longer be asked
    // when destroyed is emitted: just its QObject part is left then. This signal covers the
    // changes after the starting value.
    QObject::connect(sub, &QMdiSubWindow::windowStateChanged, sub,
                     [maximized](Qt::WindowStates, Qt::WindowStates now) { *maximized = now & Qt::WindowMaximized; });
    QMdiArea* area = sub->mdiArea();
    if (!area) return;
    QObject::connect(sub, &QObject::destroyed, area, [area = QPointer<QMdiArea>(area), maximized] {
        if (!*maximized) return;
        // Put off to the next turn of the event loop, so that the area has finished removing the
        // old frame first. The guarded pointer covers an area that is itself gone by then.
        QTimer::singleShot(0, area, [area] {
            if (!area) return;
            QMdiSubWindow* next = area->activeSubWindow();
            const auto open = area->subWindowList(QMdiArea::ActivationHistoryOrder);
            // The list runs from the window activated longest ago to the latest one: if A and then
            // B were used before, last() is B.
            if (!next && !open.isEmpty()) next = open.last();
            if (!next) return;
            next->showMaximized();
            area->setActiveSubWindow(next);
        });
    });
}

TForm* GetParentForm(QWidget* w) {
    // The search starts at the widget itself, so a form is its own parent form. A null widget
    // gives nullptr.
    for (; w; w = w->parentWidget())
        if (auto* f = qobject_cast<TForm*>(w)) return f;
    return nullptr;
}

void TApplication::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    vkr::MessageRequest req;
    req.Text = text;
    req.Caption = caption;
    // The lowest hex digit of the flags holds the buttons and the next one the icon. With the
    // Windows values, MB_YESNO (0x04), MB_ICONQUESTION (0x20) and MB_DEFBUTTON2 (0x100) make
    // 0x124: 0x20 is matched here, 0x04 in the next switch, and the default bit is tested last.
    switch (flags & 0xF0) {
    case MB_ICONERROR:
        req.Type = mtError;
        break;
    case MB_ICONQUESTION:
        req.Type = mtConfirmation;
        break;
    case MB_ICONWARNING:
        req.Type = mtWarning;
        break;
    case MB_ICONINFORMATION:
        req.Type = mtInformation;
        break;
    default:
        req.Type = mtCustom;
        break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        req.Buttons = mbOKCancel;
        break;
    case MB_ABORTRETRYIGNORE:
        req.Buttons = mbAbortRetryIgnore;
        break;
    case MB_YESNOCANCEL:
        req.Buttons = mbYesNoCancel;
        break;
    case MB_YESNO:
        req.Buttons = mbYesNo;
        break;
    case MB_RETRYCANCEL:
        req.Buttons = TMsgDlgButtons(mbRetry) | mbCancel;
        break;
    default:
        req.Buttons = mbOK;
        break;
    }
    req.DefaultSecond = (flags & MB_DEFBUTTON2) != 0;
    // Modal results and the Windows answers share their values.
    return vkr::AskMessage(req);
}

void TApplication::HandleException(QObject* sender, const std::exception& e) {
    // The hook hears of the exception first, whether or not the program has a handler. A handler
    // then replaces the error box instead of adding to it.
    if (vkr::CaughtExceptionNotifier notify = vkr::CaughtExceptionHook()) notify(e);
    if (OnException)
        OnException(sender, e);
    else
        ShowException(e);
}

void TApplication::ShowException(const std::exception& e) {
    MessageDlg(vkr::ExceptionMessage(e), mtError, mbOK, 0);
}

namespace vkr {

bool LoadQtTranslations() {
    static QTranslator* loaded = nullptr;
    // Success is remembered and failure is not: a later call tries again after a failure, but no
    // second translator is installed.
    if (loaded) return true;
    auto* t = new QTranslator(qApp);
    if (!t->load("qtbase_zh_TW", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    loaded = t;
    return true;
}

namespace {

// Where a window opens: a dialog with an owner is placed over it by the
// toolkit; any other window that its code does not place (a form, a dialog
// without an owner) opens centred over the window active when it is shown,
// or on the screen when there is none, and within the screen's free area.
class CentreDialogs final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        // The filter answers false on every path, so the window still gets its Show event.
        if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        // The mark limits this to one placing, so a window opened again stays where the user left
        // it.
        if (!w->isWindow() || w->property("vkrCentred").toBool()) return false;
        // Menus, popups and tool tips are windows to Qt too, but have other types and are left
        // where they open.
        if (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog) return false;
        // Such a window returns before it is marked, so it can still be placed when it is later
        // shown at normal size.
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return false;
        auto* dlg = qobject_cast<QDialog*>(w);
        w->setProperty("vkrCentred", true);
        if (w->testAttribute(Qt::WA_Moved)) return false; // placed by its own code
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QRect free = screen->availableGeometry();
        // A window larger than the screen keeps what it can of it, frame included.
        const QSize frame = w->frameGeometry().size() - w->size();
        // A free area of 1366 by 728 and a frame of 16 by 39 leave room for 1350 by 689, so a
        // window of 1400 by 600 becomes 1350 by 600.
        const QSize room = free.size() - frame;
        if (w->width() > room.width() || w->height() > room.height())
            w->resize(std::min(w->width(), room.width()), std::min(w->height(), room.height()));
        QWidget* owner = QApplication::activeWindow();
        const bool hasOwner = owner && owner != w && owner->isVisible();
        if (dlg && !hasOwner) return false; // the toolkit centres it on the screen
        if (dlg && dlg->parentWidget()) return false;
        QRect r = w->frameGeometry();
        r.moveCenter(hasOwner ? owner->frameGeometry().center() : free.center());
        // right() is the last pixel inside the area, hence the + 1. In an area from 0 to 1365 a
        // frame 400 wide at 1100 moves to 966. The left and top limits are applied last, so a
        // frame too large for the area keeps its upper left corner in view.
        r.moveLeft(std::max(free.left(), std::min(r.left(), free.right() + 1 - r.width())));
        r.moveTop(std::max(free.top(), std::min(r.top(), free.bottom() + 1 - r.height())));
        w->move(r.topLeft());
        return false;
    }
};

// A box or another modal window shown during a run closes the run's wait
// windows first, so that nothing stands over what the user must read; a wait
// window steps on afterwards where the run goes on.
class WaitWindowsUnderBoxes final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        // A wait window may be modal too; its own show must not close the wait windows.
        if (!w->isWindow() || w->windowModality() == Qt::NonModal || IsWaitWindow(w)) return false;
        CloseWaitWindows();
        return false;
    }
};

} // namespace

void CentreOwnerlessDialogs() {
    // One filter serves the whole program. A call before the application object exists does
    // nothing and can be repeated later.
    static CentreDialogs* filter = nullptr;
    if (filter || !qApp) return;
    filter = new CentreDialogs(qApp);
    qApp->installEventFilter(filter);
}

void MarkWaitWindow(QWidget* w) {
    w->setProperty("vkrWaitWindow", true);
}

bool IsWaitWindow(const QWidget* w) {
    return w->property("vkrWaitWindow").toBool();
}

void CloseWaitWindows() {
    // Just the visible ones are marked, so a wait window hidden for another reason is not brought
    // back by its next step. They are hidden, not deleted, because the run still uses them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsWaitWindow(w) && w->isVisible()) {
            w->setProperty("vkrClosedForBox", true);
            w->hide();
        }
}

bool ClosedForBox(QWidget* w) {
    // Reading clears the mark, so one closing is reported once.
    const bool closed = w->property("vkrClosedForBox").toBool();
    w->setProperty("vkrClosedForBox", false);
    return closed;
}

void CloseWaitWindowsUnderBoxes() {
    static WaitWindowsUnderBoxes* filter = nullptr;
    if (filter || !qApp) return;
    filter = new WaitWindowsUnderBoxes(qApp);
    qApp->installEventFilter(filter);
}

VclApplication::VclApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // These calls need qApp, which the base constructor has set. Qt calls the filter installed
    // last first, so the wait windows are hidden before CentreDialogs looks for the active window.
    LoadQtTranslations();
    CentreOwnerlessDialogs();
    CloseWaitWindowsUnderBoxes();
}

bool VclApplication::notify(QObject* receiver, QEvent* e) {
    // Qt does not support exceptions passing through its event loop, so what a handler throws is
    // stopped here. The event then counts as not handled and the program goes on.
    try {
        return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
        Application.HandleException(receiver, ex);
    } catch (...) {
        // What is not a std::exception carries no message that can be read, so it is reported
        // under a fixed text.
        Application.HandleException(receiver, ::Exception("unknown error"));
    }
    return false;
}

void OwnBy(QObject* owned, QObject* owner) {
    if (!owned || !owner) return;
    // Ties the two lifetimes without making owner the parent, so an owned widget is not laid
    // inside it. The guard becomes null when the owned object goes first, which prevents a second
    // delete.
    QPointer<QObject> guard(owned);
    QObject::connect(owner, &QObject::destroyed, [guard]() {
        if (guard) delete guard.data();
    });
}

QString FontFamily(const std::string& big5Name) {
    // An empty name gives an empty family, which leaves the choice to Qt.
    if (big5Name.empty()) return QString();
    return QString::fromStdString(FontFamilyUtf8(big5Name));
}

QFont MakeFont(const std::string& big5Name, int pointSize) {
    QFont f(FontFamily(big5Name));
    // Qt accepts point sizes above 0; with 0 or less the font keeps its default size.
    if (pointSize > 0) f.setPointSize(pointSize);
    return f;
}

} // namespace vkr
