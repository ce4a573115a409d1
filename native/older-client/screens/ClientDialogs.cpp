/*
 * Puts the filing client's dialogs on the screen and keeps them alive while an exchange runs.
 * QtClientWindows is the way in and can be called from a worker thread: questions for the key
 * files or the PIN run on the application's thread while the caller waits, whereas progress
 * windows are posted there and delete themselves when closed. RunExchange moves blocking work off
 * the application's thread and spins an event loop meanwhile, which is what lets both kinds of
 * call be served. The picture and button classes supply the drawings of the animation window.
 */
#include "native/older-client/screens/ClientDialogs.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

namespace qorn {

namespace {

QString Q(const std::string& big5) {
    return vkr::Big5ToQString(big5);
}

// Runs f on the application's thread and waits for it.
template <class F> void OnGuiThread(F f) {
    // On the application's own thread f is called directly, because a blocking queued call to the
    // same thread would deadlock. Without an application f does not run, and the caller's result
    // stays as it was.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

// Runs f on the application's thread without waiting.
template <class F> void PostToGui(F f) {
    // f runs later from the event loop, even when posted from the application's thread, so it must
    // hold its data by value. Without an application it is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, f, Qt::QueuedConnection);
}

// Adds the OK and Cancel row shared by both question dialogs. Cancel is wired to reject here; OK
// is returned unwired, since each dialog has its own check before it accepts.
QPushButton* Buttons(QDialog* d, QVBoxLayout* lay, QPushButton*& cancel) {
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(Q(DialogTexts::Ok()), d);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    cancel = new QPushButton(Q(DialogTexts::Cancel()), d);
    cancel->setObjectName("btnCancel");
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    lay->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return ok;
}

} // namespace

TPathDialog::TPathDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(DialogTexts::PathCaption()));
    resize(374, 198);
    auto* lay = new QVBoxLayout(this);
    title_ = new QLabel(Q(DialogTexts::PathTitle()), this);
    title_->setAlignment(Qt::AlignCenter);
    prompt_ = new QLabel(Q(DialogTexts::PathPrompt()), this);
    edit_ = new QLineEdit(Q(DialogTexts::InitialPath()), this);
    edit_->setObjectName("edtPath");
    lay->addWidget(title_);
    lay->addWidget(prompt_);
    lay->addWidget(edit_);
    ok_ = Buttons(this, lay, cancel_);
    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
}

// Hands the typed path to the search, which decides whether it has all it needs. Until it reports
// Done the dialog stays open, shows the message and may change its title and prompt for the next
// path; empty texts leave the present ones.
void TPathDialog::OnOk() {
    const KeyPathSearch::Result r = search_.Ok(vkr::QStringToBig5(edit_->text()));
    if (r.kind == KeyPathSearch::Outcome::Done) {
        accept();
        return;
    }
    MessageDlgCaption(r.message, r.caption, mtCustom, mbOK);
    if (!r.title.empty()) title_->setText(Q(r.title));
    if (!r.prompt.empty()) prompt_->setText(Q(r.prompt));
}

// Asks for the PIN with hidden input. pin_ is filled only when OK is pressed, so it is to be read
// after the dialog was accepted.
TPinDialog::TPinDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(DialogTexts::PinCaption()));
    resize(374, 198);
    auto* lay = new QVBoxLayout(this);
    auto* title = new QLabel(Q(DialogTexts::PinTitle()), this);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    lay->addWidget(new QLabel(Q(DialogTexts::PinPrompt()), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName("edtPin");
    edit_->setEchoMode(QLineEdit::Password);
    lay->addWidget(edit_);
    QPushButton* cancel = nullptr;
    ok_ = Buttons(this, lay, cancel);
    connect(ok_, &QPushButton::clicked, this, [this] {
        pin_ = vkr::QStringToBig5(edit_->text());
        accept();
    });
    // Enter anywhere in the dialog presses OK.
    connect(edit_, &QLineEdit::returnPressed, ok_, &QPushButton::click);
}

// Shows a progress bar driven by a clock made from the size, not by reports of the transfer. It
// deletes itself on closing, so it must be created with new. The timer ticks ten times a second.
TTransferStatusDlg::TTransferStatusDlg(int size, QWidget* parent) : QDialog(parent), clock_(size) {
    setWindowTitle(Q(TransferStatusTitle()));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(300, 98);
    auto* lay = new QVBoxLayout(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    label_ = new QLabel("0 %", this);
    label_->setAlignment(Qt::AlignCenter);
    lay->addWidget(bar_);
    lay->addWidget(label_);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
    timer_->start();
}

void TTransferStatusDlg::OnTick() {
    ++ticks_;
    // When the clock has run out, the timer stops before the window closes, so no further tick
    // reaches a dialog that is about to be deleted.
    if (!clock_.Tick()) {
        timer_->stop();
        close();
        return;
    }
    bar_->setValue(clock_.Bar());
    label_->setText(QString::fromStdString(clock_.Label()));
}

// Draws a picture by its number: 134 the document, 135 the arrow, any other the globe. Painting
// happens on a 32-bit canvas because QPainter cannot paint on an indexed image; the result is then
// converted to the picture's own format.
CDib::CDib(int resource) {
    // The three pictures: a document, an arrow and a globe, 39 x 34 pixels.
    image_ = QImage(39, 34, resource == 134 ? QImage::Format_RGB888 : QImage::Format_Indexed8);
    if (image_.format() == QImage::Format_Indexed8) {
        QList<QRgb> table;
        // Entry i is (i, i, 255 - i / 2): entry 0 is (0, 0, 255) and entry 255 is (255, 255, 128).
        for (int i = 0; i < 256; ++i)
            table.push_back(qRgb(i, i, 255 - i / 2));
        image_.setColorTable(table);
    }
    QImage canvas(39, 34, QImage::Format_RGB32);
    canvas.fill(QColor(192, 192, 192));
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    if (resource == 134) {
        p.setBrush(Qt::white);
        p.drawRect(10, 4, 19, 26);
        // Draws the text lines at y = 10, 15, 20 and 25.
        for (int y = 10; y < 26; y += 5)
            p.drawLine(13, y, 26, y);
    } else if (resource == 135) {
        p.setBrush(QColor(0, 96, 192));
        const QPoint arrow[] = {{4, 13}, {24, 13}, {24, 6}, {35, 17}, {24, 28}, {24, 21}, {4, 21}};
        p.drawPolygon(arrow, 7);
    } else {
        p.setBrush(QColor(32, 160, 96));
        p.drawEllipse(6, 3, 27, 27);
        p.drawLine(6, 17, 33, 17);
        p.drawEllipse(13, 3, 13, 27);
    }
    // The painter must be finished before the canvas is converted.
    p.end();
    image_ = canvas.convertToFormat(image_.format(), image_.colorTable());
}

// A picture button whose mode decides when it changes its picture. Pictures that are null are
// replaced by the normal one, so Current() has something to draw in each state. Only modes 2 and 3
// react to the pointer passing over.
CDibButton::CDibButton(int mode, const CDib& normal, QWidget* parent, const CDib& selected,
                       const CDib& focused, const CDib& disabled)
    : QAbstractButton(parent), mode_(mode), normal_(normal), selected_(selected.IsNull() ? normal : selected),
      focused_(focused.IsNull() ? normal : focused), disabled_(disabled.IsNull() ? normal : disabled),
      colour_(Qt::black) {
    setMouseTracking(mode == 2 || mode == 3);
}

// A negative coordinate on either axis leaves the position alone; the size follows the normal
// picture in any case.
void CDibButton::Place(int x, int y) {
    if (x >= 0 && y >= 0) move(x, y);
    resize(normal_.Size());
}

void CDibButton::SetCaption(const QString& text, QColor colour) {
    caption_ = text;
    colour_ = colour;
    update();
}

QSize CDibButton::sizeHint() const {
    return normal_.Size();
}

// In mode 1 the order matters: a button held down shows the selected picture even while it has the
// focus. Modes 2 and 3 follow the pointer, mode 4 follows pressed_, and other modes keep the
// normal picture.
const CDib& CDibButton::Current() const {
    switch (mode_) {
    case 1:
        if (isDown()) return selected_;
        if (hasFocus()) return focused_;
        if (!isEnabled()) return disabled_;
        return normal_;
    case 2:
    case 3:
        return hover_ ? selected_ : normal_;
    case 4:
        return pressed_ ? normal_ : selected_;
    default:
        return normal_;
    }
}

void CDibButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), Current().Image());
    if (!caption_.isEmpty()) {
        p.setPen(colour_);
        // The uneven margins, 2 on the left and 5 on the right, move the centred caption 1.5
        // pixels to the left.
        p.drawText(rect().adjusted(2, 0, -5, 0), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    }
}

void CDibButton::enterEvent(QEnterEvent* e) {
    if (mode_ == 2 || mode_ == 3) {
        if (!hover_) {
            hover_ = true;
            update();
        }
        // Mode 3 fires its click as soon as the pointer enters, without a mouse press.
        if (mode_ == 3) click();
    }
    QAbstractButton::enterEvent(e);
}

void CDibButton::leaveEvent(QEvent* e) {
    if (hover_) {
        hover_ = false;
        update();
    }
    QAbstractButton::leaveEvent(e);
}

// Losing the focus also drops the hover picture, even with the pointer still over the button; it
// returns when the pointer enters again.
void CDibButton::focusOutEvent(QFocusEvent* e) {
    if (hover_) {
        hover_ = false;
        update();
    }
    QAbstractButton::focusOutEvent(e);
}

void CDibButton::mousePressEvent(QMouseEvent* e) {
    if (mode_ == 4 && e->button() == Qt::LeftButton) {
        // The flag reads the other way round: clearing pressed_ is what makes Current() return the
        // selected picture.
        pressed_ = false;
        update();
    }
    QAbstractButton::mousePressEvent(e);
}

// Builds an animation from five fixed pictures that are shown and hidden in turn. A document and a
// globe share the left place, another pair shares the right one, and the arrow lies between them.
// Like the status dialog it deletes itself on closing and must be created with new.
TTransferAnimationDlg::TTransferAnimationDlg(int mark, QWidget* parent) : QDialog(parent), mark_(mark) {
    setWindowTitle(Q(AnimationTitle()));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(238, 86);
    const CDib doc(134), arrow(135), globe(136);
    struct Place {
        const CDib* picture;
        int x, y;
    };
    const Place places[5] = {
        {&doc, 15, 24}, {&globe, 15, 24}, {&arrow, 95, 24}, {&globe, 170, 24}, {&doc, 170, 24}};
    for (int i = 0; i < 5; ++i) {
        auto* b = new CDibButton(1, *places[i].picture, this);
        b->setObjectName(QString("Btn%1").arg(i + 1));
        b->Place(places[i].x, places[i].y);
        buttons_[static_cast<std::size_t>(i)] = b;
    }
    // The start shows the document on the left and the globe on the right.
    buttons_[1]->hide();
    buttons_[2]->hide();
    buttons_[4]->hide();
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, [this] { OnTick(); });
    timer_->start();
}

// Each step names one picture to show and one to hide, as indexes from 0 to 4. The end of the
// transfer is polled after the step, so the window closes at the first half-second tick that finds
// it done.
void TTransferAnimationDlg::OnTick() {
    const AnimationSteps::Step s = steps_.Tick();
    buttons_[static_cast<std::size_t>(s.show)]->show();
    buttons_[static_cast<std::size_t>(s.hide)]->hide();
    if (TransferDone(mark_)) {
        timer_->stop();
        close();
    }
}

// The dialog lives entirely on the application's thread, and its files are taken out before it is
// destroyed. Writing to out by reference works because OnGuiThread waits. The result is empty
// after Cancel or without an application.
std::optional<KeyFiles> QtClientWindows::AskKeyFiles() {
    std::optional<KeyFiles> out;
    OnGuiThread([&] {
        TPathDialog d;
        if (d.exec() == QDialog::Accepted) out = d.TakeFiles();
    });
    return out;
}

// An empty optional means cancelled or no application; an accepted dialog gives a value even when
// the PIN is an empty text.
std::optional<std::string> QtClientWindows::AskPin() {
    std::optional<std::string> out;
    OnGuiThread([&] {
        TPinDialog d;
        if (d.exec() == QDialog::Accepted) out = d.Pin();
    });
    return out;
}

void QtClientWindows::ShowTransferStatus(int size) {
    PostToGui([size] { (new TTransferStatusDlg(size))->show(); });
}

void QtClientWindows::ShowAnimation(int mark) {
    PostToGui([mark] { (new TTransferAnimationDlg(mark))->show(); });
}

void QtClientWindows::BringToFront(const std::string& title) {
    // The title is converted before posting, since the caller's string may be gone when the lambda
    // runs. Only the first visible window with exactly this title is raised.
    const QString want = Q(title);
    PostToGui([want] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle() == want) {
                w->showNormal();
                w->raise();
                w->activateWindow();
                return;
            }
        }
    });
}

// Off the application's thread, or without an application, the work simply runs in place.
// Otherwise a worker runs it while the local loop keeps windows painting and answers the worker's
// own calls to AskPin or AskKeyFiles, which would otherwise wait for ever on a blocked thread.
int QtClientWindows::RunExchange(const std::function<int()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return work();
    int result = -1;
    QEventLoop loop;
    std::thread worker([&] {
        result = work();
        // The quit is queued, so work that ends before exec starts still stops the loop; a direct
        // call that early would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Joining before the return makes sure the worker no longer uses result or loop, both of which
    // live on this stack.
    worker.join();
    return result;
}

} // namespace qorn
