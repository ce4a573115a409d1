/*
 * Maps class names to the code that opens each screen, in two separate tables. A factory returns a
 * new widget that the caller still has to show, while a runner shows its screen itself and returns
 * when its entry function does. RegisterBuiltScreens fills both tables and connects the voucher
 * entry prompts to the main window through the entry host. CreateScreen looks only at factories
 * and RunScreen only at runners, so a caller that does not know the kind has to try both.
 */
#include "entry/shell/main/screens/ScreenRegistry.h"

#include "entry/invoices/screens/TFrmVKRWS141.h"
#include "entry/invoices/screens/TFrmVKRWS142B.h"
#include "entry/invoices/screens/VKRWS110.h"
#include "entry/invoices/screens/VKRWS120.h"
#include "entry/invoices/screens/VKRWS151.h"
#include "entry/invoices/screens/VKRWS152.h"
#include "entry/invoices/screens/VKRWS161.h"
#include "entry/invoices/screens/VKRWS184.h"
#include "entry/invoices/screens/VKRWS185.h"
#include "entry/master/screens/VKRWS101B.h"
#include "entry/master/screens/VKRWS102.h"
#include "entry/master/screens/VKRWS171B.h"
#include "entry/refunds/screens/VKRWS181.h"
#include "entry/refunds/screens/VKRWS182.h"
#include "entry/refunds/screens/VKRWS201.h"
#include "entry/refunds/screens/VKRWS202.h"
#include "entry/shell/main/screens/VKRMENUFM.h"
#include "entry/shell/main/screens/VKRMergeBuySale.h"
#include "entry/returns/screens/AdjustmentForms.h"
#include "entry/returns/screens/ReturnForms.h"
#include "entry/returns/screens/ScheduleForms.h"
#include "entry/returns/screens/VKRWS143P.h"
#include "entry/shell/screens/VKRWS191.h"
#include "platform/core/Big5.h"
#include "receipts/screens/VKRPRINTForm.h"
#include "receipts/screens/VKRWS310.h"

#include <map>

namespace vkr {

namespace {
// Made on first use, so a registration is possible at any moment, even before main starts.
std::map<std::string, ScreenFactory>& Registry() {
    static std::map<std::string, ScreenFactory> r;
    return r;
}
} // namespace

std::map<std::string, ScreenRunner>& Runners() {
    static std::map<std::string, ScreenRunner> r;
    return r;
}

void RegisterScreenRunner(const std::string& className, ScreenRunner runner) {
    // A second registration under the same name replaces the first.
    Runners()[className] = std::move(runner);
}

bool RunScreen(const std::string& className, QWidget* parent, int arg) {
    auto it = Runners().find(className);
    // False also for a screen that has a factory only; such a screen is opened through
    // CreateScreen.
    if (it == Runners().end()) return false;
    it->second(parent, arg);
    return true;
}

void RegisterScreen(const std::string& className, ScreenFactory factory) {
    Registry()[className] = std::move(factory);
}

void UnregisterScreen(const std::string& className) {
    // Takes away the factory only. A runner of the same name stays, and ScreenAvailable then still
    // answers true; an unknown name is ignored.
    Registry().erase(className);
}

bool ScreenAvailable(const std::string& className) {
    return Registry().count(className) != 0 || Runners().count(className) != 0;
}

QWidget* CreateScreen(const std::string& className, QWidget* parent, int pathIndex) {
    auto it = Registry().find(className);
    // The new widget belongs to parent; with a null parent the caller has to give it an owner.
    return it == Registry().end() ? nullptr : it->second(parent, pathIndex);
}

// The names are the lookup keys, so they must match the callers' strings exactly, including upper
// and lower case. Running it again just replaces the entries and callbacks with equal ones.
void RegisterBuiltScreens() {
    RegisterScreen("TFrmVKRWS141", [](QWidget* p, int pi) {
        auto* f = new TFrmVKRWS141(p);
        // The folder index is set before the widget is returned, so the screen has it before it is
        // first shown.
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
    // The print lists, each through its entry function.
    RegisterScreenRunner("TFrmVKRWS151", [](QWidget* p, int list) { ShowVKRWS151(p, list); });
    RegisterScreenRunner("TFrmVKRWS152", [](QWidget* p, int item) { ShowVKRWS152(p, item); });
    RegisterScreenRunner("TFrmVKRWS143P", [](QWidget* p, int table) { ShowVKRWS143P(p, table); });
    RegisterScreenRunner("TFrmVKRWS191", [](QWidget* p, int) { ShowVKRWS191(p); });
    // The return forms, the direct-deduction schedules and the year-end adjustment tables.
    RegisterScreenRunner("TWS131", [](QWidget* p, int) { ShowWS131(p); });
    RegisterScreenRunner("TFrmVKRWS133_1", [](QWidget* p, int) { ShowVKRWS133_1(p); });
    RegisterScreenRunner("TFrmVKRWS134_1", [](QWidget* p, int) { ShowVKRWS134_1(p); });
    RegisterScreenRunner("TFrmVKRWS143", [](QWidget* p, int entry) { ShowVKRWS143(p, entry); });
    // Takes no folder index, so the one given to CreateScreen has no effect here.
    RegisterScreen("TfrmMergeBuySale", [](QWidget* p, int) { return new TfrmMergeBuySale(p); });
    // Receipt printing and the payment method.
    RegisterScreenRunner("TfrmPrintFiles",
                         [](QWidget* p, int) { PrintFiles({"*.b64"}, vkr::B5("申報回執聯列印"), p); });
    RegisterScreenRunner("TfrmVKRWS310", [](QWidget* p, int) { ShowVKRWS310(p); });
    // The taxpayer and agent master data screens and the taxpayer number change.
    RegisterScreen("TFrmVKRWS101B", [](QWidget* p, int) { return new TFrmVKRWS101B(p); });
    RegisterScreen("TfrmVKRWS171B", [](QWidget* p, int) { return new TfrmVKRWS171B(p); });
    RegisterScreen("TFrmVKRWS102", [](QWidget* p, int) { return new TFrmVKRWS102(p); });
    // The zero-rate sales list.
    RegisterScreen("TVKRWS181_f", [](QWidget* p, int) { return new TVKRWS181_f(p); });
    // The voucher entry prompts (purchases with used-car vouchers, sales with
    // booklets); their screens open as children of the main window.
    EntryHost& host = TheEntryHost();
    // The callbacks look at VKRMainForm when they are called, not now, so they can be installed
    // before the main window exists. Without one the screen opens as a window of its own.
    host.OpenMdi = [](QWidget* w) {
        if (VKRMainForm)
            VKRMainForm->OpenMDIChildren(w);
        else
            w->show();
    };
    // Without a main window there is no menu to switch, and the call does nothing.
    host.MenuSwitch = [](bool on) {
        if (VKRMainForm) VKRMainForm->MainMenu1Switch(on);
    };
    host.BanFormExist = [](const std::string& c, const std::string& b) {
        // Without a main window no conflicting form can be open, so the answer is false.
        return VKRMainForm && VKRMainForm->BanFormExist(c, b);
    };
    // Made without a parent and with index 0, to be handed on to OpenMdi. A name that has only a
    // runner gives null.
    host.CreateScreen = [](const std::string& c) { return CreateScreen(c, nullptr, 0); };
    // The prompt lives on the stack: exec blocks until it is closed, and it is destroyed before
    // RunScreen returns.
    RegisterScreenRunner("TFrmVKRWS110", [](QWidget* p, int) { TFrmVKRWS110(p).exec(); });
    RegisterScreenRunner("TFrmVKRWS120", [](QWidget* p, int) { TFrmVKRWS120(p).exec(); });
    // The fixed-asset refund list.
    RegisterScreen("TfrmVKRWS201", [](QWidget* p, int) { return new TfrmVKRWS201(p); });
    // The zero-rate and fixed-asset list prints; the court-auction evidence,
    // opened from the purchase entry prompt.
    RegisterScreenRunner("TVKRWS182_f", [](QWidget* p, int) { ShowVKRWS182(p); });
    RegisterScreen("TfrmVKRWS202", [](QWidget* p, int) { return new TfrmVKRWS202(p); });
}

} // namespace vkr
