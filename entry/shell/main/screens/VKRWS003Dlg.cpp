/*
 * Asks for the filing period and sets up its workspace before closing. showEvent proposes a period
 * from today's date, and Button1Click checks the entry, runs vkr::MenuIni and then tests the
 * tables. The dialog code tells the caller the outcome: 1 for a period ready for use, 2 for a
 * failed set-up, and 0 from reject.
 */
#include "entry/shell/main/screens/VKRWS003Dlg.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/main/Workspace.h"
#include "platform/bde/DB.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Registry.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TWS003* WS003 = nullptr;

namespace {
QString U(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

TWS003::TWS003(QWidget* parent, bool fromMenu) : QDialog(parent), fromMenu_(fromMenu) {
    setWindowTitle(U("(VKRWS003)申報年期選擇"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(U("所屬年月份："), this), 0, 0);
    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setInputMask("999/99;_");
    g->addWidget(MaskEdit1, 0, 1);
    g->addWidget(new QLabel(U("按期申報者："), this), 1, 0);
    g->addWidget(new QLabel(U("申報資料屬 102年01、02月之資料，請輸入 102/02"), this), 1, 1);
    g->addWidget(new QLabel(U("按月申報者："), this), 2, 0);
    g->addWidget(new QLabel(U("申報資料屬 102 年 01 月之資料，請輸入 102/01"), this), 2, 1);
    Button1 = new QPushButton(U("確認"), this);
    Button2 = new QPushButton(U("取消"), this);
    Button1->setDefault(true);
    g->addWidget(Button1, 3, 0);
    g->addWidget(Button2, 3, 1);
    connect(Button1, &QPushButton::clicked, this, &TWS003::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(MaskEdit1, &QLineEdit::returnPressed, this, &TWS003::Button1Click);
}

// Drops the slash and pads with blanks at the end, so that the check gets five characters even for
// a partial entry: "102/" becomes "102" and two blanks.
std::string TWS003::PeriodText() const {
    std::string t = MaskEdit1->text().toStdString();
    std::string out;
    for (char c : t)
        if (c != '/') out += c;
    while (out.size() < 5)
        out += ' ';
    return out;
}

// Needs at least three characters, as substr(3) throws on a shorter string. "10202" is shown as
// "102/02".
void TWS003::SetPeriodText(const std::string& yyymm) {
    MaskEdit1->setText(QString::fromStdString(yyymm.substr(0, 3) + "/" + yyymm.substr(3)));
}

void TWS003::showEvent(QShowEvent* e) {
    // Runs at every show, so a period set or typed earlier is replaced by the default.
    SetPeriodText(vkr::DefaultPeriodText(QDate::currentDate().toString("yyyyMMdd").toStdString()));
    QDialog::showEvent(e);
}

void TWS003::Button1Click() {
    try {
        std::string msg = vkr::CheckPeriodEntry(PeriodText());
        if (!msg.empty()) {
            MessageDlg(msg, mtError, mbOK, 0);
            MaskEdit1->setFocus();
            return;
        }
        bool ok = vkr::MenuIni(PeriodText());
        // The tables are tested only after MenuIni succeeded. damaged_ lets the caller tell this
        // case from a plain set-up failure, as both end with code 2.
        if (ok && !vkr::PeriodTablesReadable()) {
            ShowMessage(vkr::B5("此所屬年月[") + gDATAYM + vkr::B5("]的資料檔為有異常，") + "\r" +
                        vkr::B5("請先備份原目錄資料，再更名或刪除該目錄，並重新啟動本系統！"));
            damaged_ = true;
            ok = false;
        }
        done(ok ? 1 : 2);
    } catch (const EDBEngineError& e) {
        // A database folder that cannot be written or a full disk is said
        // once and ends the start: another period would meet the same.
        Application.HandleException(this, e);
        // Other database errors leave the dialog open. Handlers are tried in order, so the
        // specific ones must stay ahead of the std::exception one.
        if (e.IsStorageFault()) done(2);
    } catch (const vkr::ERegistryError& e) {
        Application.HandleException(this, e); // the settings store: likewise
        done(2);
    } catch (const std::exception& e) {
        // The dialog stays open for another try.
        Application.HandleException(this, e);
    }
}
