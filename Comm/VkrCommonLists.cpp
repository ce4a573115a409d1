/*
 * Builds, filters and sorts list rows of taxpayers, which are plain strings with columns parted by
 * "|". A row has no key beside its text, so ListItemBan reads the BAN back out of it, and the
 * layouts written here must stay readable to it. CompareB64Rows collects BANs from file names and
 * from the filing table, then has the matching rows kept or removed; both ways rebuild the
 * remaining list from a fresh taxpayer query. ShowFileNameRows instead appends to the list it is
 * given. The taxpayer queries all pass through Select, which counts them in a shared atomic
 * counter.
 */
#include "Comm/VkrCommonLists.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrPeriod.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

namespace {

std::atomic<long> gQueries{0};

// There is always at least one field, even for "", and a closing "|" yields a last empty one:
// "a|b|" gives "a", "b" and "". Callers may therefore read index 0 without a test.
std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> out;
    size_t b = 0;
    while (true) {
        size_t e = row.find('|', b);
        out.push_back(row.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return out;
}

// The width is a minimum: longer text is returned whole, so row numbers above 9999 widen their
// column.
std::string LeftPad(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// Only the first eight bytes are tested; whatever follows them is accepted.
bool EightDigits(const std::string& s) {
    if (s.size() < 8) return false;
    for (size_t i = 0; i < 8; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A null agent leaves out the agent condition. The placeholder text and the parameter values must
// use the same prefix and the same list of BANs. The query is returned open, and it is counted
// before Open, so a failed attempt counts too.
std::unique_ptr<TQuery> Select(const std::vector<std::string>& bans, const std::string* agent) {
    auto q = std::make_unique<TQuery>();
    q->DatabaseName = vkr::kTaxpayerListDatabase;
    q->SQL.Add("SELECT DISTINCT BAN, BAN_NM_X30 AS BAN_NAME, VAT_LOSN_X9 FROM VKRDB1_APPLYER");
    q->SQL.Add("WHERE BAN IN " + vkr::InListPlaceholders("b", bans.size()));
    if (agent) q->SQL.Add("AND AGENT_BAN_IDN = :agent");
    q->SQL.Add("ORDER BY BAN");
    vkr::SetInListParams(*q, "b", bans);
    if (agent) q->ParamByName("agent").SetAsString(*agent);
    ++gQueries;
    q->Open();
    return q;
}

// Refills clb with the taxpayers of the BANs, in the order of the selection.
void Refill(std::vector<std::string>& clb, const std::vector<std::string>& bans, int iLevel,
            const std::string& sAgent) {
    clb.clear();
    // The list is already cleared here, so no BANs means an empty list and no query. bans must not
    // be the same vector as clb, or the clear would have emptied it as well.
    if (bans.empty()) return;
    auto q = iLevel == 2 ? AddBanToSQLForAgent(bans, sAgent) : AddBanToSQL(bans);
    int n = 0;
    for (q->First(); !q->Eof(); q->Next()) {
        std::string body = q->FieldByName("BAN")->AsString() + " | " +
                           q->FieldByName("VAT_LOSN_X9")->AsString() + " | " +
                           q->FieldByName("BAN_NAME")->AsString();
        // Level 2 rows begin with the BAN, the others with a running number: "12345678 | …"
        // against "   1 | 12345678 | …". A BAN that the query does not return gets no row.
        if (iLevel == 2)
            clb.push_back(body);
        else
            clb.push_back(LeftPad(std::to_string(++n), 4) + " | " + body);
    }
}

} // namespace

namespace vkr {

std::string ListItemBan(const std::string& item) {
    if (item.find('|') == std::string::npos) return item.substr(0, 8);
    std::vector<std::string> f = Fields(item);
    // A numbered row has the BAN in its second column, a level 2 row in its first. The eight-byte
    // length tells them apart, so the registration number in the second column of a level 2 row
    // must not be eight bytes long.
    if (f.size() > 1 && vkr::TrimWhiteSpace(f[1]).size() == 8) return vkr::TrimWhiteSpace(f[1]);
    return vkr::TrimWhiteSpace(f[0]);
}

long TaxpayerQueriesRun() {
    return gQueries.load();
}

} // namespace vkr

std::unique_ptr<TQuery> AddBanToSQL(const std::vector<std::string>& slBan) {
    return Select(slBan, nullptr);
}

std::unique_ptr<TQuery> AddBanToSQLForAgent(const std::vector<std::string>& slBan,
                                            const std::string& fAgentBan) {
    return Select(slBan, &fAgentBan);
}

namespace vkr {

void ShowB64Rows(std::vector<std::string>& clb, const std::vector<std::string>& sl, int iLevel,
                 const std::string& sAgent) {
    std::vector<std::string> keep;
    for (const std::string& row : clb) {
        std::string ban = vkr::TrimWhiteSpace(vkr::ListItemBan(row));
        for (const std::string& b : sl)
            if (vkr::TrimWhiteSpace(b) == ban) {
                // Leaving the inner loop at the first match keeps a BAN that is repeated in sl
                // from being added again for the same row.
                keep.push_back(ban);
                break;
            }
    }
    clb.clear();
    // The rebuild renumbers the rows that are left; with no match the list stays empty and no
    // query runs.
    if (!keep.empty()) Refill(clb, keep, iLevel, sAgent);
}

void ShowNoB64Rows(std::vector<std::string>& clb, const std::vector<std::string>& sl, int iLevel,
                   const std::string& sAgent) {
    for (const std::string& b : sl) {
        std::string ban = vkr::TrimWhiteSpace(b);
        for (size_t i = 0; i < clb.size(); ++i)
            if (vkr::TrimWhiteSpace(vkr::ListItemBan(clb[i])) == ban) {
                // The erase shifts the later rows, so the scan stops here; each entry of sl
                // removes at most one row.
                clb.erase(clb.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    if (clb.empty()) return;
    std::vector<std::string> rest;
    // The BANs are copied out before Refill clears clb, and the refill closes the gaps in the
    // numbering.
    for (const std::string& row : clb)
        rest.push_back(vkr::TrimWhiteSpace(vkr::ListItemBan(row)));
    Refill(clb, rest, iLevel, sAgent);
}

// A failure halfway through the rows also gives an empty list, not a partial one.
std::vector<std::string> AwaitingReissueBans() {
    std::vector<std::string> bans;
    try {
        TQuery q;
        q.DatabaseName = vkr::Services().PeriodDatabase;
        q.SQL.Add("SELECT DISTINCT BAN FROM VKRDB1_LAST_UPLOAD WHERE QRY_SEN = :SEN");
        q.ParamByName("SEN").SetAsString("1");
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            bans.emplace_back(vkr::TrimSpaces(q.FieldByName("BAN")->AsString()));
        q.Close();
    } catch (const std::exception&) {
        // A period that has filed nothing yet has no filing table.
        bans.clear();
    }
    return bans;
}

bool CompareB64Rows(std::vector<std::string>& clb, const std::vector<std::string>& Masks,
                    const std::string& sAgent, int iLevel, int iMode, const std::string& sPath) {
    namespace fs = std::filesystem;
    fs::path dir(vkr::Big5ToUtf8(sPath));
    std::error_code ec;
    // This test comes before any change to clb, so a missing folder leaves the list as it was.
    if (!fs::is_directory(dir, ec)) {
        ShowMessage(vkr::B5("目錄不存在, 無法讀取回執聯檔案列表."));
        return false;
    }
    std::vector<std::string> bans;
    for (size_t m = 0; m < std::max<size_t>(Masks.size(), 1); ++m) {
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            std::string name = vkr::Utf8ToBig5(entry.path().filename().string());
            size_t lastDot = name.rfind('.');
            if (lastDot == std::string::npos) continue;
            const std::string ext = vkr::UpperAscii(name.substr(lastDot + 1));
            if (ext != "B64") continue;
            // The extension is what follows the last dot, but the base ends at the first. With
            // gApplyYM "11210", "1234567811210.TXT.B64" has the base "1234567811210" and yields
            // 12345678; base characters after the thirteenth are ignored.
            std::string base = name.substr(0, name.find('.'));
            if (EightDigits(base) && base.size() >= 13 && base.substr(8, 5) == gApplyYM)
                bans.push_back(base.substr(0, 8));
        }
    }
    // These BANs are treated as if a matching file lay in the folder, so mode 1 removes their rows
    // and mode 2 keeps them.
    for (const std::string& b : AwaitingReissueBans())
        bans.push_back(b);
    // Any other mode leaves clb untouched and still returns true.
    if (iMode == 1)
        ShowNoB64Rows(clb, bans, iLevel, sAgent);
    else if (iMode == 2)
        ShowB64Rows(clb, bans, iLevel, sAgent);
    return true;
}

} // namespace vkr

void PdResetSort(std::vector<std::string>& PstlData, const std::string& PsType, int PiSortField) {
    // Keys compare as text, so numbers sort by value only when they have equal width. A row
    // without the field gets an empty key, which comes first in rising and last in falling order;
    // equal keys keep their order.
    auto key = [PiSortField](const std::string& row) {
        std::vector<std::string> f = Fields(row);
        return PiSortField >= 0 && static_cast<size_t>(PiSortField) < f.size()
                   ? vkr::TrimWhiteSpace(f[static_cast<size_t>(PiSortField)])
                   : std::string();
    };
    if (PsType.find("MaxToMin") != std::string::npos)
        std::stable_sort(PstlData.begin(), PstlData.end(),
                         [&](const std::string& a, const std::string& b) { return key(a) > key(b); });
    if (PsType.find("MinToMax") != std::string::npos)
        std::stable_sort(PstlData.begin(), PstlData.end(),
                         [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
}

namespace vkr {

void ShowFileNameRows(const std::vector<std::string>& slBan, std::vector<std::string>& clbSelectBAN,
                      const std::string& PsSortBy, const std::string&) {
    // An empty selection leaves the rows already in clbSelectBAN alone.
    if (slBan.empty()) return;
    bool sorted = PsSortBy.find("sort") != std::string::npos;
    const std::string fullBlank = vkr::B5("　");
    std::vector<std::string> bodies;
    std::vector<bool> matched(slBan.size(), false);

    // Entries may have the form "BAN,date". If a BAN occurs more than once with a date, the last
    // one wins; without a comma the date stays empty.
    auto dateOf = [&](const std::string& ban) {
        std::string date;
        for (const std::string& item : slBan) {
            size_t comma = item.find(',');
            if (comma != std::string::npos && item.substr(0, comma) == ban) date = item.substr(comma + 1);
        }
        return date;
    };
    auto lookUp = [&](const std::vector<std::string>& chunk) {
        auto q = AddBanToSQL(chunk);
        for (q->First(); !q->Eof(); q->Next()) {
            std::string ban = q->FieldByName("BAN")->AsString();
            std::string losn = q->FieldByName("VAT_LOSN_X9")->AsString();
            std::string name = q->FieldByName("BAN_NAME")->AsString();
            // The loop runs to the end so that repeated entries of one BAN are all marked and none
            // is reported as missing later.
            for (size_t i = 0; i < slBan.size(); ++i)
                if (slBan[i].substr(0, 8) == ban) matched[i] = true;
            if (!sorted) {
                bodies.push_back(ban + " | " + losn + " | " + vkr::TrimWhiteSpace(name));
            } else {
                std::string shown = vkr::TrimWhiteSpace(std::string(vkr::Big5Prefix(name, 50)));
                // The full-width blank is two bytes in Big5, so a name of 10 bytes takes 21 of
                // them to reach 52, while one of odd length ends at 53.
                while (shown.size() < 52)
                    shown += fullBlank;
                bodies.push_back(ban + "  |" + losn + " |" + shown + " | " + dateOf(ban));
            }
        }
    };
    // The first query takes 1001 BANs, every later one 1000.
    std::vector<std::string> chunk;
    // With 2500 entries the queries take 1001, 1000 and 499 BANs. Each result is ordered by BAN
    // only within its own query, so bodies as a whole is not in order yet.
    for (size_t i = 0; i < slBan.size(); ++i) {
        chunk.push_back(slBan[i].substr(0, 8));
        if (i == 1000 || (i > 1000 && (i - 1000) % 1000 == 0)) {
            lookUp(chunk);
            chunk.clear();
        }
    }
    if (!chunk.empty()) lookUp(chunk);

    int missing = 0;
    for (size_t i = 0; i < slBan.size(); ++i) {
        // An entry that was not found still gets a row, with blank columns, provided it starts
        // with eight digits; others are dropped silently.
        if (matched[i] || !EightDigits(slBan[i])) continue;
        std::string ban = slBan[i].substr(0, 8);
        if (!sorted)
            bodies.push_back(ban + " |           |");
        else
            bodies.push_back(LeftPad(std::to_string(++missing), 4) + " | " + ban + " |              |" +
                             std::string(29, ' ') + "|");
    }

    // The first of Date, Ban and Losn found in PsSortBy picks the column, and the same text must
    // name the direction, as in "sortDateMaxToMin"; without one the order stays. The date is
    // column 3 of the wide layout only.
    if (PsSortBy.find("Date") != std::string::npos)
        PdResetSort(bodies, PsSortBy, 3);
    else if (PsSortBy.find("Ban") != std::string::npos)
        PdResetSort(bodies, PsSortBy, 0);
    else if (PsSortBy.find("Losn") != std::string::npos)
        PdResetSort(bodies, PsSortBy, 1);

    int n = 0;
    for (const std::string& body : bodies) {
        std::string row = LeftPad(std::to_string(++n), 4) + " | " + body;
        // Numbers are given after sorting, and the comparison includes them, so a row is skipped
        // only when it matches in number and text. Skipped rows still use up their number;
        // repeating the same call on unchanged data adds nothing.
        if (std::find(clbSelectBAN.begin(), clbSelectBAN.end(), row) != clbSelectBAN.end()) continue;
        clbSelectBAN.push_back(row);
    }
}

} // namespace vkr
