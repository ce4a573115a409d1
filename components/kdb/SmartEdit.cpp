/*
 * Restricts and checks the text of a single-line edit in stages: key presses are filtered by check
 * kind, text changes in number mode are trimmed by Changed, and leaving the field runs CheckError.
 * That check may rewrite the text and returns 0 for a pass or an error code, which focusOutEvent
 * hands to the error handler. The changing_ flag stops Changed from re-entering when it replaces
 * the text itself.
 */
#include "components/kdb/SmartEdit.h"

#include "platform/core/Big5.h"
#include "platform/vcl/Forms.h"

#include <QDate>
#include <QKeyEvent>

#include <cstdio>
#include <cstdlib>

using vkr::B5;

namespace {

bool AllDigits(const std::string& s, std::size_t from, std::size_t n) {
    // The length test comes first so that the loop stays in range; characters after the tested
    // span are not looked at.
    if (s.size() < from + n) return false;
    for (std::size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

int Digit(char c) {
    return c - '0';
}

std::string WithoutBlanks(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

// A real number text: optional sign, digits and one decimal point.
bool ParseReal(const std::string& s, long double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtold(s.c_str(), &end);
    // strtold also takes hexadecimal, infinity and NaN texts; the excluded letters keep those out.
    return end && *end == '\0' && s.find_first_of("xXpPnN") == std::string::npos;
}

std::string RealText(long double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15Lg", v);
    return buf;
}

} // namespace

bool vkr::SmartIdCheck(const std::string& text) {
    static const int values[26] = {10, 11, 12, 13, 14, 15, 16, 17, 34, 18, 19, 20, 21,
                                   22, 35, 23, 24, 25, 26, 27, 28, 29, 32, 30, 31, 33};
    if (text.size() < 10) return false;
    char first = text[0];
    if (first >= 'a' && first <= 'z') first = char(first - 32);
    if (first < 'A' || first > 'Z') return false;
    if (!AllDigits(text, 1, 9)) return false;
    const int n = values[first - 'A'];
    // For A123456789 the letter gives 10, so 1 + 0 * 9 = 1; the next eight digits weighted 8 down
    // to 1 add 120 and the last digit adds 9. The total 130 divides by 10, so it passes.
    int sum = n / 10 + (n % 10) * 9;
    for (int i = 1; i <= 8; ++i)
        sum += (9 - i) * Digit(text[std::size_t(i)]);
    sum += Digit(text[9]);
    return sum % 10 == 0;
}

bool vkr::SmartBanCheck(const std::string& text) {
    if (!AllDigits(text, 0, 8)) return false;
    static const int weights[8] = {1, 2, 1, 2, 1, 2, 4, 1};
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        int p = weights[i] * Digit(text[std::size_t(i)]);
        // A two-digit product counts as the sum of its digits: 12 adds 1 + 2 = 3.
        sum += p / 10 + p % 10;
    }
    if (sum % 10 == 0) return true;
    // A seventh digit of 7 gives 4 * 7 = 28, whose digits sum to 10. Reducing that to 1 shifts the
    // total by one modulo 10, so 12345675 with sum 39 passes as 40.
    return Digit(text[6]) == 7 && (sum + 1) % 10 == 0;
}

std::string vkr::SmartErrorText(int code) {
    static const char* texts[] = {"必須輸入資料", "的數值過大", "的數值過小", "必須為數值資料",
                                  "檢查錯誤",     "檢查錯誤",   "格式錯誤"};
    return code >= 1 && code <= 7 ? B5(texts[code - 1]) : std::string();
}

bool CheckBIG5(const std::string& s) {
    // Bytes are taken in lead and trail pairs, so one ASCII character or an odd length fails; an
    // empty text passes.
    for (std::size_t i = 0; i < s.size(); i += 2) {
        if (i + 1 >= s.size()) return false;
        const unsigned char a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
        if (a < 0x81 || a > 0xFE) return false;
        if (!((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE))) return false;
    }
    return true;
}

TSmartEdit::TSmartEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this]() { Changed(); });
}

std::string TSmartEdit::Text() const {
    return vkr::QStringToBig5(text());
}

void TSmartEdit::SetText(const std::string& big5) {
    setText(vkr::Big5ToQString(big5));
}

void TSmartEdit::SetCheckKind(TCheckKind k) {
    if (k == kind_) return;
    kind_ = k;
    // The kind is already switched here, so the change signal from clearing runs under the new
    // kind.
    clear();
}

void TSmartEdit::SetPercision(int p) {
    if (p == percision_) return;
    percision_ = p;
    // Runs the number filter again on the present text, and calls OnChange even if the text stays
    // the same.
    Changed();
}

void TSmartEdit::SetMaxNumber(long double v) {
    if (v == max_) return;
    max_ = v;
    Changed();
}

void TSmartEdit::SetMinNumber(long double v) {
    if (v == min_) return;
    min_ = v;
    Changed();
}

void TSmartEdit::SetDataReadOnly(bool v) {
    if (v == dataReadOnly_) return;
    dataReadOnly_ = v;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, v ? QColor(0, 255, 255) : QApplication::palette().color(QPalette::Base));
    setPalette(pal);
    setFocusPolicy(v ? Qt::ClickFocus : Qt::StrongFocus);
    // An empty number field shows 0 while read-only, and that 0 is taken away when editing is
    // allowed again.
    if (kind_ == ckNumber) {
        if (v && text().isEmpty()) setText("0");
        if (!v && text() == "0") clear();
    }
    setReadOnly(v);
    update();
}

void TSmartEdit::Changed() {
    if (changing_) return;
    if (kind_ == ckNumber && parentWidget()) {
        changing_ = true;
        // Replacing the text moves the caret to the end, so its place is kept and later limited to
        // the new length.
        const int caret = cursorPosition();
        std::string t;
        for (char c : Text())
            if ((c >= '0' && c <= '9') || c == '.') t += c;
        std::size_t dot = t.find('.');
        if (percision_ == 0 && dot != std::string::npos) t.erase(dot);
        dot = t.find('.');
        // With percision_ 2, "1234.567" is cut at index 4 + 1 + 2 = 7 and becomes "1234.56";
        // exactly two decimals make the erase a no-op.
        if (dot != std::string::npos && t.size() - dot - 1 >= std::size_t(percision_))
            t.erase(dot + 1 + std::size_t(percision_));
        if (t != Text()) {
            SetText(t);
            setCursorPosition(std::min(caret, int(text().size())));
        }
        changing_ = false;
    }
    if (OnChange) OnChange(this);
}

void TSmartEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter acts as a move to the next field and is not passed on, so QLineEdit emits no
        // returnPressed for it.
        if (parentWidget()) focusNextChild();
        return;
    }
    if (key == Qt::Key_Backspace && text().isEmpty()) {
        if (parentWidget()) focusPreviousChild();
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && t[0].unicode() >= 32 && key != Qt::Key_Backspace) {
        const QChar c = t[0];
        const bool digit = c >= '0' && c <= '9';
        bool drop = false;
        switch (kind_) {
        case ckIDN:
            drop = !digit && !(c.toUpper() >= 'A' && c.toUpper() <= 'Z');
            break;
        case ckBAN:
            drop = !digit;
            break;
        case ckNumber:
            if (percision_ == 0) {
                drop = !digit;
            } else {
                const int dot = int(text().indexOf('.'));
                if (c == '.' && dot >= 0) drop = true;
                // Once the decimals are full, a key is dropped only with the caret behind the
                // point; digits before it can still be typed.
                if (dot >= 0 && cursorPosition() > dot && int(text().size()) - dot - 1 >= percision_)
                    drop = true;
            }
            break;
        case ckNormal:
        case ckEMail:
            break;
        }
        if (drop) return;
    }
    QLineEdit::keyPressEvent(e);
}

void TSmartEdit::keyReleaseEvent(QKeyEvent* e) {
    QLineEdit::keyReleaseEvent(e);
    if (!HistoryHint || e->text().isEmpty() || e->text()[0].unicode() < 32 || text().isEmpty()) return;
    const std::string typed = Text();
    // The first history line that begins with the typed text completes it with the added tail
    // selected, so the next key overwrites the tail. Typing "ab" with "abcd" in the list selects
    // "cd".
    for (const std::string& line : HistoryList)
        if (line.size() >= typed.size() && line.compare(0, typed.size(), typed) == 0) {
            SetText(line);
            // Selection positions count QString characters, so both parts are converted from Big5
            // before being measured.
            setSelection(vkr::Big5ToQString(typed).size(),
                         vkr::Big5ToQString(line.substr(typed.size())).size());
            return;
        }
    end(false);
}

void TSmartEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // Queued events run first, so the check sees the text as they leave it.
    Application.ProcessMessages();
    const int code = CheckError();
    if (code > 0 && OnInputDataError)
        OnInputDataError(this, code, code <= 7 ? Caption + vkr::SmartErrorText(code) + "." : std::string());
}

int TSmartEdit::CheckError() {
    int code = 0;
    const std::string bare = WithoutBlanks(Text());
    if (bare.empty()) {
        code = Required ? 1 : 0;
    } else {
        switch (kind_) {
        case ckNumber:
            SetText(bare);
            // Number checks apply only when the bounds form a range; with both at their default 0,
            // CheckError accepts the text whatever its value.
            if (min_ < max_) {
                long double v = 0;
                if (!ParseReal(bare, v)) {
                    SetText(RealText(min_));
                    code = 4;
                } else if (v > max_) {
                    clear();
                    code = 2;
                } else if (v < min_) {
                    clear();
                    code = 3;
                }
            }
            break;
        case ckEMail:
            SetText(bare);
            if (bare.size() < 4 || bare.find('@') == std::string::npos) code = 7;
            break;
        case ckIDN: {
            SetText(bare);
            const char first = bare[0];
            if (first >= 'A' && first <= 'Z') {
                if (vkr::SmartIdCheck(bare)) {
                    std::string t = bare;
                    t[0] = char(std::toupper(static_cast<unsigned char>(t[0])));
                    SetText(t);
                } else {
                    code = 5;
                }
            } else if (first == '9') {
                if (!((bare.size() == 7 || bare.size() == 10) && AllDigits(bare, 0, bare.size()))) code = 5;
            } else {
                // Other texts need a valid yyyymmdd date and two more characters of any kind:
                // 19800229AB passes, 19810229AB fails.
                bool ok = bare.size() == 10 && AllDigits(bare, 0, 8) &&
                          QDate(std::atoi(bare.substr(0, 4).c_str()), std::atoi(bare.substr(4, 2).c_str()),
                                std::atoi(bare.substr(6, 2).c_str()))
                              .isValid();
                if (!ok) code = 5;
            }
            break;
        }
        case ckBAN:
            SetText(bare);
            if (!vkr::SmartBanCheck(bare)) code = 6;
            break;
        case ckNormal:
            break;
        }
    }
    // OnCheck runs only after the built-in checks pass, empty optional input included, and can set
    // its own code through the reference.
    if (code == 0 && OnCheck) OnCheck(this, code);
    lastError_ = code;
    return code;
}
