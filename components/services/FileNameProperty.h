#pragma once
// The file-name editor of the service components' file-name settings: a
// file-open choice preset with the current value, whose file must exist.

#include <string>

namespace vkr {

// Offers the file picker with filter (as "Text (*.txt)|*.txt|..."); when the
// user picks an existing file, value becomes its full path and true is
// returned. A cancelled or missing choice leaves value.
bool EditFileNameProperty(std::string& value, const std::string& filter);

// The filter offered for a file-name setting of the structured data
// components, chosen by the setting's name (Big5).
std::string StructFileNameFilter(const std::string& propertyName);

// The filter of every other file-name setting.
inline constexpr const char* kAnyFileFilter = "*.*";

} // namespace vkr
