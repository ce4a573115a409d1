#include "platform/vcl/Dialogs.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace vkr {

namespace {

MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

struct ButtonInfo {
    TMsgDlgBtn btn;
    QMessageBox::StandardButton std;
    int result;
};

const ButtonInfo kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrNone},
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
    box.setText(
        Big5ToQString(req.Text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n'));
    int index = 0;
    for (const ButtonInfo& b : kButtons) {
        if (!req.Buttons.Contains(b.btn)) continue;
        QPushButton* qb = b.btn == mbAll ? box.addButton(QStringLiteral("All"), QMessageBox::YesRole)
                                         : box.addButton(b.std);
        qb->setProperty("vkrResult", b.result);
        if (index == (req.DefaultSecond ? 1 : 0)) box.setDefaultButton(qb);
        ++index;
    }
    if (index == 0) box.addButton(QMessageBox::Ok)->setProperty("vkrResult", int(mrOk));
    box.exec();
    if (QAbstractButton* clicked = box.clickedButton()) return clicked->property("vkrResult").toInt();
    // Closed with the window's close box or Escape.
    return req.Buttons.Contains(mbCancel) ? mrCancel : (req.Buttons.Contains(mbNo) ? mrNo : mrCancel);
}

} // namespace

int AskMessage(const MessageRequest& req) {
    if (Handler()) return Handler()(req);
    return ShowBox(req);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

std::string DialogCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    case mtCustom:
        break;
    }
    return Application.Title;
}

} // namespace vkr

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
    return MessageDlgCaption(msg, vkr::DialogCaption(type), type, buttons);
}

int MessageDlgCaption(const std::string& msg, const std::string& caption, TMsgDlgType type,
                      TMsgDlgButtons buttons) {
    vkr::MessageRequest req;
    req.Text = msg;
    req.Caption = caption;
    req.Type = type;
    req.Buttons = buttons;
    return vkr::AskMessage(req);
}

void ShowMessage(const std::string& msg) {
    MessageDlgCaption(msg, Application.Title, mtCustom, mbOK);
}
