/*
 * Paints the flow picture from the table of hot areas, so that boxes and clickable areas share the
 * same coordinates. The areas are first merged into one rectangle per step, then frames, arrows
 * and captioned boxes are painted in that order, later ones covering earlier ones.
 */
#include "entry/shell/main/screens/FlowPicture.h"

#include "entry/shell/main/FlowGuide.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>

namespace vkr {

namespace {

QRect ToQ(const Rect& r) {
    return QRect(r.Left, r.Top, r.Width, r.Height);
}

void Arrow(QPainter& p, QPointF a, QPointF b) {
    p.drawLine(a, b);
    // The head is a filled triangle whose two rear corners lie 9 pixels back from the tip b,
    // turned 0.4 radians to either side of the line.
    double ang = std::atan2(b.y() - a.y(), b.x() - a.x());
    QPointF l(b.x() - 9 * std::cos(ang - 0.4), b.y() - 9 * std::sin(ang - 0.4));
    QPointF r(b.x() - 9 * std::cos(ang + 0.4), b.y() - 9 * std::sin(ang + 0.4));
    QPainterPath head;
    head.moveTo(b);
    head.lineTo(l);
    head.lineTo(r);
    head.closeSubpath();
    p.fillPath(head, p.pen().color());
}

} // namespace

QImage DrawFlowPicture(const std::string& size, const std::string& generation) {
    // Any size other than "1024" gives the smaller picture.
    bool big = size == "1024";
    QSize sz = big ? QSize(1007, 586) : QSize(801, 466);
    QImage img(sz, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f("Noto Sans CJK TC");
    f.setPixelSize(big ? 14 : 11);
    p.setFont(f);

    // Step frames round the boxes of each step, numbered.
    std::map<int, QRect> steps;
    for (const HotArea& a : FlowHotAreas()) {
        // Areas with step 0 belong to no step: they get a box further down but no frame or arrow.
        if (a.Step == 0) continue;
        QRect r = ToQ(AreaAt(a, big ? "1024" : "800"));
        // A step with several boxes gets the smallest rectangle that holds them all.
        steps[a.Step] = steps.count(a.Step) ? steps[a.Step].united(r) : r;
    }
    p.setPen(QPen(QColor(0, 90, 160), 1.5));
    for (const auto& [n, r] : steps) {
        // The 18 pixels on top make room for the label, which is 16 high and starts 1 below the
        // frame's edge.
        QRect frame = r.adjusted(-4, -18, 4, 4);
        p.drawRoundedRect(frame, 6, 6);
        // A label that another step's frame would cover goes below the frame.
        QRect label(frame.left() + 4, frame.top() + 1, 60, 16);
        for (const auto& [m, o] : steps)
            if (m != n && o.adjusted(-4, -18, 4, 4).intersects(label)) label.moveTop(frame.bottom() + 2);
        p.drawText(label, Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8("步驟%1").arg(n));
    }
    // Arrows from each step to the next.
    p.setPen(QPen(QColor(200, 60, 0), 2));
    for (int n = 1; n < 13; ++n) {
        // A number without areas breaks the chain: neither the arrow to it nor the one from it is
        // drawn.
        if (!steps.count(n) || !steps.count(n + 1)) continue;
        QRectF a = steps[n].adjusted(-4, -18, 4, 4), b = steps[n + 1].adjusted(-4, -18, 4, 4);
        QPointF from = a.center(), to = b.center();
        // From the edge of one frame to the edge of the next.
        auto edge = [](const QRectF& r, QPointF toward) {
            // Scales the line between the centres until it meets the nearer side. For a frame of
            // 100 by 40 and a target 200 right and 40 down, tx is 0.25 and ty 0.5, so the point
            // lies 50 right and 10 down, on the right side. 1e9 rules out a direction the line
            // does not move in.
            QPointF c = r.center();
            double dx = toward.x() - c.x(), dy = toward.y() - c.y();
            double tx = dx != 0 ? (r.width() / 2) / std::abs(dx) : 1e9;
            double ty = dy != 0 ? (r.height() / 2) / std::abs(dy) : 1e9;
            double t = std::min(tx, ty);
            return QPointF(c.x() + dx * t, c.y() + dy * t);
        };
        Arrow(p, edge(a, to), edge(b, from));
    }
    // The boxes under the hot areas with their captions.
    for (const HotArea& a : FlowHotAreas()) {
        QRect r = ToQ(AreaAt(a, big ? "1024" : "800"));
        // Web areas look like links: blue underlined text without a box.
        bool link = a.Action == FlowAction::Web;
        p.setPen(QPen(link ? QColor(0, 0, 200) : QColor(40, 40, 40), 1));
        p.setBrush(link ? Qt::NoBrush : QBrush(QColor(255, 250, 220)));
        if (!link) p.drawRect(r);
        QFont cf = f;
        cf.setUnderline(link);
        p.setFont(cf);
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(a.Caption));
    }
    // The last caption may have left the underlined font set.
    p.setFont(f);
    p.setPen(Qt::darkGray);
    p.drawText(QRect(0, sz.height() - 22, sz.width() - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
               QString::fromUtf8("營業稅申報流程 ") + QString::fromStdString(generation));
    return img;
}

} // namespace vkr
