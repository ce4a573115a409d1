/*
 * Parses INI text into a list of lines, answers lookups from that list and writes it back whole.
 * Nothing is cached: a read loads the file afresh, finds a line index and copies out the parsed
 * name or value. Writers pass a change function to Modify, which holds the folder lock across
 * loading, changing and saving. Save uses just the raw text, so a changed line has to go through
 * ParseLine again to keep raw and parsed parts in step.
 */
#include "platform/win/IniFile.h"

#include "platform/core/Big5.h"
#include "platform/core/Files.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Bytes of double-byte characters are compared as they are; ASCII letters
// outside them without regard to case.
bool SameIdent(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    bool trail = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (trail) {
            trail = false;
            if (x != y) return false;
            continue;
        }
        // A Big5 trail byte can fall in the range of ASCII letters. Folding it would make two
        // different characters equal: A4 41 and A4 61 differ only by the bit that separates 'A'
        // from 'a'.
        if (vkr::IsBig5LeadByte(x)) {
            trail = true;
            if (x != y) return false;
            continue;
        }
        auto lower = [](unsigned char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
        };
        if (lower(x) != lower(y)) return false;
    }
    return true;
}

// One line of the file as parsed; the raw text is kept for writing back.
struct Line {
    std::string raw;
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name;  // section name or key
    std::string value; // value of an entry (trimmed, quotes removed)
};

struct Doc {
    std::vector<Line> lines;
};

// Sorts one line, already without its line ending, into section, entry or neither. A header
// without its closing bracket stays Other, which lookups pass over and Save writes back unchanged.
Line ParseLine(const std::string& raw) {
    Line l;
    l.raw = raw;
    std::string t(vkr::TrimChars(raw, " \t"));
    if (t.empty() || t[0] == ';') return l;
    if (t[0] == '[') {
        std::size_t close = t.find(']');
        if (close != std::string::npos) {
            l.kind = Line::Section;
            l.name = std::string(vkr::TrimChars(t.substr(1, close - 1), " \t"));
        }
        return l;
    }
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) return l;
    l.kind = Line::Entry;
    l.name = std::string(vkr::TrimChars(t.substr(0, eq), " \t"));
    std::string v(vkr::TrimChars(t.substr(eq + 1), " \t"));
    // Blanks are trimmed before the quotes come off, so blanks inside the quotes survive. One
    // matching pair is removed, single quotes included; the length test keeps a lone quote from
    // counting as both ends.
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
    l.value = v;
    return l;
}

// Reads the file; a missing or unreadable file is an empty document.
Doc Load(const std::string& given) {
    Doc d;
    std::ifstream in(vkr::ResolveNoCase(given), std::ios::binary);
    if (!in) return d;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::string raw = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // Save adds CR LF to each line, so the CR has to go here or another would pile up with
        // every rewrite.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        d.lines.push_back(ParseLine(raw));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return d;
}

// Index of the first section line of that name.
std::optional<std::size_t> FindSection(const Doc& d, const std::string& section) {
    for (std::size_t i = 0; i < d.lines.size(); ++i)
        if (d.lines[i].kind == Line::Section && SameIdent(d.lines[i].name, section)) return i;
    return std::nullopt;
}

// End of the section that starts at line s (index of the next section line or
// the end of the file).
std::size_t SectionEnd(const Doc& d, std::size_t s) {
    std::size_t i = s + 1;
    while (i < d.lines.size() && d.lines[i].kind != Line::Section)
        ++i;
    return i;
}

// Searches just the first section of that name; entries above the first section header are out of
// reach. The index holds until lines are inserted or erased.
std::optional<std::size_t> FindKey(const Doc& d, const std::string& section, const std::string& ident) {
    auto s = FindSection(d, section);
    if (!s) return std::nullopt;
    std::size_t end = SectionEnd(d, *s);
    for (std::size_t i = *s + 1; i < end; ++i)
        if (d.lines[i].kind == Line::Entry && SameIdent(d.lines[i].name, ident)) return i;
    return std::nullopt;
}

// Holds an exclusive lock of the file's folder while a write reads, changes
// and replaces the file.
class FolderLock {
public:
    // The folder is locked and not the file, because the rename in Save puts a new inode under the
    // file's name, and a lock on the old one would not keep a second writer out. A missing folder
    // leaves fd_ at -1; the write then fails in Save at mkstemp.
    explicit FolderLock(const std::string& file) {
        std::string dir = vkr::ExtractFilePath(file);
        fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Writes the raw lines to a temporary file and renames it over the target, which stays untouched
// until the rename succeeds. The caller must hold the FolderLock.
void Save(const std::string& file, const Doc& d) {
    std::string text;
    for (const Line& l : d.lines) {
        text += l.raw;
        text += "\r\n";
    }
    std::string dir = vkr::ExtractFilePath(file);
    // The temporary file sits in the target's folder because rename cannot cross file systems. No
    // separator is inserted, so dir has to end in one.
    std::string tmpl = (dir.empty() ? std::string("./") : dir) + ".ini-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw EIniFileException(vkr::B5("無法寫入設定檔：") + vkr::Utf8ToBig5(file));
    bool ok = vkr::WriteFully(fd, text.data(), text.size());
    // The data must reach the disk before the rename, or a crash could leave the file's name on
    // incomplete contents.
    ok = ok && ::fsync(fd) == 0;
    // Keep the permissions of the file being replaced, or the usual ones.
    struct stat st {};
    ::fchmod(fd, ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    // close stands first so that the descriptor is released even when an earlier step failed; its
    // own failure counts as a failed write.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(name.data(), file.c_str()) != 0) {
        ::unlink(name.data());
        throw EIniFileException(vkr::B5("無法寫入設定檔：") + vkr::Utf8ToBig5(file));
    }
}

// A whole number in decimal, or in hexadecimal after "0x" or "$", with an
// optional sign; nothing else around it.
std::optional<int> ParseInt(const std::string& v) {
    std::size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
    int base = 10;
    if (v.compare(i, 2, "0x") == 0 || v.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < v.size() && v[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= v.size()) return std::nullopt;
    long long n = 0;
    for (; i < v.size(); ++i) {
        char c = v[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        n = n * base + d;
        if (n > 4294967295LL) return std::nullopt;
    }
    // Decimal is held to the int range, where the negative side reaches one further: -2147483648
    // passes, 2147483648 does not. Hexadecimal wraps instead, so 0x80000000 becomes -2147483648.
    if (base == 10 && n > 2147483647LL + (neg ? 1 : 0)) return std::nullopt;
    // A hexadecimal text may give the full 32 bits, as in "0xFFFFFFFF" = -1.
    auto bits = static_cast<std::uint32_t>(neg ? -n : n);
    return static_cast<int>(bits);
}

// Loading comes after the lock, since a copy read earlier could miss another writer's value and
// overwrite it. change returns whether it altered the document; on false the file is not
// rewritten. It must not start another write in the same folder, because the second lock would
// wait for the first forever.
template <class Change> void Modify(const std::string& given, Change change) {
    std::string file = vkr::ResolveNoCase(given);
    FolderLock lock(file);
    Doc d = Load(file);
    if (change(d)) Save(file, d);
}

} // namespace

TIniFile::TIniFile(std::string FileName) : fileName_(vkr::NativePath(FileName)) {}

// A key that is present with nothing after the '=' returns an empty text, not Default.
std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
    Doc d = Load(fileName_);
    auto k = FindKey(d, Section, Ident);
    return k ? d.lines[*k].value : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    Modify(fileName_, [&](Doc& d) {
        std::string raw = Ident + "=" + Value;
        if (auto k = FindKey(d, Section, Ident)) {
            d.lines[*k] = ParseLine(d.lines[*k].name + "=" + Value); // keeps the key's spelling
            return true;
        }
        auto s = FindSection(d, Section);
        if (!s) {
            if (!d.lines.empty() && !vkr::TrimChars(d.lines.back().raw, " \t").empty())
                d.lines.push_back(ParseLine(""));
            d.lines.push_back(ParseLine("[" + Section + "]"));
            d.lines.push_back(ParseLine(raw));
            return true;
        }
        // After the last non-blank line of the section.
        std::size_t at = SectionEnd(d, *s);
        // With [A], x=1, a blank line and [B] at indexes 0 to 3, at starts at 3 and steps back to
        // 2, so the new key lands right after x=1. The bound keeps it below the header when the
        // section has no entries.
        while (at > *s + 1 && vkr::TrimChars(d.lines[at - 1].raw, " \t").empty())
            --at;
        d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(at), ParseLine(raw));
        return true;
    });
}

int TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) const {
    return ParseInt(ReadString(Section, Ident, "")).value_or(Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

// Words such as "true" or "yes" are no numbers for ParseInt and give Default.
bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
    auto n = ParseInt(ReadString(Section, Ident, ""));
    return n ? *n != 0 : Default;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& Section) const {
    return FindSection(Load(fileName_), Section).has_value();
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
    return FindKey(Load(fileName_), Section, Ident).has_value();
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
    std::vector<std::string> keys;
    Doc d = Load(fileName_);
    auto s = FindSection(d, Section);
    if (!s) return keys;
    std::size_t end = SectionEnd(d, *s);
    for (std::size_t i = *s + 1; i < end; ++i)
        if (d.lines[i].kind == Line::Entry) keys.push_back(d.lines[i].name);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Line& l : Load(fileName_).lines)
        if (l.kind == Line::Section) names.push_back(l.name);
    return names;
}

// Lines are rebuilt from the parsed parts, so enclosing quotes and the blanks around '=' are gone.
std::vector<std::string> TIniFile::ReadSectionValues(const std::string& Section) const {
    std::vector<std::string> out;
    Doc d = Load(fileName_);
    auto s = FindSection(d, Section);
    if (!s) return out;
    std::size_t end = SectionEnd(d, *s);
    for (std::size_t i = *s + 1; i < end; ++i)
        if (d.lines[i].kind == Line::Entry) out.push_back(d.lines[i].name + "=" + d.lines[i].value);
    return out;
}

// Comments and blank lines up to the next header go too. A later section of the same name stays
// and is the one found from then on.
void TIniFile::EraseSection(const std::string& Section) {
    Modify(fileName_, [&](Doc& d) {
        auto s = FindSection(d, Section);
        if (!s) return false;
        std::size_t end = SectionEnd(d, *s);
        d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(*s),
                      d.lines.begin() + static_cast<std::ptrdiff_t>(end));
        return true;
    });
}

// If the key is repeated in the section, the next occurrence becomes the one that reads find.
void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    Modify(fileName_, [&](Doc& d) {
        auto k = FindKey(d, Section, Ident);
        if (!k) return false;
        d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(*k));
        return true;
    });
}
