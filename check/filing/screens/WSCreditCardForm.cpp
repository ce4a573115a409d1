/*
 * Takes the card holder's ID, the card number and the expiry, and pays through pay_, which lives
 * as long as the window. The constructor builds the form and creates the card API, InitCreditCard
 * supplies the amount and office codes, and PayClick pays and shows the message.
 * ShowCreditCardWindow keeps that order and reads the result after the window has closed.
 */
#include "check/filing/screens/WSCreditCardForm.h"

#include "Comm/VkrCommon.h"
#include "check/filing/VKRWD250.h"
#include "platform/core/Big5.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace chk {

namespace {
QString Q(const std::string& big5) {
    return vkr::Big5ToQString(big5);
}
} // namespace

TWSCreditCard::TWSCreditCard(QWidget* parent, int thisYear) : QDialog(parent) {
    setWindowTitle("WSCreditCard");
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QString::fromUtf8("信用卡繳稅")));
    v->addWidget(new QLabel(QString::fromUtf8("請注意－若使用信用卡繳稅，部份銀行可能酌收手續費或其它費用")));
    v->addWidget(new QLabel(
        QString::fromUtf8("若您的信用卡發卡機構未加入本次繳稅服務，請使用其他發卡機構之信用卡進行授權。")));
    auto* f = new QFormLayout;
    edHolder = new QLineEdit;
    edHolder->setMaxLength(10);
    // The validator admits lower case too, because the handler below turns typed letters into
    // capitals.
    edHolder->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z0-9]*"), edHolder));
    connect(edHolder, &QLineEdit::textEdited, edHolder, [this](const QString& t) {
        const int pos = edHolder->cursorPosition();
        // setText does not emit textEdited, so this handler does not call itself. It does move the
        // cursor to the end, which is why the position is saved before and restored after.
        edHolder->setText(t.toUpper());
        edHolder->setCursorPosition(pos);
    });
    f->addRow(QString::fromUtf8("持卡人身份證號碼："), edHolder);
    lbAmount = new QLabel;
    f->addRow(QString::fromUtf8("應繳納稅額："), lbAmount);
    lbOrg = new QLabel;
    f->addRow(QString::fromUtf8("縣市鄉鎮機關代碼："), lbOrg);
    edCardNo = new QLineEdit;
    edCardNo->setMaxLength(16);
    edCardNo->setEchoMode(QLineEdit::Password);
    f->addRow(QString::fromUtf8("信用卡卡號（Credit Card No）："), edCardNo);
    auto* h = new QHBoxLayout;
    cbMonth = new QComboBox;
    for (int m = 1; m <= 12; ++m)
        cbMonth->addItem(QString::asprintf("%02d", m));
    cbYear = new QComboBox;
    // A thisYear of 0, the default, means the current year; another value fixes the start of the
    // list.
    for (const std::string& y : TCreditCardPay::YearList(thisYear ? thisYear : QDate::currentDate().year()))
        cbYear->addItem(QString::fromStdString(y));
    h->addWidget(cbMonth);
    h->addWidget(new QLabel(QString::fromUtf8("月／ 20")));
    h->addWidget(cbYear);
    h->addWidget(new QLabel(QString::fromUtf8("年")));
    f->addRow(QString::fromUtf8("到期日（Valid Date）："), h);
    v->addLayout(f);
    lbMessage = new QLabel;
    v->addWidget(lbMessage);
    lbPaid = new QLabel;
    lbPaid->hide();
    v->addWidget(lbPaid);
    v->addWidget(new QLabel(QString::fromUtf8("欲查詢您的繳稅記錄請到財金公司網站查詢")));
    // The inquiry page opens only as an address of the configured service.
    const QString inquiry = Q(PaymentPageUrl("/Inquiry.aspx"));
    // Without an address the label stays empty and offers no link. The address is escaped because
    // the label reads its text as HTML.
    lbInquiry = new QLabel(inquiry.isEmpty() ? QString()
                                             : "<a href=\"" + inquiry.toHtmlEscaped() + "\">" +
                                                   inquiry.toHtmlEscaped() + "</a>");
    connect(lbInquiry, &QLabel::linkActivated, this,
            [](const QString& url) { OpenServiceLink(vkr::QStringToBig5(url)); });
    v->addWidget(lbInquiry);
    auto* b = new QHBoxLayout;
    btnPay = new QPushButton(QString::fromUtf8("確定"));
    btnCancel = new QPushButton(QString::fromUtf8("取消"));
    b->addWidget(btnPay);
    b->addWidget(btnCancel);
    v->addLayout(b);
    connect(btnPay, &QPushButton::clicked, this, &TWSCreditCard::PayClick);
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        // The card API is released before the dialog closes.
        pay_.DestroyCardApi();
        reject();
    });
    pay_.CreateCardApi();
}

void TWSCreditCard::InitCreditCard(const TCreditCardInit& init) {
    pay_.InitCreditCard(init);
    long long amount = 0;
    try {
        // An amount that is no number, or too large for the type, shows as 0. This concerns the
        // label only, as pay_ was given init itself.
        amount = std::stoll(init.TaxAmount);
    } catch (...) {
    }
    lbAmount->setText(Q(ListMoneyF(vkr::Currency::FromWhole(amount))) + QString::fromUtf8("元"));
    lbOrg->setText(Q(init.CityID + " " + init.OrgID));
}

void TWSCreditCard::PayClick() {
    // Without a card API the click does nothing, and the input stays.
    if (!pay_.HasApi()) return;
    // The year goes first, although the form shows the month before it.
    const std::string expiry =
        TCreditCardPay::Expiry(cbYear->currentText().toStdString(), cbMonth->currentText().toStdString());
    const std::string msg =
        pay_.PayTaxCard(vkr::QStringToBig5(edHolder->text()), edCardNo->text().toStdString(), expiry);
    // The card number is wiped after the attempt whatever its outcome, so another try needs it
    // typed again.
    edCardNo->clear();
    lbMessage->setText(Q(msg));
    // Once pay_ withdraws the pay button no second payment can be started here, and the cancel
    // button is relabelled as a close button.
    if (pay_.PayButtonHidden) {
        btnPay->hide();
        btnCancel->setText(QString::fromUtf8("關閉"));
    }
    if (!pay_.PaidAmount.empty()) {
        lbPaid->setText(QString::fromUtf8("已繳納稅額：") + Q(pay_.PaidAmount));
        lbPaid->show();
    }
}

TCreditCardResult ShowCreditCardWindow(const TCreditCardInit& init) {
    TWSCreditCard w;
    w.InitCreditCard(init);
    w.exec();
    // The result is returned by value, since pay_ ends together with the window.
    return w.Result();
}

} // namespace chk
