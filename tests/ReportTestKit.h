#pragma once
// Helpers of the report tests: a GUI application object for fonts and
// painting (offscreen), a report viewer that records every preview and
// writes it to a PDF file, the text of a PDF as `pdftotext -layout` reads it
// back, the boxes of its words as `pdftotext -bbox` reads them, and the
// checks that no text of a laid-out report is cut by its box, crosses a rule,
// lies over another text or leaves the page's printable area.

#include "PdfWords.h"
#include "TestFiles.h"
#include "platform/report/QuickRpt.h"
#include "platform/report/ReportViewer.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vkrtest {

inline void EnsureGuiApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(TestArgc(), TestArgv());
}

// The text of a PDF file, laid out as on the page (UTF-8), pages separated
// by form feeds.
inline std::string PdfText(const std::string& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return "<pdftotext failed>";
    return p.readAllStandardOutput().toStdString();
}

// The number of pages pdftotext finds (form feeds end the pages).
inline int PdfPages(const std::string& text) {
    int n = 0;
    for (char c : text)
        if (c == '\f') ++n;
    return n;
}

// Text without blanks: pdftotext spaces the letters of a spaced caption by
// their positions.
inline std::string Squeeze(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ') continue;
        if (s.compare(i, 3, "\xE3\x80\x80") == 0) { // the ideographic space
            i += 2;
            continue;
        }
        out += s[i];
    }
    return out;
}

// True when `value` stands on the line of `caption` or on the line just
// above or below it (both compared without blanks).
inline bool HasBeside(const std::string& text, const std::string& caption, const std::string& value) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : Squeeze(text)) {
        if (c == '\n' || c == '\f') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    const std::string cap = Squeeze(caption), val = Squeeze(value);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(cap) != std::string::npos)
            for (size_t j = i > 0 ? i - 1 : 0; j <= i + 1 && j < lines.size(); ++j)
                if (lines[j].find(val) != std::string::npos) return true;
    return false;
}

// The text of a PDF in the order it was drawn (`pdftotext -raw`) with every
// blank and line break taken out: the lines of a wrapped or upright caption
// follow each other, so the caption reads as one piece.
inline std::string PdfDrawnText(const std::string& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-raw"), QString::fromStdString(pdf), QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return "<pdftotext failed>";
    std::string t = p.readAllStandardOutput().toStdString();
    std::erase_if(t, [](char c) { return c == '\n' || c == '\r' || c == '\f'; });
    return Squeeze(t);
}

// The captions (UTF-8) that the drawn text of a PDF (PdfDrawnText) lacks,
// each looked for without blanks.
inline std::vector<std::string> MissingCaptions(const std::string& drawn,
                                                const std::vector<std::string>& captions) {
    std::vector<std::string> missing;
    for (const std::string& c : captions)
        if (drawn.find(Squeeze(c)) == std::string::npos) missing.push_back(c);
    return missing;
}

// A word of a PDF as `pdftotext -bbox` reads it (ReadPdfBoxes): its page
// (0-based), its text (UTF-8) and its box in report units (1/96 inch) from
// the paper's top-left corner, to be set beside the report's own boxes.
struct PdfUnitWord {
    int Page = 0;
    std::string Text;
    QRectF Box;
};

inline std::vector<PdfUnitWord> PdfWords(const std::string& pdf) {
    constexpr double k = 96.0 / 72.0; // points to report units
    std::vector<PdfUnitWord> out;
    for (const PdfWord& w : ReadPdfBoxes(pdf).Words)
        out.push_back({w.Page - 1, w.Text, QRectF(QPointF(w.X0 * k, w.Y0 * k), QPointF(w.X1 * k, w.Y1 * k))});
    return out;
}

// True when a word reading `value` stands on the line of `caption` (both
// compared without blanks), right of the caption's start, on the same page.
// The caption is read from words that follow each other from left to right
// on one line (its spaced letters are words of their own). Unlike HasBeside
// this reads the words' boxes, so texts of other columns that pdftotext
// puts on lines in between do not matter.
inline bool BesideInPdf(const std::vector<PdfUnitWord>& words, const std::string& caption, const std::string& value) {
    const std::string cap = Squeeze(caption), val = Squeeze(value);
    auto sameLine = [](const PdfUnitWord& a, const PdfUnitWord& b) {
        return a.Page == b.Page && std::fabs(a.Box.center().y() - b.Box.center().y()) <= 3;
    };
    for (const PdfUnitWord& first : words) {
        std::string s = Squeeze(first.Text);
        QRectF box = first.Box;
        while (s.find(cap) == std::string::npos && s.size() < cap.size() + 40) {
            const PdfUnitWord* next = nullptr;
            for (const PdfUnitWord& w : words)
                if (sameLine(first, w) && w.Box.left() >= box.right() - 1 && w.Box.left() - box.right() < 80 &&
                    (!next || w.Box.left() < next->Box.left()))
                    next = &w;
            if (!next) break;
            s += Squeeze(next->Text);
            box = box.united(next->Box);
        }
        if (s.find(cap) == std::string::npos) continue;
        for (const PdfUnitWord& v : words)
            if (v.Page == first.Page && Squeeze(v.Text) == val && v.Box.left() >= first.Box.left() &&
                v.Box.center().y() >= box.top() - 4 && v.Box.center().y() <= box.bottom() + 4)
                return true;
    }
    return false;
}

namespace detail {

inline std::string RectText(const QRectF& r) {
    std::ostringstream s;
    s.precision(1);
    s << std::fixed << "[" << r.left() << "," << r.top() << " - " << r.right() << "," << r.bottom() << "]";
    return s.str();
}

inline bool Inside(const QRectF& inner, const QRectF& outer, double slack) {
    return inner.left() >= outer.left() - slack && inner.top() >= outer.top() - slack &&
           inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
}

// Whether two rectangles share more than a sliver: each is taken in by
// `slack` on every side first (the boxes of glyphs reach a little past their
// ink).
inline bool Overlap(const QRectF& a, const QRectF& b, double slack) {
    return a.adjusted(slack, slack, -slack, -slack).intersects(b.adjusted(slack, slack, -slack, -slack));
}

inline bool Blank(const QString& s) {
    return s.trimmed().isEmpty();
}

} // namespace detail

// What is wrong with where the texts of a prepared report land, page by
// page (an empty list when nothing is): a text whose lines do not fit its
// box (the box clips it), a text, frame or line outside the page's
// printable area or nearer than 5 mm to the paper's edge (where printers
// print nothing, whatever the page set-up says), a rule (a horizontal or
// vertical line, the edge of a frame) running through a text, two texts
// lying over each other. Blank texts are skipped; diagonal lines (the
// crossed corner cells) are not rules here.
inline std::vector<std::string> LayoutFaults(TQuickRep& rep) {
    using detail::RectText;
    if (!rep.Prepared()) rep.Prepare();
    std::vector<std::string> faults;
    const double edge = vkr::MMToUnits(5);
    const QRectF area =
        rep.PrintableArea().intersected(QRectF(QPointF(0, 0), rep.PaperSize()).adjusted(edge, edge, -edge, -edge));
    constexpr double slack = 0.6;
    for (int p = 0; p < rep.PageCount(); ++p) {
        const auto& ops = rep.Pages()[static_cast<size_t>(p)].ops;
        struct Drawn {
            QRectF r;
            std::string text;
        };
        std::vector<Drawn> texts;
        std::vector<QLineF> rules;
        for (const TQRDrawOp& op : ops) {
            if (op.kind == TQRDrawOp::Line || op.kind == TQRDrawOp::Rect || op.kind == TQRDrawOp::Image) {
                const QRectF r = op.kind == TQRDrawOp::Line ? QRectF(op.line.p1(), op.line.p2()).normalized() : op.rect;
                if (!detail::Inside(r, area, slack))
                    faults.push_back("page " + std::to_string(p + 1) + " frame or line " + RectText(r) +
                                     " outside the printable area");
            }
            if (op.kind == TQRDrawOp::Line) {
                if (std::fabs(op.line.dx()) < 0.01 || std::fabs(op.line.dy()) < 0.01) rules.push_back(op.line);
            } else if (op.kind == TQRDrawOp::Rect && !op.fill) {
                const QRectF r = op.rect;
                rules.push_back(QLineF(r.topLeft(), r.topRight()));
                rules.push_back(QLineF(r.bottomLeft(), r.bottomRight()));
                rules.push_back(QLineF(r.topLeft(), r.bottomLeft()));
                rules.push_back(QLineF(r.topRight(), r.bottomRight()));
            } else if (op.kind == TQRDrawOp::Text && !detail::Blank(op.text)) {
                const QRectF d = vkr::DrawnTextRect(op);
                const std::string t = op.text.toStdString();
                const std::string where = "page " + std::to_string(p + 1) + " \"" + t + "\" " + RectText(d);
                if (!detail::Inside(d, op.rect, slack)) faults.push_back(where + " cut by its box " + RectText(op.rect));
                if (!detail::Inside(d, area, slack)) faults.push_back(where + " outside the printable area");
                texts.push_back({d, t});
            }
        }
        for (const Drawn& d : texts) {
            const QRectF in = d.r.adjusted(slack, slack, -slack, -slack);
            for (const QLineF& l : rules) {
                const bool crosses = std::fabs(l.dy()) < 0.01
                                         ? l.y1() > in.top() && l.y1() < in.bottom() &&
                                               std::max(l.x1(), l.x2()) > in.left() && std::min(l.x1(), l.x2()) < in.right()
                                         : l.x1() > in.left() && l.x1() < in.right() &&
                                               std::max(l.y1(), l.y2()) > in.top() && std::min(l.y1(), l.y2()) < in.bottom();
                if (crosses) {
                    faults.push_back("page " + std::to_string(p + 1) + " \"" + d.text + "\" " + RectText(d.r) +
                                     " crossed by a rule " + RectText(QRectF(l.p1(), l.p2()).normalized()));
                    break;
                }
            }
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (detail::Overlap(texts[i].r, texts[j].r, slack))
                    faults.push_back("page " + std::to_string(p + 1) + " \"" + texts[i].text + "\" " +
                                     RectText(texts[i].r) + " over \"" + texts[j].text + "\" " + RectText(texts[j].r));
    }
    return faults;
}

// Faults (or other findings) one to a line, for a test's message.
inline std::string FaultLines(const std::vector<std::string>& faults) {
    std::string s;
    for (const std::string& f : faults)
        s += "  " + f + "\n";
    return s;
}

// What is wrong with the words of a report's PDF (PdfWords) against the
// report's laid-out pages: a word outside the page's printable area, a word
// not inside the box of any text of its page (the box clipped it), a word
// reaching past the innermost frame around its middle, two words lying
// over each other.
inline std::vector<std::string> PdfWordFaults(TQuickRep& rep, const std::vector<PdfUnitWord>& words) {
    using detail::RectText;
    if (!rep.Prepared()) rep.Prepare();
    std::vector<std::string> faults;
    const QRectF area = rep.PrintableArea();
    constexpr double slack = 1.5;
    for (size_t i = 0; i < words.size(); ++i) {
        const PdfUnitWord& w = words[i];
        const std::string where = "page " + std::to_string(w.Page + 1) + " \"" + w.Text + "\" " + RectText(w.Box);
        if (w.Page < 0 || w.Page >= rep.PageCount()) {
            faults.push_back(where + " on a page the report lacks");
            continue;
        }
        if (!detail::Inside(w.Box, area, slack)) faults.push_back(where + " outside the printable area");
        const auto& ops = rep.Pages()[static_cast<size_t>(w.Page)].ops;
        // pdftotext joins the texts of boxes that touch into one word: the
        // word must lie within the boxes it meets.
        QRectF boxes;
        const QRectF* frame = nullptr;
        for (const TQRDrawOp& op : ops) {
            if (op.kind == TQRDrawOp::Text && !detail::Blank(op.text) && detail::Overlap(w.Box, op.rect, slack))
                boxes = boxes.united(op.rect);
            if (op.kind == TQRDrawOp::Rect && !op.fill && op.rect.contains(w.Box.center()) &&
                (!frame || frame->width() * frame->height() > op.rect.width() * op.rect.height()))
                frame = &op.rect;
        }
        if (!detail::Inside(w.Box, boxes, slack)) faults.push_back(where + " cut: not inside the text boxes it meets");
        if (frame && !detail::Inside(w.Box, *frame, slack)) faults.push_back(where + " past its frame " + RectText(*frame));
        for (size_t j = i + 1; j < words.size(); ++j)
            if (words[j].Page == w.Page && detail::Overlap(w.Box, words[j].Box, slack))
                faults.push_back(where + " over \"" + words[j].Text + "\" " + RectText(words[j].Box));
    }
    return faults;
}

// Records every preview and print; each preview is written to
// <folder>/preview-<n>.pdf while the report is alive.
class RecordingViewer final : public vkr::IReportViewer {
public:
    explicit RecordingViewer(std::string folder) : folder_(std::move(folder)), scope_(*this) {}
    struct Shown {
        std::string Title;
        int Pages = 0;
        bool Landscape = false;
        std::string Pdf;
    };
    std::vector<Shown> Previews, Prints;
    // Called with each report shown or printed and its PDF, while the
    // report is alive (a test reads its laid-out pages there).
    std::function<void(TQuickRep&, const std::string& pdf)> OnShow;

    void Preview(TQuickRep& report) override { Previews.push_back(Record(report, "preview")); }
    void Print(TQuickRep& report) override { Prints.push_back(Record(report, "print")); }

private:
    Shown Record(TQuickRep& report, const char* kind) {
        Shown s;
        s.Title = report.ReportTitle;
        s.Pages = report.PageCount();
        s.Landscape = report.Page.Orientation == poLandscape;
        s.Pdf = folder_ + "/" + kind + "-" + std::to_string(Previews.size() + Prints.size() + 1) + ".pdf";
        report.ExportToPDF(s.Pdf);
        if (OnShow) OnShow(report, s.Pdf);
        // VKR_TEST_KEEP_REPORTS=<folder> keeps a copy to look at.
        const QByteArray keep = qgetenv("VKR_TEST_KEEP_REPORTS");
        if (!keep.isEmpty()) {
            const QString to =
                QString::fromUtf8(keep) + "/" +
                QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + QString::fromStdString(s.Pdf.substr(s.Pdf.rfind('/') + 1));
            QFile::remove(to);
            QFile::copy(QString::fromStdString(s.Pdf), to);
        }
        return s;
    }
    std::string folder_;
    vkr::ReportViewerScope scope_;
};

} // namespace vkrtest
