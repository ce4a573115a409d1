#pragma once
// Gives the filing jobs the program's windows (pickers, credential kind,
// credit-card window, text viewer) and registers VKR250, VKR280 and WS004.

namespace chk {

void RegisterFilingScreens();

} // namespace chk
