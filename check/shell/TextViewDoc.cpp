/*
 * Holds a text file as raw bytes and derives its views from them on request: lines, printed sheets
 * or HTML. Load fills bytes_ and freezes the mode in loadedRich_, which Display follows, while
 * GetFile sets rich_ for the next load; Shown performs that load. Save goes through a temporary
 * file. RtfToHtml walks the RTF once with a stack of group states, and LineColumns, which stands
 * apart from the class, computes print positions for one line.
 */
#include "check/shell/TextViewDoc.h"

#include "Comm/VkrCommonExec.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace chk {

namespace {

// Works byte by byte on Big5 text: the second byte of a double-byte character is 0x40 or higher
// and the three escaped characters lie below that, so no character is torn apart.
void Escape(std::string& out, char c) {
    switch (c) {
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '&':
        out += "&amp;";
        break;
    default:
        out += c;
    }
}

// Writes the bytes to a temporary file beside path and renames it over path.
bool WriteReplacing(const std::string& path, const std::string& bytes) {
    // The same folder keeps the rename within one file system.
    const std::string tmp = path + ".~sav";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Buffered data can fail as late as the flush, so the stream is tested after it; the end
        // of the block then closes the file before the rename.
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string TTextViewDoc::PlainCaption() {
    return vkr::B5("純文字編輯器");
}

void TTextViewDoc::GetFile(const std::string& FileName, const std::string& sType) {
    // Runs before rich_ changes, so this load keeps the previous mode: on a new document, kind
    // "login" leaves Display returning raw bytes until Shown loads again. A failed load throws
    // here and leaves name, mode and caption as they were.
    Load(FileName);
    fileName_ = FileName;
    rich_ = sType == "login";
    // The announcement is captioned with its file's name only, not the
    // folders of this machine.
    const std::string shown = rich_ ? std::filesystem::path(FileName).filename().string() : FileName;
    caption_ = vkr::B5(rich_ ? "訊息公告 - " : "純文字編輯器 - ") + vkr::Utf8ToBig5(shown);
}

void TTextViewDoc::Shown() {
    if (!fileName_.empty()) Load(fileName_);
}

std::vector<std::string> TTextViewDoc::Lines() const {
    return vkr::SplitTextLines(bytes_);
}

void TTextViewDoc::SetLines(const std::vector<std::string>& lines) {
    bytes_.clear();
    for (const std::string& l : lines)
        bytes_ += l + "\r\n";
}

std::vector<std::vector<std::string>> TTextViewDoc::Sheets() const {
    // Starting with one sheet means that empty text gives one sheet without lines. "A\fB\r\n\f"
    // gives the sheets {A} and {B}: the first form feed closes the open line A, the last one opens
    // a sheet that is dropped at the end.
    std::vector<std::vector<std::string>> sheets(1);
    std::string line;
    bool open = false; // a line has begun on the sheet
    auto endLine = [&] {
        sheets.back().push_back(line);
        line.clear();
        open = false;
    };
    for (size_t i = 0; i < bytes_.size(); ++i) {
        const char c = bytes_[i];
        if (c == '\f') {
            if (open) endLine();
            sheets.emplace_back();
        } else if (c == '\r' || c == '\n') {
            endLine();
            if (c == '\r' && i + 1 < bytes_.size() && bytes_[i + 1] == '\n') ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) endLine();
    if (sheets.size() > 1 && sheets.back().empty()) sheets.pop_back();
    return sheets;
}

// The results are views into line, whose text must outlive them. For "A", tab, "B" the tab moves
// from column 1 to (1 / 8 + 1) * 8 = 8, so B stands at 8 and the width is 9.
std::vector<TTextColumn> LineColumns(std::string_view line, int* width) {
    std::vector<TTextColumn> out;
    int col = 0;
    for (size_t i = 0; i < line.size();) {
        const auto c = static_cast<unsigned char>(line[i]);
        // Zero is no valid second byte, so a lead byte at the end of the line counts as a single
        // byte.
        const auto t = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        if (vkr::IsBig5LeadByte(c) && ((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) {
            out.push_back({line.substr(i, 2), col});
            col += 2;
            i += 2;
            continue;
        }
        if (c == '\t')
            col = (col / 8 + 1) * 8;
        else {
            if (c > ' ' && c != 0x7F) out.push_back({line.substr(i, 1), col});
            ++col;
        }
        ++i;
    }
    if (width) *width = col;
    return out;
}

std::string TTextViewDoc::Display() const {
    return loadedRich_ ? RtfToHtml(bytes_) : bytes_;
}

void TTextViewDoc::Load(const std::string& path) {
    const std::string found = vkr::ResolveNoCase(path);
    std::ifstream in(found, std::ios::binary);
    if (!in) throw vkr::EInOutError(vkr::B5("無法開啟檔案：") + vkr::Utf8ToBig5(path));
    std::stringstream ss;
    ss << in.rdbuf();
    bytes_ = ss.str();
    loadedRich_ = rich_;
}

void TTextViewDoc::Save(const std::string& path) const {
    // Written beside the target and renamed over it: a failed save leaves
    // the old file.
    if (!WriteReplacing(vkr::ResolveNoCase(path), bytes_))
        throw vkr::EInOutError(vkr::B5("無法寫入檔案：") + vkr::Utf8ToBig5(path));
}

std::string RtfToHtml(const std::string& rtf) {
    struct State {
        bool bold = false, italic = false, underline = false, skip = false;
        int uc = 1; // bytes that stand in for a \u character
    };
    std::vector<State> stack{State{}};
    std::string out;
    State shown; // what the tags opened so far say
    // Writes the tags that differ between shown and the current group. It runs just before output,
    // so a format switched on and off with no text between leaves no tags.
    auto sync = [&] {
        const State& s = stack.back();
        if (shown.underline && !s.underline) out += "</u>";
        if (shown.italic && !s.italic) out += "</i>";
        if (shown.bold && !s.bold) out += "</b>";
        if (!shown.bold && s.bold) out += "<b>";
        if (!shown.italic && s.italic) out += "<i>";
        if (!shown.underline && s.underline) out += "<u>";
        shown.bold = s.bold;
        shown.italic = s.italic;
        shown.underline = s.underline;
    };
    auto text = [&](char c) {
        if (stack.back().skip) return;
        sync();
        Escape(out, c);
    };
    int skipBytes = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        char c = rtf[i];
        if (c == '{') {
            stack.push_back(stack.back());
            continue;
        }
        if (c == '}') {
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        if (c == '\r' || c == '\n') continue;
        if (c != '\\') {
            if (skipBytes > 0) {
                --skipBytes;
                continue;
            }
            text(c);
            continue;
        }
        // a control symbol or word
        if (++i >= rtf.size()) break;
        c = rtf[i];
        if (c == '\\' || c == '{' || c == '}') {
            text(c);
            continue;
        }
        if (c == '\'') {
            // Two hex digits make one byte: \'a4 gives 10 * 16 + 4 = 164. A double-byte character
            // can arrive as two of these in a row and forms again in out.
            int hi = i + 1 < rtf.size() ? HexValue(rtf[i + 1]) : -1;
            int lo = i + 2 < rtf.size() ? HexValue(rtf[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                i += 2;
                if (skipBytes > 0)
                    --skipBytes;
                else
                    text(static_cast<char>(hi * 16 + lo));
            }
            continue;
        }
        if (c == '*') {
            stack.back().skip = true;
            continue;
        }
        if (c == '~') {
            text(' ');
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) continue;
        std::string word;
        while (i < rtf.size() && ((rtf[i] >= 'a' && rtf[i] <= 'z') || (rtf[i] >= 'A' && rtf[i] <= 'Z')))
            word += rtf[i++];
        bool hasNum = false, neg = false;
        long num = 0;
        if (i < rtf.size() && rtf[i] == '-') {
            neg = true;
            ++i;
        }
        while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9') {
            hasNum = true;
            num = num * 10 + (rtf[i++] - '0');
        }
        if (neg) num = -num;
        // The main loop adds one to i. A space is consumed by that; another character needs the
        // step back, or the brace in \b} would be lost.
        if (i < rtf.size() && rtf[i] != ' ') --i; // the delimiter belongs to the text
        State& s = stack.back();
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
            word == "pict" || word == "header" || word == "footer" || word == "generator")
            s.skip = true;
        else if (word == "par" || word == "line") {
            if (!s.skip) {
                sync();
                out += "<br>";
            }
        } else if (word == "tab") {
            if (!s.skip) {
                sync();
                out += "&nbsp;&nbsp;&nbsp;&nbsp;";
            }
        } else if (word == "b")
            s.bold = !hasNum || num != 0;
        else if (word == "i")
            s.italic = !hasNum || num != 0;
        else if (word == "ul")
            s.underline = !hasNum || num != 0;
        else if (word == "ulnone")
            s.underline = false;
        else if (word == "plain")
            s.bold = s.italic = s.underline = false;
        else if (word == "uc" && hasNum)
            s.uc = static_cast<int>(num);
        else if (word == "u" && hasNum) {
            // RTF writes the number as a signed 16-bit value: -28672 stands for 36864.
            if (num < 0) num += 65536;
            if (!s.skip) {
                sync();
                std::string utf8 = QString(QChar(static_cast<char16_t>(num))).toStdString();
                for (char b : vkr::Utf8ToBig5(utf8))
                    Escape(out, b);
            }
            skipBytes = s.uc;
        }
    }
    // Groups left open at the end are dropped, and syncing against a fresh state closes the tags
    // still open.
    stack.resize(1);
    stack.back() = State{};
    sync();
    return out;
}

} // namespace chk
