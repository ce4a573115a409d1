/*
 * Puts one straight line out in two ways: Paint draws it at once on a painter, in the control's
 * own box and with its full pen, while Print hands the report a drawing operation in paper
 * coordinates that carries only the pen's width.
 */
#include "platform/report/QRLine.h"

#include <QPainter>

TQRLine::TQRLine(TQRBand* parent) : TQRPrintable(parent), pen_(Qt::black, 1) {
    Width = 100;
    Height = 100;
}

void TQRLine::setPen(const QPen& pen) {
    pen_ = pen;
    ++repaints_;
}

void TQRLine::setLineStyle(int style) {
    if (style == lineStyle_) return;
    lineStyle_ = style;
    ++repaints_;
}

void TQRLine::Paint(QPainter& canvas) const {
    canvas.setPen(pen_);
    // Half the pen width, in whole units, keeps a thick stroke from spilling over the box's top or
    // left edge: a pen of 5 moves the line in by 2.
    const int d = pen_.width() / 2;
    const QPoint from(d, d);
    const int w = static_cast<int>(Width), h = static_cast<int>(Height);
    switch (lineStyle_) {
    case 0:
        canvas.drawLine(from, QPoint(w, d));
        break;
    case 1:
        canvas.drawLine(from, QPoint(d, h));
        break;
    case 2:
        canvas.drawLine(from, QPoint(w, h));
        break;
    default:
        break;
    }
}

void TQRLine::Print(double ofsX, double ofsY) {
    const double left = Left + ofsX, top = Top + ofsY;
    const double right = ofsX + Left + Width, bottom = ofsY + Top + Height;
    TQRDrawOp op;
    op.kind = TQRDrawOp::Line;
    // Width 0 is Qt's hairline pen; it is printed one unit wide.
    op.penWidth = pen_.widthF() > 0 ? pen_.widthF() : 1;
    switch (lineStyle_) {
    case 0:
        op.line = QLineF(left, top, right, top);
        break;
    case 1:
        op.line = QLineF(left, top, left, bottom);
        break;
    case 2:
        op.line = QLineF(left, top, right, bottom);
        break;
    default:
        return;
    }
    AddOp(std::move(op));
}
