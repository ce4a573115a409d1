/*
 * Implements two small Qt controls. The gradient area keeps two colours and a direction, repaints
 * itself when one of them changes, and draws the bands that vkr::GradientBands computes for its
 * current size. The button keeps its caption both as a list of lines and as one joined Big5 text:
 * SetCaption derives the text from the list, and Caption derives the list from the text when the
 * list is empty.
 */
#include "components/services/screens/ColorBackgroundCtl.h"

#include "platform/core/Big5.h"

#include <QPainter>

namespace {

// Red sits in the low byte, so 0xFF0000 becomes QColor(0, 0, 255), which is blue.
QColor FromBgr(std::uint32_t c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

TColorBackground::TColorBackground(QWidget* parent) : QWidget(parent) {
    resize(300, 200);
}

void TColorBackground::SetBeginColor(std::uint32_t c) {
    if (c == begin_) return;
    begin_ = c;
    repaint();
}

void TColorBackground::SetEndColor(std::uint32_t c) {
    if (c == end_) return;
    end_ = c;
    repaint();
}

void TColorBackground::SetDrawDirection(TDrawDirection d) {
    if (d == dir_) return;
    dir_ = d;
    repaint();
}

void TColorBackground::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter p(this);
    const bool vertical = dir_ == ddTopToBottom || dir_ == ddBottomToTop;
    for (const vkr::GradientBand& b : vkr::GradientBands(width(), height(), dir_, begin_, end_)) {
        // From and To are offsets along the gradient's axis with To exclusive; the other axis is
        // filled completely.
        const QRect r =
            vertical ? QRect(0, b.From, width(), b.To - b.From) : QRect(b.From, 0, b.To - b.From, height());
        p.fillRect(r, FromBgr(b.Color));
    }
}

TMultiLineBitBtn::TMultiLineBitBtn(QWidget* parent) : QPushButton(parent) {}

const std::vector<std::string>& TMultiLineBitBtn::Caption() {
    if (lines_.empty()) {
        const std::string current = text_.empty() ? vkr::QStringToBig5(text()) : text_;
        std::string::size_type start = 0;
        // A line feed at the very end still yields a last, empty line: "a\n" gives "a" and "",
        // because start may equal the size.
        while (!current.empty() && start <= current.size()) {
            const auto end = current.find('\n', start);
            std::string line =
                current.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines_.push_back(line);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return lines_;
}

void TMultiLineBitBtn::SetCaption(const std::vector<std::string>& lines) {
    lines_ = lines;
    Changed();
}

void TMultiLineBitBtn::Changed() {
    text_.clear();
    for (const std::string& l : lines_)
        text_ += l + "\r\n";
    // Removes the CR LF after the last line; an empty list leaves nothing to remove.
    if (text_.size() >= 2) text_.resize(text_.size() - 2);
    // On screen the lines stand one under the other.
    QString shown = vkr::Big5ToQString(text_);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setText(shown);
}
