// The version service's replies of any bytes through the reply reader and
// the dialog's decision; and a reply composed of plain values reads back as
// those values.

#include "entry/shell/main/VersionCheck.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const vkr::VersionReply r = vkr::ParseReply(bytes);
    for (int type : {0, 1}) {
        const vkr::VersionDecision d = vkr::Decide(r.vkr_ver, r.date_time, r, type);
        if (d.OldVersionNotice == d.UpdateVisible) std::abort();
        if (type == 0 && (d.Close || d.OldVersionNotice)) std::abort();
    }
    (void)vkr::VersionDateFromDateTime(bytes);

    // Nine plain values cut from the input, in the service's order.
    std::string v[9];
    for (std::size_t i = 0, k = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c == '|') {
            if (++k == 9) break;
        } else if (std::isalnum(c)) {
            v[k] += static_cast<char>(c);
        }
    }
    const std::string reply = "result_id=" + v[0] + "&vkr_dueday=" + v[1] + "&vkr_id_dueday=" + v[2] +
                              "&vkr_ver=" + v[3] + "&vkr_date=" + v[4] + "&anc_date=" + v[5] +
                              "&anc_url=" + v[6] + "&anc_title=" + v[7] + "&date_time=" + v[8] + "\r\n";
    const vkr::VersionReply b = vkr::ParseReply(reply);
    const std::string got[9] = {b.result_id, b.vkr_dueday, b.vkr_id_dueday, b.vkr_ver,  b.vkr_date,
                                b.anc_date,  b.anc_url,    b.anc_title,     b.date_time};
    for (int i = 0; i < 9; ++i)
        if (got[i] != v[i]) std::abort();
    return 0;
}
