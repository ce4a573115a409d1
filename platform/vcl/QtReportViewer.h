#pragma once
// The program's report viewer: the modal print preview (zoom, pages, print
// button) and the printer dialog, drawing the report's prepared pages.

#include "platform/report/ReportViewer.h"

class QWidget;

namespace vkr {

class QtReportViewer final : public IReportViewer {
public:
    explicit QtReportViewer(QWidget* parent = nullptr) : parent_(parent) {}
    void Preview(TQuickRep& report) override;
    void Print(TQuickRep& report) override;

private:
    QWidget* parent_;
};

// Opens the Qt viewer for the rest of the program when no viewer is active
// (a test's viewer stays in place).
void EnsureQtReportViewer();

} // namespace vkr
