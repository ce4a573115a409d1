// Any bytes as a field text: the helpers answer or raise their own error,
// never crash or hang, and the wrapper and the splitter lose no byte.

#include "Comm/VkrCommon.h"
#include "platform/core/Interaction.h"
#include "tests/ScriptedInteraction.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        static vkrtest::ScriptedInteraction quietUi(mrOk);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const int width = 1 + data[0] % 16;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    try {
        std::int64_t v = unSigned(text);
        if (unSigned_Chk(text) && unSigned(deSigned(v)) != v) std::abort();
    } catch (const ERtnIniErr&) {
    }

    // removing the carriage returns the wrap adds gives the text back
    std::string wrapped = CutChineseWrap(text, width);
    std::string joined;
    for (char c : wrapped)
        if (c != '\r') joined.push_back(c);
    std::string plain;
    for (char c : text)
        if (c != '\r') plain.push_back(c);
    if (joined != plain) std::abort();

    // the pieces and the delimiters between them give the text back
    std::string again;
    auto pieces = FnSplitString(text, "|");
    for (std::size_t i = 0; i < pieces.size(); ++i)
        again += (i ? "|" : "") + pieces[i];
    if (again != text) std::abort();

    Verify_Ban(text);
    Verify_BANIDN(text);
    BillCheckCode({text});
    if (size >= 9) {
        std::int64_t raw;
        std::memcpy(&raw, data + 1, sizeof raw);
        // the text form read back gives the amount again
        std::string shown = ListMoneyF(vkr::Currency::FromRaw(raw));
        std::string plain;
        for (char c : shown)
            if (c != ',') plain.push_back(c);
        const std::size_t dot = plain.find('.');
        std::string fraction = dot == std::string::npos ? "" : plain.substr(dot + 1);
        fraction.resize(4, '0');
        const std::string whole = plain.substr(0, dot);
        const bool neg = whole[0] == '-';
        unsigned __int128 mag = 0;
        for (char c : whole.substr(neg ? 1 : 0) + fraction)
            mag = mag * 10 + static_cast<unsigned>(c - '0');
        const unsigned __int128 want =
            raw < 0 ? static_cast<unsigned __int128>(0 - static_cast<std::uint64_t>(raw)) : raw;
        if (mag != want || neg != (raw < 0)) std::abort();
    }
    return 0;
}
