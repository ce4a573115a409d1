#pragma once
// A scratch folder per test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vkrtest {

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vkrdb-XXXXXX").string();
        char* p = ::mkdtemp(tmpl.data());
        path_ = p ? p : "";
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string Sub(const std::string& name) const {
        std::string p = path_ + "/" + name;
        std::filesystem::create_directories(p);
        return p;
    }

private:
    std::string path_;
};

} // namespace vkrtest
