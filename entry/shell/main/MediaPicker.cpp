/*
 * Finds the media files a user can pick, turns checked rows back into BANs and prepares the query,
 * header and rows of the BAN picker. ListMediaFiles and PickerResult work on their arguments
 * alone. The BanPick functions depend on a kind shared by the whole program, which must be set
 * before the first of them and stay the same until the list is filled, or columns and header
 * disagree.
 */
#include "entry/shell/main/MediaPicker.h"

#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <filesystem>

namespace vkr {

namespace {

// Empty text is refused, so a name such as ".TXT" gives no BAN.
bool AllDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// "*.TXT" gives "TXT"; the part before the dot plays no role in the match.
std::string MaskExt(const std::string& mask) {
    size_t dot = mask.rfind('.');
    return dot == std::string::npos ? std::string() : mask.substr(dot + 1);
}

// Starts as 0, so the picker shows agents until SetKindOfBAN is called.
unsigned char gKindOfBan = 0;

} // namespace

// A folder that cannot be opened gives an empty list through ec. The masks form the outer loop, so
// the result is grouped by mask and sorted by name only within each group.
std::vector<std::string> ListMediaFiles(const std::string& folder, const std::vector<std::string>& masks) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(NativePath(folder), ec))
        names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted here.
    std::sort(names.begin(), names.end());
    std::vector<std::string> bans;
    for (const auto& mask : masks) {
        std::string want = MaskExt(mask);
        for (const auto& n : names) {
            // The two dots differ in names with several parts: "12345678.A.TXT" gives the BAN
            // 12345678 and the extension TXT.
            size_t first = n.find('.'), last = n.rfind('.');
            if (first == std::string::npos) continue;
            std::string base = n.substr(0, first);
            // The second test refuses names with blanks around the digits, so the BAN returned is
            // exactly the start of the file name.
            if (!AllDigits(TrimSpaces(base)) || TrimSpaces(base) != base) continue;
            if (SameNameNoCase(n.substr(last + 1), want)) bans.push_back(base);
        }
    }
    return bans;
}

// "1 | 12345678 | X" gives "12345678". Without a second bar the rest of the row is taken, and
// without any bar the result is empty.
std::string RowBan(const std::string& row) {
    size_t a = row.find('|');
    if (a == std::string::npos) return {};
    size_t b = row.find('|', a + 1);
    return TrimSpaces(row.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
}

std::vector<std::string> PickerResult(const std::string& folder, const std::vector<std::string>& rows,
                                      const std::vector<bool>& checked) {
    std::vector<std::string> out;
    for (size_t i = 0; i < rows.size() && i < checked.size(); ++i)
        if (checked[i]) out.push_back(RowBan(rows[i]));
    // Returning before the folder is added keeps an empty result as the sign that nothing was
    // checked; otherwise element 0 is the folder and the BANs follow.
    if (out.empty()) return {};
    out.insert(out.begin(), IncludeTrailingSeparator(folder));
    return out;
}

void SetKindOfBAN(unsigned char bBANKind) {
    gKindOfBan = bBANKind;
}

unsigned char KindOfBAN() {
    return gKindOfBan;
}

// Any kind other than 0 is treated as taxpayers. That query has a third column, VAT_LOSN_X9, which
// the agent query lacks, so read it only for taxpayers.
std::string BanPickSql(const std::string& table, const std::string& keyColumn) {
    // Table and column are the program's own names, never typed text.
    if (gKindOfBan == 0)
        return "SELECT DISTINCT " + keyColumn + " AS BAN, AGENT_BAN_NM AS NAME FROM " + table + " ORDER BY 1";
    return "SELECT DISTINCT " + keyColumn + " AS BAN, BAN_NM_X30 AS NAME, VAT_LOSN_X9 FROM " + table +
           " ORDER BY 1";
}

std::string BanPickHeader() {
    return gKindOfBan == 0 ? B5("  統一編號 |    營利事業暨扣繳單位名稱")
                           : B5("  統一編號 |  稅籍編號 |    營利事業暨扣繳單位名稱");
}

// losn is ignored for agents. The row starts with the BAN itself, so RowBan finds it only after a
// leading column such as "1 | " has been put in front.
std::string BanPickRow(const std::string& ban, const std::string& losn, const std::string& name) {
    return gKindOfBan == 0 ? ban + " | " + name : ban + " | " + losn + " | " + name;
}

} // namespace vkr
