#pragma once
// Folders of the machine and file look-ups.
//
// A path here is a std::string of the file system's own bytes (UTF-8). Names
// that come from Big5 data and may hold Chinese characters are turned into
// path bytes with vkr::Big5ToUtf8 first; BANs, periods and extensions are
// plain ASCII and need nothing.
//
// On disk the separator is "/". Relative names written the Windows way with
// "\" are accepted wherever a path is joined or normalised; every folder this
// unit hands out ends in "/".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

// The value of an environment variable, "" when it is not set.
std::string GetEnv(const char* name);

// The shared profile folder: $ALLUSERSPROFILE when set, otherwise the XDG data
// folder ($XDG_DATA_HOME, else ~/.local/share). Ends in "/".
std::string AllUsersProfileFolder();
// The public profile folder: $PUBLIC when set, otherwise as
// AllUsersProfileFolder(). Ends in "/".
std::string PublicFolder();
// The temporary folder: $TEMP, $TMP or $TMPDIR when set, otherwise /tmp/.
// Ends in "/".
std::string TempFolder();
// The suite's own temporary folder of this user, <temp>vkr-<uid>/ (mode 0700),
// shared by the programs: the upload hand-over files live there, and the
// clean-up at the end of a run deletes only there. Made when missing; made
// private again when it is ours. Ends in "/".
// Errors: Exception when a folder of that name belongs to another user.
std::string PrivateTempFolder();
// The folder of the running program: $VKR_PROGRAM_DIR when set, otherwise the
// folder of the executable. Ends in "/".
std::string ProgramFolder();
// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config. Ends in
// "/".
std::string ConfigFolder();

// Turns every "\" into "/".
std::string NativePath(std::string_view path);
// path with a trailing "/" (none added to the empty text).
std::string IncludeTrailingSeparator(std::string_view path);
// path without trailing separators (except a lone "/").
std::string ExcludeTrailingSeparator(std::string_view path);
// Joins a folder and a relative name (either may use "\"); exactly one "/" is
// put between them. A trailing separator of rel is kept.
std::string PathJoin(std::string_view folder, std::string_view rel);
// The folder part of a path, ending in "/" ("" when there is none).
std::string ExtractFilePath(std::string_view path);
// The last name of a path.
std::string ExtractFileName(std::string_view path);

// ASCII letters compared without regard to case; other bytes as they are.
bool SameNameNoCase(std::string_view a, std::string_view b);

// Finds a file or folder by name the way Windows does: each part of name (a
// relative name, "\" or "/" between parts) is matched against the entries of
// its folder without regard to case; an entry of exactly that spelling is
// preferred, else the first match in byte order. Returns the full path of the
// entry found, "" when there is none. A folder's entries are read once and
// kept as a case-blind index while the folder stays unchanged (any entry made,
// removed or renamed in it makes the next look-up read it again).
std::string FindFileNoCase(std::string_view folder, std::string_view name);
// The same for a full path: the existing entry that matches path, or "" when
// there is none.
std::string FindFileNoCase(std::string_view path);
// FindFileNoCase(path); when nothing matches, path (made native) in its
// folder as found without regard to case: the name to open for reading, or
// to create when the file is new.
std::string ResolveNoCase(std::string_view path);
// Reads the whole file ResolveNoCase(path) into out in one read; false when
// it cannot be opened or a read fails.
bool ReadFileNoCase(std::string_view path, std::string& out);
// True when FindFileNoCase(path) finds a regular file.
bool FileExistsNoCase(std::string_view path);
// The names of folder's entries that begin with prefix without regard to
// case, in byte order (from the folder's kept index).
std::vector<std::string> EntriesStartingNoCase(std::string_view folder, std::string_view prefix);

// Made right before this program makes, replaces, renames or removes the entry
// path (and other, such as the source of a rename) and ended right after: a
// kept index of its folder that held until the change takes it in, instead of
// reading the folder again at the next look-up. (What another program changes
// in the folder during the change itself is seen at the folder's next change.)
class FolderChange {
public:
    explicit FolderChange(std::string_view path, std::string_view other = {});
    ~FolderChange();
    FolderChange(const FolderChange&) = delete;
    FolderChange& operator=(const FolderChange&) = delete;

private:
    struct Entry {
        std::string dir, name;
        std::uint64_t version = 0;
    };
    std::vector<Entry> entries_;
};

// True when name (from outside input) is a plain relative name that, joined to
// folder, stays inside folder: not empty, not absolute, no drive letter, and no
// ".." part that climbs out; a symbolic link that leads out is refused too.
bool StaysInside(std::string_view folder, std::string_view name);
// PathJoin(folder, name) after StaysInside; raises Exception with message
// when the name would leave the folder.
std::string SafeJoin(std::string_view folder, std::string_view name);

} // namespace vkr
