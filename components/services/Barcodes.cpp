/*
 * Turns text into Code 39 bars and paints them on a Qt canvas. Code39Elements joins the table's
 * patterns into one string of wide and narrow elements, and both painters walk that string with a
 * running x, taking even positions as bars and odd ones as spaces. TBarcode uses the text as given
 * with a fixed LineWidth, while TPsBarcode first checks that the text can be encoded, appends the
 * check character and derives the module width from the rectangle.
 */
#include "components/services/Barcodes.h"

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>

namespace {

struct Entry {
    char c;
    const char* pattern;
};

// The 43 data characters in value order, then the start/stop character.
const Entry kTable[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"},
};

} // namespace

namespace vkr {

const char* Code39Pattern(char c) {
    for (const auto& e : kTable)
        if (e.c == c) return e.pattern;
    return nullptr;
}

int Code39Value(char c) {
    // The loop stops before '*', the last table entry, so the start/stop character has a pattern
    // but no value. An entry's index is its value, which makes the table order part of the
    // encoding.
    for (int i = 0; i < 43; ++i)
        if (kTable[i].c == c) return i;
    return -1;
}

// Sums the values and uses the remainder by 43 as a table index: "A1" gives 10 + 1 = 11, hence
// 'B'. An empty text sums to 0 and gives '0'.
char Code39CheckChar(const std::string& text) {
    int sum = 0;
    for (char c : text) {
        int v = Code39Value(c);
        if (v < 0) return '\0';
        sum += v;
    }
    return kTable[sum % 43].c;
}

std::string Code39Elements(const std::string& text) {
    std::string framed = "*" + text + "*";
    std::string out;
    bool first = true;
    for (char c : framed) {
        const char* p = Code39Pattern(c);
        if (!p) continue;
        // A gap goes before every character but the first. Nine elements plus one gap make ten, so
        // each character starts at an even position and the painters can tell bars from spaces by
        // parity alone.
        if (!first) out += '0';
        out += p;
        first = false;
    }
    return out;
}

} // namespace vkr

// Each pattern has three wide elements, so a character takes 12 units and a gap 1. The default
// nine characters with their frame need 11 * 12 + 10 = 142 units.
int TBarcode::BarcodeWidth() const {
    int w = 0;
    for (char e : vkr::Code39Elements(Text))
        w += e == '1' ? 2 * LineWidth : LineWidth;
    return w;
}

int TBarcode::BarHeight() const {
    return ShowType == bcoBoth ? LineHeight - (FontSize + 8) : LineHeight;
}

void TBarcode::DrawBarcode(QPainter& Canvas) {
    std::string elements = vkr::Code39Elements(Text);
    int height = BarHeight();
    int x = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        int w = elements[i] == '1' ? 2 * LineWidth : LineWidth;
        QColor colour = i % 2 == 0 ? Qt::black : Qt::white;
        if (height > 0 && w > 0) Canvas.fillRect(QRect(x, 0, w, height), colour);
        x += w;
    }
    // The text under the bars.
    QFont f = Canvas.font();
    // Qt accepts only point sizes above 0.
    f.setPointSize(FontSize > 0 ? FontSize : 1);
    Canvas.setFont(f);
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Qt::white);
    // drawText takes the baseline as y, so the ascent is added to put the top of the text at the
    // lower end of the bars.
    if (ShowType == bcoBoth)
        Canvas.drawText(1, LineHeight - (FontSize + 8) + Canvas.fontMetrics().ascent(),
                        QString::fromLatin1(Text.data(), static_cast<int>(Text.size())));
}

namespace vkr {

bool TPsBarcode::CanEncode() const {
    for (char c : Text)
        if (Code39Value(c) < 0) return false;
    return true;
}

std::string TPsBarcode::EncodedText() const {
    char check = Code39CheckChar(Text);
    return check ? Text + check : Text;
}

void TPsBarcode::Paint(QPainter& canvas, const QRect& rect) const {
    canvas.fillRect(rect, Qt::white);
    if (!CanEncode()) {
        canvas.setPen(Qt::black);
        canvas.drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(ErrorText.c_str()));
        return;
    }
    std::string elements = Code39Elements(EncodedText());
    int units = 0;
    for (char e : elements)
        units += e == '1' ? 2 : 1;
    // For "A1" the encoded text "A1B" takes 64 units; a rectangle 200 wide gives module 3, bars
    // 192 wide and a left margin of 4.
    int module = units > 0 ? rect.width() / units : 1;
    if (module < 1) module = 1;
    int x = rect.left() + (rect.width() - units * module) / 2;
    // When the bars are wider than the rectangle the centring offset is negative; they then start
    // at the left edge.
    if (x < rect.left()) x = rect.left();
    for (size_t i = 0; i < elements.size(); ++i) {
        int w = (elements[i] == '1' ? 2 : 1) * module;
        if (i % 2 == 0) canvas.fillRect(QRect(x, rect.top(), w, rect.height()), Qt::black);
        x += w;
    }
}

void PaintBarCode(QPainter& canvas, const QRect& rect, const TPsBarcode& component) {
    component.Paint(canvas, rect);
}

} // namespace vkr
