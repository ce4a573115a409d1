/*
 * Builds and narrows the text rows of the taxpayer picker. Identifiers come from a table query or
 * from file names in a folder; for period tables and agent files MasterRows then turns them into
 * full rows from the master data. FilterByReceipt marks and removes rows afterwards, and
 * PickerResult reduces the chosen ones to their BANs. These steps are tied together by the row
 * format: RowBan recovers the BAN by cutting at the first blank, so whatever is added to a row has
 * to come after that blank.
 */
#include "check/shell/VKRSDBList.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommonLists.h"
#include "Comm/VkrCommonIds.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <filesystem>

namespace chk {

namespace {

// Table and column names are put into the statement text: only plain names.
const std::string& PlainName(const std::string& name) {
    // An empty name is refused as well. The accepted name is returned unchanged, so the check can
    // stand inside the expression that builds the statement.
    bool ok = !name.empty();
    for (char c : name)
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) throw Exception(vkr::B5("不是有效的資料表或欄位名稱：") + name);
    return name;
}

std::string UpperExt(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A column missing from the result reads as empty text instead of a null pointer being followed.
std::string Text(TQuery& q, const char* field) {
    TField* f = q.FieldByName(field);
    return f ? f->AsString() : std::string();
}

// BAN | VAT_LOSN_X9 | name of the master-data rows of the BANs (and of the
// agent when one is given), sorted. The BANs go to the database as values,
// a few hundred to a statement.
std::vector<std::string> MasterRows(const std::vector<std::string>& bans, const std::string& agent) {
    // For example, 1200 BANs are read in three statements of 500, 500 and 200. With no BANs the
    // loop does not run and no statement is sent.
    constexpr size_t kChunk = 500;
    std::vector<std::string> rows;
    TQuery q;
    q.DatabaseName = vkr::Services().CodeDatabase;
    for (size_t at = 0; at < bans.size(); at += kChunk) {
        const std::vector<std::string> part(bans.begin() + static_cast<long>(at),
                                            bans.begin() +
                                                static_cast<long>(std::min(bans.size(), at + kChunk)));
        q.Close();
        q.SQL.Clear();
        q.SQL.Add("SELECT BAN, BAN_NM_X30, VAT_LOSN_X9, AGENT_BAN_IDN FROM VKRDB1_APPLYER WHERE BAN IN " +
                  vkr::InListPlaceholders("b", part.size()));
        vkr::SetInListParams(q, "b", part);
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            // The agent is compared here and not in the statement, after blanks around the stored
            // value are trimmed. The agent argument itself is not trimmed, so it must come without
            // blanks.
            if (!agent.empty() && std::string(vkr::TrimSpaces(Text(q, "AGENT_BAN_IDN"))) != agent) continue;
            // Sorted insertion keeps the order right across the separate statements, which a sort
            // inside each one could not do.
            AddSorted(rows, Text(q, "BAN") + " | " + Text(q, "VAT_LOSN_X9") + " | " + Text(q, "BAN_NM_X30"));
        }
    }
    return rows;
}

} // namespace

// Uses a binary search, so rows must already be in byte order; on an unsorted list both the
// position and the duplicate test would be unreliable.
void AddSorted(std::vector<std::string>& rows, const std::string& row) {
    auto it = std::lower_bound(rows.begin(), rows.end(), row);
    if (it != rows.end() && *it == row) return;
    rows.insert(it, row);
}

std::string RowBan(const std::string& row) {
    // Without a blank, find returns npos and the whole row is taken as the BAN.
    return row.substr(0, row.find(' '));
}

std::vector<std::string> TableRows(int kind, const std::string& table, const std::string& field,
                                   int banKind) {
    std::vector<std::string> rows;
    TQuery q;
    // The identifiers and the master data lie in different databases, so the BANs are collected
    // first and looked up in a second step. A BAN without master data gets no row.
    if (kind == lkPeriodTable) {
        q.DatabaseName = vkr::Services().PeriodDatabase;
        q.SQL.Add("SELECT DISTINCT " + PlainName(field) + " AS ID FROM " + PlainName(table));
        q.Open();
        std::vector<std::string> bans;
        for (q.First(); !q.Eof(); q.Next())
            bans.push_back(Text(q, "ID"));
        q.Close();
        return MasterRows(bans, {});
    }
    // Other kinds give an empty list; the rows of lkAgentFiles come from AgentClientRows.
    if (kind != lkTableCheck && kind != lkTableSingle) return rows;
    // banKind counts only for the check list; the single-choice list reads the agent name whatever
    // its value.
    const bool taxpayer = kind == lkTableCheck && banKind == 1;
    q.DatabaseName = vkr::Services().CodeDatabase;
    // The aliases ID, NM and LOSN let the loop below read the same names whichever column was
    // asked for.
    q.SQL.Add("SELECT DISTINCT " + PlainName(field) + " AS ID, " +
              (taxpayer ? "BAN_NM_X30 AS NM, VAT_LOSN_X9 AS LOSN" : "AGENT_BAN_NM AS NM") + " FROM " +
              PlainName(table));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        std::string row;
        if (kind == lkTableSingle)
            row = Text(q, "ID") + "    | " + Text(q, "NM");
        else if (taxpayer)
            row = Text(q, "ID") + " | " + Text(q, "LOSN") + " | " + Text(q, "NM");
        else
            row = Text(q, "ID") + " | " + Text(q, "NM");
        if (kind == lkTableSingle) {
            // This list keeps the order of reading, so AddSorted's binary search cannot be used
            // and duplicates are looked for from the start.
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
        } else {
            AddSorted(rows, row);
        }
    }
    return rows;
}

std::vector<std::string> AgentClientRows(const std::string& folder, const std::string& agentBan) {
    namespace fs = std::filesystem;
    std::vector<std::string> bans;
    std::error_code ec;
    // With the error code a folder that cannot be opened gives an empty loop instead of an
    // exception, and so an empty list.
    for (const auto& e : fs::directory_iterator(vkr::NativePath(folder), ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        const size_t lastDot = name.rfind('.');
        if (lastDot == std::string::npos || UpperExt(name.substr(lastDot + 1)) != "TET") continue;
        // The BAN ends at the first dot while the extension starts at the last, so
        // "12345678.old.tet" is tested as BAN 12345678 with extension TET.
        const std::string ban = name.substr(0, name.find('.'));
        // The same BAN can turn up more than once, for instance under file names that differ only
        // after the first dot.
        if (Verify_Ban(ban) && std::find(bans.begin(), bans.end(), ban) == bans.end()) bans.push_back(ban);
    }
    if (bans.empty()) return {};
    return MasterRows(bans, agentBan);
}

bool ReceiptBans(const std::string& folder, const std::string& applyYM, std::vector<std::string>& bans) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Tested separately so that a missing folder (false) can be told from a folder without
    // receipts (true, nothing added).
    if (!fs::is_directory(vkr::NativePath(folder), ec)) return false;
    for (const auto& e : fs::directory_iterator(vkr::NativePath(folder), ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        // 17 characters are 8 for the BAN, 5 for the filing month and 4 for ".B64", which puts the
        // month at position 8 and the extension at 13.
        if (name.size() != 17 || UpperExt(name.substr(13)) != ".B64") continue;
        if (name.compare(8, 5, applyYM) != 0) continue;
        // Found BANs are appended; whatever the caller's list already holds stays in it.
        bans.push_back(name.substr(0, 8));
    }
    return true;
}

std::string AwaitingReissueNote() {
    return vkr::B5(" | 待補發收執聯（已上傳未取得收執聯）");
}

void FilterByReceipt(std::vector<std::string>& rows, TReceiptFilter filter, const std::string& folder,
                     const std::string& applyYM) {
    const std::vector<std::string> waiting = vkr::AwaitingReissueBans();
    const auto isWaiting = [&](const std::string& row) {
        return std::find(waiting.begin(), waiting.end(), RowBan(row)) != waiting.end();
    };
    const std::string note = AwaitingReissueNote();
    // Marking comes before the early returns below, so it also happens for All and for a missing
    // folder. The test for the note at the row's end keeps a second call from adding it twice.
    for (std::string& row : rows)
        if (isWaiting(row) && !row.ends_with(note)) row += note;
    if (filter == TReceiptFilter::All) return;
    std::vector<std::string> filed;
    if (!ReceiptBans(folder, applyYM, filed)) {
        ShowMessage(vkr::B5("目錄不存在, 無法讀取回執聯檔案列表."));
        return;
    }
    const bool keepFiled = filter == TReceiptFilter::Filed;
    std::erase_if(rows, [&](const std::string& row) {
        // A row goes when its state differs from the wanted one: Filed drops rows with neither a
        // receipt nor a waiting re-issue, NotFiled drops rows with either.
        bool has = isWaiting(row) || std::find(filed.begin(), filed.end(), RowBan(row)) != filed.end();
        return has != keepFiled;
    });
}

std::vector<std::string> PickerResult(const std::string& folder, const std::vector<std::string>& chosenRows) {
    if (chosenRows.empty()) return {};
    std::vector<std::string> out{folder};
    for (const std::string& r : chosenRows)
        out.push_back(RowBan(r));
    return out;
}

std::string BatchLimitNote(int limit) {
    return vkr::B5("請注意：整批申報單次可選取的家數為【") + std::to_string(limit) + vkr::B5("】家。");
}

} // namespace chk
