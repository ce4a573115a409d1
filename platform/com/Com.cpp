/*
 * Provides the parts of COM needed to create and register in-process components held in shared
 * libraries, along with GUID and UTF-8/UTF-16 conversion. Creating an object goes from the class
 * id to a registry key, from there to a library path, and then through the library's class factory
 * to the object. WriteClassRegistration stores the entries that RegisteredServer and
 * CLSIDFromProgID later look up. The registry functions catch standard exceptions and report them
 * as a result code or an empty path.
 */
#include "platform/com/Com.h"

#include "platform/win/Registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace vkr::com {

// These ids are computed by MakeGuid during start-up, so static initialisers in other source files
// must not rely on them being filled in yet.
const IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
const IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
const IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
const IID IID_IObjectSafety = MakeGuid("{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
const IID IID_IPersistStreamInit = MakeGuid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
const IID IID_IPersistStorage = MakeGuid("{0000010A-0000-0000-C000-000000000046}");

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each digit shifts the earlier ones up by four bits: "1F" gives 1 * 16 + 15 = 31. Overflow is not
// checked, but the callers here pass at most 8 digits, and out has room for 16.
bool ParseHex(std::string_view s, std::uint64_t& out) {
    out = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        out = (out << 4) | static_cast<unsigned>(d);
    }
    return true;
}

std::string ClsidKey(const CLSID& clsid) {
    return "CLSID\\" + GuidToString(clsid);
}

// Loaded component libraries stay loaded for the life of the process, so
// that objects they created never outlive their code.
void* LoadLibraryOnce(const std::string& path) {
    static std::mutex m;
    static std::map<std::string, void*> loaded;
    std::lock_guard<std::mutex> lock(m);
    auto it = loaded.find(path);
    if (it != loaded.end()) return it->second;
    // RTLD_NOW makes unresolved symbols fail here instead of at some later call. RTLD_LOCAL keeps
    // the libraries' symbols apart, which matters because each exports the same entry point names.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Only successful loads are remembered, so a path that failed is tried again on the next call.
    if (h) loaded[path] = h;
    return h;
}

} // namespace

// Accepts the 36-character form 8-4-4-4-12, with or without braces. The result is built in a local
// and copied at the end, so out is unchanged when parsing fails.
bool GuidFromString(std::string_view t, GUID& out) {
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    std::uint64_t v;
    GUID g;
    if (!ParseHex(t.substr(0, 8), v)) return false;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!ParseHex(t.substr(9, 4), v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!ParseHex(t.substr(14, 4), v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    // The last two groups, 4 and 12 digits, are joined into 16 and read in pairs as the eight
    // bytes of Data4, in the order they are written.
    std::string rest = std::string(t.substr(19, 4)) + std::string(t.substr(24, 12));
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(std::string_view(rest).substr(i * 2, 2), v)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    out = g;
    return true;
}

std::string GuidToString(const GUID& g) {
    // The text takes 38 characters with its braces, plus the terminating zero, so 40 bytes are
    // enough.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return buf;
}

GUID MakeGuid(std::string_view text) {
    GUID g;
    GuidFromString(text, g);
    return g;
}

// The first byte of a character gives its length and top bits, and each following byte adds six
// more: E2 82 AC gives 2, then 0x82, then 0x20AC. Invalid input does not fail the call but yields
// U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            n = 4;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // The sequence is cut off by the end of the input: one replacement character stands for
        // the rest, and no byte past the end is read.
        if (i + n > s.size()) {
            out += u'\uFFFD';
            break;
        }
        bool bad = false;
        for (int k = 1; k < n; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 2) bad = true;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += n;
        if (bad) {
            out += u'\uFFFD';
            continue;
        }
        if (cp >= 0x10000) {
            // Values above 0xFFFF need two units, each carrying ten bits: 0x1F600 leaves 0xF600,
            // which splits into D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    // room for the longest result at once, so that no partial copy of a
    // secret such as a PIN is left behind in a freed buffer
    out.reserve(s.size() * 3);
    // Three bytes per unit are enough: a single unit needs at most three, and a surrogate pair
    // makes four bytes out of two units.
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Joins the two halves of a pair, so D83D DE00 gives 0x1F600 again; the extra step of
            // i skips the second half. A half without its partner becomes U+FFFD below.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Returns the library path stored as the unnamed value of the InprocServer32 key. A missing key
// and a registry error both give an empty string, which CoCreateInstance reports as a class that
// is not registered.
std::string RegisteredServer(const CLSID& clsid) {
    try {
        Registry reg(RegRoot::ClassesRoot);
        if (!reg.OpenKey(ClsidKey(clsid) + "\\InprocServer32", false)) return {};
        return reg.ReadString("");
    } catch (const std::exception&) {
        return {};
    }
}

HRESULT CLSIDFromProgID(const std::string& progId, CLSID& out) {
    try {
        Registry reg(RegRoot::ClassesRoot);
        if (!reg.OpenKey(progId + "\\CLSID", false)) return REGDB_E_CLASSNOTREG;
        // A stored value that is not a valid GUID counts as not registered, and out then keeps its
        // old value.
        return GuidFromString(reg.ReadString(""), out) ? S_OK : REGDB_E_CLASSNOTREG;
    } catch (const std::exception&) {
        return REGDB_E_CLASSNOTREG;
    }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    std::string path = RegisteredServer(clsid);
    if (path.empty()) return REGDB_E_CLASSNOTREG;
    void* h = LoadLibraryOnce(path);
    if (!h) return REGDB_E_CLASSNOTREG;
    auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(h, "DllGetClassObject"));
    if (!get) return REGDB_E_CLASSNOTREG;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // A library may report success yet deliver no factory; that is turned into an error so the
    // null pointer is never used.
    if (!Succeeded(hr) || !factory) return Succeeded(hr) ? CLASS_E_CLASSNOTAVAILABLE : hr;
    hr = factory->CreateInstance(outer, iid, out);
    // The factory is needed only for this one call. Its reference is given back whether or not the
    // object was created.
    factory->Release();
    return hr;
}

// Runs the library's own registration entry point and passes on its result. The library stays
// loaded afterwards, even after unregistering.
HRESULT RegisterServer(const std::string& libraryPath, bool unregister) {
    void* h = LoadLibraryOnce(libraryPath);
    if (!h) return HresultFromWin32(126); // module not found
    auto fn = reinterpret_cast<DllRegisterServerFn>(
        dlsym(h, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    if (!fn) return HresultFromWin32(127); // procedure not found
    return fn();
}

HRESULT WriteClassRegistration(const ClassRegistration& r) {
    try {
        const std::string clsid = GuidToString(r.Clsid);
        Registry reg(RegRoot::ClassesRoot);
        // Opens, writes and closes one key at a time. Throwing leaves the whole function through
        // the catch below; keys written before that point stay in the registry.
        auto put = [&](const std::string& key, const std::string& name, const std::string& value) {
            if (!reg.OpenKey(key, true)) throw ERegistryError("key not created");
            reg.WriteString(name, value);
            reg.CloseKey();
        };
        put(r.ProgId, "", r.Description);
        put(r.ProgId + "\\CLSID", "", clsid);
        put(r.VersionIndependent, "", r.Description);
        put(r.VersionIndependent + "\\CLSID", "", clsid);
        put(r.VersionIndependent + "\\CurVer", "", r.ProgId);
        const std::string key = ClsidKey(r.Clsid);
        put(key, "", r.Description);
        put(key + "\\ProgID", "", r.ProgId);
        put(key + "\\VersionIndependentProgID", "", r.VersionIndependent);
        // This key carries no value, so it is opened and closed directly instead of going through
        // put.
        if (!reg.OpenKey(key + "\\Programmable", true)) throw ERegistryError("key not created");
        reg.CloseKey();
        put(key + "\\InprocServer32", "", r.LibraryPath);
        put(key + "\\InprocServer32", "ThreadingModel", r.ThreadingModel);
        if (!r.TypeLib.empty()) put(key + "\\TypeLib", "", r.TypeLib);
        return S_OK;
    } catch (const std::exception&) {
        return HresultFromWin32(5); // access denied
    }
}

// Removes the three top keys that WriteClassRegistration fills. An exception from one of them ends
// the removal there, leaving the later ones untouched.
HRESULT RemoveClassRegistration(const ClassRegistration& r) {
    try {
        Registry reg(RegRoot::ClassesRoot);
        reg.DeleteKey(ClsidKey(r.Clsid));
        reg.DeleteKey(r.ProgId);
        reg.DeleteKey(r.VersionIndependent);
        return S_OK;
    } catch (const std::exception&) {
        return HresultFromWin32(5);
    }
}

// Finds the library or program file that contains the given address, so a component can learn its
// own path by passing the address of one of its functions. The result is empty if no loaded module
// contains it.
std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

} // namespace vkr::com
