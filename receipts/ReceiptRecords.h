#pragma once
// The receipt and payment-slip records the filing service returns, and how
// their stored .b64 files become records.
//
// A receipt file holds one record per line (1,446 characters before CR LF);
// the two older, shorter receipt layouts are brought to that length. A
// payment-slip file holds one record of 50 characters. Texts are Big5; fields
// are read by name.
//
// Errors: EReceiptFileError (Big5 text naming the file) when a .b64 file
// cannot be read, is not Base64, or holds a record of a length no layout has;
// nothing of such a file is printed.

#include "platform/core/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vkr {

class EReceiptFileError : public Exception {
public:
    using Exception::Exception;
};

struct ReceiptFieldDef {
    const char* Name;
    int Width;
    bool RightAligned; // fill removed from the front instead of the end
    bool ZeroFill;     // fill character "0" instead of a blank
};

// One fixed-width record of a layout; fields are read by name.
class FixedRecord {
public:
    FixedRecord(const std::vector<ReceiptFieldDef>* layout, std::string text)
        : layout_(layout), text_(std::move(text)) {}
    const std::string& Text() const { return text_; }
    // The field's characters as stored.
    std::string Raw(const std::string& name) const;
    // The field's text with its fill removed (trailing blanks of a left-aligned
    // field, leading fill of a right-aligned one).
    std::string Str(const std::string& name) const;
    // 1-based start of a field (0 when the layout has no such field).
    int Start(const std::string& name) const;

private:
    const std::vector<ReceiptFieldDef>* layout_;
    std::string text_;
};

// The receipt layout (143 fields, 1,448 characters with CR LF) and the
// payment-slip layout (7 fields, 52 characters).
const std::vector<ReceiptFieldDef>& ReceiptLayout();
const std::vector<ReceiptFieldDef>& SlipLayout();
inline constexpr size_t kReceiptLineLength = 1446;
inline constexpr size_t kSlipLineLength = 50;

// A receipt line brought to the current length: a line shorter than 1,400
// characters gets "0" at position 20 and 185 blanks at position 1,082, and a
// line then shorter than 1,424 gets 24 "0" appended (the middle layout has
// 1,422). Other lines of 1,400 to 1,423 characters fit no layout: the result
// is false and the line is left alone.
bool NormaliseReceiptLine(std::string& line);

// The bytes of a Base64 text (standard alphabet; line breaks and blanks
// between the characters are allowed); false when it is not Base64.
bool DecodeBase64Strict(const std::string& text, std::string& bytes);

// Decodes a receipt file in memory and returns its records in file order (an
// empty file gives none; blank lines are skipped). The decoded text is never
// written to disk.
std::vector<FixedRecord> ReadReceiptFile(const std::string& b64Path);
// Decodes a payment-slip file and returns its record.
FixedRecord ReadSlipFile(const std::string& b64Path);

// The form code and the slip title of a return type "1", "3", "4" (else "").
std::string FormCodeOf(const std::string& dataTp);
std::string SlipTitleOf(const std::string& dataTp);

} // namespace vkr
