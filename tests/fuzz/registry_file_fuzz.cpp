// A registry-store file of any bytes, as a damaged disk or another program
// may leave it: the store opens it and reads, writes and reads back its
// values, or refuses it with the registry error (a file refused as it is
// opened is left as it was). The store keeps one connection per file for the life of a process, so
// each file is tried in a child process of its own.

#include "FuzzRunFolder.h"
#include "FuzzRegistryReads.h"
#include "platform/win/Registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using vkrfuzz::ReadEveryWay;

// The child's work: 0 when the store worked, 3 when it refused the file as
// it opened it, 4 when it refused a value later.
int UseStore() {
    vkr::Registry reg(vkr::RegRoot::CurrentUser);
    try {
        (void)reg.KeyExists("Software\\Quvo\\Vkr");
    } catch (const vkr::ERegistryError&) {
        return 3;
    }
    try {
        for (const char* key : {"Software\\Quvo\\Vkr", "Software\\Quvo\\Vkr\\UploadCRC", ""}) {
            if (!reg.OpenKey(key, false)) continue;
            for (const std::string& n : reg.GetValueNames())
                ReadEveryWay(reg, n);
            (void)reg.GetKeyNames();
            reg.CloseKey();
        }
        if (!reg.OpenKey("Software\\Quvo\\Vkr", true)) std::abort();
        reg.WriteString("FuzzText", "written");
        reg.WriteInteger("FuzzNumber", 12345);
        if (reg.ReadString("FuzzText") != "written" || reg.ReadInteger("FuzzNumber") != 12345) std::abort();
        return 0;
    } catch (const vkr::ERegistryError&) {
        return 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("registry-file");
    static const bool moved = [] {
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        return true;
    }();
    (void)moved;
    std::error_code ec;
    for (const char* f : {"HKCU.sqlite", "HKCU.sqlite-wal", "HKCU.sqlite-shm", "HKCU.sqlite-journal"})
        std::filesystem::remove(folder.Path() + f, ec);
    const std::string file = folder.Path() + "HKCU.sqlite";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) ::_exit(UseStore());
    int status = 0;
    // libFuzzer's time-out alarm interrupts the wait: it is waited for again
    pid_t got;
    do
        got = ::waitpid(pid, &status, 0);
    while (got < 0 && errno == EINTR);
    if (got != pid) std::abort();
    if (!WIFEXITED(status)) {
        std::fprintf(stderr, "the store's child ended by signal %d\n", WTERMSIG(status));
        std::abort();
    }
    const int code = WEXITSTATUS(status);
    if (code != 0 && code != 3 && code != 4) std::abort();
    // A file refused at its first access is left as it was, but for the
    // journal-mode mark of its header when the store had taken the file and
    // found the damage only in a table it then read (header bytes 18, 19:
    // the formats; 24-27 and 92-95: the change counter and its copy).
    if (code == 3) {
        std::string now = ReadAll(file), was = bytes;
        if (now.size() != was.size()) std::abort();
        if (was.size() >= 100)
            for (std::size_t i : {18u, 19u, 24u, 25u, 26u, 27u, 92u, 93u, 94u, 95u})
                now[i] = was[i];
        if (now != was) std::abort();
    }
    return 0;
}
