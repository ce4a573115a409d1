// Receipt and payment-slip .b64 files of any bytes through their readers:
// each file gives records of the layout's length or is refused with the
// receipt error, and the reader leaves the file as it was.

#include "FuzzRunFolder.h"
#include "receipts/ReceiptRecords.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ReadEveryField(const vkr::FixedRecord& r, const std::vector<vkr::ReceiptFieldDef>& layout) {
    for (const auto& f : layout) {
        const std::string raw = r.Raw(f.Name);
        if (raw.size() != static_cast<std::size_t>(f.Width)) std::abort();
        (void)r.Str(f.Name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vkrfuzz::RunFolder folder("receipt");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = folder.Path() + "1234567811412.b64";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    try {
        for (const vkr::FixedRecord& r : vkr::ReadReceiptFile(file)) {
            if (r.Text().size() != vkr::kReceiptLineLength) std::abort();
            ReadEveryField(r, vkr::ReceiptLayout());
        }
    } catch (const vkr::EReceiptFileError&) {
    }
    try {
        const vkr::FixedRecord slip = vkr::ReadSlipFile(file);
        if (slip.Text().size() != vkr::kSlipLineLength) std::abort();
        ReadEveryField(slip, vkr::SlipLayout());
    } catch (const vkr::EReceiptFileError&) {
    }
    if (ReadAll(file) != bytes) std::abort();

    std::string decoded, again;
    const bool ok = vkr::DecodeBase64Strict(bytes, decoded);
    if (vkr::DecodeBase64Strict(bytes, again) != ok || again != decoded) std::abort();

    // A line no layout fits is left alone; one that fits reaches a layout's length.
    std::string line = bytes.substr(0, 1500);
    const std::string before = line;
    if (!vkr::NormaliseReceiptLine(line)) {
        if (line != before) std::abort();
    } else if (line.size() < 1422 && before.size() >= 1400) {
        std::abort();
    }
    return 0;
}
