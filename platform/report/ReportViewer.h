#pragma once
// Where a prepared report goes when a core asks to preview or print it.
//
// A core calls TQuickRep::Preview / Print; the active viewer decides what
// that means: the program's Qt viewer (QtReportViewer.h) opens the modal
// preview or the printer dialog, a test's viewer writes the pages to a file
// or records them. Without one the headless viewer answers: it writes a line
// to stderr and shows nothing. The report lives at least as long as the call.

class TQuickRep;

namespace vkr {

class IReportViewer {
public:
    virtual ~IReportViewer() = default;
    // Shows the report; returns when the preview is closed.
    virtual void Preview(TQuickRep& report) = 0;
    // Prints the report.
    virtual void Print(TQuickRep& report) = 0;
};

// The active viewer (the last scope opened), else the headless one.
IReportViewer& ReportViewer();
// True when no scope is open (only the headless viewer answers).
bool ReportViewerIsHeadless();

// Makes `viewer` the active one while the scope lives (scopes nest).
class ReportViewerScope {
public:
    explicit ReportViewerScope(IReportViewer& viewer);
    ~ReportViewerScope();
    ReportViewerScope(const ReportViewerScope&) = delete;
    ReportViewerScope& operator=(const ReportViewerScope&) = delete;

private:
    IReportViewer* previous_;
};

} // namespace vkr
