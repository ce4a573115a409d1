#pragma once
// Shortcut keys as the programs store them: a Windows virtual-key code in the
// low byte and the modifier bits above it (0 means no shortcut).

#include <QKeySequence>

#include <cstdint>
#include <string>

using TShortCut = std::uint16_t;

enum TShiftFlag : std::uint16_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// Virtual-key codes the programs name.
constexpr std::uint16_t VK_BACK = 0x08;
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;
constexpr std::uint16_t VK_LEFT = 0x25;
constexpr std::uint16_t VK_UP = 0x26;
constexpr std::uint16_t VK_RIGHT = 0x27;
constexpr std::uint16_t VK_DOWN = 0x28;
constexpr std::uint16_t VK_F1 = 0x70;
constexpr std::uint16_t VK_F2 = 0x71;
constexpr std::uint16_t VK_F3 = 0x72;
constexpr std::uint16_t VK_F4 = 0x73;
constexpr std::uint16_t VK_F5 = 0x74;
constexpr std::uint16_t VK_F6 = 0x75;
constexpr std::uint16_t VK_F7 = 0x76;
constexpr std::uint16_t VK_F8 = 0x77;
constexpr std::uint16_t VK_F9 = 0x78;
constexpr std::uint16_t VK_F10 = 0x79;
constexpr std::uint16_t VK_F11 = 0x7A;
constexpr std::uint16_t VK_F12 = 0x7B;

// A shortcut from a key and a set of TShiftFlag bits.
TShortCut ShortCut(std::uint16_t key, std::uint16_t shift = 0);
// The shortcut's text: "F2", "Shift+F7", "Ctrl+A"; empty for 0.
std::string ShortCutToText(TShortCut sc);
// The reverse of ShortCutToText; 0 for a text it does not know.
TShortCut TextToShortCut(const std::string& text);

namespace vkr {
// The same key combination for Qt (empty for 0 or a key Qt lacks).
QKeySequence ToKeySequence(TShortCut sc);
} // namespace vkr
