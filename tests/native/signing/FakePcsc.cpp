// A PC/SC library for the tests: the readers it reports are the names in
// $FAKE_PCSC_READERS ("|" between them), each holding a card; with
// $FAKE_PCSC_NO_SERVICE set no context can be established. A connection to a
// reader answers the answer-to-reset in $FAKE_PCSC_ATR (hexadecimal); without
// it no card answers. The tokens themselves come from SoftHSM2, which has no
// readers of its own.
#include <reader.h>
#include <winscard.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<std::string> Readers() {
    std::vector<std::string> out;
    const char* env = std::getenv("FAKE_PCSC_READERS");
    std::string s = env ? env : "";
    std::size_t pos = 0;
    while (!s.empty() && pos <= s.size()) {
        std::size_t end = s.find('|', pos);
        if (end == std::string::npos) end = s.size();
        out.push_back(s.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}
} // namespace

#define API extern "C" __attribute__((visibility("default")))

API LONG SCardEstablishContext(DWORD, LPCVOID, LPCVOID, LPSCARDCONTEXT ctx) {
    if (std::getenv("FAKE_PCSC_NO_SERVICE")) return SCARD_E_NO_SERVICE;
    *ctx = 1;
    return SCARD_S_SUCCESS;
}

API LONG SCardReleaseContext(SCARDCONTEXT) {
    return SCARD_S_SUCCESS;
}

API LONG SCardListReaders(SCARDCONTEXT, LPCSTR, LPSTR buf, LPDWORD len) {
    std::vector<std::string> readers = Readers();
    if (readers.empty()) return SCARD_E_NO_READERS_AVAILABLE;
    std::string multi;
    for (const std::string& r : readers)
        multi += r + '\0';
    multi += '\0';
    if (!buf) {
        *len = static_cast<DWORD>(multi.size());
        return SCARD_S_SUCCESS;
    }
    if (*len < multi.size()) return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(buf, multi.data(), multi.size());
    *len = static_cast<DWORD>(multi.size());
    return SCARD_S_SUCCESS;
}

API LONG SCardGetStatusChange(SCARDCONTEXT, DWORD, SCARD_READERSTATE* states, DWORD count) {
    for (DWORD i = 0; i < count; ++i)
        states[i].dwEventState = SCARD_STATE_PRESENT | SCARD_STATE_CHANGED;
    return SCARD_S_SUCCESS;
}

API LONG SCardConnect(SCARDCONTEXT, LPCSTR, DWORD, DWORD, LPSCARDHANDLE card, LPDWORD protocol) {
    const char* atr = std::getenv("FAKE_PCSC_ATR");
    if (!atr || !*atr) return SCARD_E_NO_SMARTCARD;
    *card = 7;
    *protocol = SCARD_PROTOCOL_T1;
    return SCARD_S_SUCCESS;
}

API LONG SCardGetAttrib(SCARDHANDLE, DWORD id, LPBYTE buf, LPDWORD len) {
    const char* hex = std::getenv("FAKE_PCSC_ATR");
    if (id != SCARD_ATTR_ATR_STRING || !hex) return SCARD_E_UNSUPPORTED_FEATURE;
    std::string atr;
    for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        atr += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    if (*len < atr.size()) return SCARD_E_INSUFFICIENT_BUFFER;
    std::memcpy(buf, atr.data(), atr.size());
    *len = static_cast<DWORD>(atr.size());
    return SCARD_S_SUCCESS;
}

API LONG SCardDisconnect(SCARDHANDLE, DWORD) {
    return SCARD_S_SUCCESS;
}
