#pragma once
// Whether every text of a laid-out report fits the box its control gives it:
// the page clips a text at its box, while the PDF's text layer still holds
// the whole text, so a read-back of the PDF alone misses what the paper
// cuts.

#include "platform/report/QuickRpt.h"
#include "platform/report/ReportViewer.h"

#include <string>
#include <vector>

namespace vkrtest {

// The texts (UTF-8, "page n: text") that their boxes cannot hold, measured
// where the kit draws them.
inline std::vector<std::string> CutTexts(TQuickRep& rep) {
    if (!rep.Prepared()) rep.Prepare();
    std::vector<std::string> cut;
    constexpr double slack = 0.5; // glyph edges, not whole characters
    for (size_t p = 0; p < rep.Pages().size(); ++p)
        for (const TQRDrawOp& op : rep.Pages()[p].ops) {
            if (op.kind != TQRDrawOp::Text || op.text.trimmed().isEmpty()) continue;
            const QRectF d = vkr::DrawnTextRect(op);
            if (d.width() > op.rect.width() + slack || d.height() > op.rect.height() + slack)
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
