#pragma once
// Receipt and payment-slip files for the receipt tests, written the way the
// upload program stores them: the record text, Base64 encoded.

#include "receipts/ReceiptRecords.h"

#include <QByteArray>

#include <ctime>

#include <fstream>
#include <map>
#include <string>

namespace rctest {

// A calendar day as the reports take "today".
inline std::tm Day(int y, int m, int d) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    return t;
}

// A record of a layout with the given field values (others blank, or "0"
// filled where the layout fills with zeros); values are cut or padded to
// their width as the layout aligns them.
inline std::string Record(const std::vector<vkr::ReceiptFieldDef>& layout,
                          const std::map<std::string, std::string>& values) {
    std::string out;
    for (const auto& f : layout) {
        const size_t w = static_cast<size_t>(f.Width);
        std::string v;
        auto it = values.find(f.Name);
        if (it != values.end()) v = it->second.substr(0, w);
        const char fill = f.ZeroFill ? '0' : ' ';
        if (std::string(f.Name) == "NL") v = "\r\n";
        if (f.RightAligned)
            v = std::string(w - v.size(), fill) + v;
        else
            v += std::string(w - v.size(), fill);
        out += v;
    }
    return out.substr(0, out.size() - 2); // the line without its CR LF
}

inline std::string Receipt(const std::map<std::string, std::string>& values) {
    return Record(vkr::ReceiptLayout(), values);
}
inline std::string Slip(const std::map<std::string, std::string>& values) {
    return Record(vkr::SlipLayout(), values);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The .b64 file of record lines (each ending in CR LF), as the service sends it.
inline void WriteB64(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    WriteFile(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())).toBase64().toStdString());
}

} // namespace rctest
