#pragma once
// A scratch folder per test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vkrtest {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "vkr") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        char* p = ::mkdtemp(tmpl.data());
        path_ = p ? p : "";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Without a trailing "/".
    const std::string& Path() const { return path_; }
    // A folder inside, made when missing.
    std::string Sub(const std::string& name) const {
        std::string p = path_ + "/" + name;
        std::filesystem::create_directories(p);
        return p;
    }

private:
    std::string path_;
};

} // namespace vkrtest
