#include "platform/win/Paths.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace vkr {

namespace {

std::string HomeFolder() {
    std::string home = GetEnv("HOME");
    return home.empty() ? std::string("/") : home;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSep(char c) {
    return c == '/' || c == '\\';
}

// Splits a relative name into its parts, dropping empty ones.
std::vector<std::string> SplitParts(std::string_view name) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (IsSep(c)) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

std::string LowerName(std::string_view n) {
    std::string s(n);
    for (char& c : s)
        c = Lower(c);
    return s;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether a folder time lies safely before the moment t its listing began: a
// later change then gives the folder another time. A time without a
// fraction may come from a file system that keeps whole (or even) seconds.
bool SettledBefore(const timespec& folderTime, const timespec& t) {
    if (folderTime.tv_nsec == 0) return folderTime.tv_sec + 2 < t.tv_sec;
    return folderTime.tv_sec < t.tv_sec || (folderTime.tv_sec == t.tv_sec && folderTime.tv_nsec < t.tv_nsec);
}

// A case-blind index of one folder's entries: the lower-cased name gives the
// entries of that name in byte order. It holds while the folder keeps its
// identity and its change times, which every entry made, removed or renamed
// in it moves on, and while this program's own changes are put into it.
struct FolderIndex {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    std::map<std::string, std::vector<std::string>> byLower;
    std::uint64_t version = 0;
    // False for a listing made in the moment the folder last changed: it is
    // read once more when that moment has passed.
    bool settled = false;
    bool Fits(const struct stat& ds) const {
        return dev == ds.st_dev && ino == ds.st_ino && SameTime(mtime, ds.st_mtim) && SameTime(ctime, ds.st_ctim);
    }
};

std::mutex gIndexLock;
std::unordered_map<std::string, FolderIndex> gIndexes;
std::uint64_t gIndexVersions = 0;
constexpr size_t kMaxIndexes = 64;

// The key of a folder in gIndexes.
std::string FolderKey(std::string_view folder) {
    std::string dir = ExcludeTrailingSeparator(folder);
    return dir.empty() ? std::string(".") : dir;
}

// Calls use with the index of folder (key from FolderKey), read afresh when
// the kept one no longer fits; false when the folder cannot be read.
bool WithIndex(const std::string& dir, const std::function<void(const FolderIndex&)>& use) {
    timespec started{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
    struct stat ds {};
    if (::stat(dir.c_str(), &ds) != 0) return false;
    std::lock_guard<std::mutex> hold(gIndexLock);
    auto known = gIndexes.find(dir);
    if (known != gIndexes.end() && known->second.Fits(ds) &&
        (known->second.settled || !(SettledBefore(ds.st_mtim, started) && SettledBefore(ds.st_ctim, started)))) {
        use(known->second);
        return true;
    }
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    FolderIndex index;
    index.dev = ds.st_dev;
    index.ino = ds.st_ino;
    index.mtime = ds.st_mtim;
    index.ctime = ds.st_ctim;
    index.version = ++gIndexVersions;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        index.byLower[LowerName(n)].push_back(std::move(n));
    }
    ::closedir(d);
    for (auto& names : index.byLower)
        std::sort(names.second.begin(), names.second.end());
    use(index);
    // A folder changed in the moment its listing began is read once more
    // after that moment: a change right after could leave its times as they were.
    index.settled = SettledBefore(ds.st_mtim, started) && SettledBefore(ds.st_ctim, started);
    if (gIndexes.size() >= kMaxIndexes && known == gIndexes.end()) gIndexes.clear();
    gIndexes[dir] = std::move(index);
    return true;
}

// The entry of folder whose name matches part without regard to case. A
// folder's entries are read once and kept as its index, so looking up many
// absent names in a folder of many files costs one read of it.
std::string MatchEntry(const std::string& folder, const std::string& part) {
    if (part == "." || part == "..") return part;
    const std::string dir = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    if (::stat(PathJoin(dir, part).c_str(), &st) == 0) return part; // the exact spelling exists
    const std::string key = LowerName(part);
    std::string best;
    WithIndex(FolderKey(dir), [&](const FolderIndex& index) {
        auto hit = index.byLower.find(key);
        if (hit != index.byLower.end()) best = hit->second.front();
    });
    return best;
}

} // namespace

std::string GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string AllUsersProfileFolder() {
    std::string v = GetEnv("ALLUSERSPROFILE");
    if (!v.empty()) return IncludeTrailingSeparator(v);
    v = GetEnv("XDG_DATA_HOME");
    if (!v.empty()) return IncludeTrailingSeparator(v);
    return PathJoin(HomeFolder(), ".local/share/");
}

std::string PublicFolder() {
    std::string v = GetEnv("PUBLIC");
    return v.empty() ? AllUsersProfileFolder() : IncludeTrailingSeparator(v);
}

std::string TempFolder() {
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
        std::string v = GetEnv(name);
        if (!v.empty()) return IncludeTrailingSeparator(v);
    }
    return "/tmp/";
}

std::string PrivateTempFolder() {
    std::string dir = TempFolder() + "vkr-" + std::to_string(::getuid()) + "/";
    std::string p = dir.substr(0, dir.size() - 1);
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return dir;
    struct stat st {};
    // A folder that someone else made is not ours; ours is made private
    // again when others may enter it.
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
        if ((st.st_mode & 077) != 0) ::chmod(p.c_str(), 0700);
        return dir;
    }
    throw Exception("The temporary folder " + p + " does not belong to this user.");
}

std::string ProgramFolder() {
    std::string v = GetEnv("VKR_PROGRAM_DIR");
    if (!v.empty()) return IncludeTrailingSeparator(v);
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    return ExtractFilePath(std::string_view(buf, static_cast<std::size_t>(n)));
}

std::string ConfigFolder() {
    std::string v = GetEnv("XDG_CONFIG_HOME");
    if (!v.empty()) return IncludeTrailingSeparator(v);
    return PathJoin(HomeFolder(), ".config/");
}

std::string NativePath(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string IncludeTrailingSeparator(std::string_view path) {
    std::string s = NativePath(path);
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::string ExcludeTrailingSeparator(std::string_view path) {
    std::string s = NativePath(path);
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string PathJoin(std::string_view folder, std::string_view rel) {
    std::string a = NativePath(folder);
    std::string b = NativePath(rel);
    if (a.empty()) return b;
    while (a.size() > 1 && a.back() == '/')
        a.pop_back();
    std::size_t i = 0;
    while (i < b.size() && b[i] == '/')
        ++i;
    b.erase(0, i);
    if (a == "/") return a + b;
    return b.empty() ? a + "/" : a + "/" + b;
}

std::string ExtractFilePath(std::string_view path) {
    std::string s = NativePath(path);
    std::size_t p = s.rfind('/');
    return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

std::string ExtractFileName(std::string_view path) {
    std::string s = NativePath(path);
    std::size_t p = s.rfind('/');
    return p == std::string::npos ? s : s.substr(p + 1);
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string FindFileNoCase(std::string_view folder, std::string_view name) {
    std::vector<std::string> parts = SplitParts(name);
    if (parts.empty()) return {};
    std::string cur = NativePath(folder);
    if (cur.empty() && !name.empty() && IsSep(name.front())) cur = "/";
    for (const std::string& part : parts) {
        std::string hit = MatchEntry(cur, part);
        if (hit.empty()) return {};
        cur = cur.empty() ? hit : PathJoin(cur, hit);
    }
    return cur;
}

std::string FindFileNoCase(std::string_view path) {
    std::string p = NativePath(path);
    if (p.empty()) return {};
    // The folders of a full path are taken as they are spelt when they exist,
    // so only the missing parts are searched.
    if (::access(p.c_str(), F_OK) == 0) return p;
    if (p.front() == '/') return FindFileNoCase("/", p.substr(1));
    return FindFileNoCase("", p);
}

std::vector<std::string> EntriesStartingNoCase(std::string_view folder, std::string_view prefix) {
    std::vector<std::string> out;
    const std::string low = LowerName(prefix);
    WithIndex(FolderKey(NativePath(folder)), [&](const FolderIndex& index) {
        for (auto it = index.byLower.lower_bound(low);
             it != index.byLower.end() && it->first.compare(0, low.size(), low) == 0; ++it)
            out.insert(out.end(), it->second.begin(), it->second.end());
    });
    std::sort(out.begin(), out.end());
    return out;
}

FolderChange::FolderChange(std::string_view path, std::string_view other) {
    for (std::string_view one : {path, other}) {
        if (one.empty()) continue;
        const std::string p = NativePath(one);
        Entry e{FolderKey(ExtractFilePath(p)), ExtractFileName(p)};
        struct stat ds {};
        if (e.name.empty() || ::stat(e.dir.c_str(), &ds) != 0) continue;
        std::lock_guard<std::mutex> hold(gIndexLock);
        auto known = gIndexes.find(e.dir);
        if (known == gIndexes.end() || !known->second.Fits(ds)) continue;
        e.version = known->second.version;
        entries_.push_back(std::move(e));
    }
}

FolderChange::~FolderChange() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const std::string& dir = entries_[i].dir;
        if (entries_[i].version == 0) continue; // taken in with an earlier entry of its folder
        struct stat ds {};
        const bool folderThere = ::stat(dir.c_str(), &ds) == 0;
        std::vector<std::pair<std::string, bool>> names; // each entry of the folder and whether it is there
        for (std::size_t j = i; j < entries_.size(); ++j)
            if (entries_[j].dir == dir && entries_[j].version == entries_[i].version) {
                struct stat st {};
                names.emplace_back(entries_[j].name, ::lstat(PathJoin(dir, entries_[j].name).c_str(), &st) == 0);
                if (j > i) entries_[j].version = 0;
            }
        std::lock_guard<std::mutex> hold(gIndexLock);
        auto known = gIndexes.find(dir);
        if (known == gIndexes.end() || known->second.version != entries_[i].version) continue;
        FolderIndex& index = known->second;
        if (!folderThere || index.dev != ds.st_dev || index.ino != ds.st_ino) {
            gIndexes.erase(known);
            continue;
        }
        for (const auto& [name, there] : names) {
            const std::string low = LowerName(name);
            std::vector<std::string>& list = index.byLower[low];
            auto at = std::lower_bound(list.begin(), list.end(), name);
            const bool listed = at != list.end() && *at == name;
            if (there && !listed) list.insert(at, name);
            if (!there && listed) list.erase(at);
            if (list.empty()) index.byLower.erase(low);
        }
        index.mtime = ds.st_mtim;
        index.ctime = ds.st_ctim;
        index.version = ++gIndexVersions;
    }
}

std::string ResolveNoCase(std::string_view path) {
    std::string hit = FindFileNoCase(path);
    if (!hit.empty()) return hit;
    // A new file: its folder may still be spelt in another case.
    std::string p = NativePath(path);
    std::string folder = ExtractFilePath(p);
    std::string name = ExtractFileName(p);
    if (folder.empty() || name.empty()) return p;
    std::string dir = FindFileNoCase(folder);
    return dir.empty() ? p : PathJoin(dir, name);
}

bool ReadFileNoCase(std::string_view path, std::string& out) {
    std::ifstream in(ResolveNoCase(path), std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    in.seekg(0);
    if (size < 0) {
        out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }
    // One read of the whole file: the size is known for a regular file.
    out.resize(static_cast<size_t>(size));
    in.read(out.data(), size);
    out.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

bool FileExistsNoCase(std::string_view path) {
    std::string hit = FindFileNoCase(path);
    if (hit.empty()) return false;
    struct stat st {};
    return ::stat(hit.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StaysInside(std::string_view folder, std::string_view name) {
    std::string n = NativePath(name);
    if (n.empty() || n.front() == '/') return false;
    if (n.size() >= 2 && n[1] == ':') return false; // a drive letter
    if (n.find('\0') != std::string::npos) return false;
    int depth = 0;
    for (const std::string& part : SplitParts(n)) {
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (part != ".") {
            ++depth;
        }
    }
    if (depth == 0) return false; // names the folder itself
    // A symbolic link inside the folder may still lead out of it.
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(ExcludeTrailingSeparator(NativePath(folder))), ec);
    if (ec) return false;
    fs::path full = fs::weakly_canonical(base / fs::path(n), ec);
    if (ec) return false;
    auto [bi, fi] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    return bi == base.end() && fi != full.end();
}

std::string SafeJoin(std::string_view folder, std::string_view name) {
    if (!StaysInside(folder, name)) throw Exception(B5("檔案名稱不合法：") + Utf8ToBig5(name));
    return PathJoin(folder, name);
}

} // namespace vkr
