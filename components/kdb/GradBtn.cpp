/*
 * Draws and runs a push button with a gradient face, and a background widget that tiles a picture.
 * The button's setters store a value and ask for a repaint; Render builds the face from those
 * fields in the order gradient, frame, caption, picture and focus line, and paintEvent copies the
 * result. Press and Release keep down_ and the optional colour swap in step for the mouse, while a
 * completed mouse click, Enter and the caption's shortcut meet in Click. Click releases the
 * button, lets pending events run, hands on the modal result and then calls OnClick, so the button
 * must outlive its own handler.
 */
#include "components/kdb/GradBtn.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

using vkr::B5;

// Red sits in the low byte and blue in the third, so 0x800000 is a half-bright blue. Higher bytes
// are ignored.
QColor ToQColor(TColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The 64-bit product cannot overflow, and the division truncates toward zero: 128 * -127 / 255
// gives -63. A zero divisor gives 0.
int vkr::Muldv(int x, int y, int z) {
    return z == 0 ? 0 : int((long long)x * (long long)y / z);
}

// Yields the caption as it appears on screen, for measuring: "A&&B &C" becomes "A&B C". An "&" at
// the very end has nothing to mark and stays.
QString vkr::PlainCaption(const QString& caption) {
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            // "&&" stands for one "&"; a single "&" marks the accelerator.
            if (caption[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

namespace {

// Gives the colour of step i on the way from begin; the differences may be negative. Red going
// from 255 to 128 has dr = -127: step 128 of 255 gives 255 - 63 = 192, and step 255 reaches 128
// exactly.
QColor Mix(TColor begin, int dr, int dg, int db, int i, int steps) {
    const int r = (int(begin & 0xFF) + vkr::Muldv(i, dr, steps)) & 0xFF;
    const int g = (int((begin >> 8) & 0xFF) + vkr::Muldv(i, dg, steps)) & 0xFF;
    const int b = (int((begin >> 16) & 0xFF) + vkr::Muldv(i, db, steps)) & 0xFF;
    return QColor(r, g, b);
}

} // namespace

TGradBtn::TGradBtn(QWidget* parent) : QWidget(parent) {
    resize(75, 25);
    // Qt no longer clears the area before painting, so paintEvent has to cover all of it; the
    // image from Render is as large as the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setFont(vkr::MakeFont(B5("新細明體"), 12));
}

// field refers to the member to change, so one body can serve several colours. An equal value
// costs no repaint.
void TGradBtn::SetColor(TColor& field, TColor c) {
    if (field == c) return;
    field = c;
    update();
}

// The limit leaves at least ten pixels inside the frame: at 75 by 25 it is 12 - 5 = 7. A larger
// value is ignored and the old one stays. The size at the time of the call counts, so the button
// should be sized first.
void TGradBtn::SetBtnFrameSize(int v) {
    if (v <= width() / 2 - 5 && v <= height() / 2 - 5) frameSize_ = v;
    update();
}

void TGradBtn::SetGradient(TGradientStyle g) {
    if (g == gradient_) return;
    gradient_ = g;
    update();
}

void TGradBtn::SetStyle(TTextStyle s) {
    if (s == textStyle_) return;
    textStyle_ = s;
    update();
}

void TGradBtn::SetShade(TShadeType s) {
    if (s == shade_) return;
    shade_ = s;
    update();
}

void TGradBtn::SetJustify(TJustification j) {
    if (j == justify_) return;
    justify_ = j;
    update();
}

// Replaces colours, gradient, text style, shade and font in one go, so individual settings of
// these must follow the call to survive.
void TGradBtn::SetPreset(TPreset p) {
    struct Look {
        TColor begin, end;
        TGradientStyle g;
        TTextStyle t;
        TShadeType s;
        const char* font;
        int size;
        bool bold;
        TColor fontColor, txtHi, txtSh, btnHi, btnSh, disabled;
    };
    // Indexed directly by the preset, so the rows must keep the order of the TPreset values and p
    // must have a row here.
    static const Look looks[] = {
        {0x800000, 0xFFFF00, gsVertCenter, tsRaised, stLight, "MS Sans Serif", 8, false, clBlack,
         clBtnHighlight, clBtnShadow, clBtnHighlight, clBtnShadow, clGray},
        {0x00FFFF, 0x008080, gsVertical, tsRaised, stHeavy, "Arial", 10, true, 0x00BBBB, 0xBFFFFF, 0x007171,
         0xB3FFFF, 0x616161, 0x00BBBB},
        {0x000000, 0x00FF00, gsRectangle, tsRaised, stLight, "Courier", 8, false, clGreen, 0xACFFAC, 0x004000,
         clBtnHighlight, clBtnShadow, clOlive},
        {0xCECECE, 0x5F5F5F, gsVertical, tsInset, stHeavy, "Times New Roman", 10, true, clBlack,
         clBtnHighlight, clBtnShadow, 0xFFFFFF, 0x000000, clGray},
        {0x00FFFF, 0x0000FF, gsHorizontal, tsRaised, stHeavy, "MS Sans Serif", 8, true, 0x000040, 0xCFE7E6,
         0x0058B0, clBtnHighlight, clBtnShadow, clGray},
        {0xCEFFFF, 0x92C2C2, gsElliptic, tsNormal, stLight, "Verdana", 9, false, clMaroon, 0xEFFFFF, 0x92C2C2,
         0xEFFFFF, 0x92C2C2, clOlive},
    };
    const Look& l = looks[p];
    beginColor_ = l.begin;
    endColor_ = l.end;
    gradient_ = l.g;
    textStyle_ = l.t;
    shade_ = l.s;
    QFont f(QString::fromLatin1(l.font), l.size);
    f.setBold(l.bold);
    setFont(f);
    fontColor_ = l.fontColor;
    txtHilite_ = l.txtHi;
    txtShadow_ = l.txtSh;
    btnHilite_ = l.btnHi;
    btnShadow_ = l.btnSh;
    disabledColor_ = l.disabled;
    // This preset also switches off the colour swap on pressing; the others leave swapColors_ as
    // it was.
    if (p == BrassedOff) swapColors_ = false;
    preset_ = p;
    update();
}

// Asking for the current kind returns early and keeps the picture, while a different kind drops
// it, so SetPicture belongs after SetKind.
void TGradBtn::SetKind(TBitBtnKind k) {
    if (k == kind_) return;
    kind_ = k;
    // The kinds' glyphs are not shipped; a kind clears the picture.
    picture_ = QPixmap();
    update();
}

// A strip of 32 by 16 gives its left 16 by 16; a picture taller than it is wide is kept whole.
void TGradBtn::SetPicture(const QPixmap& p) {
    // A glyph strip holds its images side by side: the first square is used.
    picture_ = p.isNull() ? QPixmap() : p.copy(0, 0, std::min(p.width(), p.height()), p.height());
    update();
}

std::string TGradBtn::Caption() const {
    return vkr::QStringToBig5(caption_);
}

void TGradBtn::SetCaption(const std::string& big5) {
    caption_ = vkr::Big5ToQString(big5);
    UpdateShortcut();
    update();
}

// The old shortcut is released first, or its key would go on clicking the button. "&Save" grabs
// Alt+S; a caption without an accelerator leaves the id at 0, meaning none is held.
void TGradBtn::UpdateShortcut() {
    if (shortcutId_) releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    QKeySequence seq = QKeySequence::mnemonic(caption_);
    if (!seq.isEmpty()) shortcutId_ = grabShortcut(seq);
}

QImage TGradBtn::Render() const {
    const int W = width(), H = height();
    // At least 1 by 1, because QPainter cannot begin on a null image.
    QImage img(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font());
    const int dR = int(endColor_ & 0xFF) - int(beginColor_ & 0xFF);
    const int dG = int((endColor_ >> 8) & 0xFF) - int((beginColor_ >> 8) & 0xFF);
    const int dB = int((endColor_ >> 16) & 0xFF) - int((beginColor_ >> 16) & 0xFF);
    switch (gradient_) {
    case gsHorizontal:
        for (int i = 0; i <= 255; ++i) {
            // Each strip ends where the next one starts, and the last ends at W, so no column is
            // left out. On a narrow button many strips are empty: at W = 75, i = 0 to 2 cover
            // nothing and i = 3 fills column 0.
            int a = vkr::Muldv(i, W, 256), b = vkr::Muldv(i + 1, W, 256);
            p.fillRect(QRect(a, 0, b - a, H), Mix(beginColor_, dR, dG, dB, i, 255));
        }
        break;
    case gsVertical:
        for (int i = 0; i <= 255; ++i) {
            int a = vkr::Muldv(i, H, 256), b = vkr::Muldv(i + 1, H, 256);
            p.fillRect(QRect(0, a, W, b - a), Mix(beginColor_, dR, dG, dB, i, 255));
        }
        break;
    case gsElliptic:
        p.setPen(Qt::NoPen);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Paints from the outside in, each ellipse covering the middle of the one before. At W =
        // 75 the first spans -25 to 100 and the last 25 to 50; reaching a third beyond the sides
        // lets the first one cover the corners.
        for (int i = 0; i <= 40; ++i) {
            p.setBrush(Mix(beginColor_, dR, dG, dB, i, 40));
            const int rx = (W + W / 3 + W / 3) * i / 100, ry = (H + H / 3 + H / 3) * i / 100;
            const int l = -(W / 3) + rx, t = -(H / 3) + ry, r = W + W / 3 - rx, b = H + H / 3 - ry;
            p.drawEllipse(QRect(l, t, r - l, b - t));
        }
        break;
    case gsRectangle: {
        // Each rectangle overpaints the inside of the previous one, leaving a rim of it. The extra
        // 2 keeps the last from coming out empty: at W = 75 it covers columns 37 and 38.
        double l = 0, t = 0, r = W + 2, b = H + 2;
        const double sx = W / 2.0 / 255, sy = H / 2.0 / 255;
        for (int i = 0; i <= 255; ++i) {
            l += sx;
            r -= sx;
            t += sy;
            b -= sy;
            p.fillRect(QRect(QPoint(int(l), int(t)), QPoint(int(r) - 1, int(b) - 1)),
                       Mix(beginColor_, dR, dG, dB, i, 255));
        }
        break;
    }
    case gsVertCenter: {
        const int h = H / 2;
        if (h == 0) break;
        // Works from both edges toward the middle: at H = 25, h is 12 and both fills of the last
        // step land on row 12 in the end colour.
        for (int i = 0; i <= h; ++i) {
            QColor c = Mix(beginColor_, dR, dG, dB, i, h);
            p.fillRect(QRect(0, i, W, 1), c);
            p.fillRect(QRect(0, H - 1 - i, W, 1), c);
        }
        break;
    }
    case gsHorizCenter: {
        const int w = W / 2;
        if (w == 0) break;
        for (int i = 0; i <= w; ++i) {
            QColor c = Mix(beginColor_, dR, dG, dB, i, w);
            p.fillRect(QRect(i, 0, 1, H), c);
            p.fillRect(QRect(W - 1 - i, 0, 1, H), c);
        }
        break;
    }
    }
    // The frame.
    const QColor hi = ToQColor(down_ ? btnShadow_ : btnHilite_),
                 sh = ToQColor(down_ ? btnHilite_ : btnShadow_);
    // Draws one-pixel rings from the outside in. While the button is down, hi and sh have traded
    // places, which makes the raised edge look sunken.
    for (int k = 0; k < frameSize_; ++k) {
        p.fillRect(QRect(k, k, W - 2 * k, 1), hi);
        p.fillRect(QRect(k, k, 1, H - 2 * k), hi);
        p.fillRect(QRect(k, H - 1 - k, W - 2 * k, 1), sh);
        p.fillRect(QRect(W - 1 - k, k, 1, H - 2 * k), sh);
    }
    // The caption.
    const int d = down_ ? 1 : 0;
    // Measured without the accelerator marks, since drawText is given the raw caption and
    // TextShowMnemonic takes them out.
    const QString plain = vkr::PlainCaption(caption_);
    QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(plain);
    const int pw = picture_.isNull() ? 0 : picture_.width();
    const int th = std::max(fm.height(), picture_.isNull() ? 0 : picture_.height());
    int x = 0;
    const int y = d + (H - th) / 2;
    switch (justify_) {
    case jLeft:
        x = pw + d + 2;
        break;
    case jCenter:
        x = d + (W - tw - pw) / 2;
        break;
    case jRight:
        x = W + d - tw - pw - 2;
        break;
    }
    // Draws one copy of the caption, shifted by dx and dy. The copies for the relief come first
    // and the unshifted text last, so that it lies on top.
    auto text = [&](int dx, int dy, TColor c) {
        p.setPen(ToQColor(c));
        p.drawText(QRect(x + pw + dx, y + dy, tw + 1, fm.height()), Qt::TextShowMnemonic | Qt::AlignLeft,
                   caption_);
    };
    if (!caption_.isEmpty()) {
        if (isEnabled() && textStyle_ == tsNormal) {
            text(0, 0, fontColor_);
        } else if (isEnabled() && textStyle_ == tsRaised) {
            text(-1, -1, txtHilite_);
            if (shade_ == stHeavy) text(1, 1, txtShadow_);
            text(0, 0, fontColor_);
        } else {
            // Inset text comes here, and so does disabled text of whatever style. Shadow above
            // left and highlight below right is the reverse of the raised look.
            if (shade_ == stHeavy) text(-1, -1, txtShadow_);
            text(1, 1, txtHilite_);
            text(0, 0, isEnabled() ? fontColor_ : disabledColor_);
        }
    }
    if (!picture_.isNull()) p.drawPixmap(x - 2, (H - picture_.height()) / 2, picture_);
    if (showFocus_ && hasFocus()) {
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(2, 2), QPoint(W - 3, H - 3)));
    }
    return img;
}

void TGradBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Render());
}

void TGradBtn::Swap() {
    if (swapColors_) std::swap(beginColor_, endColor_);
}

// Press and Release swap only when down_ really changes, so the swaps come in pairs and repeated
// calls cannot leave the colours reversed.
void TGradBtn::Press() {
    if (!down_) {
        down_ = true;
        Swap();
    }
    update();
}

void TGradBtn::Release() {
    if (down_) {
        down_ = false;
        Swap();
    }
    update();
}

void TGradBtn::Click() {
    clicked_ = true;
    // Colours swapped by the press go back; a click from the keyboard had
    // none swapped.
    Release();
    // Gives the repaint requested by Release a chance to show before the handler runs, which may
    // take long.
    Application.ProcessMessages();
    // Set before OnClick, so the handler runs with the form's result already in place. A value of
    // 0 or less leaves the form alone.
    if (modalResult_ > 0)
        if (TForm* f = GetParentForm(this)) f->SetModalResult(modalResult_);
    if (OnClick) OnClick(this);
}

// A press of any mouse button takes the focus, but only the left one starts a click.
void TGradBtn::mousePressEvent(QMouseEvent* e) {
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton) return;
    leftHeld_ = true;
    inside_ = true;
    Press();
}

// Acts only when the pointer crosses the edge. Qt holds back enter and leave events while a
// pressed button has the mouse, so the two callbacks are made from here in the meantime;
// enterEvent and leaveEvent test leftHeld_ to stay out of it.
void TGradBtn::mouseMoveEvent(QMouseEvent* e) {
    if (!leftHeld_) return;
    const bool in = rect().contains(e->position().toPoint());
    if (in == inside_) return;
    inside_ = in;
    // Leaving while held acts as a release, coming back as a press.
    if (in) {
        Press();
        if (OnMouseEnter) OnMouseEnter(this);
    } else {
        Release();
        if (OnMouseLeave) OnMouseLeave(this);
    }
}

void TGradBtn::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !leftHeld_) return;
    // Cleared before Click, which runs pending events and the handler; the mouse no longer counts
    // as held during those.
    leftHeld_ = false;
    if (down_ && rect().contains(e->position().toPoint())) Click();
    // clicked_ shows that Click has run and has released the button already. Otherwise the press
    // ended outside and is released here without a click.
    if (clicked_)
        clicked_ = false;
    else
        Release();
}

void TGradBtn::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (!leftHeld_ && OnMouseEnter) OnMouseEnter(this);
}

void TGradBtn::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (!leftHeld_ && OnMouseLeave) OnMouseLeave(this);
}

void TGradBtn::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Click();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The key grabbed in UpdateShortcut arrives as this event. While the button is disabled it goes to
// QWidget and causes no click.
bool TGradBtn::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && isEnabled()) {
        Click();
        return true;
    }
    return QWidget::event(e);
}

void TGradBtn::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Render picks the caption's colour and relief by the enabled state.
    if (e->type() == QEvent::EnabledChange) update();
}

TBackground::TBackground(QWidget* parent) : QWidget(parent) {
    // The background fills its parent.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

// Returning false lets the parent go on to handle its own resize. Comparing with parentWidget()
// ignores a former parent that still has the filter installed.
bool TBackground::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void TBackground::SetPicture(const QPixmap& p) {
    picture_ = p;
    update();
}

// Returns the stored picture itself for drawing on, creating a white one of the widget's size when
// there is none. Drawing through the reference causes no repaint, so the caller has to ask for
// one.
QPixmap& TBackground::GetCanvas() {
    if (picture_.isNull()) {
        picture_ = QPixmap(std::max(width(), 1), std::max(height(), 1));
        picture_.fill(Qt::white);
    }
    return picture_;
}

void TBackground::paintEvent(QPaintEvent*) {
    // The picture's size is the loop step below, and a step of 0 would never end. A picture 100
    // high in a widget 250 high gives rows at 0, 100 and 200, the last one clipped.
    if (picture_.isNull() || picture_.width() <= 0 || picture_.height() <= 0) return;
    QPainter p(this);
    for (int y = 0; y < height(); y += picture_.height())
        for (int x = 0; x < width(); x += picture_.width())
            p.drawPixmap(x, y, picture_);
}
