#include "Comm/VkrCommonText.h"

#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

bool IsLead(unsigned char c) {
    return vkr::IsBig5LeadByte(c);
}
bool IsTrail(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}

// Length in bytes of the character that starts at index i of s: 2 for a lead
// byte with a byte after it, else 1.
std::size_t CharLen(std::string_view s, std::size_t i) {
    return IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Whole number made of digits only (no sign, no blanks); false when it does
// not fit in 64 bits.
bool ParseDigits(std::string_view s, std::int64_t& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Whole number after leading blanks, with one optional sign.
bool ParseLooseInt(std::string_view s, std::int64_t& out) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    std::string_view digits = s.substr(i);
    if (!All_Number(digits)) return false;
    std::uint64_t mag = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
    if (ec != std::errc() || p != digits.data() + digits.size()) return false;
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (mag > kMax + (neg ? 1 : 0)) return false;
    out = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
    return true;
}

// The digit and sign a zoned-decimal last character stands for.
bool SignDigit(unsigned char c, int& digit, bool& negative) {
    negative = false;
    if (vkr::IsAsciiDigit(c)) {
        digit = c - '0';
    } else if (c == '{') {
        digit = 0;
    } else if (c >= 'A' && c <= 'I') {
        digit = c - 'A' + 1;
    } else if (c == '}') {
        digit = 0;
        negative = true;
    } else if (c >= 'J' && c <= 'R') {
        digit = c - 'J' + 1;
        negative = true;
    } else {
        return false;
    }
    return true;
}

bool IsSignChar(unsigned char c) {
    return c == '{' || c == '}' || (c >= 'A' && c <= 'I') || (c >= 'J' && c <= 'R');
}

// The one-character form: sign characters and a plain digit; anything else 0.
std::int64_t UnsignedOneChar(unsigned char c) {
    int digit;
    bool negative;
    if (!SignDigit(c, digit, negative)) return 0;
    return negative ? -digit : digit;
}

// 10 * magnitude + digit with the sign, or false on overflow.
bool Compose(std::uint64_t magnitude, int digit, bool negative, std::int64_t& out) {
    constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > (kMax - static_cast<std::uint64_t>(digit)) / 10) return false;
    std::uint64_t v = magnitude * 10 + static_cast<std::uint64_t>(digit);
    out = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

[[noreturn]] void RaiseNotNumeric(std::string_view s) {
    throw ERtnIniErr(vkr::B5("資料內含\"") + std::string(s) + vkr::B5("\":非數值資料型態！"));
}

[[noreturn]] void RaiseOutOfRange(std::string_view what) {
    throw Exception(vkr::B5("數值超出整數範圍：") + std::string(what));
}

} // namespace

// --- padding and small text routines ---------------------------------------

std::string LPad(std::string_view Source, int Length, std::string_view Fill) {
    return vkr::PassThrough(std::string(Source), [&]() -> std::string {
        if (Length > 10000) return {};
        std::size_t want = Length > 0 ? static_cast<std::size_t>(Length) : 0;
        if (Source.size() >= want || Fill.empty()) return std::string(Source);
        // as many whole copies of Fill as it takes to reach Length
        std::size_t copies = (want - Source.size() + Fill.size() - 1) / Fill.size();
        std::string r;
        r.reserve(copies * Fill.size() + Source.size());
        for (std::size_t i = 0; i < copies; ++i)
            r.append(Fill);
        r.append(Source);
        return r;
    });
}

std::string RPad(std::string_view Source, int Length, std::string_view Fill) {
    return vkr::PassThrough(std::string(Source), [&]() -> std::string {
        std::size_t want = Length > 0 ? static_cast<std::size_t>(Length) : 0;
        if (Source.size() >= want || Fill.empty()) return std::string(Source);
        std::size_t copies = (want - Source.size() + Fill.size() - 1) / Fill.size();
        std::string r;
        r.reserve(copies * Fill.size() + Source.size());
        r.append(Source);
        for (std::size_t i = 0; i < copies; ++i)
            r.append(Fill);
        return r;
    });
}

std::string SubStr(std::string_view Text, int Position, int Count) {
    if (Count <= 0) return {};
    std::size_t start = Position > 1 ? static_cast<std::size_t>(Position) - 1 : 0;
    if (start >= Text.size()) return {};
    return std::string(Text.substr(start, static_cast<std::size_t>(Count)));
}

bool StrIn(std::string_view Text, std::initializer_list<std::string_view> Values) {
    for (std::string_view v : Values)
        if (v == Text) return true;
    return false;
}

bool StrIn(std::string_view Text, const std::vector<std::string>& Values) {
    for (const std::string& v : Values)
        if (v == Text) return true;
    return false;
}

bool All_Number(std::string_view Text) {
    // an empty or blank text has no digit, so the plain byte test covers it
    if (Text.empty()) return false;
    for (char c : Text)
        if (!vkr::IsAsciiDigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool SpaceOrZero(std::string_view Text) {
    return vkr::PassThrough(false, [&] {
        if (Text.find_first_not_of(' ') == std::string_view::npos) return true;
        return Text.find_first_not_of('0') == std::string_view::npos;
    });
}

std::string DelSpace(std::string_view Text, int N) {
    std::string r;
    std::size_t n = N > 0 ? std::min(static_cast<std::size_t>(N), Text.size()) : 0;
    r.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (Text[i] != ' ') r.push_back(Text[i]);
    return r;
}

bool Verify_Lower(std::string_view Text) {
    for (std::size_t i = 0; i < Text.size(); i += CharLen(Text, i))
        if (vkr::IsAsciiLower(static_cast<unsigned char>(Text[i]))) return false;
    return true;
}

bool Verify_AllUpper(std::string_view Text) {
    for (char c : Text)
        if (!vkr::IsAsciiUpper(static_cast<unsigned char>(c))) return false;
    return true;
}

bool ChkNumChar(char C) {
    return vkr::IsAsciiDigit(static_cast<unsigned char>(C));
}

bool ChkEngChar(char C, int Mode) {
    unsigned char c = static_cast<unsigned char>(C);
    return (Mode % 2 == 0 && vkr::IsAsciiUpper(c)) || (Mode % 3 == 0 && vkr::IsAsciiLower(c));
}

bool ChkEngNum(std::string_view Text) {
    for (char ch : Text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!vkr::IsAsciiUpper(c) && !vkr::IsAsciiLower(c) && !vkr::IsAsciiDigit(c)) return false;
    }
    return true;
}

bool ChkUpperEngNum(std::string_view Text) {
    for (char ch : Text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!vkr::IsAsciiUpper(c) && !vkr::IsAsciiDigit(c)) return false;
    }
    return true;
}

bool CheckAllBIG5(std::string_view Text) {
    std::size_t i = 0;
    while (i < Text.size()) {
        if (!IsLead(static_cast<unsigned char>(Text[i])) || i + 1 >= Text.size() ||
            !IsTrail(static_cast<unsigned char>(Text[i + 1])))
            return false;
        i += 2;
    }
    return true;
}

bool CheckContainDoubleByteText(std::string_view Text) {
    Text = vkr::TrimSpaces(Text, vkr::TrimEnds::Right);
    for (std::size_t i = 0; i < Text.size(); i += CharLen(Text, i))
        if (IsLead(static_cast<unsigned char>(Text[i]))) return true;
    return false;
}

std::vector<std::string> FnSplitString(std::string_view Source, std::string_view Delimiter) {
    std::vector<std::string> pieces;
    if (Delimiter.empty()) {
        pieces.emplace_back(Source);
        return pieces;
    }
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < Source.size()) {
        if (Source.substr(i, Delimiter.size()) == Delimiter) {
            pieces.emplace_back(Source.substr(start, i - start));
            i += Delimiter.size();
            start = i;
        } else {
            i += CharLen(Source, i);
        }
    }
    pieces.emplace_back(Source.substr(start));
    return pieces;
}

std::string CutChineseWrap(std::string_view Text, int Width) {
    std::size_t width = Width > 1 ? static_cast<std::size_t>(Width) : 1;
    if (Text.empty()) return "\r";
    std::string r;
    r.reserve(Text.size() + Text.size() / width + 2);
    do {
        std::size_t n = std::min(width, Text.size());
        // find where the last character of the piece starts
        std::size_t i = 0;
        while (i + CharLen(Text, i) < n)
            i += CharLen(Text, i);
        // a lead byte as the piece's last byte whose trail byte follows goes
        // into the next piece; a piece never comes out empty
        if (i == n - 1 && n < Text.size() && IsLead(static_cast<unsigned char>(Text[i]))) n = i > 0 ? i : 2;
        r.append(Text.substr(0, n));
        r.push_back('\r');
        Text.remove_prefix(n);
    } while (!Text.empty());
    return r;
}

// --- numbers ----------------------------------------------------------------

namespace vkr {

std::string FloatText15(double v) {
    if (!std::isfinite(v)) RaiseOutOfRange(v != v ? "NAN" : (v > 0 ? "INF" : "-INF"));
    char buf[64];
    // d.dddddddddddddde[+-]xx: fifteen significant digits
    std::snprintf(buf, sizeof buf, "%.14e", v);
    std::string_view s(buf);
    bool neg = s.front() == '-';
    if (neg) s.remove_prefix(1);
    std::string digits;
    digits.push_back(s[0]);
    std::size_t epos = s.find('e');
    digits.append(s.substr(2, epos - 2));
    int exp = std::atoi(buf + (neg ? 1 : 0) + epos + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (digits == "0") return "0";
    std::string r = neg ? "-" : "";
    if (exp >= 0) {
        std::size_t whole = static_cast<std::size_t>(exp) + 1;
        if (digits.size() <= whole) {
            r += digits;
            r.append(whole - digits.size(), '0');
        } else {
            r += digits.substr(0, whole);
            r += '.';
            r += digits.substr(whole);
        }
    } else {
        r += "0.";
        r.append(static_cast<std::size_t>(-exp - 1), '0');
        r += digits;
    }
    return r;
}

} // namespace vkr

namespace vkr {

std::int64_t NewRoundByText(double Value) {
    std::string t = vkr::FloatText15(Value);
    std::size_t dot = t.find('.');
    std::int64_t whole = 0;
    std::string_view head = std::string_view(t).substr(0, dot);
    if (!ParseLooseInt(head, whole)) RaiseOutOfRange(t);
    if (dot == std::string::npos) return whole;
    if (t[dot + 1] >= '5') {
        if (t[0] == '-') {
            if (whole == std::numeric_limits<std::int64_t>::min()) RaiseOutOfRange(t);
            return whole - 1;
        }
        if (whole == std::numeric_limits<std::int64_t>::max()) RaiseOutOfRange(t);
        return whole + 1;
    }
    return whole;
}

} // namespace vkr

std::int64_t NewRound(double Value) {
    // The decimal text rounds the value to 15 significant digits, which moves
    // it by at most half a unit of the 15th digit (below 1e-14 of the value).
    // Where the fraction lies farther than that from one half, the rounded
    // text has the same whole part and the same first decimal side as the
    // binary value, so the result is read off the value itself. Below 1e14
    // both the whole part and the half are exact and have at most 15 digits.
    const double a = std::fabs(Value);
    if (a < 1e14) {
        const double whole = std::floor(a);
        const double frac = a - whole; // exact
        // An exact half below 1e14 has at most 15 digits, so its decimal text
        // is exact and rounds away from zero.
        if (frac == 0.5) {
            const std::int64_t r = static_cast<std::int64_t>(whole) + 1;
            return Value < 0 ? -r : r;
        }
        if (std::fabs(frac - 0.5) > a * 1e-14) {
            const std::int64_t r = static_cast<std::int64_t>(whole) + (frac > 0.5 ? 1 : 0);
            return Value < 0 ? -r : r;
        }
    }
    // Values near a half, large magnitudes and non-finite values.
    return vkr::NewRoundByText(Value);
}

std::int64_t NewRound28(double Value) {
    double t = std::trunc(Value);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) RaiseOutOfRange(vkr::FloatText15(Value));
    return static_cast<std::int64_t>(t);
}

int FnGetnNoCreditRateOfYear(double dbA, double dbB, double dbC, double dbD) {
    if (dbC + dbD <= 0) return 0;
    if (dbA + dbB <= 0) return 100;
    // multiplying before dividing keeps a ratio of exactly 29 % at 29: the
    // quotient first and the product after would give 28.999... and so 28
    long double share = (static_cast<long double>(dbC) + dbD) * 100.0L;
    long double total = static_cast<long double>(dbA) + dbB + dbC + dbD;
    return static_cast<int>(NewRound28(static_cast<double>(share / total)));
}

std::string ListMoneyF(vkr::Currency Amount) {
    const std::int64_t raw = Amount.Raw();
    const bool neg = raw < 0;
    // the magnitude of the smallest amount has no positive counterpart
    const std::uint64_t mag = neg ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::uint64_t whole = mag / vkr::Currency::kScale;
    const unsigned frac = static_cast<unsigned>(mag % vkr::Currency::kScale);

    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
        whole /= 10;
    } while (whole != 0);
    std::string r = neg ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) r += ',';
        r += digits[i];
    }
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", frac);
        std::string f(buf);
        while (f.back() == '0')
            f.pop_back();
        r += '.';
        r += f;
    }
    return r;
}

// --- signed zoned decimal ----------------------------------------------------

const char SignBit[20] = {'}', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R',
                          '{', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'};

std::int64_t unSigned(std::string_view Text) {
    if (Text.empty()) return 0;
    if (Text.size() == 1) return UnsignedOneChar(static_cast<unsigned char>(Text[0]));

    std::string_view body = Text.substr(0, Text.size() - 1);
    int digit = 0;
    bool negative = false;
    bool signOk = SignDigit(static_cast<unsigned char>(Text.back()), digit, negative);

    if (All_Number(body)) {
        // an amount whose last place is no digit and no sign character is not
        // read as 0 but refused, so that no amount silently goes missing
        if (!signOk) RaiseNotNumeric(Text);
        std::int64_t n = 0;
        std::int64_t v = 0;
        if (!ParseDigits(body, n) || !Compose(static_cast<std::uint64_t>(n), digit, negative, v))
            RaiseNotNumeric(Text);
        return v;
    }

    std::int64_t n = 0;
    bool readable = ParseLooseInt(body, n);
    std::string_view trimmed = vkr::TrimSpaces(Text);
    if (!readable && trimmed.size() > 1) RaiseNotNumeric(Text);

    ShowMessage(vkr::B5("檔案內數值欄位: ") + std::string(Text) +
                vkr::B5(" ，含有非數值型態字元，請修正後再執行審核作業 !!"));
    // the file has to be corrected and checked again; meanwhile the field
    // reads as the number it most likely means
    if (!readable) return trimmed.empty() ? 0 : UnsignedOneChar(static_cast<unsigned char>(trimmed[0]));
    if (!signOk) return 0;
    std::uint64_t mag = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::int64_t v = 0;
    if (!Compose(mag, digit, negative || n < 0, v)) return 0;
    return v;
}

bool unSigned_Chk(std::string_view Text) {
    try {
        if (Text.empty()) return false;
        return All_Number(Text.substr(0, Text.size() - 1)) &&
               IsSignChar(static_cast<unsigned char>(Text.back()));
    } catch (const std::exception&) {
        throw ERtnIniErr(vkr::B5("格式檢核時，發現資料內含:\"") + std::string(Text) +
                         vkr::B5("\"，非數值資料型態！"));
    }
}

bool ChkSignedStr(std::string_view Text) {
    if (Text.empty()) return false;
    unsigned char last = static_cast<unsigned char>(Text.back());
    bool sign = false;
    for (char c : SignBit)
        if (static_cast<unsigned char>(c) == last) sign = true;
    return sign && All_Number(Text.substr(0, Text.size() - 1));
}

std::string deSigned(std::int64_t Value) {
    std::uint64_t mag = Value < 0 ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
    std::string r = std::to_string(mag);
    int last = r.back() - '0';
    r.back() = Value < 0 ? SignBit[last] : SignBit[10 + last];
    return r;
}
