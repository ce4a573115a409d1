/*
 * Routes preview and print requests through one shared pointer, which a scope swaps on
 * construction and restores on destruction, so nested scopes must end in reverse order.
 */
#include "platform/report/ReportViewer.h"

#include "platform/report/QuickRpt.h"

#include <cstdio>

namespace vkr {
namespace {

class HeadlessViewer final : public IReportViewer {
public:
    void Preview(TQuickRep& report) override { Say("preview", report); }
    void Print(TQuickRep& report) override { Say("print", report); }

private:
    static void Say(const char* what, TQuickRep& report) {
        std::fprintf(stderr, "report %s without a viewer: %d page(s)\n", what, report.PageCount());
    }
};

HeadlessViewer headless;
// Not owned: a viewer must outlive the scope that installed it.
IReportViewer* active = nullptr;

} // namespace

IReportViewer& ReportViewer() {
    return active ? *active : headless;
}
bool ReportViewerIsHeadless() {
    return active == nullptr;
}

ReportViewerScope::ReportViewerScope(IReportViewer& viewer) : previous_(active) {
    active = &viewer;
}
ReportViewerScope::~ReportViewerScope() {
    // Null after the outermost scope, so the headless viewer answers again.
    active = previous_;
}

} // namespace vkr
