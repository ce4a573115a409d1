#include "platform/core/FontTable.h"

#include "platform/core/Big5.h"

namespace vkr {

std::string FontFamilyUtf8(const std::string& big5Name) {
    struct Entry {
        const char* name;
        const char* family;
    };
    // The deps script installs Noto CJK (Ming) and the AR PL Kai face.
    static const Entry table[] = {
        {"細明體", "AR PL UMing TW"},
        {"新細明體", "AR PL UMing TW"},
        {"標楷體", "AR PL UKai TW"},
    };
    if (big5Name.empty()) return table[0].family;
    for (const Entry& en : table)
        if (big5Name == B5(en.name)) return en.family;
    return Big5ToUtf8(big5Name);
}

} // namespace vkr
