#pragma once
// A temporary folder for one test, removed with everything in it afterwards;
// its path ends in "/".

#include "TempFolder.h"

#include <string>

namespace vkrtest {

class TempDir {
public:
    TempDir() : path_(folder_.Path().empty() ? std::string() : folder_.Path() + "/") {}
    // Ends in "/".
    const std::string& Path() const { return path_; }

private:
    TempFolder folder_{"vkr-store"};
    std::string path_;
};

} // namespace vkrtest
