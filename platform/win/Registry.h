#pragma once
// The settings store that stands in for the per-user and per-machine
// registry.
//
// Each root is one SQLite file in $XDG_CONFIG_HOME/quvo/ (or ~/.config/quvo/);
// the environment variable VKR_REGISTRY_DIR moves the files elsewhere, which
// the tests use. The files are opened in WAL mode with a busy time-out and
// every write runs in its own immediate transaction, so the data-entry, check
// and upload programs may read and write the same keys at the same moment.
//
// Key paths are written with "\" (a "/" is taken as well); leading, trailing
// and doubled separators are ignored. Key and value names are compared
// without regard to the case of ASCII letters, so "Software\Quvo\Vkr" and
// "SOFTWARE\Quvo\VKR" are one key. Names and string values are Big5 texts.

#include "platform/core/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vkr {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

enum class RegDataType { Unknown, String, Integer, Binary };

// A failure of the store itself (file cannot be opened, a value of another
// type read as a string or integer, an integer value that is missing).
class ERegistryError : public Exception {
public:
    using Exception::Exception;
};

// The folder that holds the store's files (ends in "/").
std::string RegistryFolder();
// The file of a root's store.
std::string RegistryFile(RegRoot root);

// One open key of one root, in the manner of a registry object: open a key
// (optionally creating it), read and write its values, close it. Each object
// is cheap; open and free one wherever a value is needed.
//
// Errors (all ERegistryError, with Big5 texts):
// - the store's file cannot be opened, or a statement on it fails.
// - a value read or written with no key open.
// - a string, integer or binary value read that is missing or of another type.
// A missing key is no error: OpenKey, KeyExists and DeleteKey answer false.
class Registry {
public:
    explicit Registry(RegRoot root = RegRoot::CurrentUser);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    RegRoot Root() const { return root_; }
    // Changes the root; closes the current key.
    void SetRoot(RegRoot root);

    // Opens key (relative to the root). With canCreate a missing key is made
    // together with its missing parents. False when the key is missing and
    // canCreate is false.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    // The open key's normalised path ("" when none is open, or the root).
    const std::string& CurrentPath() const { return current_; }
    bool HasCurrentKey() const { return open_; }

    // Key operations take paths relative to the root.
    bool KeyExists(const std::string& key);
    // Deletes key with all its subkeys and values; False when it was missing.
    bool DeleteKey(const std::string& key);

    // Value operations act on the open key; without one they raise
    // ERegistryError.
    bool ValueExists(const std::string& name);
    RegDataType GetDataType(const std::string& name);
    // "" when the value is missing; raises ERegistryError for a value of
    // another type.
    std::string ReadString(const std::string& name);
    void WriteString(const std::string& name, const std::string& value);
    // Raises ERegistryError when the value is missing or of another type.
    std::int32_t ReadInteger(const std::string& name);
    void WriteInteger(const std::string& name, std::int32_t value);
    // The raw bytes of a binary value ("" when missing); raises for a value
    // of another type.
    std::string ReadBinaryData(const std::string& name);
    void WriteBinaryData(const std::string& name, const std::string& bytes);
    // False when the value was missing.
    bool DeleteValue(const std::string& name);

    // Names of the open key's direct subkeys and of its values, each in the
    // order they were created.
    std::vector<std::string> GetKeyNames();
    std::vector<std::string> GetValueNames();

    // The normalised form of a key path: separators "\", none at either end,
    // none doubled.
    static std::string NormaliseKey(const std::string& key);

private:
    struct Store;
    Store& store();
    void requireKey() const;

    RegRoot root_;
    bool open_ = false;
    std::string current_;
};

// The settings store of a root as a program finds it at start.
struct SettingsStoreCheck {
    bool usable = false;  // the program may go on
    std::string file;     // the store's file
    std::string setAside; // a damaged file's new name ("" when none was set aside)
    std::string message;  // what to tell the user (Big5; "" when nothing is to be said)
};

// Checks the store's file before a program relies on it. A file that cannot
// be a store (a folder, a file that cannot be written) leaves it unusable;
// a damaged one (not a database, a damaged image, tables of another layout)
// is renamed "<file>.damaged-<stamp>" with its journal files and a fresh
// store is started in its place. A store another program is busy with is no
// damage. Each outcome that is not a plain "usable" carries its message,
// which names the file.
SettingsStoreCheck CheckSettingsStore(RegRoot root = RegRoot::CurrentUser);

// A setting of the installation: the environment variable envName when it is
// set and not empty, else the string value name of the HKLM key, else "".
// An unreadable store counts as no value.
std::string MachineSetting(const std::string& envName, const std::string& key, const std::string& name);

} // namespace vkr
