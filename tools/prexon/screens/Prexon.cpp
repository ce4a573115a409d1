// The set-up program Prexon: copies the browser plug-in and the
// certificates from the folder it runs from and asks for the HTTP proxy.
// For tests only, the setting VKR_TEST_INTERACTION names a file: every
// message box is answered without a window and its text appended there, and
// the proxy's address and port are asked as two texts (VKR_TEST_TEXTS).

#include "Comm/TAXException.h"
#include "tools/prexon/Prexon.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"
#include "tools/prexon/screens/ProxySetup.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    vkr::ExceptionTracking tracking; // every exception of the run reported
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Teselda Plusins 安裝程式"));
    QLabel splash(QStringLiteral("正在更新系統資訊........"));
    splash.setWindowFlags(Qt::FramelessWindowHint | Qt::SplashScreen);
    splash.setMargin(30);
    splash.show();
    app.processEvents();
    bool scripted = false;
    auto ui = vkr::ProgramInteraction(scripted);
    vkr::InteractionScope scope(*ui);
    vkr::prexon::RunSetup(vkr::ProgramFolder(), [scripted](vkr::prexon::Proxy& p) {
        if (scripted) return vkr::prexon::AskProxyUI(p);
        vkr::prexon::TfrmProxySetup dlg;
        dlg.SetAddress(p.ip);
        dlg.SetPort(p.port);
        if (dlg.exec() != QDialog::Accepted) return false;
        p = {dlg.Address(), dlg.Port()};
        return true;
    });
    return 0;
}
