/*
 * Turns the CSV text of a code table into checked rows. CheckCodeDataRows leads the path:
 * ParseCsvRecords splits the text into records that remember their starting line, IsValidUtf8 and
 * a control-character test go over each field, and the first record is then split off as the
 * header. A bad record ends the run with ECodeDataError, so a caller gets all rows or none. The
 * functions share no changing state and can be called in any order.
 */
#include "Comm/CodeDataFiles.h"

#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

namespace vkr {

const std::vector<std::string>& CodeDataTables() {
    static const std::vector<std::string> t = {"VKRDB1_CODE",      "VKRDB1_ERROR",        "VKRDB1_INVOWORD",
                                               "VKRDB1_HEAD_BANK", "VKRDB1_HBRANCH_BANK", "VKRDB1_AUC_CODE"};
    return t;
}

bool IsCodeDataFile(const std::string& fileName) {
    for (const std::string& t : CodeDataTables())
        if (SameNameNoCase(fileName, t + ".csv")) return true;
    return false;
}

std::vector<CsvRecord> ParseCsvRecords(const std::string& text) {
    std::vector<CsvRecord> rows;
    CsvRecord row;
    std::string field;
    // "any" tells a blank line, which gives no record, from a line holding just ",", which gives
    // two empty fields. "started" stays true after a closing quote, so a later quote in the same
    // field is kept as an ordinary character even if the field is still empty.
    bool quoted = false, any = false, started = false;
    int line = 1;
    row.line = 1;
    size_t i = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote stands for one: "a""b" gives a"b. The second must be skipped
                // here, or it would close the field.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside quotes count too, so the line numbers of later records still
                // match the file.
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == '"' && field.empty() && !started) {
            // A quote opens a quoted field only at the field's start.
            quoted = true;
            started = true;
            any = true;
        } else if (c == ',') {
            row.fields.push_back(field);
            field.clear();
            started = false;
            any = true;
        } else if (c == '\r' || c == '\n') {
            // CR LF is one line end; without the skip the LF would count as a second line and
            // shift later line numbers.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !field.empty()) {
                row.fields.push_back(field);
                rows.push_back(row);
            }
            row.fields.clear();
            row.line = ++line;
            field.clear();
            started = false;
            any = false;
        } else {
            field += c;
            started = true;
            any = true;
        }
    }
    // The last record may lack a line end. After a final line end both tests are false and nothing
    // is added.
    if (any || !field.empty()) {
        row.fields.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    for (auto& r : ParseCsvRecords(text))
        out.push_back(std::move(r.fields));
    return out;
}

bool IsValidUtf8(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned cp;
        // C0 and C1 could only begin overlong forms, and bytes above F4 would lie beyond U+10FFFF,
        // so the ranges leave them out.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Must come before the loop, which reads up to len - 1 bytes ahead.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E4 B8 AD goes 4, 0x138, 0x4E2D.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The length must be the shortest possible: E0 80 80 has the right shape but decodes to 0,
        // below 0x800, and is refused.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

CodeDataRows CheckCodeDataRows(const std::string& text, const std::string& path) {
    const std::string file = Utf8ToBig5(path);
    auto records = ParseCsvRecords(text);
    if (records.empty()) throw ECodeDataError(B5("資料檔格式錯誤:") + file + B5("：檔案沒有欄位名稱列"));
    CodeDataRows out;
    // Starts at the header, so its names pass the same text checks; only the column count is
    // compared from the second record on.
    for (std::size_t r = 0; r < records.size(); ++r) {
        const CsvRecord& rec = records[r];
        auto refuse = [&](const char* why) {
            throw ECodeDataError(B5("資料檔格式錯誤:") + file + " (" + std::to_string(rec.line) + ")" +
                                 B5(why));
        };
        if (r > 0 && rec.fields.size() != records.front().fields.size()) refuse("：欄位數與第一行不符");
        for (const std::string& f : rec.fields) {
            if (!IsValidUtf8(f)) refuse("：不是 UTF-8 文字");
            // The unsigned type matters: as signed values, bytes from 0x80 up would be negative
            // and count as control characters.
            for (unsigned char ch : f)
                if (ch < 0x20 || ch == 0x7F) refuse("：含控制字元");
        }
    }
    // Moved only after the loop, because each column count is compared with records.front(). A
    // file with just a header gives no rows.
    out.header = std::move(records.front().fields);
    out.rows.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
    return out;
}

} // namespace vkr
