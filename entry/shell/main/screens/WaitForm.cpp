/*
 * Shows a frameless message window while a job runs, and a viewer window for text files. WaitScope
 * creates the shared frmWait on first use, shows it in its constructor and hides it in its
 * destructor, so the window disappears on a normal return and on an exception alike. The window is
 * hidden rather than deleted, and the next WaitScope uses it again.
 */
#include "entry/shell/main/screens/WaitForm.h"

#include "entry/shell/main/MergeBuySale.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Paths.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

TfrmWait* frmWait = nullptr;

TfrmWait::TfrmWait(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    vkr::MarkWaitWindow(this); // a box of the job closes it first
    auto* lay = new QVBoxLayout(this);
    lbMsg = new QLabel(this);
    lbMsg->setAlignment(Qt::AlignCenter);
    lbMsg->setMinimumSize(320, 80);
    lay->addWidget(lbMsg);
}

void TfrmWait::ShowWait(const std::string& big5Text) {
    // An empty text falls back to the standard waiting message; B5 makes it Big5 first, so both
    // cases go through the same conversion.
    lbMsg->setText(vkr::Big5ToQString(big5Text.empty() ? vkr::B5("資料處理中，請稍候...") : big5Text));
    show();
    raise();
    // Paints the window before the job starts, since a job on this thread keeps the event loop
    // from running. Other pending events are delivered too, so slots may run inside this call.
    QApplication::processEvents();
}

void TfrmWait::HideWait() {
    hide();
}

WaitScope::WaitScope(const std::string& big5Text) {
    if (!frmWait) frmWait = new TfrmWait(nullptr);
    frmWait->ShowWait(big5Text);
}

WaitScope::~WaitScope() {
    if (frmWait) frmWait->HideWait();
}

TfrmTextView::TfrmTextView(QWidget* parent) : QDialog(parent) {
    resize(640, 480);
    auto* lay = new QVBoxLayout(this);
    Memo = new QTextBrowser(this);
    lay->addWidget(Memo);
    auto* close = new QPushButton(QString::fromUtf8("關閉"), this);
    lay->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmTextView::LoadFile(const std::string& fileName, const std::string& kind) {
    std::ifstream in(vkr::NativePath(fileName), std::ios::binary);
    if (!in) throw Exception("Cannot open file \"" + fileName + "\". No such file or directory.");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (kind == "login") {
        setWindowTitle(QString::fromUtf8("訊息公告 - ") +
                       QString::fromStdString(vkr::ExtractFileName(fileName)));
        Memo->setHtml(QString::fromStdString(vkr::RtfToHtml(ss.str())));
    } else {
        setWindowTitle(QString::fromStdString(vkr::ExtractFileName(fileName)));
        Memo->setPlainText(vkr::Big5ToQString(ss.str()));
    }
}
