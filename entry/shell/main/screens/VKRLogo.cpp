/*
 * Builds a frameless splash dialog that slides a box of readme text into place and closes by
 * timer, key or mouse click. Each show event resets the tick count and the positions, loads the
 * text and starts the timer, so one object can be shown again. The notice is put off to the event
 * loop and opened at most once per showing. The timer, key and mouse handlers end in done(), which
 * stops the timer.
 */
#include "entry/shell/main/screens/VKRLogo.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/main/StartUp.h"
#include "entry/shell/main/screens/WaitForm.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Paths.h"

#include <QDate>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {
// The scrolling text stays inside its box (249 wide, the text 25 in).
constexpr int kTextWidth = 249 - 25 - 10;
} // namespace

namespace {

QLabel* MakeLabel(QWidget* p, const QString& text, const char* color, int px, bool bold, bool italic, int x,
                  int y, int w, int h) {
    auto* l = new QLabel(text, p);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    l->setFont(f);
    l->setStyleSheet(QString("color: %1").arg(color));
    l->setGeometry(x, y, w, h);
    return l;
}

} // namespace

TfrmVKRLogo::TfrmVKRLogo(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle("Teselda");
    setFixedSize(720, 341);
    setStyleSheet("QDialog { background: white; }");
    labTitle = MakeLabel(this, "Orvanto", "#0f0f8a", 24, true, true, 17, 200, 360, 40);
    Shape1 = new QFrame(this);
    Shape1->setStyleSheet("background: navy; border: 1px solid silver;");
    Shape1->setGeometry(400, 30, 249, 173);
    Label1 = MakeLabel(this, "", "blue", 16, true, false, 425, 40, kTextWidth, 100);
    Label1->setWordWrap(true);
    Label1->hide();
    labVerDate = MakeLabel(this, vkr::Big5ToQString(DATE_TIME), "maroon", 19, true, true, 3, 256, 714, 22);
    labVerDate->setAlignment(Qt::AlignCenter);
    labVersion = MakeLabel(this, QString::fromStdString("Version " + vkr::VersionText(gVersion)), "maroon",
                           19, true, true, 3, 276, 714, 22);
    labVersion->setAlignment(Qt::AlignCenter);
    Label2 = MakeLabel(this, QString::fromUtf8("最佳執行解析度應設為800*600 小字型"), "teal", 15, false,
                       false, 3, 298, 714, 20);
    Label2->setAlignment(Qt::AlignCenter);
    lbContinue = MakeLabel(this, "", "green", 19, false, false, 3, 319, 714, 22);
    lbContinue->setAlignment(Qt::AlignCenter);
    Timer1 = new QTimer(this);
    Timer1->setInterval(150);
    connect(Timer1, &QTimer::timeout, this, &TfrmVKRLogo::Timer1Timer);
}

void TfrmVKRLogo::showmessage() {
    lbContinue->setText(QString::fromUtf8("歡迎使用Orvanto請按任意鍵繼續 ..."));
}

std::function<void(QWidget*, const std::string&)>& TfrmVKRLogo::NoticeViewer() {
    static std::function<void(QWidget*, const std::string&)> viewer = [](QWidget* owner,
                                                                         const std::string& f) {
        TfrmTextView view(owner);
        view.LoadFile(f, "login");
        view.exec();
    };
    return viewer;
}

std::string TfrmVKRLogo::ReadmeText(const std::string& year) {
    // A string comparison, which orders four-digit years correctly: "2018" takes readme.txt,
    // "2019" and later take the other file.
    std::string name = year < "2019" ? "readme.txt" : "readme_20190101.txt";
    std::string file = vkr::FindFileNoCase(vkr::ProgramFolder(), name);
    std::ifstream in(file.empty() ? vkr::ProgramFolder() + name : file, std::ios::binary);
    if (!in) throw Exception("Cannot open file " + name);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    std::vector<std::string> last; // entry 0: the last line
    // Entry i is the line i places from the end, and the test on i keeps a short file from
    // indexing below zero. With three lines, entries 0 to 2 are filled and the rest stay empty.
    for (size_t i = 0; i < 6; ++i)
        last.push_back(i < lines.size() ? vkr::TrimSpaces(lines[lines.size() - 1 - i]) : std::string());
    char buf[512];
    // Oldest first: entry 4 down to entry 0, each padded with blanks to at least 40 bytes. Five
    // short lines give 5 * 40 + 4 = 204 bytes; snprintf cuts a longer result at 511.
    std::snprintf(buf, sizeof buf, "%-40s %-40s %-40s %-40s %-40s", last[4].c_str(), last[3].c_str(),
                  last[2].c_str(), last[1].c_str(), last[0].c_str());
    return buf;
}

void TfrmVKRLogo::showEvent(QShowEvent* e) {
    ticks_ = 0;
    noticeShown_ = false;
    Shape1->move(400, Shape1->y());
    Label1->move(425, Label1->y());
    Shape1->show();
    Label1->show();
    Label1->resize(kTextWidth, 100);
    try {
        std::string year = QDate::currentDate().toString("yyyy").toStdString();
        Label1->setText(vkr::Big5ToQString(ReadmeText(year)));
    } catch (const std::exception&) {
        // Without readme text the box shrinks to a one-pixel line and the window still opens.
        Shape1->resize(1, Shape1->height());
        Label1->hide();
    }
    Timer1->start();
    QDialog::showEvent(e);
    // The zero timer lets this event return first, so the modal viewer does not block the dialog
    // in the middle of being shown.
    QTimer::singleShot(0, this, [this] { ShowNotice(); });
}

void TfrmVKRLogo::ShowNotice() {
    // The dialog can be closed before the queued call arrives; then no notice is opened.
    if (noticeShown_ || !isVisible()) return;
    noticeShown_ = true;
    try {
        std::string f = vkr::FindFileNoCase(vkr::ProgramFolder(), "notice.rtf");
        if (f.empty()) throw Exception("Cannot open file \"" + vkr::ProgramFolder() + "notice.rtf\".");
        NoticeViewer()(this, f);
    } catch (const std::exception& e) {
        Application.HandleException(this, e);
    }
}

void TfrmVKRLogo::Timer1Timer() {
    ++ticks_;
    // Four ticks move the box from 400 to 380 in steps of 5, and the label keeps its distance of
    // 25 pixels.
    if (Shape1->x() > 380) {
        Shape1->move(Shape1->x() - 5, Shape1->y());
        Label1->move(Label1->x() - 5, Label1->y());
    }
    // Tick 51 closes the window, about 51 * 150 = 7650 ms after it was shown.
    if (ticks_ > 50) done(1);
}

void TfrmVKRLogo::keyPressEvent(QKeyEvent*) {
    done(1);
}

void TfrmVKRLogo::mousePressEvent(QMouseEvent*) {
    done(1);
}

void TfrmVKRLogo::done(int r) {
    Timer1->stop();
    QDialog::done(r);
}
