// Any bytes through the suite's Base64 decoders (the PKI client's, the card
// helpers' form-post one and the certificate client library's), each of
// which also reads back what its encoder wrote.

#include "Comm/VkrCommonCard.h"
#include "native/signing/Conversions.h"
#include "platform/com/Com.h"
#include "platform/vexcli/Vexcli.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // decoding: at most three bytes for every four characters
    const vsc::Bytes a = vsc::Base64::Decode(data, size);
    if (a.size() > size * 3 / 4 + 3) std::abort();
    const std::string b = B64EnDecode(text, "", 1, 1, false);
    if (b.size() > size * 3 / 4 + 3) std::abort();
    std::vector<unsigned char> buf(size + 1);
    TParamRd out{buf.data(), 0};
    if (QornBase64Decode(data, static_cast<int>(size), &out) == 0 &&
        (out.Length < 0 || static_cast<std::size_t>(out.Length) > size * 3 / 4 + 3))
        std::abort();

    // what each encoder writes, its decoder reads back
    const std::string pkiText = vkr::com::Utf16ToUtf8(vsc::Base64::Encode(data, size));
    if (vsc::Base64::Decode(pkiText) != vsc::Bytes(data, data + size)) std::abort();
    if (B64EnDecode(B64EnDecode(text, "", 0, 1, false), "", 1, 1, false) != text) std::abort();
    if (size > 0) {
        std::vector<unsigned char> enc(size * 2 + 8);
        TParamRd e{enc.data(), 0};
        if (QornBase64Encode(data, static_cast<int>(size), &e) != 0) std::abort();
        std::vector<unsigned char> dec(static_cast<std::size_t>(e.Length) + 1);
        TParamRd d{dec.data(), 0};
        if (QornBase64Decode(enc.data(), e.Length, &d) != 0 || static_cast<std::size_t>(d.Length) != size ||
            !std::equal(data, data + size, dec.data()))
            std::abort();
    }
    return 0;
}
