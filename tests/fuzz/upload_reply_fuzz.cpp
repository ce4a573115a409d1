// Any bytes as a reply of the filing service: the two reply cutters give
// values that are pieces of the reply without trailing blanks or line ends,
// a result code is a number or -1, a name taken from a reply holds letters
// and digits only, and the receipt data keeps its width whatever the reply.

#include "upload/UploadJobs.h"
#include "upload/UploadProtocol.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(const std::string& reply, const std::string& value) {
    if (value.size() > reply.size()) std::abort();
    if (!value.empty()) {
        const char last = value.back();
        if (last == ' ' || last == '\r' || last == '\n' || last == '\t') std::abort();
        if (reply.find(value) == std::string::npos) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const upl::Reply r = upl::ParsingString(reply);
    for (const std::string* v : {&r.id, &r.data, &r.dateTime, &r.url, &r.checkcode, &r.dueday})
        Check(reply, *v);
    const upl::BatchReply b = upl::ParsingBHString(reply);
    for (const std::string* v : {&b.id, &b.data, &b.errData, &b.dateTime, &b.seq, &b.bhcnt})
        Check(reply, *v);
    (void)upl::ResultNumber(r.id);
    for (unsigned char c : upl::NameSafe(reply))
        if (!std::isalnum(c)) std::abort();

    const std::string packet(345, '0');
    const std::string receipt = upl::ReceiptDataFromPacket(reply, packet, r.checkcode);
    const std::size_t text = reply.size() > 8 ? reply.size() - 9 : 0;
    const std::size_t fill = reply.size() > 8 ? 1 : 0;
    const std::size_t code = r.checkcode.size() > 10 ? r.checkcode.size() : 10;
    if (receipt.size() != text + fill + code + 83) std::abort();
    return 0;
}
