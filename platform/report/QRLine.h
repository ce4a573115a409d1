#pragma once
// A straight line control for reports: horizontal, vertical, or diagonal from
// the top-left to the bottom-right corner of its box (the crossed corner
// cells of the return grids). Any other style draws nothing.

#include "platform/report/QuickRpt.h"

#include <QPen>

class QPainter;

class TQRLine : public TQRPrintable {
public:
    // 100 x 100, not opaque.
    explicit TQRLine(TQRBand* parent);

    const QPen& Pen() const { return pen_; }
    // Copies the pen and repaints.
    void setPen(const QPen& pen);
    int LineStyle() const { return lineStyle_; }
    // Repaints only when the style changes.
    void setLineStyle(int style);
    bool Opaque = false;
    // How often the control asked to be repainted (the screen shows it again).
    int RepaintCount() const { return repaints_; }

    // Draws the line in the control's own coordinates (its box at 0, 0).
    void Paint(QPainter& canvas) const;
    // Adds the line to the page being laid out.
    void Print(double ofsX, double ofsY) override;

private:
    QPen pen_;
    int lineStyle_ = 0;
    int repaints_ = 0;
};
