/*
 * Asks the filing service for the current version and announcements and shows the answer next to
 * the running version. The constructor does all of this, including the network call, so Decision
 * is settled before the dialog appears. showEvent then only decides whether to close at once, and
 * btUpdateClick starts the updater and ends the program.
 */
#include "entry/shell/main/screens/VKRWS005.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrUploadSettings.h"
#include "entry/shell/main/Workspace.h"
#include "entry/shell/uConstant.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Gives a label the look of a link and keeps it hidden until the decision shows it. The click is
// handled by LinkFilter, which must be installed separately.
QLabel* Link(QWidget* p) {
    auto* l = new QLabel(p);
    l->setStyleSheet("color: blue; text-decoration: underline;");
    l->setCursor(Qt::PointingHandCursor);
    l->hide();
    return l;
}

class LinkFilter : public QObject {
public:
    using QObject::QObject;
    // The label's own text is opened as the address, so a link label must show the full address
    // and no caption. Returning false lets the label process the event as usual.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease)
            if (auto* l = qobject_cast<QLabel*>(o)) ExecWebLink(l->text().toStdString(), 1);
        return false;
    }
};

} // namespace

// One set of options shared by all dialogs of this class, handed out by reference. Changes must be
// made before a dialog is constructed, as the constructor already posts with them.
vkr::PostOptions& TWS005::Options() {
    static vkr::PostOptions o;
    return o;
}

TWS005::TWS005(QWidget* parent, int checkType) : QDialog(parent), CheckType(checkType) {
    setWindowTitle(QString::fromUtf8("(VKRWS005)版本與訊息檢查"));
    auto* lay = new QVBoxLayout(this);
    auto add = [&](QLabel* l) {
        lay->addWidget(l);
        return l;
    };
    Label1 = add(new QLabel(QString::fromUtf8("目前使用版本："), this));
    Label2 = add(new QLabel(QString::fromUtf8("線上最新版本："), this));
    Label3 = add(new QLabel(QString::fromUtf8("目前已使用最新版本無需更新。"), this));
    Label4 = add(new QLabel(QString::fromUtf8("目前無重大訊息公佈。"), this));
    Label6 = add(Link(this));
    Label7 = add(Link(this));
    Label8 = add(new QLabel(QString::fromUtf8("(每月20日~28日不提供版本檢查服務)"), this));
    Label5 = add(new QLabel(
        QString::fromUtf8(
            "您目前使用舊版營業稅申報軟體，可以進行繳稅，但無法進行申報上傳。繳稅金額不受營業稅申報軟體"
            "版本影響，但建議先更新版本後再行繳稅申報。"),
        this));
    Label5->setWordWrap(true);
    // The notice and the update button start hidden, so the early returns further down leave them
    // out of sight.
    Label5->hide();
    btUpdate = new QPushButton(QString::fromUtf8("立即更新"), this);
    btUpdate->hide();
    btUpdate->setEnabled(false);
    lay->addWidget(btUpdate);
    Button1 = new QPushButton(QString::fromUtf8("關閉"), this);
    Button1->setDefault(true);
    lay->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btUpdate, &QPushButton::clicked, this, &TWS005::btUpdateClick);
    // One filter serves both links; being a child of the dialog, it is deleted with it.
    auto* filter = new LinkFilter(this);
    Label6->installEventFilter(filter);
    Label7->installEventFilter(filter);

    Addresses = vkr::AddressesFor(vkr::CheckRegistry());
    // Decide runs here on the untouched Reply, and only its first label is used. Label3 gives way
    // to the message about the setting, and the constructor ends without any network call.
    if (Addresses.Version.empty()) {
        // No filing service is set: nothing to ask, and the user learns
        // which setting names it.
        Decision = vkr::Decide(gVersion, DATE_TIME, Reply, CheckType);
        Label1->setText(vkr::Big5ToQString(Decision.Label1));
        Label3->setText(vkr::Big5ToQString(NoServiceHostMessage()));
        Label3->setWordWrap(true);
        Label7->hide();
        Label6->hide();
        return;
    }
    try {
        {
            // The inner block ends the life of reg before the post, so the registry object is not
            // held while the program waits for the network. The proxy settings are read afresh for
            // each dialog.
            vkr::Registry reg;
            reg.OpenKey(vkr::kVkrKey, true);
            gProxyIPAddress = reg.ReadString("proxy_ip");
            gProxyPort = reg.ReadString("proxy_port");
        }
        std::string text = vkr::HttpPost(Addresses.Version, Options());
        if (gDebug) ShowMessage("Second Result Str=" + text);
        Reply = vkr::ParseReply(text);
    } catch (const std::exception& e) {
        // A failure while reading the settings, posting or parsing is reported and ends the
        // constructor. The links and the update button stay hidden, and the result and due-day
        // values below are not assigned.
        Application.HandleException(this, e);
        return;
    }
    result_id = Reply.result_id;
    VKR_DUEDAY = Reply.vkr_dueday;
    VKR_ID_DUEDAY = Reply.vkr_id_dueday;
    // Decide works out every text and flag from the running version, the reply and CheckType; the
    // lines below only carry them to the widgets. A change to when something is shown belongs
    // there.
    Decision = vkr::Decide(gVersion, DATE_TIME, Reply, CheckType);
    Label1->setText(vkr::Big5ToQString(Decision.Label1));
    Label2->setText(vkr::Big5ToQString(Decision.Label2));
    Label3->setText(vkr::Big5ToQString(Decision.Label3));
    Label4->setText(vkr::Big5ToQString(Decision.Label4));
    Label7->setText(QString::fromStdString(Addresses.Download));
    Label7->setVisible(Decision.DownloadLink);
    Label6->setText(QString::fromStdString(Addresses.Announcement));
    Label6->setVisible(Decision.AnnouncementLink);
    Label5->setVisible(Decision.OldVersionNotice);
    btUpdate->setEnabled(Decision.UpdateEnabled);
    btUpdate->setVisible(Decision.UpdateVisible);
}

// The zero timer puts off the reject until the event loop runs again, after the show event has
// been dealt with, so the dialog is not closed from inside its own showing.
void TWS005::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The check program's question ends as soon as it has its answer, unless
    // the old-version notice is to be read.
    if (CheckType == 1 && !Decision.OldVersionNotice) QTimer::singleShot(0, this, &QDialog::reject);
}

// When the updater does not start, the message names the Update folder under the program folder,
// and both dialog and program carry on, with the button still usable for another try.
void TWS005::btUpdateClick() {
    if (!vkr::StartUpdater()) {
        ShowMessage(vkr::B5("無法啟動線上更新程式：") + vkr::ProgramFolder() + "Update");
        return;
    }
    // the program ends and leaves the installation to the updater: the
    // dialog closes, the message loop ends when it runs, and a start-up that
    // is still going on stops after this dialog
    btUpdate->setEnabled(false);
    accept();
    QApplication::quit();
}
