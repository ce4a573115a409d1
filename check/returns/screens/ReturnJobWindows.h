#pragma once
// Gives the return and cross-check jobs the check program's windows: the
// media-file picker and the text viewer of the error lists.

namespace chk {

void InstallReturnJobWindows();

} // namespace chk
