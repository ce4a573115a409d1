// The set-up program Prexon: copies the browser plug-in and the
// certificates from the folder it runs from and asks for the HTTP proxy.

#include "tools/prexon/Prexon.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Paths.h"
#include "tools/prexon/screens/ProxySetup.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Teselda Plusins 安裝程式"));
    QLabel splash(QStringLiteral("正在更新系統資訊........"));
    splash.setWindowFlags(Qt::FramelessWindowHint | Qt::SplashScreen);
    splash.setMargin(30);
    splash.show();
    app.processEvents();
    vkr::QtInteraction ui;
    vkr::InteractionScope scope(ui);
    vkr::prexon::RunSetup(vkr::ProgramFolder(), [](vkr::prexon::Proxy& p) {
        vkr::prexon::TfrmProxySetup dlg;
        dlg.SetAddress(p.ip);
        dlg.SetPort(p.port);
        if (dlg.exec() != QDialog::Accepted) return false;
        p = {dlg.Address(), dlg.Port()};
        return true;
    });
    return 0;
}
