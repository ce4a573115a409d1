/*
 * Installs three callbacks through which job code can open windows; each one builds its window as
 * a local object, so nothing of it outlives the call.
 */
#include "check/returns/screens/ReturnJobWindows.h"

#include "check/invoices/screens/InvoiceForms.h"
#include "check/returns/ReturnJobHooks.h"
#include "check/returns/screens/VKRWD292Form.h"
#include "check/shell/screens/TextView.h"
#include "entry/shell/main/screens/VKRSFILE.h"

namespace chk {

void InstallReturnJobWindows() {
    SetMediaPicker([](int pathIndex, const std::vector<std::string>& masks, const std::string& caption) {
        TfrmSelectFiles dlg;
        dlg.SetPathIndex(pathIndex);
        return dlg.SelectFiles(masks, caption);
    });
    // the refund-check chooser's fixed-asset option opens the check window
    FixedAssetCheckRunner() = [] {
        TVKRWD292_f window;
        window.ShowModal();
    };
    SetTextFileViewer([](const std::string& file) {
        TfrmTextView view;
        // The name has to be in place before ShowModal, because the file is loaded when the viewer
        // is shown.
        view.SetFileName(file);
        view.ShowModal();
    });
}

} // namespace chk
