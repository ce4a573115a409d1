#pragma once
// The credit-card payment window: the card holder's ID, the card number and
// the expiry, paid through TCreditCardPay.

#include "check/filing/WSCreditCard.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace chk {

class TWSCreditCard : public QDialog {
    Q_OBJECT
public:
    explicit TWSCreditCard(QWidget* parent = nullptr, int thisYear = 0);
    void InitCreditCard(const TCreditCardInit& init);
    TCreditCardResult Result() const { return pay_.Result; }

    // "確定".
    void PayClick();

    QLineEdit* edHolder;
    QLineEdit* edCardNo;
    QComboBox* cbMonth;
    QComboBox* cbYear;
    QLabel* lbAmount;
    QLabel* lbOrg;
    QLabel* lbMessage;
    QLabel* lbPaid;
    QLabel* lbInquiry;
    QPushButton* btnPay;
    QPushButton* btnCancel;

private:
    TCreditCardPay pay_;
};

// Shows the window modally and answers its result.
TCreditCardResult ShowCreditCardWindow(const TCreditCardInit& init);

} // namespace chk
