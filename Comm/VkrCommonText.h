#pragma once
// Text, number and money helpers: padding and character-class tests on Big5
// byte strings, splitting and wrapping, the rounding rules of the tax
// arithmetic, money display and the signed zoned-decimal numbers in which the
// media files store every amount.
//
// Texts are std::string of Big5 bytes; positions and lengths count bytes and
// positions are 1-based.

#include "Comm/VkrCommonErrors.h"
#include "platform/core/Currency.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// --- padding and small text routines ---------------------------------------

// Puts the whole Fill in front of Source until the result is at least Length
// bytes long (a longer Fill may overshoot). Length above 10000 gives "".
// An empty Fill cannot grow the text: Source comes back unchanged.
std::string LPad(std::string_view Source, int Length, std::string_view Fill);
// The same, appending Fill at the end; no upper bound on Length.
std::string RPad(std::string_view Source, int Length, std::string_view Fill);
// Count bytes from the 1-based Position; a start beyond the end gives "",
// a count beyond the end stops at the end.
std::string SubStr(std::string_view Text, int Position, int Count);
// True when Text equals one of Values exactly.
bool StrIn(std::string_view Text, std::initializer_list<std::string_view> Values);
bool StrIn(std::string_view Text, const std::vector<std::string>& Values);
// True when Text is not empty and every byte is a digit 0-9.
bool All_Number(std::string_view Text);
// True when Text is empty, blanks only, or zeros only.
bool SpaceOrZero(std::string_view Text);
// The non-blank bytes of positions 1 to N, in order.
std::string DelSpace(std::string_view Text, int N);
// True when Text holds no letter a-z (double-byte characters are skipped).
bool Verify_Lower(std::string_view Text);
// True when every byte is A-Z (True for "").
bool Verify_AllUpper(std::string_view Text);
bool ChkNumChar(char C);
// Mode even: A-Z passes; Mode divisible by 3: a-z passes (2, 3 or 6).
bool ChkEngChar(char C, int Mode);
// Every byte a letter or a digit (True for "").
bool ChkEngNum(std::string_view Text);
// Every byte A-Z or a digit (True for "").
bool ChkUpperEngNum(std::string_view Text);
// True when Text consists of double-byte characters only (True for "").
bool CheckAllBIG5(std::string_view Text);
// True when Text, without trailing blanks, holds a double-byte character.
bool CheckContainDoubleByteText(std::string_view Text);
// The pieces of Source between occurrences of Delimiter, always followed by
// the remainder: n delimiters give n + 1 pieces. A delimiter is only found
// where a character starts, never inside a double-byte character.
std::vector<std::string> FnSplitString(std::string_view Source, std::string_view Delimiter);
// Cuts Text into pieces of at most Width bytes without splitting a
// double-byte character; every piece ends with a carriage return.
std::string CutChineseWrap(std::string_view Text, int Width);

// --- numbers ----------------------------------------------------------------

// Rounds half away from zero, decided by the first decimal of the value's
// 15-significant-digit decimal text.
std::int64_t NewRound(double Value);
// The whole part of Value (truncation toward zero).
std::int64_t NewRound28(double Value);
// The non-deductible ratio of a year in whole percent.
int FnGetnNoCreditRateOfYear(double dbA, double dbB, double dbC, double dbD);
// An amount for display: "-1,234.5", the fraction only when there is one.
std::string ListMoneyF(vkr::Currency Amount);

// --- signed zoned decimal ----------------------------------------------------

// The 20 sign characters: "}", "J".."R" (negative 0-9), "{", "A".."I" (positive 0-9).
extern const char SignBit[20];

// The value of a zoned-decimal field. A number written loosely (blanks or a
// sign in front) is read after a message box that asks for the file to be
// corrected; anything else that is not a number raises ERtnIniErr.
std::int64_t unSigned(std::string_view Text);
// True when Text is digits followed by one sign character; raises ERtnIniErr
// should the check itself fail.
bool unSigned_Chk(std::string_view Text);
// True when Text is at least one digit followed by one of the SignBit characters.
bool ChkSignedStr(std::string_view Text);
// The zoned-decimal text of Value without padding: 0 gives "{", -5 gives "N".
std::string deSigned(std::int64_t Value);

namespace vkr {

// Plain decimal text of v rounded to 15 significant digits, never with an
// exponent and without trailing zeros ("1234.5", "-0.3", "100").
std::string FloatText15(double v);
// NewRound worked through the decimal text in every case; NewRound gives the
// same result, mostly without making the text.
std::int64_t NewRoundByText(double Value);

} // namespace vkr
