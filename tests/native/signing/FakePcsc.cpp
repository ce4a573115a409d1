// A PC/SC library for the tests: the readers it reports are the names in
// $FAKE_PCSC_READERS ("|" between them), each holding a card; with
// $FAKE_PCSC_NO_SERVICE set no context can be established. The tokens
// themselves come from SoftHSM2, which has no readers of its own.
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
