/*
 * Tests identifiers by their form and, where they carry one, by their check digit; the letter
 * tables are constant, so no call depends on an earlier one. The check-digit tests settle length
 * and character kinds first, because the table lookups and digit reads after them rely on it.
 * National numbers and the newer resident form share one weighted sum, while Verify_BANIDN trims
 * its text and picks the test by the length that is left. The barcode check code uses letter
 * values of its own. Only the BAN pairing test reports to the user, and it logs through HelperLog
 * before it shows the message.
 */
#include "Comm/VkrCommonIds.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"

#include "Comm/ServicesContext.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrFolders.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <stdexcept>

const int ShiftKey[26] = {10, 11, 12, 13, 14, 15, 16, 17, 34, 18, 19, 20, 21,
                          22, 35, 23, 24, 25, 26, 27, 28, 29, 32, 30, 31, 33};
const int UnitKey[26] = {0, 1, 2, 3, 4, 5, 6, 7, 4, 8, 9, 0, 1, 2, 5, 3, 4, 5, 6, 7, 8, 9, 2, 0, 1, 3};
const int BarKey1[26] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                         23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
// CheckCode indexes this with a remainder of 36, so the table needs exactly 36 entries; remainder
// 21 gives "L".
const char BarKey2[36] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B',
                          'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N',
                          'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z'};

namespace {

bool IsLetter(unsigned char c) {
    return vkr::IsAsciiUpper(c) || vkr::IsAsciiLower(c);
}
unsigned char ToUpper(unsigned char c) {
    return vkr::IsAsciiLower(c) ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// The digit at 1-based position pos; a byte that is no digit is an error.
int DigitAt(std::string_view s, std::size_t pos) {
    // at() throws for a position past the end, so text that is too short ends in an exception, as
    // a byte that is no digit does.
    unsigned char c = static_cast<unsigned char>(s.at(pos - 1));
    if (!vkr::IsAsciiDigit(c)) throw std::invalid_argument("not a digit");
    return c - '0';
}

bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool ValidDate(int y, int m, int d) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be in range before it indexes days.
    if (m < 1 || m > 12 || d < 1) return false;
    // Only February gains a day: it has 29 days in 2000 but 28 in 1900.
    int dim = days[m - 1] + (m == 2 && IsLeap(y) ? 1 : 0);
    return d <= dim;
}

// Small letters count as their capitals. A character without a value here adds 0, so its presence
// does not change the check code.
int BarValue(unsigned char c) {
    if (vkr::IsAsciiDigit(c)) return c - '0';
    if (IsLetter(c)) return BarKey1[ToUpper(c) - 'A'];
    switch (c) {
    case ' ':
        return 8;
    case '$':
        return 9;
    case '%':
        return 2;
    case '+':
        return 1;
    case '-':
        return 6;
    case '.':
        return 7;
    default:
        return 0;
    }
}

} // namespace

namespace vkr {

void HelperLog(const std::string& big5) {
    // An installed sink replaces the log file altogether. It is called outside the try block, so
    // an exception from it reaches the caller.
    if (const auto& sink = Services().Log) {
        sink(big5);
        return;
    }
    // The main log; a log that cannot be written never changes a check's result.
    try {
        WriteVkrLog(gLogFile, big5);
    } catch (const EVkrCancel&) {
        // A cancel has to pass through; this handler stands before the general one, which would
        // otherwise swallow it.
        throw;
    } catch (...) {
    }
}

} // namespace vkr

namespace {

// The check digit of a letter and nine digits, weighted as in the national
// identity number.
bool IdnCheckDigitHolds(std::string_view Text) {
    // Callers must have made sure of ten characters and a leading letter; with any other first
    // byte the index into ShiftKey would fall outside the table.
    unsigned char first = ToUpper(static_cast<unsigned char>(Text[0]));
    int x = ShiftKey[first - 'A'];
    // The letter's code counts as two digits with weights 1 and 9, and the next eight digits weigh
    // 8 down to 1. For A123456789, A is 10 and gives 1 + 0, the eight digits give 120, and the
    // last digit 9 makes 130, which passes.
    int sum = x / 10 + (x % 10) * 9;
    for (std::size_t k = 2; k <= 9; ++k)
        sum += DigitAt(Text, k) * static_cast<int>(10 - k);
    sum += DigitAt(Text, 10);
    return sum % 10 == 0;
}

} // namespace

bool Verify_Ban(std::string_view Text) {
    return vkr::PassThrough(false, [&] {
        if (Text.size() != 8 || !All_Number(Text)) return false;
        // all eight are digits from here on
        static const int weights[8] = {1, 2, 1, 2, 1, 2, 4, 1};
        int sum = 0;
        // Each product adds its own decimal digits, so 12 adds 3 and 28 adds 10. For 12345675 the
        // sum is 39, which fails; its seventh digit is 7, so 39 - 9 = 30 is tried and passes.
        for (std::size_t k = 0; k < 8; ++k) {
            int p = (Text[k] - '0') * weights[k];
            sum += p / 10 + p % 10;
        }
        // Numbers issued since April 2023 need only a sum divisible by 5;
        // every sum divisible by 10 is one of them.
        if (sum % 5 == 0) return true;
        // with a seventh digit of 7 the product 28 may also count as 1
        return Text[6] == '7' && (sum - 9) % 5 == 0;
    });
}

bool Verify_IDN(std::string_view Text) {
    return vkr::PassThrough(false, [&] {
        if (Text.size() < 10) return false;
        // a fixed-width field may pad the number with blanks, but nothing
        // else may follow the ten characters
        if (Text.find_first_not_of(' ', 10) != std::string_view::npos) return false;
        unsigned char first = ToUpper(static_cast<unsigned char>(Text[0]));
        if (!vkr::IsAsciiUpper(first)) return false;
        if (!All_Number(Text.substr(1, 9))) return false;
        if (Text[1] != '1' && Text[1] != '2') return false;
        // The sum reads the first ten characters only, so trailing blanks do not affect it.
        return IdnCheckDigitHolds(Text);
    });
}

bool Verify_FRG(std::string_view Text) {
    return vkr::PassThrough(false, [&] {
        if (Text.size() != 10) return false;
        unsigned char first = ToUpper(static_cast<unsigned char>(Text[0]));
        // A digit in second place settles that this is the newer form; a failure in here is final
        // and the other forms are not tried.
        if (vkr::IsAsciiUpper(first) && Text[1] >= '0' && Text[1] <= '9') {
            // the form issued since 2021: a letter and nine digits, the
            // first 8 or 9, with the national identity number's check digit
            if (!All_Number(Text.substr(1, 9))) return false;
            if (Text[1] != '8' && Text[1] != '9') return false;
            return IdnCheckDigitHolds(Text);
        }
        if (vkr::IsAsciiUpper(first)) {
            unsigned char second = ToUpper(static_cast<unsigned char>(Text[1]));
            if (!vkr::IsAsciiUpper(second) || !All_Number(Text.substr(2, 8))) return false;
            // The first letter counts as in the national number, but the second gives only its
            // units digit, with weight 8. For AB12345677 that is 1 + 0 + 8, the seven digits with
            // weights 7 down to 1 give 84, and the last 7 makes 100, which passes.
            int x = ShiftKey[first - 'A'];
            int sum = x / 10 + (x % 10) * 9 + UnitKey[second - 'A'] * 8;
            for (std::size_t k = 3; k <= 9; ++k)
                sum += DigitAt(Text, k) * static_cast<int>(10 - k);
            sum += DigitAt(Text, 10);
            return sum % 10 == 0;
        }
        // the older form: a birth date YYYYMMDD and two letters
        if (!All_Number(Text.substr(0, 8))) return false;
        if (!IsLetter(static_cast<unsigned char>(Text[8])) || !IsLetter(static_cast<unsigned char>(Text[9])))
            return false;
        int y = DigitAt(Text, 1) * 1000 + DigitAt(Text, 2) * 100 + DigitAt(Text, 3) * 10 + DigitAt(Text, 4);
        int m = DigitAt(Text, 5) * 10 + DigitAt(Text, 6);
        int d = DigitAt(Text, 7) * 10 + DigitAt(Text, 8);
        // The eight digits must be a real calendar day: 19900230 fails because February 1990 had
        // 28 days.
        return y >= 1850 && ValidDate(y, m, d);
    });
}

bool Verify_BANIDN(std::string_view Text) {
    // Trimming comes first because Verify_Ban and Verify_FRG insist on an exact length. The two
    // ten-character tests are alternatives, so passing either is enough.
    std::string_view t = vkr::TrimSpaces(Text);
    if (t.size() == 8) return Verify_Ban(t);
    if (t.size() == 10) return Verify_IDN(t) || Verify_FRG(t);
    return false;
}

bool ValidInvoiceNo(std::string_view Text) {
    return Text.size() == 8 && All_Number(Text);
}

bool ConvertOtherToInvoice(std::string_view Other, std::string& Kind, std::string& No) {
    if (Other.size() != 10) return false;
    if (!vkr::IsAsciiUpper(static_cast<unsigned char>(Other[0])) ||
        !vkr::IsAsciiUpper(static_cast<unsigned char>(Other[1])))
        return false;
    if (!All_Number(Other.substr(2))) return false;
    Kind = std::string(Other.substr(0, 2));
    No = std::string(Other.substr(2));
    return true;
}

namespace {

template <class List> std::string CheckCode(const List& barcodes) {
    // A plain sum means that neither the order of the characters nor their split into texts
    // matters: "AB" with "C" and "ABC" alone both give 33, hence "X". Without any characters the
    // result is "0".
    unsigned long long sum = 0;
    for (const auto& text : barcodes)
        for (char c : text)
            sum += static_cast<unsigned>(BarValue(static_cast<unsigned char>(c)));
    return std::string(1, BarKey2[sum % 36]);
}

} // namespace

std::string BillCheckCode(std::initializer_list<std::string_view> Barcodes) {
    return CheckCode(Barcodes);
}

std::string BillCheckCode(const std::vector<std::string>& Barcodes) {
    return CheckCode(Barcodes);
}

int Verify_CarNo(std::string_view Text) {
    if (Text.size() < 4 || Text.size() > 10) return 1;
    int result = 0;
    for (char ch : Text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (vkr::IsAsciiLower(c))
            result = 2;
        else if (!vkr::IsAsciiDigit(c) && !vkr::IsAsciiUpper(c) && c != '-')
            return 1;
    }
    return result;
}

bool VerifyTEL(std::string_view Text) {
    for (char ch : Text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!vkr::IsAsciiDigit(c) && c != '(' && c != ')' && c != '-' && c != '#') return false;
    }
    return true;
}

bool ChkLosnByBan(std::string_view Ban, std::string_view Losn, const TArrayString& tBans,
                  const TArrayString& tLosns) {
    if (tBans.size() != tLosns.size()) {
        vkr::HelperLog(vkr::B5("統編與稅籍筆數不合！Ban, Losn=") + std::string(Ban) + "," +
                       std::string(Losn));
        ShowMessage(vkr::B5("統編與稅籍筆數不合！"));
        return false;
    }
    // The first entry equal to Ban decides, even when a later duplicate has another number. The
    // comparison is exact, so blanks around either value prevent a match.
    for (std::size_t i = 0; i < tBans.size(); ++i)
        if (tBans[i] == Ban) return tLosns[i] == Losn;
    return false;
}

std::string ChangeHSN_CD(std::string_view Code) {
    if (!Code.empty()) {
        // Only the first character is looked at, and a mapped code loses whatever follows it:
        // "L12" becomes "B".
        switch (Code[0]) {
        case 'L':
            return "B";
        case 'R':
            return "D";
        case 'S':
            return "E";
        default:
            break;
        }
    }
    return std::string(Code);
}
