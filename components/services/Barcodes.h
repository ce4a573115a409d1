#pragma once
// Code 39 barcodes.
//
// TBarcode paints the bars of its Text (framed by the start and stop
// character, no check character) from the left edge of a canvas, optionally
// with the text under the bars. TPsBarcode is the payment slip's barcode: the
// same symbology with the modulo-43 check character, scaled to fill a given
// rectangle, and an error text painted instead of bars when the text holds a
// character Code 39 cannot encode.

#include <QImage>
#include <string>

class QPainter;
class QRect;

enum TBarCodeShowType { bcoNone, bcoBoth };

namespace vkr {

// The nine-element pattern of a Code 39 character ("1" wide, "0" narrow; bar
// and space alternating, starting with a bar), or nullptr when the character
// has none.
const char* Code39Pattern(char c);
// The value 0..42 of a data character, -1 for others.
int Code39Value(char c);
// The modulo-43 check character of a text of data characters ('\0' when the
// text holds a character outside the set).
char Code39CheckChar(const std::string& text);
// The element text of "*" + text + "*": each character's pattern, one narrow
// gap "0" between characters. Characters without a pattern are left out.
std::string Code39Elements(const std::string& text);

} // namespace vkr

class TBarcode {
public:
    TBarcode() = default;

    int FontSize = 10;
    int LineHeight = 20;
    std::string Text = "123456789";
    int LineWidth = 1;
    TBarCodeShowType ShowType = bcoNone;
    const char* Version() const { return "20090116-001"; }

    // Paints the bars from x = 0, then (with bcoBoth) the text under them.
    void DrawBarcode(QPainter& Canvas);
    // The width the bars need: 2 x LineWidth per wide element, LineWidth per
    // narrow one, gaps included.
    int BarcodeWidth() const;
    // The height of the bars (LineHeight, less the text line with bcoBoth).
    int BarHeight() const;
};

namespace vkr {

class TPsBarcode {
public:
    std::string Text;
    // Text drawn in place of the bars when Text cannot be encoded.
    std::string ErrorText = "Invalid barcode text";

    // True when every character of Text is a Code 39 data character.
    bool CanEncode() const;
    // The encoded text: Text followed by its check character.
    std::string EncodedText() const;
    // Paints the barcode into rect, white background and black bars; each
    // module is as wide as the rectangle allows (at least one pixel) and the
    // bars are centred. An unencodable text paints ErrorText instead.
    void Paint(QPainter& canvas, const QRect& rect) const;
};

// The kit's painting routine.
void PaintBarCode(QPainter& canvas, const QRect& rect, const TPsBarcode& component);

} // namespace vkr
