#pragma once
// The words of a PDF with the boxes they are drawn in, as `pdftotext -bbox`
// reads them back (points from the page's top-left corner), and checks on
// them: inside the page's margins, no two overlapping, right edges lined up.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace vkrtest {

struct PdfWord {
    int Page = 0; // 1-based
    double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    std::string Text; // UTF-8
};

struct PdfBoxes {
    std::vector<PdfWord> Words;
    std::vector<std::pair<double, double>> PageSizes; // width, height in points
    // The words of one page (1-based), top to bottom, left to right.
    std::vector<PdfWord> OnPage(int page) const {
        std::vector<PdfWord> out;
        for (const PdfWord& w : Words)
            if (w.Page == page) out.push_back(w);
        return out;
    }
    // The first word that holds text (UTF-8), on any page or on one page.
    const PdfWord* Find(const std::string& text, int page = 0) const {
        for (const PdfWord& w : Words)
            if ((page == 0 || w.Page == page) && w.Text.find(text) != std::string::npos) return &w;
        return nullptr;
    }
    // The first word that is text (UTF-8).
    const PdfWord* Word(const std::string& text, int page = 0) const {
        for (const PdfWord& w : Words)
            if ((page == 0 || w.Page == page) && w.Text == text) return &w;
        return nullptr;
    }
    std::vector<const PdfWord*> FindAll(const std::string& text, int page = 0) const {
        std::vector<const PdfWord*> out;
        for (const PdfWord& w : Words)
            if ((page == 0 || w.Page == page) && w.Text.find(text) != std::string::npos) out.push_back(&w);
        return out;
    }
};

inline std::string XmlUnescape(std::string s) {
    const std::pair<const char*, const char*> ents[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (auto [from, to] : ents)
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1))
            s.replace(p, std::string(from).size(), to);
    return s;
}

inline PdfBoxes ReadPdfBoxes(const std::string& pdf) {
    PdfBoxes out;
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(pdf), QStringLiteral("-")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return out;
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.-]+)\" "
                       "yMin=\"([0-9.-]+)\" xMax=\"([0-9.-]+)\" yMax=\"([0-9.-]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) {
            out.PageSizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        PdfWord w;
        w.Page = static_cast<int>(out.PageSizes.size());
        w.X0 = m.captured(3).toDouble();
        w.Y0 = m.captured(4).toDouble();
        w.X1 = m.captured(5).toDouble();
        w.Y1 = m.captured(6).toDouble();
        // A face that draws a radical and its ideograph with one glyph may
        // name the glyph by the radical (U+2F08 for 人): read as the ideograph.
        QString text = m.captured(7);
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text[i].unicode() >= 0x2E80 && text[i].unicode() <= 0x2FDF)
                text.replace(i, 1, QString(text[i]).normalized(QString::NormalizationForm_KC));
        w.Text = XmlUnescape(text.toStdString());
        out.Words.push_back(w);
    }
    return out;
}

// VKR_TEST_KEEP_REPORTS=<folder> keeps a copy of a PDF to look at.
inline void KeepPdf(const std::string& pdf, const std::string& name) {
    const QString keep = qEnvironmentVariable("VKR_TEST_KEEP_REPORTS");
    if (keep.isEmpty()) return;
    const QString to = keep + "/" + QString::fromStdString(name);
    QFile::remove(to);
    QFile::copy(QString::fromStdString(pdf), to);
}

constexpr double PointsPerMM = 72.0 / 25.4;

// The words that reach outside the page less a margin of mm millimetres
// (each described as "page n: text"), give or take a point: Qt's PDF page
// places a 10 mm margin at 27.75 points.
inline std::vector<std::string> WordsOutsideMargins(const PdfBoxes& b, double mm) {
    std::vector<std::string> out;
    const double m = mm * PointsPerMM - 1;
    for (const PdfWord& w : b.Words) {
        const auto [pw, ph] = b.PageSizes.at(static_cast<size_t>(w.Page - 1));
        if (w.X0 < m || w.Y0 < m || w.X1 > pw - m || w.Y1 > ph - m)
            out.push_back("page " + std::to_string(w.Page) + ": " + w.Text);
    }
    return out;
}

// Pairs of words of one page whose boxes overlap by more than `slack` points
// each way.
inline std::vector<std::string> OverlappingWords(const PdfBoxes& b, double slack = 0.5) {
    std::vector<std::string> out;
    for (size_t i = 0; i < b.Words.size(); ++i)
        for (size_t j = i + 1; j < b.Words.size(); ++j) {
            const PdfWord &u = b.Words[i], &v = b.Words[j];
            if (u.Page != v.Page) continue;
            const double dx = std::min(u.X1, v.X1) - std::max(u.X0, v.X0);
            const double dy = std::min(u.Y1, v.Y1) - std::max(u.Y0, v.Y0);
            if (dx > slack && dy > slack)
                out.push_back("page " + std::to_string(u.Page) + ": " + u.Text + " / " + v.Text);
        }
    return out;
}

} // namespace vkrtest
