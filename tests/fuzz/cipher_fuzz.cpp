// Any bytes as an enciphered file: deciphering gives the text or refuses
// with the cipher's error, reading a version file never crashes, and what
// the cipher wrote it reads back.

#include "Comm/Encrypts.h"
#include "FuzzRunFolder.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Put(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Get(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr TTaxType kKinds[] = {TTaxType::JUX, TTaxType::ZEB, TTaxType::WOT, TTaxType::DAK,
                               TTaxType::VKR, TTaxType::QIL, TTaxType::FYR, TTaxType::DEF};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("cipher", true);
    static const bool set = [] {
        // the cipher's settings come from the store of this run, never the user's
        setenv("VKR_REGISTRY_DIR", folder.Path().c_str(), 1);
        static vkrtest::ScriptedInteraction quietUi(mrOk);
        return true;
    }();
    (void)set;
    if (size == 0) return 0;
    const TTaxType kind = kKinds[data[0] % 8];
    const bool crc = data[0] & 0x80;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string src = folder.Path() + "in.bin", dst = folder.Path() + "out.bin",
                      back = folder.Path() + "back.bin";
    Put(src, body);

    auto make = [&](const std::string& from, const std::string& to) {
        TEncrypt c;
        c.FileSource = from;
        c.FileDestination = to;
        c.Tax = kind;
        c.CheckCRC = crc;
        c.PW = "fuzz password";
        c.HeadPw = "fuzz head";
        return c;
    };
    try {
        TEncrypt c = make(src, dst);
        c.Decrypt();
    } catch (const Exception&) {
        // refused with the cipher's own error
    }

    // a round trip gives the bytes back (the cipher takes no empty text, and
    // with its CRC at least nine bytes)
    if (body.empty() || (crc && body.size() < 9)) return 0;
    try {
        TEncrypt e = make(src, dst);
        e.Encrypt();
    } catch (const Exception&) {
        std::abort();
    }
    try {
        TEncrypt d = make(dst, back);
        d.Decrypt();
    } catch (const Exception&) {
        std::abort();
    }
    if (Get(back) != body) std::abort();

    std::string version, date;
    (void)FnGetVersionFromEncryptFile(src, version, date);
    return 0;
}
