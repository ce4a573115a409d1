// Any bytes as a media file through the line-length check: the verdict is
// that of the rule itself (every line exactly the length, then CR LF or
// LF CR, no NUL or TAB inside), and nothing crashes.

#include "Comm/VkrCommon.h"
#include "FuzzRunFolder.h"
#include "platform/core/Strings.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool RuleHolds(const std::string& data, int length) {
    const std::size_t line = static_cast<std::size_t>(length) + 2;
    if (data.size() % line != 0) return false;
    for (std::size_t at = 0; at < data.size(); at += line) {
        for (std::size_t k = 0; k < static_cast<std::size_t>(length); ++k) {
            const char c = data[at + k];
            if (c == '\r' || c == '\n' || c == '\0' || c == '\t') return false;
        }
        const char a = data[at + length], b = data[at + length + 1];
        if (!((a == '\r' && b == '\n') || (a == '\n' && b == '\r'))) return false;
        // the 83-byte records start with a BAN of eight bytes
        if (length == 83 && vkr::TrimControlChars(data.substr(at, 8)).size() != 8) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("linelength", true);
    static const bool quiet = [] {
        static vkrtest::ScriptedInteraction quietUi(mrOk);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    // lengths 0 to 99, and the 83 of the purchase and sale files often
    const int length = data[0] >= 200 ? 83 : data[0] % 100;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = folder.Path() + "12345678.TXT";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body;
    const bool passed = ChkFileLength(file, length);
    // A length of 80 is one of the kinds whose last line may end without a
    // proper line break: there only a file that keeps the rule must pass.
    if (length == 80 ? RuleHolds(body, length) && !passed : passed != RuleHolds(body, length)) std::abort();
    return 0;
}
