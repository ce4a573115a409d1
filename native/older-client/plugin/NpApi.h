#pragma once
// The browser plug-in interface as the filing button uses it: the entry
// points, the instance, window, stream and print records and the two
// function tables, declared by the suite for its plug-in and its test host.
//
// The window handle of an NPWindow is the native window id of the host's
// widget; the platformPrint of an embedded print is the host's QPainter.

#include <cstdint>

extern "C" {

using NPError = std::int16_t;
using NPBool = unsigned char;
using NPMIMEType = char*;

enum : NPError {
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INVALID_PLUGIN_ERROR = 6,
    NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
};

enum : std::uint16_t { NP_EMBED = 1, NP_FULL = 2 };
enum : std::uint16_t { NP_NORMAL = 1, NP_SEEK = 2, NP_ASFILE = 3, NP_ASFILEONLY = 4 };

// Values a plug-in asks of the browser.
enum NPNVariable : int { NPNVdocumentOrigin = 22 };

struct NPP_t {
    void* pdata; // the plug-in's
    void* ndata; // the browser's
};
using NPP = NPP_t*;

struct NPRect {
    std::uint16_t top, left, bottom, right;
};

struct NPWindow {
    void* window; // native window id of the host widget
    std::int32_t x, y;
    std::uint32_t width, height;
    NPRect clipRect;
    void* ws_info;
    std::int32_t type;
};

struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    std::uint32_t end;
    std::uint32_t lastmodified;
    void* notifyData;
    const char* headers;
};

struct NPSavedData {
    std::int32_t len;
    void* buf;
};

struct NPFullPrint {
    NPBool pluginPrinted;
    NPBool printOne;
    void* platformPrint;
};

struct NPEmbedPrint {
    NPWindow window;
    void* platformPrint; // QPainter*
};

struct NPPrint {
    std::uint16_t mode;
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
};

using NPP_NewProcPtr = NPError (*)(NPMIMEType, NPP, std::uint16_t, std::int16_t, char**, char**,
                                   NPSavedData*);
using NPP_DestroyProcPtr = NPError (*)(NPP, NPSavedData**);
using NPP_SetWindowProcPtr = NPError (*)(NPP, NPWindow*);
using NPP_NewStreamProcPtr = NPError (*)(NPP, NPMIMEType, NPStream*, NPBool, std::uint16_t*);
using NPP_DestroyStreamProcPtr = NPError (*)(NPP, NPStream*, NPError);
using NPP_StreamAsFileProcPtr = void (*)(NPP, NPStream*, const char*);
using NPP_WriteReadyProcPtr = std::int32_t (*)(NPP, NPStream*);
using NPP_WriteProcPtr = std::int32_t (*)(NPP, NPStream*, std::int32_t, std::int32_t, void*);
using NPP_PrintProcPtr = void (*)(NPP, NPPrint*);
using NPP_HandleEventProcPtr = std::int16_t (*)(NPP, void*);

struct NPPluginFuncs {
    std::uint16_t size;
    std::uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
};

using NPN_GetURLProcPtr = NPError (*)(NPP, const char* url, const char* target);
using NPN_GetValueProcPtr = NPError (*)(NPP, NPNVariable, void* value);
using NPN_MemAllocProcPtr = void* (*)(std::uint32_t);
using NPN_MemFreeProcPtr = void (*)(void*);
using NPN_UnusedProcPtr = void (*)();

struct NPNetscapeFuncs {
    std::uint16_t size;
    std::uint16_t version; // major version in the high byte
    NPN_GetURLProcPtr geturl;
    NPN_UnusedProcPtr posturl, requestread, newstream, write, destroystream, status, uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_UnusedProcPtr memflush, reloadplugins, getJavaEnv, getJavaPeer, geturlnotify, posturlnotify;
    // A text value (NPNVdocumentOrigin) is handed back in memory of memalloc.
    NPN_GetValueProcPtr getvalue;
};

NPError NP_GetEntryPoints(NPPluginFuncs* pFuncs);
NPError NP_Initialize(NPNetscapeFuncs* bFuncs);
NPError NP_Shutdown();
}
