/*
 * Provides the bound text edit and mask edit, with the Big5 text rules they rest on. Text is
 * measured in Big5 bytes while Qt counts UTF-16 units, so lengths and caret positions are
 * converted between the two. In TKDBEdit a validator first limits the length, then each text
 * change runs through a filter that adjusts case and width and drops characters not permitted. The
 * filter settings come from the field's data type while automatic formatting is on. CheckValue
 * makes the final test of the finished text, since the filter judges single characters and not
 * whole numbers.
 */
#include "components/kdb/KDBCtrls.h"

#include "platform/core/Big5.h"
#include "platform/core/Strings.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QValidator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using vkr::B5;

// ---------------------------------------------------------------------------
// Edit filter

const char* const vkr::KDBSymbolsA = "!@#$%^&*()_+~{}:\"|<>?-=`[];'\\,.-/";
// Searched with find, so order and repeats do not matter; it holds the same characters as
// KDBSymbolsA.
const char* const vkr::KDBSymbolsB = "!@#$%^&*()_+~{}:\"|<>?-=`[];'\\,./";

namespace {

// Full-width forms of the printable ASCII characters 0x20..0x7E.
const char* const kFullWidth[95] = {
    "　", "！", "”",  "＃", "＄", "％", "＆", "’",  "（", "）", "＊", "＋", "，", "－", "。", "／",
    "０", "１", "２", "３", "４", "５", "６", "７", "８", "９", "：", "；", "＜", "＝", "＞", "？",
    "＠", "Ａ", "Ｂ", "Ｃ", "Ｄ", "Ｅ", "Ｆ", "Ｇ", "Ｈ", "Ｉ", "Ｊ", "Ｋ", "Ｌ", "Ｍ", "Ｎ", "Ｏ",
    "Ｐ", "Ｑ", "Ｒ", "Ｓ", "Ｔ", "Ｕ", "Ｖ", "Ｗ", "Ｘ", "Ｙ", "Ｚ", "〔", "＼", "〕", "︿", "＿",
    "‵",  "ａ", "ｂ", "ｃ", "ｄ", "ｅ", "ｆ", "ｇ", "ｈ", "ｉ", "ｊ", "ｋ", "ｌ", "ｍ", "ｎ", "ｏ",
    "ｐ", "ｑ", "ｒ", "ｓ", "ｔ", "ｕ", "ｖ", "ｗ", "ｘ", "ｙ", "ｚ", "｛", "｜", "｝", "～",
};

// Holds both directions of the width conversion. Entry i of full belongs to ASCII code 0x20 + i,
// so "A" (0x41) is entry 33.
struct WidthTables {
    std::array<std::string, 95> full;
    std::map<std::string, unsigned char> half;
    WidthTables() {
        for (int i = 0; i < 95; ++i) {
            full[i] = B5(kFullWidth[i]);
            // Only forms that came out as one two-byte character can be looked up in reverse.
            if (full[i].size() == 2) half[full[i]] = static_cast<unsigned char>(0x20 + i);
        }
    }
};

const WidthTables& Widths() {
    static const WidthTables t;
    return t;
}

// The type number is used as a bit position in ValidTextType. A zero byte, the answer of
// KDBHalfWidth for "no such form", has type -1 and is refused.
bool Allowed(unsigned char half, const vkr::KDBFilterSettings& s) {
    int t = vkr::KDBCharType(half, s.ValidSymbols);
    return t >= 0 && (s.ValidTextType & (1u << t));
}

// Case is forced when just one of the two cases is permitted: with upper case alone, "a" (97)
// becomes "A" (65). With both or neither the character stays as it is.
unsigned char CaseChar(unsigned char c, TKDBValidTextType types) {
    const bool up = types & (1u << ceftUpperCase), low = types & (1u << ceftLowerCase);
    if (up && !low && c >= 'a' && c <= 'z') return c - 32;
    if (low && !up && c >= 'A' && c <= 'Z') return c + 32;
    return c;
}

// Case adjustment of a full-width character.
std::string CaseBig5(const std::string& ch, TKDBValidTextType types) {
    // The case change is made on the half-width form and then widened again. A character without
    // one, such as a Chinese character, comes back unchanged.
    unsigned char half = vkr::KDBHalfWidth(ch);
    if (!half) return ch;
    unsigned char adj = CaseChar(half, types);
    return adj == half ? ch : vkr::KDBFullWidth(adj);
}

} // namespace

int vkr::KDBCharType(unsigned char c, const std::string& validSymbols) {
    // Blanks are tested before the symbols, so listing a blank in validSymbols does not make it a
    // symbol.
    if (c == ' ') return ceftSpace;
    if (c >= '0' && c <= '9') return ceftNumber;
    if (c >= 'A' && c <= 'Z') return ceftUpperCase;
    if (c >= 'a' && c <= 'z') return ceftLowerCase;
    if (c != 0 && validSymbols.find(char(c)) != std::string::npos) return ceftSymbol;
    return -1;
}

std::string vkr::KDBFullWidth(unsigned char c) {
    if (c < 0x20 || c > 0x7E) return {};
    return Widths().full[c - 0x20];
}

unsigned char vkr::KDBHalfWidth(const std::string& ch) {
    auto it = Widths().half.find(ch);
    return it == Widths().half.end() ? 0 : it->second;
}

// Rebuilds the text under the chosen width rule: cubNo narrows full-width characters and drops
// those without a narrow form, cubOnly widens single bytes, and any other setting keeps both
// widths. Case is adjusted before the type test, so a lower-case letter passes where only upper
// case is permitted. The caret is a byte offset and is updated where characters change width.
std::string vkr::KDBFilterText(const std::string& text, const KDBFilterSettings& s, int& caret) {
    std::string out;
    bool caretMoved = false;
    const int oldCaret = caret;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte at the very end has no partner and is handled as a single byte.
        if (vkr::IsBig5LeadByte(c) && i + 1 < text.size()) {
            const std::string ch = text.substr(i, 2);
            i += 2;
            if (s.UseBig5Type == cubNo) {
                unsigned char half = CaseChar(KDBHalfWidth(ch), s.ValidTextType);
                if (half && Allowed(half, s)) out += char(half);
                // i already points past the character, so this matches a caret right behind it.
                // For one full-width "1" with the caret at 2, the result is "1" with the caret at
                // 1.
                if (!caretMoved && oldCaret == int(i)) {
                    caret = int(out.size());
                    caretMoved = true;
                }
            } else {
                std::string adj = CaseBig5(ch, s.ValidTextType);
                unsigned char half = KDBHalfWidth(adj);
                // The permitted types apply to characters that have a half-width form; others,
                // such as Chinese characters, are kept whatever the types are.
                if (!half || Allowed(half, s)) out += adj;
            }
            continue;
        }
        ++i;
        if (s.UseBig5Type == cubOnly) {
            std::string full = KDBFullWidth(c);
            if (!full.empty()) {
                full = CaseBig5(full, s.ValidTextType);
                if (Allowed(KDBHalfWidth(full), s)) out += full;
            }
            // Widening moves the caret the other way: "A" with the caret at 1 becomes a two-byte
            // "Ａ" with the caret at 2.
            if (!caretMoved && oldCaret == int(i)) {
                caret = int(out.size());
                caretMoved = true;
            }
        } else {
            unsigned char adj = CaseChar(c, s.ValidTextType);
            if (Allowed(adj, s)) out += char(adj);
        }
    }
    return out;
}

// Raises letters to upper case, drops characters that are not mask codes, and keeps "C" in pairs
// only, since a pair stands for one two-byte character. "c9cce" becomes "C9CCE" and then "9CCE".
std::string vkr::KDBNormalizeMask(const std::string& mask) {
    std::string up;
    for (char c : mask) {
        char u = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        if (u == ' ' || u == '!' || u == '9' || u == 'C' || u == 'E') up += u;
    }
    std::string out;
    for (std::size_t i = 0; i < up.size(); ++i) {
        if (up[i] == 'C') {
            if (i + 1 < up.size() && up[i + 1] == 'C') {
                out += "CC";
                ++i;
            }
            continue;
        }
        out += up[i];
    }
    return out;
}

// Compares byte by byte, so the mask must be as long as the text in bytes. "9CCE" takes a digit,
// one two-byte character and a letter, four bytes in all. The mask should come from
// KDBNormalizeMask, as an unknown code fails the match.
bool vkr::KDBMaskMatches(const std::string& text, const std::string& mask, const std::string& validSymbols) {
    if (text.size() != mask.size()) return false;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const unsigned char t = static_cast<unsigned char>(text[i]);
        switch (mask[i]) {
        case ' ':
            if (t != ' ') return false;
            break;
        case '!':
            if (t == 0 || validSymbols.find(char(t)) == std::string::npos) return false;
            break;
        case '9':
            if (t < '0' || t > '9') return false;
            break;
        case 'C':
            if (!vkr::IsBig5LeadByte(t)) return false;
            ++i; // the second byte of the pair is not examined
            break;
        case 'E':
            if (!((t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z'))) return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

// A position inside a two-byte character is moved behind it: in "A中B" byte 2 and byte 3 both give
// position 2. A position past the end gives the text length.
int vkr::ByteToCharPos(const QString& text, int bytePos) {
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (bytes >= bytePos) return i;
        // A surrogate pair is converted as one unit, so the result does not fall between its
        // halves.
        int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        bytes += int(QStringToBig5(text.mid(i, n)).size());
        i += n - 1;
    }
    return int(text.size());
}

int vkr::CharToBytePos(const QString& text, int charPos) {
    return int(QStringToBig5(text.left(charPos)).size());
}

// The reasons are joined in a fixed order with a linking word when several flags are set. The
// caption must already be Big5, because only the literals are converted here.
std::string GetDefaultErrorMsg(const std::string& caption, bool isEmptyError, bool isFormatError,
                               bool isKeyViolation) {
    std::string reasons;
    auto add = [&](const char* r) {
        if (!reasons.empty()) reasons += B5("且");
        reasons += B5(r);
    };
    if (isEmptyError) add("不可為空白");
    if (isFormatError) add("格式錯誤");
    if (isKeyViolation) add("已有重複");
    return "[" + caption + "]" + reasons + B5(", 請重新輸入！");
}

// ---------------------------------------------------------------------------
// Byte-counted line edit

namespace {

// Keeps the text within the edit's limit in bytes: typed or pasted text is
// cut to the room that is left, never in the middle of a character.
class Big5LimitValidator : public QValidator {
public:
    explicit Big5LimitValidator(TBig5LineEdit* edit) : QValidator(edit), edit_(edit) {}
    // Finds what was inserted by comparing the new input with the last accepted text, then keeps
    // as much of it as fits. Text on both sides of the insertion is left untouched.
    State validate(QString& input, int& pos) const override {
        const int max = edit_->MaxLength();
        // A limit of 0 means no limit.
        if (max <= 0) return Acceptable;
        if (int(vkr::QStringToBig5(input).size()) <= max) return Acceptable;
        const QString old = edit_->AcceptedText();
        int pre = 0;
        while (pre < old.size() && pre < input.size() && old[pre] == input[pre])
            ++pre;
        int suf = 0;
        // The suffix may not overlap the prefix already matched. Going from "aa" to "aaa" gives a
        // prefix of 2 and a suffix of 0, so one "a" counts as inserted.
        while (suf < old.size() - pre && suf < input.size() - pre &&
               old[old.size() - 1 - suf] == input[input.size() - 1 - suf])
            ++suf;
        const QString head = input.left(pre), tail = input.right(suf);
        const QString inserted = input.mid(pre, input.size() - pre - suf);
        // With a limit of 5 and 4 bytes around the insertion there is room for 1 byte: a digit
        // fits, a two-byte character does not.
        const int room = max - int(vkr::QStringToBig5(head + tail).size());
        if (room < 0) return Invalid;
        QString kept;
        int used = 0;
        for (int i = 0; i < inserted.size(); ++i) {
            int n = inserted[i].isHighSurrogate() && i + 1 < inserted.size() ? 2 : 1;
            QString ch = inserted.mid(i, n);
            int b = int(vkr::QStringToBig5(ch).size());
            // Stops at the first character that does not fit, even if a later one would, so the
            // kept part is an unbroken start of the pasted text.
            if (used + b > room) break;
            kept += ch;
            used += b;
            i += n - 1;
        }
        // Nothing fits, so the edit is refused as a whole; a selection about to be replaced is
        // then not lost.
        if (kept.isEmpty() && !inserted.isEmpty()) return Invalid;
        input = head + kept + tail;
        pos = int(head.size() + kept.size());
        return Acceptable;
    }

private:
    TBig5LineEdit* edit_;
};

} // namespace

TBig5LineEdit::TBig5LineEdit(QWidget* parent) : QLineEdit(parent) {
    // textChanged also fires for changes made by code, so accepted_ holds the text before the next
    // edit, which the validator compares against.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { accepted_ = t; });
    setValidator(new Big5LimitValidator(this));
}

std::string TBig5LineEdit::Text() const {
    return vkr::QStringToBig5(text());
}

void TBig5LineEdit::SetText(const std::string& big5) {
    setText(vkr::Big5ToQString(big5));
}

void TBig5LineEdit::SetMaxLength(int bytes) {
    // Stores the limit without cutting the text already present. Negative values become 0, no
    // limit.
    maxBytes_ = bytes < 0 ? 0 : bytes;
}

// Positions are in Big5 bytes here and in SetSelStart, matching the caret of KDBFilterText, while
// Qt's cursor counts UTF-16 units.
int TBig5LineEdit::SelStart() const {
    return vkr::CharToBytePos(text(), cursorPosition());
}

void TBig5LineEdit::SetSelStart(int bytePos) {
    setCursorPosition(vkr::ByteToCharPos(text(), bytePos));
}

// ---------------------------------------------------------------------------
// TKDBEdit

namespace {

Qt::Alignment QtAlign(TAlignment a) {
    switch (a) {
    case taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case taLeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// A 32-bit signed integer text: optional blanks, sign and digits.
bool IsInt32(const std::string& s) {
    std::string t = vkr::TrimControlChars(s);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // An empty text or a lone sign is not a number.
    if (i == t.size()) return false;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
        // Leaving at the first value above 2147483648 keeps v far from overflowing, however long
        // the text is.
        if (v > 2147483648LL) return false;
    }
    // The magnitude 2147483648 is valid only with a minus sign: "-2147483648" passes, "2147483648"
    // fails.
    return !(v == 2147483648LL && t[0] != '-');
}

// A floating-point text with the system's decimal separator.
bool IsFloat(const std::string& s) {
    const QString sep = QLocale::system().decimalPoint();
    // A separator that is not one ASCII character is replaced by a point, as the text is compared
    // byte by byte.
    const char dp = sep.size() == 1 && sep[0].unicode() < 128 ? char(sep[0].unicode()) : '.';
    std::string t = vkr::TrimControlChars(s);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool digits = false;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, digits = true;
    if (i < t.size() && t[i] == dp) {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, digits = true;
    }
    // Digits may stand on either side of the separator: with a point, "5." and ".5" pass and "."
    // fails.
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        bool exp = false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, exp = true;
        // An exponent needs a digit of its own: "1e-3" passes, "1e" does not.
        if (!exp) return false;
    }
    return i == t.size();
}

// The fraction is cut off and a minus sign counts as a place: 999.5 gives 3 and -50 gives 3.
int DigitsOf(double v) {
    return int(std::to_string(static_cast<long long>(v)).size());
}

} // namespace

TKDBEdit::TKDBEdit(QWidget* parent) : TKDBFocusWidget(parent) {
    connect(this, &QLineEdit::textChanged, this, [this]() { Changed(); });
    SetKDBPanel(GetKDBPanelParent(parent));
}

// OnChange first sees the text as entered, then the filter runs. If the filter rewrites the text,
// SetText brings control back here and OnChange is called again. An edit without a parent is not
// filtered.
void TKDBEdit::Changed() {
    if (OnChange) OnChange(this);
    if (!destroying_ && parentWidget()) FilterText();
}

void TKDBEdit::FilterText() {
    if (filtering_) return;
    // Read before SetText, which moves the cursor to the end; the filter then adjusts this value.
    int caret = SelStart();
    const std::string old = Text();
    std::string rebuilt = vkr::KDBFilterText(old, settings_, caret);
    if (rebuilt == old) return;
    // SetText fires textChanged and so reaches FilterText again; the flag ends that inner call at
    // once.
    filtering_ = true;
    SetText(rebuilt);
    SetSelStart(caret);
    filtering_ = false;
    // The filtered text is reported once more.
    if (OnChange) OnChange(this);
}

// Switching it on discards the check mask and takes limits and filter from the field. Switching it
// off leaves the current settings in force.
void TKDBEdit::SetAutoSetFormat(bool v) {
    autoSetFormat_ = v;
    if (v) {
        checkMask_.clear();
        ResetDataFormat();
    }
}

void TKDBEdit::SetAlignment(TAlignment a) {
    alignment_ = a;
    setAlignment(QtAlign(a));
}

void TKDBEdit::SetCheckMask(const std::string& mask) {
    checkMask_ = vkr::KDBNormalizeMask(mask);
}

void TKDBEdit::SetValidSymbols(const std::string& s) {
    settings_.ValidSymbols = s;
    // Text already in the edit must follow the new rule too, not just later typing.
    FilterText();
}

void TKDBEdit::SetValidTextType(TKDBValidTextType t) {
    settings_.ValidTextType = t;
    FilterText();
}

void TKDBEdit::SetUseBig5Type(TKDBUseBig5Type t) {
    settings_.UseBig5Type = t;
    FilterText();
}

void TKDBEdit::SetMaxLength(int bytes) {
    TBig5LineEdit::SetMaxLength(bytes);
}

void TKDBEdit::SetKDBDataField(const std::string& name) {
    // The base call comes first because both resets work from field_.
    TKDBControl::SetKDBDataField(name);
    ResetAlignment();
    ResetDataFormat();
}

void TKDBEdit::ReResolve() {
    TField* f = GetKDBField(kdbDataField_, panel_);
    // Format and alignment are redone only when the lookup gives a different field, so a plain
    // data reset does not repeat that work.
    if (f != field_) {
        field_ = f;
        ResetAlignment();
        ResetDataFormat();
    }
}

void TKDBEdit::KDBResetData() {
    ReResolve();
    ResetData();
}

void TKDBEdit::KDBResetState() {
    ReResolve();
    ResetData();
}

void TKDBEdit::KDBClearData() {
    setText(QString());
}

void TKDBEdit::ResetAlignment() {
    if (autoSetFormat_ && field_ && field_->Alignment() != alignment_) SetAlignment(field_->Alignment());
}

// Derives the byte limit, permitted characters and alignment from the field's type. Without a
// field the edit takes any length and all text types. With automatic formatting off nothing
// changes.
void TKDBEdit::ResetDataFormat() {
    if (!autoSetFormat_) return;
    vkr::KDBFilterSettings s;
    const TKDBValidTextType numeric = (1u << ceftNumber) | (1u << ceftSymbol);
    if (!field_) {
        SetMaxLength(0);
        s.ValidSymbols = vkr::KDBSymbolsB;
        s.ValidTextType = AllTextTypes;
        s.UseBig5Type = cubAllow;
        SetAlignment(taLeftJustify);
    } else {
        switch (field_->DataType()) {
        case ftSmallint:
            // A MaxValue of 0 counts as not set. A maximum of 999 gives a limit of 3; otherwise 5
            // places hold 32767, and the integer case uses 10 for 2147483647.
            SetMaxLength(field_->MaxValue != 0 ? DigitsOf(field_->MaxValue) : 5);
            s = {"-", numeric, cubNo};
            break;
        case ftInteger:
            SetMaxLength(field_->MaxValue != 0 ? DigitsOf(field_->MaxValue) : 10);
            s = {"-", numeric, cubNo};
            break;
        case ftFloat:
        case ftCurrency:
            // Floats carry 15 significant digits, so one more for the sign.
            SetMaxLength(field_->MaxValue != 0 ? int(vkr::FloatToStr(field_->MaxValue).size()) : 16);
            s = {"-.", numeric, cubNo};
            break;
        case ftString:
            SetMaxLength(field_->Size());
            break;
        default:
            s = {std::string(), 0, cubAllow};
            break;
        }
        SetAlignment(field_->Alignment());
    }
    // The text is filtered again only when a rule differs, which spares needless changes.
    if (s.ValidSymbols != settings_.ValidSymbols || s.ValidTextType != settings_.ValidTextType ||
        s.UseBig5Type != settings_.UseBig5Type) {
        settings_ = s;
        FilterText();
    }
    update();
}

void TKDBEdit::ResetData() {
    if (destroying_) return;
    if (!field_) ResolveField();
    const std::string value = ShownFieldText();
    SetText(value);
}

void TKDBEdit::RewriteData() {
    WriteFieldText(Text());
}

// Returns true when the value is refused, with the reason in msg. The tests run in order: empty,
// number format, mask, then CheckDataFails. The first two need a field; the mask applies without
// one.
bool TKDBEdit::CheckValue(std::string& msg) {
    const std::string text = Text();
    if (CheckEmpty && text.empty() && field_) {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    if (!text.empty() && field_) {
        bool bad = false;
        switch (field_->DataType()) {
        case ftSmallint:
        case ftInteger:
            // The filter permits "-" at any place, so a text such as "5-3" gets this far and is
            // caught here.
            bad = !IsInt32(text);
            break;
        case ftFloat:
        case ftCurrency:
            bad = !IsFloat(text);
            break;
        default:
            break;
        }
        if (bad) {
            msg = GetDefaultErrorMsg(FieldLabel(), false, true, false);
            return true;
        }
    }
    // An empty text fails a mask as well, because the lengths differ.
    if (!checkMask_.empty() && !vkr::KDBMaskMatches(text, checkMask_, settings_.ValidSymbols)) {
        msg = GetDefaultErrorMsg(FieldLabel(), false, true, false);
        return true;
    }
    return CheckDataFails(text, msg);
}

// ---------------------------------------------------------------------------
// TKDBMaskEdit

namespace {

// The programs' edit masks in Qt's notation: required and optional digits
// are swapped, and letters that only Qt treats as mask characters stay
// literal.
QString ToQtMask(const std::string& mask) {
    // Splits the mask at its semicolons into a body and, in the third part, the blank character;
    // the middle part is not used and "_" is the default. "000-99;1;*" becomes "999-00;*", since
    // "0" is the required digit in these masks and "9" is in Qt's. An empty mask stays empty,
    // which switches Qt's masking off.
    if (mask.empty()) return {};
    std::string body = mask, blank = "_";
    std::size_t semi = mask.find(';');
    if (semi != std::string::npos) {
        body = mask.substr(0, semi);
        std::size_t semi2 = mask.find(';', semi + 1);
        if (semi2 != std::string::npos && semi2 + 1 < mask.size()) blank = mask.substr(semi2 + 1, 1);
    }
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        switch (c) {
        case '0':
            out += '9';
            break;
        case '9':
            out += '0';
            break;
        // Dropped because Qt would read it as the end of case conversion.
        case '!':
            break;
        case '\\':
            // An escaped character is copied with its backslash and skips the translation, so an
            // escaped "0" stays a literal "0". A backslash at the end is dropped.
            if (i + 1 < body.size()) {
                out += '\\';
                out += body[++i];
            }
            break;
        case 'N':
        case 'n':
        case 'X':
        case 'x':
        case 'H':
        case 'h':
        case 'B':
        case 'b':
        case 'D':
        case 'd':
            // The backslash makes Qt show the letter itself instead of treating it as an input
            // position.
            out += '\\';
            out += c;
            break;
        default:
            out += c;
            break;
        }
    }
    return vkr::Big5ToQString(out + ";" + blank);
}

} // namespace

TKDBMaskEdit::TKDBMaskEdit(QWidget* parent) : TKDBFocusWidget(parent) {
    SetKDBPanel(GetKDBPanelParent(parent));
}

void TKDBMaskEdit::SetEditMask(const std::string& mask) {
    editMask_ = mask;
    setInputMask(ToQtMask(mask));
}

std::string TKDBMaskEdit::Text() const {
    return vkr::QStringToBig5(text());
}

// The mask is set before the text, because Qt fits the text into the mask in force at that time.
// Without a field, or with a blob field, both mask and value are empty. OnResetData is called in
// either case, so its handler must expect a null field.
void TKDBMaskEdit::ResetData() {
    if (destroying_) return;
    std::string value;
    if (field_ && !field_->IsBlob()) {
        RefreshCaptionText();
        SetEditMask(field_->EditMask);
        value = field_->AsString();
    } else {
        SetEditMask({});
    }
    if (OnResetData) OnResetData(this, field_, value);
    setText(vkr::Big5ToQString(value));
}

void TKDBMaskEdit::RewriteData() {
    WriteFieldText(Text());
}

// Has no number or mask test like TKDBEdit's, as the input mask already restricts what can be
// typed. True again means refused.
bool TKDBMaskEdit::CheckValue(std::string& msg) {
    if (CheckEmpty && Text().empty() && field_) {
        msg = GetDefaultErrorMsg(FieldLabel(), true, false, false);
        return true;
    }
    return CheckDataFails(Text(), msg);
}
