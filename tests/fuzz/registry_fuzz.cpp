// Values of any kind and bytes in the registry store, written through the
// store or put into its file by another program: each reader answers or
// refuses with the registry error, and what the store wrote reads back.

#include "FuzzRunFolder.h"
#include "FuzzRegistryReads.h"
#include "platform/win/Registry.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The cursor p and the remaining count n move together, so no read passes the end of the input.
// Once it is used up, Byte() gives 0 and Bytes() gives an empty string, so a case cut short still
// runs to its end.
struct Input {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::string Bytes() {
        // min takes n by reference and so sees it after Byte() has used up the length byte: with 3
        // bytes left and a length byte of 10, len is min(10, 2) = 2.
        std::size_t len = std::min<std::size_t>(Byte() % 64, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

using vkrfuzz::ReadEveryWay;

// A value row as another program may have left it: any kind number and any
// storage class.
void PutForeignRow(const std::string& file, Input& in, const std::string& name) {
    // A second connection to the store's own file gets round the checks of the store's writers.
    // The SELECT finds the key's id, so the row goes in only when the key already exists; the
    // caller opens it first.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    const char* sql = "INSERT OR REPLACE INTO reg_value(key_id, name, type, data) "
                      "SELECT id, ?1, ?2, ?3 FROM reg_key WHERE path = 'Software\\Fuzz'";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    // Through int8_t the kind can also be negative: byte 200 becomes -56.
    sqlite3_bind_int(s, 2, static_cast<int>(static_cast<std::int8_t>(in.Byte())));
    const std::uint8_t storage = in.Byte() % 5;
    const std::string bytes = in.Bytes();
    switch (storage) {
    case 0:
        sqlite3_bind_null(s, 3);
        break;
    case 1: {
        std::int64_t v = 0;
        // With fewer than eight bytes the rest of v stays zero, and longer text is cut at eight.
        std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
        sqlite3_bind_int64(s, 3, v);
        break;
    }
    case 2:
        sqlite3_bind_double(s, 3, bytes.size() * 0.5);
        break;
    case 3:
        sqlite3_bind_text(s, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_blob(s, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("registry");
    // The variable is set once, before the first Registry is made, so that the store's file is the
    // one in the run folder that PutForeignRow opens.
    static const bool moved = [] {
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        return true;
    }();
    (void)moved;
    Input in{data, size};
    vkr::Registry reg(vkr::RegRoot::CurrentUser);
    if (!reg.OpenKey("Software\\Fuzz", true)) std::abort();
    for (int step = 0; step < 8 && in.n > 0; ++step) {
        const std::uint8_t op = in.Byte() % 4;
        std::string name = "v" + in.Bytes();
        switch (op) {
        case 0: {
            const std::string v = in.Bytes();
            reg.WriteString(name, v);
            if (reg.ReadString(name) != v || reg.GetDataType(name) != vkr::RegDataType::String) std::abort();
            break;
        }
        case 1: {
            // The top byte reaches the sign bit, so negative numbers are tried too.
            std::int32_t v = static_cast<std::int32_t>(in.Byte()) << 24 | in.Byte() << 8 | in.Byte();
            reg.WriteInteger(name, v);
            if (reg.ReadInteger(name) != v) std::abort();
            break;
        }
        case 2: {
            const std::string v = in.Bytes();
            reg.WriteBinaryData(name, v);
            if (reg.ReadBinaryData(name) != v) std::abort();
            break;
        }
        default:
            // A foreign row may hold a kind and a storage class that do not match, so there is no
            // value to compare; only the readers below are tried on it.
            PutForeignRow(folder.Path() + "HKCU.sqlite", in, name);
        }
        ReadEveryWay(reg, name);
        for (const std::string& n : reg.GetValueNames())
            ReadEveryWay(reg, n);
    }
    reg.CloseKey();
    // The folder outlives this call, so the key is removed to let the next input start without
    // these values.
    reg.DeleteKey("Software\\Fuzz");
    return 0;
}
