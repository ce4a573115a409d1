/*
 * Paints framed caption lines in the space that a bottom-docked read-only edit leaves free. The
 * setters store state and request a repaint, and painting asks VisibleCaptionLines how many lines
 * to draw, so both must keep the same start offset and line step.
 */
#include "components/kdb/LabelEdit.h"

#include "platform/core/Big5.h"

#include <QPainter>

TLabelEdit::TLabelEdit(QWidget* parent) : QWidget(parent), edit_(new TSmartEdit(this)) {
    edit_->SetDataReadOnly(true);
    labelFont_ = font();
    resize(100, 50);
}

void TLabelEdit::SetCaptionList(const std::vector<std::string>& lines) {
    lines_ = lines;
    update();
}

void TLabelEdit::SetLabelFont(const QFont& f) {
    labelFont_ = f;
    update();
}

void TLabelEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int eh = edit_->sizeHint().height();
    edit_->setGeometry(0, height() - eh, width(), eh);
}

int TLabelEdit::VisibleCaptionLines() const {
    QFontMetrics fm(labelFont_);
    int y = 2, n = 0;
    for (const std::string& line : lines_) {
        const int h = fm.height();
        // Tests a line's bottom plus 2 spare pixels: at height 50 and font height 15 the sums 19,
        // 34 and 49 meet the limit 48, giving two lines.
        if (height() - 2 < y + h + 2) break;
        (void)line;
        ++n;
        y += fm.height();
    }
    return n;
}

void TLabelEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int area = height() - edit_->height();
    p.fillRect(QRect(0, 0, width(), area), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, area - 1);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(width() - 1, 0, width() - 1, area - 1);
    // Light top and left edges against dark right and bottom ones make the area look raised.
    p.drawLine(0, area - 1, width() - 1, area - 1);
    p.setFont(labelFont_);
    p.setPen(palette().color(QPalette::WindowText));
    QFontMetrics fm(labelFont_);
    const int n = VisibleCaptionLines();
    int y = 2;
    for (int i = 0; i < n; ++i) {
        const QRect r(2, y, width() - 4, fm.height());
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, vkr::Big5ToQString(lines_[std::size_t(i)]));
        y += fm.height();
    }
}
