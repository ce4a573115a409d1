/*
 * Reads the media files for the filing records: whole contents, fingerprints, record counts and
 * the one return line that counts. Paths are resolved to an existing file first, and most routines
 * answer a missing file with an empty or zero value, while CountRecords throws for one that exists
 * but cannot be opened. SelectReturnRecord cuts its line by the position table through Slice. Two
 * small look-ups turn county and subtax codes into payment codes.
 */
#include "check/filing/FilingRecords.h"

#include "components/kdb/Crc32calc.h"
#include "entry/invoices/MediaLayouts.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/win/Paths.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace chk {

namespace {

// The return file's fields the apply record takes (1-based start, width).
struct TetField {
    // A pointer to member lets one loop in SelectReturnRecord fill the record, so another field
    // needs just a row in the table.
    std::string TReturnRecord::*Member;
    size_t Start, Width;
};
const TetField kTetFields[] = {
    {&TReturnRecord::DATA_TP, 1, 1},         {&TReturnRecord::FLG_TMS, 25, 1},
    {&TReturnRecord::VAT_LOSN_X9, 26, 9},    {&TReturnRecord::TOTAL_PAID_MK, 40, 1},
    {&TReturnRecord::FLG_TAX_S10, 1000, 10}, {&TReturnRecord::HSN_CD, 1075, 1},
    {&TReturnRecord::DECL_MK, 1082, 1},      {&TReturnRecord::DECLNT_IDN, 1083, 10},
    {&TReturnRecord::DECLNT, 1093, 12},      {&TReturnRecord::DECLNT_TEL, 1105, 20},
    {&TReturnRecord::DECLNT_CER, 1125, 50},
};

// The result has exactly width bytes, padded with blanks where the line is too short. With start
// 40 and width 1, a line of 39 bytes gives one blank.
std::string Slice(const std::string& line, size_t start, size_t width) {
    if (line.size() < start) return std::string(width, ' ');
    std::string s = line.substr(start - 1, width);
    s.resize(width, ' ');
    return s;
}

} // namespace

std::string ReadWholeFile(const std::string& path) {
    const std::string found = vkr::ExistingFile(path);
    if (found.empty()) return {};
    std::ifstream in(found, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string FileFingerprint(const std::string& path, const std::string& missing) {
    const std::string found = vkr::ExistingFile(path);
    if (found.empty()) return missing;
    std::ifstream in(found, std::ios::binary | std::ios::ate);
    // Opened at the end, the stream's position is the file size. An empty file and one that cannot
    // be opened therefore both give the missing text.
    if (!in || in.tellg() <= 0) return missing;
    TCRC32Calc crc;
    return crc.CalcFileByName(found);
}

int CountRecords(const std::string& path) {
    const std::string found = vkr::FindFileNoCase(vkr::NativePath(path));
    if (found.empty()) return 0;
    // A file that is there but cannot be read must not count as empty.
    std::error_code ec;
    std::ifstream probe(found, std::ios::binary);
    if (!std::filesystem::is_regular_file(found, ec) || !probe)
        throw Exception(vkr::B5("無法開啟指定的檔案") + " " + vkr::Utf8ToBig5(found));
    return static_cast<int>(vkr::ReadMediaLines(found).size());
}

bool FnChkZtxHasNoData(const std::string& fileName) {
    static const std::string kWideBlank = "\xA1\x40"; // the full-width blank in Big5
    for (std::string line : vkr::ReadMediaLines(fileName)) {
        // Remove full-width blanks only where a double-byte character starts.
        std::string rest;
        for (size_t i = 0; i < line.size();) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            // Stepping by whole characters matters because a second byte can be A1. In A4 A1 40
            // the pair A4 A1 is kept and 40 stays a plain "@"; a bytewise search would wrongly
            // remove A1 40.
            if (c >= 0x81 && c <= 0xFE && i + 1 < line.size()) {
                if (line.compare(i, 2, kWideBlank) != 0) rest += line.substr(i, 2);
                i += 2;
            } else {
                rest += line[i];
                ++i;
            }
        }
        // One line with anything besides blanks settles the answer; a list without lines counts as
        // having no data.
        if (!vkr::TrimBlanks(rest).empty()) return false;
    }
    return true;
}

int GetZTXCount(const std::string& folder, const std::string& ban) {
    return CountRecords(vkr::JoinPath(folder, ban + ".T02"));
}

TReturnRecord SelectReturnRecord(const std::string& tetFile) {
    TReturnRecord r;
    const auto lines = vkr::ReadMediaLines(tetFile);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string mk = Slice(lines[i], 40, 1);
        // The first line marked "0" or "1" at position 40 wins, else the last line. With marks
        // "2", "1", "0" the second is taken; with "2", "2" also the second, as the last. Found
        // stays unset only when there are no lines.
        if (mk == "0" || mk == "1" || i + 1 == lines.size()) {
            for (const auto& f : kTetFields)
                r.*(f.Member) = Slice(lines[i], f.Start, f.Width);
            r.Found = true;
            break;
        }
    }
    return r;
}

std::string OrgIDOf(const std::string& hsnCd) {
    static const char* const kOrg[26] = {"05", "48", "01", "70", "01", "30", "36", "39", "66",
                                         "42", "45", "50", "59", "55", "44", "63", "67", "73",
                                         "83", "90", "96", "94", "01", "99", "",   "01"};
    if (hsnCd.size() != 1) return {};
    char c = hsnCd[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return {};
    // The letter's place in the alphabet is the index: "b" is raised to "B" and gives "48". "Y"
    // has an empty entry, so it answers like an invalid code.
    return kOrg[c - 'A'];
}

// Any other code gives an empty text, which the caller has to handle.
std::string PayTypeOf(const std::string& subtaxCd) {
    if (subtaxCd == "1") return "15252";
    if (subtaxCd == "3") return "15254";
    if (subtaxCd == "4") return "15255";
    return {};
}

} // namespace chk
