// The data module's screen parts: the default-path caption on a label and the
// event loop's exception handler.
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/vcl/Forms.h"

#include <QLabel>

void TdmVKR::PdShowDefaultPath(QLabel* lbCaption, bool blShow, const std::string& sPath) {
    lbCaption->setText(vkr::Big5ToQString(DefaultPathCaption(sPath)));
    lbCaption->setVisible(blShow);
}

namespace vkr {

void InstallExceptionHandler() {
    Application.OnException = [](QObject*, const std::exception& e) { onVkrExcept(e); };
}

} // namespace vkr
