/*
 * Maps screen class names to factory functions, so that a caller can build a screen knowing only
 * its name. All functions share the one map behind Registry(), and CreateScreen can only build
 * what RegisterScreen or RegisterBuiltScreens has put there before. The map has no lock, so calls
 * from several threads must not overlap.
 */
#include "entry/main/screens/ScreenRegistry.h"

#include "entry/invoices/screens/TFrmVKRWS141.h"
#include "entry/invoices/screens/TFrmVKRWS142B.h"
#include "entry/invoices/screens/VKRWS161.h"
#include "entry/invoices/screens/VKRWS184.h"
#include "entry/invoices/screens/VKRWS185.h"
#include "entry/main/screens/VKRMergeBuySale.h"

#include <map>

namespace vkr {

namespace {
// The map is built on the first call, so registering works even during static initialisation.
std::map<std::string, ScreenFactory>& Registry() {
    static std::map<std::string, ScreenFactory> r;
    return r;
}
} // namespace

// A name registered again replaces the earlier factory.
void RegisterScreen(const std::string& className, ScreenFactory factory) {
    Registry()[className] = std::move(factory);
}

void UnregisterScreen(const std::string& className) {
    Registry().erase(className);
}

bool ScreenAvailable(const std::string& className) {
    return Registry().count(className) != 0;
}

// An unknown name gives nullptr, so callers must test the result.
QWidget* CreateScreen(const std::string& className, QWidget* parent, int pathIndex) {
    auto it = Registry().find(className);
    return it == Registry().end() ? nullptr : it->second(parent, pathIndex);
}

void RegisterBuiltScreens() {
    RegisterScreen("TFrmVKRWS141", [](QWidget* p, int pi) {
        auto* f = new TFrmVKRWS141(p);
        f->SetPathIndex(pi);
        return f;
    });
    RegisterScreen("TFrmVKRWS142B", [](QWidget* p, int pi) {
        auto* f = new TFrmVKRWS142B(p);
        f->SetPathIndex(pi);
        return f;
    });
    RegisterScreen("TFrmVKRWS161", [](QWidget* p, int pi) {
        auto* f = new TFrmVKRWS161(p);
        f->SetiPathIndex(pi);
        return f;
    });
    RegisterScreen("TVKRWS184_f", [](QWidget* p, int pi) {
        auto* f = new TVKRWS184_f(p);
        f->SetPathIndex(pi);
        return f;
    });
    RegisterScreen("TVKRWS185_f", [](QWidget* p, int pi) {
        auto* f = new TVKRWS185_f(p);
        f->SetPathIndex(pi);
        return f;
    });
    // This screen takes no path index; the argument is dropped.
    RegisterScreen("TfrmMergeBuySale", [](QWidget* p, int) { return new TfrmMergeBuySale(p); });
}

} // namespace vkr
