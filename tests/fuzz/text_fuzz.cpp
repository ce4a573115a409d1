// Any bytes as a field text: the helpers answer or raise their own error,
// never crash or hang, and the wrapper and the splitter lose no byte.

#include "Comm/VkrCommon.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        vkr::SetMessageHandler([](const vkr::MessageRequest&) { return mrOk; });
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
    ListMoneyF(static_cast<double>(size) * 1.25);
    return 0;
}
