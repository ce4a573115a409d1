#pragma once
// Draws the flow picture: the thirteen steps of a filing as captioned boxes
// under the hot areas, joined by arrows. The installed pictures are made
// with it at build time, and the guide shows it when a picture file is
// not loaded yet.

#include <QImage>

#include <string>

namespace vkr {

// The picture at a size ("800" or "1024"); generation "V3" or "V4".
QImage DrawFlowPicture(const std::string& size, const std::string& generation);

} // namespace vkr
