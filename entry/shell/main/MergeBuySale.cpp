/*
 * Joins the lines of two media files into one new file, and turns a small rich-text file into
 * HTML. For the merge, both sources are read whole, their lines are normalised into one buffer,
 * and the buffer goes to a temporary name that is then linked to the target, so the target name
 * appears only with complete content. The outcome travels as a MergeResult, which MergeMessage
 * turns into text for the user. The conversion is a single pass over the bytes with a stack of
 * group states; Big5 bytes gather in runs and are converted and escaped when a run ends.
 */
#include "entry/shell/main/MergeBuySale.h"

#include "platform/core/Big5.h"
#include "platform/win/Paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace vkr {

namespace {

// An empty source is a success with an empty out: inserting no characters sets the fail bit on ss,
// not on in, and only in.bad() is tested.
bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// Appends the lines of text, each with CR LF, up to a Ctrl-Z.
void AppendLines(const std::string& text, std::string& out) {
    // The cut applies to this call's text alone, so a Ctrl-Z that ends the first file does not
    // hide the lines of the second.
    size_t end = text.find('\x1a');
    if (end == std::string::npos) end = text.size();
    size_t i = 0;
    while (i < end) {
        size_t j = i;
        while (j < end && text[j] != '\r' && text[j] != '\n')
            ++j;
        out.append(text, i, j - i);
        out += "\r\n";
        // CR LF counts as one break: in "A\r\nB" j stops at 1, moves to 2, and the next line
        // starts at 3. Without this step the LF would add an empty line. A last line without a
        // break still gets one, so the second file never continues the first one's last line.
        if (j < end && text[j] == '\r' && j + 1 < end && text[j + 1] == '\n') ++j;
        i = j + 1;
    }
}

} // namespace

MergeResult MergeMediaFiles(const std::string& file1, const std::string& file2, const std::string& target,
                            std::string* errorText) {
    if (file1.empty() || file2.empty()) return MergeResult::NoPath;
    std::error_code ec;
    // The error_code overloads do not throw; a path that cannot be examined, or that is a folder,
    // counts as a missing source.
    if (!fs::is_regular_file(NativePath(file1), ec) || !fs::is_regular_file(NativePath(file2), ec))
        return MergeResult::SourceMissing;
    if (target.empty()) return MergeResult::Cancelled;
    std::string t = NativePath(target);
    // This early test saves the reading and writing; the link further down is what decides if the
    // name appears in the meantime.
    if (fs::exists(t, ec)) return MergeResult::TargetExists;
    std::string a, b;
    auto fail = [&](const std::string& why) {
        if (errorText) *errorText = why;
        return MergeResult::WriteFailed;
    };
    if (!ReadAll(file1, a)) return fail(file1 + ": " + std::strerror(errno));
    if (!ReadAll(file2, b)) return fail(file2 + ": " + std::strerror(errno));
    std::string out;
    out.reserve(a.size() + b.size() + 64);
    AppendLines(a, out);
    AppendLines(b, out);
    // The temporary file lies in the target's own folder because a hard link cannot cross file
    // systems.
    std::string tmp = t + ".merge-" + std::to_string(::getpid());
    // O_EXCL makes a leftover file of the same name an error instead of overwriting it.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return fail(t + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        // A write may take only part of the buffer, so done advances by what was accepted; an
        // interrupted call is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The reason is copied before close and unlink, which may change errno. A write of 0
            // bytes sets no errno and is reported as a full disk.
            std::string why = std::strerror(n < 0 ? errno : ENOSPC);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(t + ": " + why);
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the link is made, so the target name is not given to content the
    // system has failed to store.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(t + ": " + why);
    }
    // Linking refuses an existing name, so a target made meanwhile is kept.
    if (::link(tmp.c_str(), t.c_str()) != 0) {
        // errno is saved before unlink can change it, because EEXIST must still be told apart from
        // other failures.
        int e = errno;
        ::unlink(tmp.c_str());
        if (e == EEXIST) return MergeResult::TargetExists;
        return fail(t + ": " + std::strerror(e));
    }
    ::unlink(tmp.c_str());
    return MergeResult::Done;
}

// errorText is used for WriteFailed alone; the other results have fixed texts.
std::string MergeMessage(MergeResult r, const std::string& errorText) {
    switch (r) {
    case MergeResult::Done:
        return B5("進銷項媒體檔合併完成");
    case MergeResult::NoPath:
        return B5("路徑不可為空值");
    case MergeResult::SourceMissing:
        return B5("來源檔案不存在");
    case MergeResult::Cancelled:
        return B5("取消合併");
    case MergeResult::TargetExists:
        return B5("該檔案已存在請另存新檔");
    case MergeResult::WriteFailed:
        return B5("合併檔案寫入失敗，未產生合併檔：") + errorText;
    }
    return {};
}

namespace {

// Working byte by byte is correct for UTF-8, since the bytes of a multi-byte character are all
// 0x80 or above and cannot equal one of the three markup characters.
std::string Escape(const std::string& utf8) {
    std::string o;
    for (char c : utf8) {
        if (c == '<')
            o += "&lt;";
        else if (c == '>')
            o += "&gt;";
        else if (c == '&')
            o += "&amp;";
        else
            o += c;
    }
    return o;
}

void AppendCodePoint(std::string& o, long cp) {
    if (cp < 0) cp += 65536;
    if (cp < 0x80)
        o += static_cast<char>(cp);
    else if (cp < 0x800) {
        o += static_cast<char>(0xC0 | (cp >> 6));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        o += static_cast<char>(0xE0 | (cp >> 12));
        o += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        o += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string RtfToHtml(const std::string& rtf) {
    // The state of one brace group: "{" copies the enclosing state, "}" drops the copy, so bold
    // and skip set inside a group end with it.
    struct State {
        bool bold = false;
        bool skip = false;
    };
    std::vector<State> stack{State{}};
    std::string html = "<html><body>", para, big5;
    bool paraBold = false;
    int ucSkip = 0;
    // A Big5 character can arrive as two separate "\'xx" escapes, so bytes are pooled and
    // converted together. This must run before anything else is added to para, or the text would
    // change order.
    auto flushBig5 = [&] {
        if (big5.empty()) return;
        para += Escape(Big5ToUtf8(big5));
        big5.clear();
    };
    auto setBold = [&](bool b) {
        flushBig5();
        if (b != paraBold) {
            para += b ? "<b>" : "</b>";
            paraBold = b;
        }
    };
    // An open <b> is closed inside its paragraph, which keeps the tags properly nested.
    auto endPara = [&] {
        flushBig5();
        if (paraBold) para += "</b>";
        html += "<p>" + para + "</p>";
        para.clear();
        paraBold = false;
    };
    for (size_t i = 0; i < rtf.size(); ++i) {
        char c = rtf[i];
        // The reference is taken anew for each byte because a push can move the stack's storage.
        State& st = stack.back();
        if (c == '{') {
            stack.push_back(st);
            continue;
        }
        if (c == '}') {
            // The outermost state is never popped, so back() stays valid when there are too many
            // closing braces.
            if (stack.size() > 1) stack.pop_back();
            if (!stack.back().skip) setBold(stack.back().bold);
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= rtf.size()) break;
            char n = rtf[i + 1];
            if (n == '\'' && i + 3 < rtf.size()) {
                if (!st.skip) {
                    if (ucSkip > 0)
                        --ucSkip;
                    else
                        big5 += static_cast<char>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16));
                }
                i += 3;
                continue;
            }
            if (n == '\\' || n == '{' || n == '}') {
                if (!st.skip) big5 += n;
                ++i;
                continue;
            }
            if (n == '*') {
                // This marks an optional destination; the rest of the group is dropped until its
                // brace closes.
                st.skip = true;
                ++i;
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(n))) {
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            std::string word = rtf.substr(i + 1, j - i - 1);
            std::string num;
            if (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
                size_t k = j + 1;
                while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k])))
                    ++k;
                num = rtf.substr(j, k - j);
                j = k;
            }
            // One space after a control word only ends the word: "\b0 x" gives word "b", number
            // "0" and text "x".
            if (j < rtf.size() && rtf[j] == ' ') ++j;
            i = j - 1;
            if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
                word == "pict" || word == "header" || word == "footer") {
                st.skip = true;
            } else if (st.skip) {
            } else if (word == "par" || word == "line") {
                endPara();
            } else if (word == "b") {
                // A plain "\b" has an empty number and turns bold on; only "\b0" turns it off.
                st.bold = num != "0";
                setBold(st.bold);
            } else if (word == "plain") {
                st.bold = false;
                setBold(false);
            } else if (word == "tab") {
                big5 += ' ';
            } else if (word == "u" && !num.empty()) {
                flushBig5();
                std::string u;
                AppendCodePoint(u, std::stol(num));
                para += Escape(u);
                ucSkip = 1;
            }
            continue;
        }
        // Raw line breaks only wrap the RTF source; paragraphs come from control words.
        if (c == '\r' || c == '\n') continue;
        if (st.skip) continue;
        if (ucSkip > 0) {
            --ucSkip;
            continue;
        }
        big5 += c;
    }
    flushBig5();
    // Text after the last \par still gets its paragraph.
    if (!para.empty()) endPara();
    return html + "</body></html>";
}

} // namespace vkr
