#pragma once
// The card selection window of the card layer: "請選擇 IC 卡." with the
// readers that hold a card. It is the layer's default chooser, so every
// program that signs through the layer asks its user here when more than one
// card is inserted.

#include <string>
#include <vector>

namespace vkr::card {

// Shows the window modally and answers the index of the chosen reader, or -1
// when the user cancels or when the process has no widget application to
// show a window in. Reader names are UTF-8, as PC/SC gives them.
int ChooseCardInDialog(const std::vector<std::string>& readers);

} // namespace vkr::card
