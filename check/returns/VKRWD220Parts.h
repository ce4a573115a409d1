#pragma once
// What the files of the return check TDMVKRWD220 share (VKRWD220.cpp,
// VKRWD220ErrList.cpp, VKRWD220Schedule.cpp, VKRWD220Adjust.cpp); only they
// include it.

#include "Comm/VkrCommonExec.h"
#include "Comm/VkrFolders.h"
#include "check/returns/MediaFiles.h"
#include "components/services/InfoCenter.h"
#include "platform/core/Big5.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace chk::wd220 {

using namespace media;
using vkr::B5;
namespace fs = std::filesystem;

inline std::string Dec(std::int64_t v) {
    return std::to_string(v);
}

inline std::string F(const TCustomInfoParsing& r, const char* name) {
    return r.FieldByName(name)->PlainText();
}

inline void Log(const std::string& line) {
    WriteVkrLog(gLogFile, line);
}

// Ends the check of a taxpayer's return after its failure has been told.
struct EndCheck {};

} // namespace chk::wd220
