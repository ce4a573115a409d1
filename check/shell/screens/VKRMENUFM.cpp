/*
 * Builds the check program's menu window and runs what its buttons stand for. The constructor
 * turns each entry of the MenuButtons table into a button and files button and entry under the
 * same name; Click looks both up again and either closes the window, runs a job or opens a screen.
 * RefreshEnabled works out which buttons may be used, after construction, after a change of the
 * re-issue state and after each action. Jobs and screens therefore have to be registered before
 * the window is made. The contact data and the re-issue state are read when the window is shown.
 */
#include "check/shell/screens/VKRMENUFM.h"

#include "Comm/VkrCommonDates.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/screens/ScreenText.h"
#include "components/kdb/GradBtn.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <QFontMetrics>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>

namespace chk {

TVKRMainForm* VKRMainForm = nullptr;

namespace {

QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w = 330) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

// The address is kept in the label's "url" property and read at the click, so it can be replaced
// later without a new connection. The href in the text only makes the label clickable; its value
// is ignored.
QLabel* Link(QWidget* parent, const QString& text, const QString& hint, const std::string& url, int x,
             int y) {
    QLabel* l = Label(parent, text, x, y);
    l->setCursor(Qt::PointingHandCursor);
    l->setToolTip(hint);
    l->setProperty("url", QString::fromStdString(url));
    QObject::connect(l, &QLabel::linkActivated, l,
                     [l](const QString&) { QDesktopServices::openUrl(QUrl(l->property("url").toString())); });
    return l;
}

} // namespace

TVKRMainForm::TVKRMainForm(QWidget* parent) : TForm(parent) {
    setWindowTitle(Q("Teselda-審核軟體"));
    setFixedSize(772 + 20, 415 + 20);
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Label(this, Q("營業稅"), 20, 20, 120);
    Label(this, Q("Teselda"), 20, 44, 120);
    labVersion = Label(this, QString::fromStdString(VersionCaption(gVersion)), 20, 80);
    labVerDate = Label(this, QB(DATE_TIME), 20, 104);
    lbApplyDate = Label(this, QString(), 20, 128);
    Label(this, Q("客服專線："), 20, 170, 120);
    lbHotline = Label(this, QString(), 150, 170, 190);
    Label(this, Q("傳真專線："), 20, 194, 120);
    lbFax = Label(this, QString(), 150, 194, 190);
    Label(this, Q("電子信箱："), 20, 218, 120);
    lbMail = Label(this, QString(), 150, 218, 190);
    Label(this, Q("報稅網站："), 20, 242, 120);
    lbBEXOUrl = Link(this, QString(), Q("連到電子申報網站主網頁"), {}, 150, 242);
    Label(this, Q("繳稅網站："), 20, 266, 120);
    Link(this, "<a href=\"x\">" + QString::fromStdString(PaymentSiteAddress()) + "</a>",
         Q("連到財金公司網路繳稅主網頁"), PaymentSiteAddress(), 150, 266);
    Label(this, Q("Velmora稅務入口網："), 20, 290, 140);
    Link(this, "<a href=\"x\">" + QString::fromStdString(TaxPortalAddress()) + "</a>",
         Q("連到Velmora稅務入口網"), TaxPortalAddress(), 160, 290);
    Link(this, Q("<a href=\"x\">電子發票  節能減碳  省錢又環保</a>"), QString(), EInvoiceSiteAddress(), 20,
         314);
    Label(this, QB(CreditLine()), 20, 338);
    auto* bottom = Label(this, Q("請在進行網路申報時，根據每一統編確實執行步驟一到步驟六"), 10, 395, 770);
    bottom->setStyleSheet("color: blue;");

    // defs_ keeps the address of each table entry, so the table must outlive this window.
    for (const TMenuButton& button : MenuButtons()) {
        auto* b = new TGradBtn(this);
        b->setObjectName(button.Name);
        b->setGeometry(button.Left, button.Top, button.Width, 25);
        b->SetCaption(vkr::B5(button.Caption));
        if (button.Hint) b->setToolTip(Q(button.Hint));
        b->SetBtnFrameSize(2);
        b->SetTxtHilite(0xFFFFFF);
        b->SetTxtShadow(0xC0C0C0);
        b->SetDisabledColor(clGray);
        Scheme(b, button.Scheme);
        // A caption wider than its button is set a little smaller, so it shows whole.
        {
            QFont f = b->font();
            const QString text = vkr::PlainCaption(vkr::Big5ToQString(b->Caption()));
            // Shrinks in half-point steps until the caption fits with 10 pixels to spare or the
            // size is down to 7 points. On a button 150 wide the text may take 140 pixels; from 9
            // points the sizes tried are 8.5, 8, 7.5 and 7.
            while (f.pointSizeF() > 7 && QFontMetrics(f).horizontalAdvance(text) > button.Width - 10)
                f.setPointSizeF(f.pointSizeF() - 0.5);
            b->setFont(f);
        }
        const std::string name = button.Name;
        const TMenuScheme scheme = button.Scheme;
        b->OnMouseEnter = [this, b](QObject*) { Hover(b); };
        b->OnMouseLeave = [this, b, scheme](QObject*) { Scheme(b, scheme); };
        b->OnClick = [this, name](QObject*) { Click(name); };
        buttons_[name] = b;
        defs_[name] = &button;
    }
    // The table must hold an entry of this name, since operator[] gives a null pointer for an
    // unknown one.
    buttons_["GradBtn7"]->setFocus();
    RefreshEnabled();
    VKRMainForm = this;
}

TVKRMainForm::~TVKRMainForm() {
    // Cleared only when it still points here, so a window made later keeps its registration.
    if (VKRMainForm == this) VKRMainForm = nullptr;
}

bool TVKRMainForm::ClaimWindowClass() {
    // Set before the claim, so the handler is in place once the class is held. A window not yet
    // shown is left hidden.
    windowClass_.OnBringToFront = [this] {
        if (isHidden()) return;
        showNormal();
        raise();
        activateWindow();
    };
    return windowClass_.Claim(kWindowClass, vkr::QStringToBig5(windowTitle()));
}

// Colours are numbers with blue in the high byte and red in the low one: 65408 is 0x00FF80, so
// blue 0, green 255, red 128.
void TVKRMainForm::Scheme(TGradBtn* b, TMenuScheme s) {
    if (s == msGreen) {
        b->SetBtnHilite(8454016);
        b->SetBtnShadow(8421440);
        b->SetBeginClr(8043279);
        b->SetEndClr(65408);
    } else {
        b->SetBtnHilite(16051878);
        b->SetBtnShadow(12615808);
        b->SetBeginClr(s == msBlueNavy ? 0x800000 : 16758820);
        b->SetEndClr(0xFFFF00); // aqua
    }
}

// Sets the same four colours as Scheme, so calling Scheme when the mouse leaves restores the
// button completely.
void TVKRMainForm::Hover(TGradBtn* b) {
    b->SetBtnHilite(0x00FFFF); // yellow
    b->SetBtnShadow(4227327);
    b->SetBeginClr(7517436);
    b->SetEndClr(0x00FFFF);
}

TGradBtn* TVKRMainForm::Button(const std::string& name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? nullptr : it->second;
}

void TVKRMainForm::RefreshEnabled() {
    // A button whose job or screen is not built into this program stays
    // disabled; the re-issue also needs a filing without its receipt.
    for (auto& [name, b] : buttons_) {
        const TMenuButton& s = *defs_[name];
        bool on = false;
        if (s.Action == maClose)
            on = true;
        else if (s.Action == maJob)
            on = JobAvailable(s.Job) && (name != "sb004" || reissue_);
        else
            on = MenuScreenAvailable(s.Action);
        b->setEnabled(on);
    }
}

void TVKRMainForm::SetReissue(bool on) {
    reissue_ = on;
    RefreshEnabled();
}

void TVKRMainForm::FormShow() {
    lbApplyDate->setText(QB(ApplyDateCaption()));
    try {
        SetReissue(ReissueAvailable());
    } catch (const std::exception& e) {
        // When the state cannot be determined the re-issue stays off, and the contact data below
        // is still filled in.
        SetReissue(false);
        Application.ShowException(e);
    }
    const ContactBlock c = ContactValues(gSysDate);
    lbHotline->setText(QString::fromStdString(c.Hotline));
    lbFax->setText(QString::fromStdString(c.Fax));
    lbMail->setText(QString::fromStdString(c.Mail));
    lbBEXOUrl->setText("<a href=\"x\">" + QString::fromStdString(c.TaxSite) + "</a>");
    // Text and property must change together, because the click opens the property and not the
    // address shown.
    lbBEXOUrl->setProperty("url", QString::fromStdString(c.TaxSite));
}

void TVKRMainForm::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    FormShow();
}

void TVKRMainForm::Click(const std::string& name) {
    TGradBtn* b = Button(name);
    // isEnabled is also false while the whole window is disabled, so this turns away calls during
    // step seven too.
    if (!b || !b->isEnabled()) return;
    const TMenuButton& s = *defs_[name];
    if (s.Action == maClose) {
        close();
        return;
    }
    // Keeps the same button from starting its action again while events are processed during the
    // run; RefreshEnabled gives it back afterwards.
    b->setEnabled(false);
    if (s.Action == maJob) {
        // The job reports through the callback whether a re-issue is possible, which updates sb004
        // at once.
        RunMenuJob(s.Job, [this](bool on) { SetReissue(on); });
    } else {
        // Step seven keeps the whole window from use while it runs.
        const bool whole = s.Action == maPrintReceipts;
        if (whole) setEnabled(false);
        if (s.Action == maPaymentMethod &&
            MessageDlg(
                vkr::B5("繳稅方式登錄說明：\r\r1.無應納稅額及網際網路繳納稅款之營業人請按取消略過此步驟。\r\r"
                        "2.已赴金融機構繳納稅額之營業人應登入相關繳納資料。\r\r3.尚未繳納稅額之營業人應勾選["
                        "尚未繳納]，並應於繳款期限內赴金融機構繳納。"),
                mtConfirmation, mbOKCancel, 0) != mrOk) {
            // Leaving without OK opens no screen, so the button disabled above has to be released
            // here. The window itself was not disabled on this path.
            RefreshEnabled();
            return;
        }
        try {
            ShowMenuScreen(s.Action);
        } catch (const std::exception& ex) {
            // Handling the error here lets control reach the lines below, which enable the window
            // and the buttons again.
            onVkrExcept(ex);
        }
        if (whole) setEnabled(true);
    }
    RefreshEnabled();
}

void TVKRMainForm::closeEvent(QCloseEvent* e) {
    try {
        DeleteCheckFingerprints();
    } catch (const std::exception& ex) {
        // A failed deletion is shown but does not stop the window from closing.
        Application.ShowException(ex);
    }
    TForm::closeEvent(e);
}

} // namespace chk
