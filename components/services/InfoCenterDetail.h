#pragma once
// Helpers shared by the files of the record engine (InfoCenter*.cpp): the
// texts of its messages and the conversions between field texts and values.

#include "components/services/InfoCenter.h"

#include <cstdint>
#include <string>

namespace infocenter_detail {

std::string Quoted(const char* utf8Head, const std::string& big5Value);
// A file name as it appears in a message.
std::string NameForMessage(const std::string& path);
[[noreturn]] void RaiseOpenError(const std::string& fileName);
bool ParseInt32(const std::string& text, std::int32_t& out);
bool ParseDouble(const std::string& text, double& out);
std::string FormatFloat(double v);
bool ParseDateTime(const std::string& text, TDateTime& out);
std::string FormatDateTime(TDateTime v);

} // namespace infocenter_detail
