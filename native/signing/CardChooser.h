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
// A modal window that lists items (UTF-8) under a label for one choice: the
// index, or -1 when the user cancels or when there is no widget application.
int ChooseFromList(const std::string& objectName, const std::string& title, const std::string& label,
                   const std::vector<std::string>& items);

} // namespace vkr::card
