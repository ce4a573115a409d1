#pragma once
// The font table: the installed font family that stands for a font name of
// the programs. Windows' Ming faces ("細明體", "新細明體") become the Ming face
// of the installed CJK fonts, the Kai face ("標楷體") the installed Kai face;
// other names are kept. Screens and reports both take their faces from here.

#include <string>

namespace vkr {

// The family (UTF-8) for a font name of the programs (Big5); an empty name
// gives the default Ming face.
std::string FontFamilyUtf8(const std::string& big5Name);

} // namespace vkr
