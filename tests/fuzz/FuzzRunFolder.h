#pragma once
// The fuzz run's own folder, made on first use and removed when the run ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vkrfuzz {

class RunFolder {
public:
    // tag names the folder; asTemp also makes it the temporary folder of the
    // code under test.
    explicit RunFolder(const char* tag, bool asTemp = false) {
        std::string tmpl = std::string("/tmp/vkr-fuzz-") + tag + "-XXXXXX";
        const char* d = mkdtemp(tmpl.data());
        if (!d) std::abort();
        if (asTemp) setenv("TEMP", d, 1);
        path_ = std::string(d) + "/";
    }
    ~RunFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    // Ends in "/".
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace vkrfuzz
