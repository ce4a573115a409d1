#pragma once
// Texts of the receipt windows (the windows' own text helpers) and the code
// behind the chosen item of a code box.

#include "platform/vcl/ScreenText.h"

#include <QComboBox>

#include <string>

namespace rcpt {

using vkr::qt::B;
using vkr::qt::Q;
using vkr::qt::QB;

// The code behind the chosen item of a code box (its item data).
inline std::string CodeOf(const QComboBox* box) {
    return B(box->currentData().toString());
}

} // namespace rcpt
