#pragma once
// What the parts of the cross-check share: the message boxes, the master
// row's columns, the field reading and the heads of its findings.

#include <string>

class TCustomInfoParsing;

namespace chk::wd230 {

extern const std::string CR;

// A media file of the folder that is there and empty.
bool IsEmpty(const std::string& folder, const std::string& name);
// A field of a record as plain text.
std::string F(const TCustomInfoParsing& r, const char* name);
bool YesCancel(const std::string& text);
void Msg(const std::string& text);
// The master row's column of the taxpayer (BAN bound as a parameter).
std::string ApplyerColumn(const std::string& ban, const char* column);
// "統編[ban]", and the same followed by the head of a failure.
std::string Head(const std::string& ban);
std::string FailHead(const std::string& ban);

} // namespace chk::wd230
