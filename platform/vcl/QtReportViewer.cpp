/*
 * Shows a report in a modal preview or sends it to a printer chosen in a dialog; both paths set up
 * a fresh high-resolution printer and let the report draw itself through PrintTo.
 */
#include "platform/vcl/QtReportViewer.h"

#include "platform/core/Big5.h"
#include "platform/report/QuickRpt.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

namespace vkr {

namespace {

void SetUpPrinter(QPrinter& printer, TQuickRep& report) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(report.Page.Orientation == poLandscape ? QPageLayout::Landscape
                                                                      : QPageLayout::Portrait);
    // Places the origin at the paper's corner rather than at the printable area's.
    printer.setFullPage(true);
    printer.setDocName(Big5ToQString(report.ReportTitle));
}

} // namespace

void QtReportViewer::Preview(TQuickRep& report) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, report);
    // Modal: the report outlives its preview.
    QPrintPreviewDialog dlg(&printer, parent_);
    dlg.setWindowTitle(Big5ToQString(report.ReportTitle));
    // The preview asks for painting whenever it needs the pages, so PrintTo can run several times.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&report](QPrinter* p) { report.PrintTo(*p); });
    dlg.exec();
}

void QtReportViewer::Print(TQuickRep& report) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, report);
    QPrintDialog dlg(&printer, parent_);
    if (dlg.exec() == QDialog::Accepted) report.PrintTo(printer);
}

void EnsureQtReportViewer() {
    if (!ReportViewerIsHeadless()) return;
    // Statics are destroyed in reverse order, so the viewer outlives the scope that refers to it.
    static QtReportViewer viewer;
    static ReportViewerScope scope(viewer);
}

} // namespace vkr
