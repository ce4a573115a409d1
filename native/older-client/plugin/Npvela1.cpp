// The filing button of the older filing web pages: a browser plug-in that
// shows one push button in the page and, when clicked, starts the launcher
// beside it, notifies the older filing program's main window or empties the
// launcher's result files. It acts only for pages of the filing service (the
// origin of the configured home page).
#include "native/older-client/QornConfig.h"
#include "native/older-client/plugin/NpApi.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Process.h"
#include "platform/win/WindowClass.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#define NPVELA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vkr::B5;

constexpr std::uint32_t WM_DAK_PLUGIN = 0x0400 + 2000; // 3024
constexpr int kButtonId = 2001;
const char* const kClientWindowClass = "TFrmDAKMain";

// The browser's function table, borrowed between NP_Initialize and NP_Shutdown. Code that calls
// through it first checks both the table and the entry for null.
NPNetscapeFuncs* gBrowser = nullptr;

// The interaction of the plug-in's boxes (Qt, or the file of a test run),
// made when the browser initialises the plug-in.
std::unique_ptr<vkr::IInteraction> gUI;

// Falls back to the general interaction before NP_Initialize and after NP_Shutdown, when gUI is
// empty.
vkr::IInteraction& PluginUI() {
    return gUI ? *gUI : vkr::UI();
}

void Box(const std::string& text, const std::string& caption) {
    vkr::MessageRequest r;
    r.Text = text;
    r.Caption = caption;
    r.Type = mtCustom;
    r.Buttons = mbOK;
    PluginUI().Message(r);
}

// The folder of the plug-in's own file, ending in "/".
std::string PluginFolder() {
    // The loader is asked which file holds the address of one of the plug-in's own functions. The
    // name is cut after its last slash; a name without one gives "./".
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&NP_GetEntryPoints), &info) || !info.dli_fname) return "./";
    std::string path = info.dli_fname;
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string("./") : path.substr(0, cut + 1);
}

// What one instance shows in the page. Both widgets are held by QPointer because the host belongs
// to the browser: when it goes, it deletes the button as its child and both pointers turn null
// instead of dangling.
struct PluginWindow {
    QPointer<QWidget> host;
    QPointer<QPushButton> button;
    int type = 0;
    std::string serial;
    bool busy = false;
};

// The state of one plug-in instance, owned through the pdata of its NPP from NPP_New to
// NPP_Destroy. names and values run in parallel: entry i of one belongs to entry i of the other,
// so they must grow together.
struct Instance {
    std::uint16_t mode = 0;
    NPP npp = nullptr;
    std::vector<std::string> names, values;
    std::unique_ptr<PluginWindow> window;

    // The value of the first attribute of exactly this name; null when absent.
    const std::string* Attr(const char* name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return &values[i];
        return nullptr;
    }
    // The default applies only when the attribute is absent. One that is present but not numeric
    // gives 0 through atoi.
    int Number(const char* name, int def) const {
        const std::string* v = Attr(name);
        return v ? std::atoi(v->c_str()) : def;
    }
};

Instance* Of(NPP npp) {
    return npp ? static_cast<Instance*>(npp->pdata) : nullptr;
}

// The page's origin as the browser reports it; "" when it does not.
std::string PageOrigin(NPP npp) {
    if (!gBrowser || !gBrowser->getvalue) return {};
    char* origin = nullptr;
    if (gBrowser->getvalue(npp, NPNVdocumentOrigin, &origin) != NPERR_NO_ERROR || !origin) return {};
    // The text is copied before it is released, because it lies in memory the browser allocated.
    std::string out = origin;
    if (gBrowser->memfree) gBrowser->memfree(origin);
    return out;
}

// True when the page belongs to the filing service: its origin is the
// https origin of the configured home page.
bool PageOfTheService(NPP npp) {
    qorn::HttpsAddress home, page;
    const std::string origin = PageOrigin(npp);
    return qorn::ParseHttpsAddress(qorn::HomePage(), home) && qorn::ParseHttpsAddress(origin, page) &&
           origin.find_first_of("/?#", 8) == std::string::npos && home.host == page.host &&
           home.port == page.port;
}

void StartLauncher(const std::vector<std::string>& args) {
    // Started by its path beside the plug-in with an argument list; a failed
    // start is not reported.
    vkr::StartDetached(PluginFolder() + "Run_Qorn_Dak", args);
}

void GoHome(NPP npp) {
    const std::string home = qorn::HomePage();
    if (gBrowser && gBrowser->geturl && !home.empty()) gBrowser->geturl(npp, home.c_str(), "_self");
}

// The first message parameter tells the filing program which button was clicked (2 or 3); the
// second is 1 in both cases. Callers ignore the result, so a type 2 click goes to the home page
// even when no window was found.
bool PostToClient(std::int64_t wParam) {
    if (!vkr::PostWindowClassMessage(kClientWindowClass, WM_DAK_PLUGIN, wParam, 1)) {
        Box(B5("找不到rude視窗程式 !"), B5("未完成"));
        return false;
    }
    return true;
}

// Opening for writing truncates an existing file and creates a missing one, so both files exist
// and are empty afterwards where the folder can be written.
void EmptyResultFiles() {
    const std::string dir = qorn::WindowsFolder();
    for (const char* name : {"BEXO_DAK.txt", "BexoSign.txt"})
        if (std::FILE* f = std::fopen((dir + name).c_str(), "wb")) std::fclose(f);
}

// Runs the action of the button's type; types outside 0 to 4 do nothing, not even show a box. The
// page is checked at each click and not when the button is made, so the button also appears on
// other pages but only reports there.
void Click(Instance& inst) {
    PluginWindow& w = *inst.window;
    if (w.type < 0 || w.type > 4) return;
    if (!PageOfTheService(inst.npp)) {
        Box(B5("這個網頁不是報稅服務的網頁 , 無法執行 !"), B5("未完成"));
        return;
    }
    w.busy = true;
    if (w.host) w.host->setCursor(Qt::WaitCursor);
    switch (w.type) {
    case 0:
        StartLauncher({"1"});
        break;
    case 1:
        StartLauncher({"2", w.serial});
        // The launcher is started detached, so the page changes without waiting for the filing to
        // end.
        GoHome(inst.npp);
        break;
    case 2:
        // The files are emptied before the message is posted, so the filing program does not find
        // an earlier result when it handles the message.
        EmptyResultFiles();
        PostToClient(2);
        GoHome(inst.npp);
        break;
    case 3:
        PostToClient(3);
        break;
    case 4:
        StartLauncher({"3"});
        break;
    }
    if (w.host) w.host->unsetCursor();
    w.busy = false;
}

// Removes the button but leaves the host widget, which is the browser's. If the host is already
// gone, the pointer is null and nothing is deleted twice. A later NPP_SetWindow can build a new
// button.
void DestroyWindow(Instance& inst) {
    if (!inst.window) return;
    if (inst.window->button) delete inst.window->button.data();
    inst.window.reset();
}

NPError NPP_New(NPMIMEType, NPP instance, std::uint16_t mode, std::int16_t argc, char** argn, char** argv,
                NPSavedData*) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    // The unique_ptr keeps ownership until pdata takes over at the end, so the error return below
    // frees the instance.
    auto inst = std::make_unique<Instance>();
    inst->mode = mode;
    inst->npp = instance;
    if (argc > 0 && (!argn || !argv)) {
        Box("setSize(10)", "");
        return NPERR_OUT_OF_MEMORY_ERROR;
    }
    // Null entries become empty strings instead of being skipped, which keeps names and values
    // aligned.
    for (int i = 0; i < argc; ++i) {
        inst->names.emplace_back(argn[i] ? argn[i] : "");
        inst->values.emplace_back(argv[i] ? argv[i] : "");
    }
    instance->pdata = inst.release();
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
    Instance* inst = Of(instance);
    if (!inst) return NPERR_NO_ERROR;
    // The button has to go before the instance, because its click handler holds a plain pointer to
    // it.
    DestroyWindow(*inst);
    delete inst;
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
}

// Reads the page's attributes and puts the button into the host. inst.window must exist and its
// host be set before the call.
void CreateButton(Instance& inst) {
    PluginWindow& w = *inst.window;
    w.type = inst.Number("Button_Type", 0);
    const std::string* text = inst.Attr("Button_Text");
    const std::string caption = text && !text->empty() ? *text : B5("開始查詢 / 完成");
    // With the defaults of 130 and 35 the button lies at (1, 1) and measures 129 by 34; a value of
    // 1 or less gives a size of 0.
    const int width = inst.Number("Button_Width", 130);
    const int height = inst.Number("Button_Height", 35);
    if (w.type == 1) {
        const std::string* serial = inst.Attr("Serial_No");
        // Only type 1 files a return and needs the serial number; it is cut to its first 10 bytes.
        w.serial = serial ? serial->substr(0, 10) : std::string();
    }
    auto* b = new QPushButton(vkr::Big5ToQString(caption), w.host);
    b->setObjectName("Button2001");
    b->setProperty("controlId", kButtonId);
    // The rectangle from (1, 1) to (width, height), right and bottom edges
    // outside it.
    b->setGeometry(1, 1, width > 1 ? width - 1 : 0, height > 1 ? height - 1 : 0);
    // The plain pointer stays valid because DestroyWindow deletes the button, and with it the
    // connection, before the instance is freed.
    Instance* self = &inst;
    QObject::connect(b, &QPushButton::clicked, b, [self] { Click(*self); });
    b->show();
    w.button = b;
}

// The first call with a window handle builds the button, later ones only repaint the host, and a
// call with a null handle takes the button away. A different handle is not adopted until a null
// one has come in between.
NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (!window) return NPERR_GENERIC_ERROR;
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    Instance* inst = Of(instance);
    if (!inst) return NPERR_GENERIC_ERROR;
    if (!window->window) {
        DestroyWindow(*inst);
        return NPERR_NO_ERROR;
    }
    if (!inst->window) {
        // Qt finds only widgets of its own process here, so a handle from elsewhere ends in the
        // error box.
        QWidget* host = QWidget::find(reinterpret_cast<WId>(window->window));
        if (!host) {
            Box("SubclassWindow Failed for the plugin window", "NPP_SetWindow() ERROR");
            return NPERR_GENERIC_ERROR;
        }
        inst->window = std::make_unique<PluginWindow>();
        inst->window->host = host;
        CreateButton(*inst);
    }
    if (inst->window->host) {
        inst->window->host->update();
        inst->window->host->repaint();
    }
    return NPERR_NO_ERROR;
}

// Streams are accepted but their data is unused: the browser is asked to deliver a file, and
// NPP_StreamAsFile ignores it.
NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream* stream, NPBool, std::uint16_t* stype) {
    if (stype) *stype = NP_ASFILE;
    if (stream) stream->pdata = instance;
    return NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP, NPStream*, NPError) {
    return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) {}

std::int32_t NPP_WriteReady(NPP, NPStream*) {
    return 0x0FFFFFFF;
}

std::int32_t NPP_Write(NPP, NPStream*, std::int32_t, std::int32_t len, void*) {
    // Reporting the full length tells the browser that the block was consumed, though the bytes
    // are dropped.
    return len;
}

// For a full-page print, clearing pluginPrinted leaves the printing to the browser. Otherwise a
// grey outline of the window's rectangle is drawn in place of the button; save and restore keep
// the host's painter settings intact.
void NPP_Print(NPP, NPPrint* print) {
    if (!print) return;
    if (print->mode == NP_FULL) {
        print->print.fullPrint.pluginPrinted = false;
        return;
    }
    auto* painter = static_cast<QPainter*>(print->print.embedPrint.platformPrint);
    if (!painter) return;
    const NPWindow& w = print->print.embedPrint.window;
    painter->save();
    QPen pen(QColor(0x80, 0x80, 0x80));
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(w.x, w.y, static_cast<int>(w.width), static_cast<int>(w.height));
    painter->restore();
}

} // namespace

NPVELA_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* f) {
    // The size is checked before the first entry is written, since the table is the browser's
    // memory.
    if (!f || f->size < 44) return NPERR_INVALID_FUNCTABLE_ERROR;
    f->version = 6;
    f->newp = NPP_New;
    f->destroy = NPP_Destroy;
    f->setwindow = NPP_SetWindow;
    f->newstream = NPP_NewStream;
    f->destroystream = NPP_DestroyStream;
    f->asfile = NPP_StreamAsFile;
    f->writeready = NPP_WriteReady;
    f->write = NPP_Write;
    f->print = NPP_Print;
    // No event handler is offered; the button gets its input through Qt.
    f->event = nullptr;
    return NPERR_NO_ERROR;
}

NPVELA_EXPORT NPError NP_Initialize(NPNetscapeFuncs* b) {
    if (!b) return NPERR_INVALID_FUNCTABLE_ERROR;
    gBrowser = b;
    // The major version sits in the high byte: 0x0014 gives 0 and passes, 0x0100 gives 1 and is
    // refused.
    if ((b->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    if (b->size <= 51) return NPERR_INVALID_FUNCTABLE_ERROR;
    bool scripted = false;
    // A second initialisation without a shutdown keeps the existing interaction.
    if (!gUI) gUI = vkr::ProgramInteraction(scripted);
    return NPERR_NO_ERROR;
}

NPVELA_EXPORT NPError NP_Shutdown() {
    gBrowser = nullptr;
    gUI.reset();
    return NPERR_NO_ERROR;
}
