#pragma once
// Helpers of the report tests: a GUI application object for fonts and
// painting (offscreen), a report viewer that records every preview and
// writes it to a PDF file, and the text of a PDF as `pdftotext -layout`
// reads it back.

#include "TestFiles.h"
#include "platform/report/QuickRpt.h"
#include "platform/report/ReportViewer.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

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
