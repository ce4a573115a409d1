// A card reader library for the reader wrapper's tests: a reader on one
// port, a card with a PIN and one file; every call is logged. Built a second
// time without EG_read_icc, as a library that lacks an entry point.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int gReaderPort = 0;
bool gCard = false;
std::string gPin;
unsigned char gFileId[2] = {0, 0};
std::vector<unsigned char> gFile;
std::string gLog;

void Log(const std::string& s) {
    if (!gLog.empty()) gLog += ';';
    gLog += s;
}
} // namespace

EXPORT void FakeEg_Setup(int readerPort, int card, const char* pin, int id1, int id2,
                         const unsigned char* file, int len) {
    gReaderPort = readerPort;
    gCard = card != 0;
    gPin = pin;
    gFileId[0] = static_cast<unsigned char>(id1);
    gFileId[1] = static_cast<unsigned char>(id2);
    gFile.assign(file, file + len);
    gLog.clear();
}

EXPORT const char* FakeEg_Log() {
    return gLog.c_str();
}

EXPORT int EG_open_comm(unsigned char port) {
    Log("open_comm " + std::to_string(port));
    return port == gReaderPort ? 9000 : 6601;
}

EXPORT int EG_close_comm() {
    Log("close_comm");
    return 9000;
}

EXPORT int EG_open_icc() {
    Log("open_icc");
    return gCard ? 9000 : 6602;
}

EXPORT int EG_close_icc() {
    Log("close_icc");
    return 9000;
}

EXPORT int EG_ver_pin(unsigned char* block) {
    char hex[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", block[i]);
    Log(std::string("ver_pin ") + hex);
    unsigned char want[8];
    std::memset(want, 0xFF, 8);
    std::memcpy(want, gPin.data(), gPin.size() < 8 ? gPin.size() : 8);
    return std::memcmp(want, block, 8) == 0 ? 9000 : 6388;
}

#ifndef FAKE_EG_PARTIAL
EXPORT int EG_read_icc(unsigned char* fileId, unsigned char* out, int offset, int count) {
    Log("read_icc " + std::to_string(fileId[0]) + "," + std::to_string(fileId[1]) + " " +
        std::to_string(offset) + " " + std::to_string(count));
    if (std::memcmp(fileId, gFileId, 2) != 0) return 6100;
    if (offset + count > static_cast<int>(gFile.size())) return 6191;
    std::memcpy(out, gFile.data() + offset, static_cast<std::size_t>(count));
    return 9000;
}
#endif
