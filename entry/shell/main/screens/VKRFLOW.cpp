/*
 * Shows the flow picture with an invisible button over each box. The constructor makes the
 * buttons, then PdResetFlowSize loads the picture of the stored size and GsScreenSizeCfg moves the
 * buttons to match it. What a click does and which areas are enabled is left to the owner through
 * OnArea and AreaAvailable. Picture, GsScreenSize and button positions have to change together, or
 * clicks would miss their boxes.
 */
#include "entry/shell/main/screens/VKRFLOW.h"

#include "Comm/VkrCommon.h"
#include "entry/shell/main/FlowGuide.h"
#include "entry/shell/main/screens/FlowPicture.h"
#include "platform/core/Big5.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Exception.h"
#include "platform/win/Paths.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>

TfrmFlow* frmFlow = nullptr;
std::string GsScreenSize = "800";
int itemsort = 0;
int itemsort_1 = 0;

namespace {
// A transparent area over a box of the picture.
class HotButton : public QToolButton {
public:
    using QToolButton::QToolButton;
};
} // namespace

TfrmFlow::TfrmFlow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8("(frmFlow)營業稅申報流程導引"));
    setObjectName("frmFlow");
    // Closing deletes the form, and the destructor then clears frmFlow.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet("TfrmFlow { background: white; }");
    Image1 = new QLabel(this);
    Image1->setToolTip(QString::fromUtf8("請按照箭頭之指向為順序，執行步驟一至步驟十三"));
    // A drawn picture stands in until the file is loaded below. The dates compare as text because
    // they are seven digits long: "1071231" is below "1080101" and gives "V3".
    Image1->setPixmap(QPixmap::fromImage(vkr::DrawFlowPicture("800", gSysDate < "1080101" ? "V3" : "V4")));
    Image1->adjustSize();
    for (const vkr::HotArea& a : vkr::FlowHotAreas()) {
        auto* b = new HotButton(this);
        b->setObjectName(a.Name);
        // The area has no text of its own: it is named by the caption the
        // picture draws in it (for screen readers and the dialog script).
        b->setAccessibleName(QString::fromUtf8(a.Caption));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet("QToolButton { background: transparent; border: none; }"
                         "QToolButton:hover { border: 2px solid #3070c0; }"
                         "QToolButton:disabled { background: rgba(160, 160, 160, 110); }");
        if (*a.Hint) b->setToolTip(QString::fromUtf8(a.Hint));
        b->setGeometry(a.Left, a.Top, a.Width, a.Height);
        // The click handler keeps this pointer, so the table behind FlowHotAreas must outlive the
        // form.
        const vkr::HotArea* area = &a;
        connect(b, &QToolButton::clicked, this, [this, area] {
            if (OnArea) OnArea(*area);
        });
        Areas[a.Name] = b;
    }
    // Has to come before the read, so that a first start finds a stored size.
    vkr::PdIfNotExistThenCreatFlowIni("800");
    GsScreenSize = vkr::getFlowSizeValue();
    frmFlow = this;
    PdResetFlowSize(GsScreenSize);
}

TfrmFlow::~TfrmFlow() {
    // A newer form may have taken over the pointer by now; only the current one clears it.
    if (frmFlow == this) frmFlow = nullptr;
}

void TfrmFlow::PdResetFlowSize(const std::string& size) {
    std::string s = vkr::TrimSpaces(size);
    std::string name;
    // An empty size picks the picture by screen width, then returns without storing a size or
    // moving the buttons.
    if (s.empty()) {
        int width = screen() ? screen()->geometry().width() : 1024;
        name = vkr::FlowPictureForWidth(width, gSysDate);
    } else {
        name = vkr::FlowPictureName(s, gSysDate);
    }
    if (!name.empty()) {
        std::string file = vkr::FindFileNoCase(vkr::ProgramFolder(), name);
        QPixmap pic;
        // Raised before the new size is stored, so GsScreenSize, the setting and the buttons stay
        // at the old one.
        if (file.empty() || !pic.load(QString::fromStdString(file)))
            throw Exception("Cannot open file \"" + vkr::ProgramFolder() + name + "\".");
        Image1->setPixmap(pic);
        Image1->adjustSize();
        PictureFile = file;
    }
    if (s.empty()) return;
    GsScreenSize = s;
    vkr::SetFlowSizeValue(s);
    GsScreenSizeCfg();
}

void TfrmFlow::GsScreenSizeCfg() {
    for (const vkr::HotArea& a : vkr::FlowHotAreas()) {
        bool ok = false;
        vkr::Rect r = vkr::AreaAt(a, GsScreenSize, &ok);
        // An area without a position for this size keeps the one it has.
        if (ok) Areas[a.Name]->setGeometry(r.Left, r.Top, r.Width, r.Height);
    }
}

void TfrmFlow::RefreshEnabled() {
    const bool checkProgram = vkr::CheckProgramPresent();
    for (const vkr::HotArea& a : vkr::FlowHotAreas()) {
        // Without an AreaAvailable callback each area is enabled.
        const bool on = !AreaAvailable || AreaAvailable(a);
        Areas[a.Name]->setEnabled(on);
        // An area keeps its hint; one that is off says why instead.
        const bool job = a.Action == vkr::FlowAction::Job || a.Action == vkr::FlowAction::WaitedJob;
        // Starts from the hint each time, so an earlier reason disappears once the area is
        // available again.
        QString tip = QString::fromUtf8(a.Hint);
        if (!on && job && !checkProgram) tip = vkr::Big5ToQString(vkr::CheckProgramMissingText());
        if (!on && a.Action == vkr::FlowAction::Web) tip = vkr::Big5ToQString(vkr::FlowWebMissingText(a.Target));
        Areas[a.Name]->setToolTip(tip);
    }
}

void TfrmFlow::showEvent(QShowEvent* e) {
    // Repeated at each showing, since the check program or a screen may have become available
    // meanwhile.
    GsScreenSizeCfg();
    RefreshEnabled();
    QWidget::showEvent(e);
}
