/*
 * Packs a virtual-key code and modifiers into one 16-bit shortcut and turns that value into text
 * or a Qt key sequence. Both conversions split off the low byte and look it up by the same rules:
 * function keys, then digits and letters, then the table. Reading a text back runs the text
 * conversion over candidate values until one matches.
 */
#include "platform/vcl/Menus.h"

#include <utility>

namespace {

struct KeyName {
    std::uint16_t vk;
    const char* name;
    int qt;
};

// A key added here gains its text and its Qt code together, since both lookups read this table.
const KeyName kKeys[] = {
    {VK_BACK, "BkSp", Qt::Key_Backspace},
    {VK_TAB, "Tab", Qt::Key_Tab},
    {VK_RETURN, "Enter", Qt::Key_Return},
    {VK_ESCAPE, "Esc", Qt::Key_Escape},
    {VK_SPACE, "Space", Qt::Key_Space},
    {VK_LEFT, "Left", Qt::Key_Left},
    {VK_UP, "Up", Qt::Key_Up},
    {VK_RIGHT, "Right", Qt::Key_Right},
    {VK_DOWN, "Down", Qt::Key_Down},
    {0x2D, "Ins", Qt::Key_Insert},
    {0x2E, "Del", Qt::Key_Delete},
    {0x24, "Home", Qt::Key_Home},
    {0x23, "End", Qt::Key_End},
    {0x21, "PgUp", Qt::Key_PageUp},
    {0x22, "PgDn", Qt::Key_PageDown},
};

std::string KeyText(std::uint16_t vk) {
    if (vk >= VK_F1 && vk <= VK_F1 + 11) return "F" + std::to_string(vk - VK_F1 + 1);
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return std::string(1, char(vk));
    for (const KeyName& k : kKeys)
        if (k.vk == vk) return k.name;
    return {};
}

int QtKey(std::uint16_t vk) {
    // F5 is 0x74, four above VK_F1, which gives Qt::Key_F1 + 4.
    if (vk >= VK_F1 && vk <= VK_F1 + 11) return Qt::Key_F1 + (vk - VK_F1);
    // Qt numbers digits and capital letters by their ASCII codes, as Windows does.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    for (const KeyName& k : kKeys)
        if (k.vk == vk) return k.qt;
    return 0;
}

} // namespace

TShortCut ShortCut(std::uint16_t key, std::uint16_t shift) {
    // The mask keeps the key out of the modifier bits: VK_F7 with ssShift gives 0x2076.
    TShortCut sc = key & 0xFF;
    if (shift & ssShift) sc |= scShift;
    if (shift & ssCtrl) sc |= scCtrl;
    if (shift & ssAlt) sc |= scAlt;
    return sc;
}

std::string ShortCutToText(TShortCut sc) {
    std::string key = KeyText(sc & 0xFF);
    if (key.empty()) return {};
    std::string text;
    if (sc & scShift) text += "Shift+";
    if (sc & scCtrl) text += "Ctrl+";
    if (sc & scAlt) text += "Alt+";
    return text + key;
}

TShortCut TextToShortCut(const std::string& text) {
    if (text.empty()) return 0;
    // "Shift+F7" matches at vk 0x76 with scShift; the comparison is case-sensitive.
    for (unsigned vk = 1; vk < 256; ++vk)
        for (TShortCut mods : {TShortCut(0), scShift, scCtrl, scAlt, TShortCut(scShift | scCtrl)}) {
            TShortCut sc = TShortCut(vk | mods);
            if (ShortCutToText(sc) == text) return sc;
        }
    return 0;
}

namespace vkr {

QKeySequence ToKeySequence(TShortCut sc) {
    int key = QtKey(sc & 0xFF);
    if (key == 0) return {};
    Qt::KeyboardModifiers mods;
    if (sc & scShift) mods |= Qt::ShiftModifier;
    if (sc & scCtrl) mods |= Qt::ControlModifier;
    if (sc & scAlt) mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

} // namespace vkr
