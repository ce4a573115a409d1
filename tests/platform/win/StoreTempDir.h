#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vkrtest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkr-store-XXXXXX").string();
        char* p = ::mkdtemp(tmpl.data());
        path_ = p ? std::string(p) + "/" : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Ends in "/".
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace vkrtest
