/*
 * Asks for the filing period and closes with mrOk only after the month has been checked and
 * IniCheck has accepted the period. The constructor proposes DefaultPeriod, and both the button
 * and the Enter key lead to Button1Click, which reads the field through PeriodText. Each failed
 * check returns the focus to the field and leaves the window open. The first showing also queues
 * the announcement from NoticeFile, which a caller can change or empty beforehand.
 */
#include "check/shell/screens/VKRWS003Form.h"

#include "Comm/VkrCommonDates.h"
#include "check/shell/VKRWS003.h"
#include "check/shell/screens/ScreenText.h"
#include "check/shell/screens/TextView.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace chk {

TWS003::TWS003(QWidget* parent) : TForm(parent) {
    setWindowTitle(Q("(VKRWS003)申報年月選擇"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(Q("所屬年月份："), this), 0, 0);
    MaskEdit1 = new QLineEdit(this);
    // In this mask a 0 allows a digit without requiring one, so the field can be left incomplete
    // and Button1Click has to check it.
    MaskEdit1->setInputMask("000/00;_");
    MaskEdit1->setMaxLength(6);
    g->addWidget(MaskEdit1, 0, 1);
    Button1 = new QPushButton(Q("確認"), this);
    Button1->setDefault(true);
    Button2 = new QPushButton(Q("取消"), this);
    g->addWidget(Button1, 0, 2);
    g->addWidget(Button2, 1, 2);
    g->addWidget(new QLabel(Q("按期申報者："), this), 2, 0);
    g->addWidget(new QLabel(Q("申報資料屬 102年01、02月之資料，請輸入 102/02"), this), 2, 1, 1, 2);
    g->addWidget(new QLabel(Q("按月申報者："), this), 3, 0);
    g->addWidget(new QLabel(Q("申報資料屬 102 年 01 月之資料，請輸入 102/01"), this), 3, 1, 1, 2);
    setFixedSize(sizeHint());
    MaskEdit1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    NoticeFile = vkr::ProgramFolder() + "notice.rtf";
    const std::string p = DefaultPeriod();
    MaskEdit1->setText(QString::fromStdString(p.substr(0, 3) + "/" + p.substr(3)));
}

// Subtracting 19110000 turns a Gregorian date into the ROC calendar: 20130215 becomes 1020215, and
// its first five digits, 10202, are the period to step back from. Years before ROC 100 give six
// digits, so 991231 is padded to 0991231 to keep the year three digits wide.
std::string TWS003::DefaultPeriod() {
    const int gregorian = QDate::currentDate().toString("yyyyMMdd").toInt();
    std::string roc = std::to_string(gregorian - 19110000);
    if (roc.size() == 6) roc = "0" + roc;
    return IntToYM(YMToInt(roc.substr(0, 5)) - 1);
}

std::string TWS003::PeriodText() const {
    std::string out;
    for (QChar c : MaskEdit1->text())
        if (c != '/' && c != '_' && c != ' ') out += static_cast<char>(c.unicode());
    return out;
}

void TWS003::Button1Click() {
    const std::string text = PeriodText();
    if (text.empty()) {
        MessageDlg(vkr::B5("所屬年月不可為空白，請重新輸入！"), mtError, mbOK, 0);
        MaskEdit1->setFocus();
        return;
    }
    // The month is what follows the three year digits: 10213 gives 13, which the range check
    // rejects, while 102 gives an empty month.
    const std::string month = text.size() > 3 ? text.substr(3, 2) : std::string();
    bool number = !month.empty();
    for (char c : month)
        number = number && c >= '0' && c <= '9';
    // Has to come before std::stoi, which throws on an empty text.
    if (!number) {
        MessageDlg("'" + month + "' is not a valid integer value", mtError, mbOK, 0);
        MaskEdit1->setFocus();
        return;
    }
    const int m = std::stoi(month);
    if (m < 1 || m > 12) {
        MessageDlg(vkr::B5("日期輸入錯誤，請重新輸入！"), mtError, mbOK, 0);
        MaskEdit1->setFocus();
        return;
    }
    // A period that cannot be set up keeps the window open.
    if (!IniCheck(text)) {
        MaskEdit1->setFocus();
        return;
    }
    SetModalResult(mrOk);
}

void TWS003::showEvent(QShowEvent* e) {
    TForm::showEvent(e);
    // The announcement once per display of the window, not on every
    // activation (its own closing would activate the window again).
    if (noticeShown_ || NoticeFile.empty()) return;
    noticeShown_ = true;
    // The zero timer lets the window finish showing before the modal view opens over it. With this
    // as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] {
        TfrmTextView view(this);
        try {
            view.GetFile(NoticeFile, "login");
        } catch (const std::exception& ex) {
            Application.ShowException(ex);
            return;
        }
        // Counts only announcements that could be loaded, and does so before the view opens.
        ++noticesShown_;
        view.ShowModal();
    });
}

bool TWS003::eventFilter(QObject* o, QEvent* e) {
    if (o == MaskEdit1 && e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // Consumes Enter so that it cannot also trigger the default button and run the check
        // twice.
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            Button1Click();
            return true;
        }
    }
    return TForm::eventFilter(o, e);
}

} // namespace chk
