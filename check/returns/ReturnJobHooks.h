#pragma once
// What the return and cross-check jobs ask of the program's windows: the
// media-file picker (a folder and the BANs of the chosen files) and the text
// viewer of an error list. The check program installs its windows; without
// them nothing is chosen and nothing is shown.

#include "Comm/VkrCommonErrors.h"

#include <functional>
#include <string>
#include <vector>

namespace chk {

// Answers [folder ending in "/", BAN, BAN, …]; only the folder, or nothing,
// when no file was chosen. pathIndex is the remembered-folder kind.
using TMediaPicker = std::function<TArrayString(int pathIndex, const std::vector<std::string>& masks,
                                                const std::string& caption)>;
// Shows a text file modally.
using TTextFileViewer = std::function<void(const std::string& file)>;

void SetMediaPicker(TMediaPicker picker);
void SetTextFileViewer(TTextFileViewer viewer);

TArrayString PickMediaFiles(int pathIndex, const std::vector<std::string>& masks, const std::string& caption);
void ShowTextFile(const std::string& file);

// A name for a failure list in the log folder, "<gBHLogPath>YYYY-MM-DD-HH-MM-SS.err",
// taken at the time of the call. A name already handed out in this run, or
// a file already there, gets "-2", "-3", … before ".err", so that two lists
// started in one second never replace each other.
std::string NewFailureLogName();
// Saves the entries one a line (CR LF) when there are any.
void SaveFailureLog(const std::string& path, const TArrayString& entries);

} // namespace chk
