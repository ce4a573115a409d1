#pragma once
// Whether every text of a laid-out report fits the box its control gives it:
// the page clips a text at its box, while the PDF's text layer still holds
// the whole text, so a read-back of the PDF alone misses what the paper
// cuts. Measured as the kit draws: the report font at its pixel size, a
// wrapped text by Qt's word wrap.

#include "platform/core/FontTable.h"
#include "platform/core/Big5.h"
#include "platform/report/QuickRpt.h"
#include "platform/report/ReportViewer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include <cmath>
#include <string>
#include <vector>

namespace vkrtest {

// The texts (UTF-8, "page n: text") that their boxes cannot hold.
inline std::vector<std::string> CutTexts(TQuickRep& rep) {
    if (!rep.Prepared()) rep.Prepare();
    std::vector<std::string> cut;
    constexpr double k = 4; // the kit draws at four times the size on a quarter scale
    for (size_t p = 0; p < rep.Pages().size(); ++p)
        for (const TQRDrawOp& op : rep.Pages()[p].ops) {
            if (op.kind != TQRDrawOp::Text || op.text.trimmed().isEmpty()) continue;
            // A line break at the end starts no line that shows.
            QString text = op.text;
            while (text.endsWith(QLatin1Char('\n')))
                text.chop(1);
            QFont f(QString::fromStdString(vkr::FontFamilyUtf8(op.font.Name)));
            f.setBold(op.font.Bold);
            f.setPixelSize(std::max(1, static_cast<int>(std::lround(op.font.Size * 96.0 / 72.0 * k))));
            const QFontMetricsF fm(f);
            double w = 0, h = 0;
            if (op.wordWrap) {
                const QRectF r = fm.boundingRect(QRectF(0, 0, op.rect.width() * k, 1e6),
                                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
                w = r.width();
                h = r.height();
            } else {
                const QStringList lines = text.split(QLatin1Char('\n'));
                for (const QString& l : lines)
                    w = std::max(w, fm.horizontalAdvance(l));
                h = (lines.size() - 1) * fm.lineSpacing() + fm.ascent() + fm.descent();
            }
            // Half a unit of slack: glyph edges, not whole characters.
            if (w / k > op.rect.width() + 0.5 || h / k > op.rect.height() + 0.5)
                cut.push_back("page " + std::to_string(p + 1) + ": " + op.text.toStdString());
        }
    return cut;
}

// A viewer that notes the cut texts of every report previewed or printed
// (one list per report, in order), then hands the report on to the viewer
// active before it.
class CutTextViewer final : public vkr::IReportViewer {
public:
    CutTextViewer() : next_(vkr::ReportViewer()), scope_(*this) {}
    std::vector<std::vector<std::string>> Cut;
    void Preview(TQuickRep& report) override {
        Cut.push_back(CutTexts(report));
        next_.Preview(report);
    }
    void Print(TQuickRep& report) override {
        Cut.push_back(CutTexts(report));
        next_.Print(report);
    }

private:
    vkr::IReportViewer& next_;
    vkr::ReportViewerScope scope_;
};

} // namespace vkrtest
