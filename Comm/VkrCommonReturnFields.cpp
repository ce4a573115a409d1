/*
 * Recomputes the refund boxes of a return form, using the boxes themselves as working storage.
 * Each form routine turns blanks into zeros, clears earlier results and adds up its credits into
 * box 110, then hands over to the shared steps. Those steps read back what earlier ones wrote, so
 * their order matters.
 */
#include "Comm/VkrCommonReturnFields.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>

namespace {

// A whole number with an optional sign; false for anything else.
bool ParseWhole(const std::string& text, std::int64_t& value) {
    std::string t(vkr::TrimChars(text, " \t\r\n"));
    const char* b = t.data();
    const char* e = b + t.size();
    // from_chars takes a minus but no plus, so the plus is skipped by hand.
    if (b != e && *b == '+') ++b;
    if (b == e) return false;
    auto r = std::from_chars(b, e, value);
    // The number must reach the end of the text, so "12.5" and "1,000" are refused, as is a value
    // beyond 64 bits.
    return r.ec == std::errc() && r.ptr == e;
}

std::int64_t Whole(const vkr::IBoxText& box) {
    std::int64_t v = 0;
    if (!ParseWhole(box.Text(), v))
        throw ERtnIniErr(vkr::B5("申報書欄位數值有誤，請輸入整數：") + box.Text());
    return v;
}

// Boxes 23 and 47 of the refund limit: not a number or negative counts 0.
std::int64_t NonNegativeOrZero(const vkr::IBoxText& box) {
    std::int64_t v = 0;
    if (!ParseWhole(box.Text(), v)) return 0;
    return std::max<std::int64_t>(v, 0);
}

void Set(vkr::IBoxText& box, std::int64_t v) {
    box.SetText(std::to_string(v));
}

void BlankToZero(std::initializer_list<vkr::IBoxText*> boxes) {
    for (vkr::IBoxText* b : boxes)
        if (vkr::TrimChars(b->Text(), " \t\r\n").empty()) b->SetText("0");
}

// Steps shared by both forms once box 110 is known: payable or credit, the
// refund limit, the refund and the credit carried forward.
void PayableAndRefund(vkr::IBoxText& ePay, vkr::IBoxText& e110, vkr::IBoxText& e111, vkr::IBoxText& e112,
                      vkr::IBoxText& e113, vkr::IBoxText& e114, vkr::IBoxText& e115, vkr::IBoxText& e23,
                      vkr::IBoxText& e47) {
    // Boxes 111, 112 and 115 are written only when positive, so the caller must have zeroed them.
    // With 100 payable, 250 in box 110 and a limit of 90, box 112 gets 150, box 114 gets 90 and
    // box 115 gets 60.
    if (Whole(ePay) - Whole(e110) > 0) Set(e111, Whole(ePay) - Whole(e110));
    if (Whole(e110) - Whole(ePay) > 0) Set(e112, Whole(e110) - Whole(ePay));
    if (Whole(e112) > 0) {
        std::int64_t a = NonNegativeOrZero(e23), b = NonNegativeOrZero(e47);
        // Only the product is rounded; box 47 is added afterwards as a whole number.
        Set(e113, std::max<std::int64_t>(NewRound(static_cast<double>(a) * gTax[5]) + b, 0));
    } else {
        e113.SetText("0");
    }
    Set(e114, std::min(Whole(e112), Whole(e113)));
    if (Whole(e112) - Whole(e114) > 0) Set(e115, Whole(e112) - Whole(e114));
}

} // namespace

void CalcFieldFor401(vkr::IBoxText& e101, vkr::IBoxText& e107, vkr::IBoxText& e108, vkr::IBoxText& e110,
                     vkr::IBoxText& e111, vkr::IBoxText& e112, vkr::IBoxText& e113, vkr::IBoxText& e114,
                     vkr::IBoxText& e115, vkr::IBoxText& e23, vkr::IBoxText& e47) {
    BlankToZero({&e101, &e107, &e108, &e110, &e111, &e112, &e113, &e114, &e115});
    // Without this reset, a result from an earlier run would remain wherever the new amount is not
    // positive.
    for (vkr::IBoxText* b : {&e110, &e111, &e112, &e113, &e115})
        b->SetText("0");
    std::int64_t credits = Whole(e107) + Whole(e108);
    if (credits > 0) Set(e110, credits);
    PayableAndRefund(e101, e110, e111, e112, e113, e114, e115, e23, e47);
}

void CalcFieldFor403(vkr::IBoxText& e106, vkr::IBoxText& e107, vkr::IBoxText& e108, vkr::IBoxText& e109,
                     vkr::IBoxText& e110, vkr::IBoxText& e111, vkr::IBoxText& e112, vkr::IBoxText& e113,
                     vkr::IBoxText& e114, vkr::IBoxText& e115, vkr::IBoxText& e23, vkr::IBoxText& e47) {
    BlankToZero({&e106, &e107, &e108, &e109, &e110, &e111, &e112, &e113, &e114, &e115});
    // Box 113 needs no reset here, since both branches of the shared steps write it.
    for (vkr::IBoxText* b : {&e110, &e111, &e112, &e115})
        b->SetText("0");
    std::int64_t credits = Whole(e107) + Whole(e108) + Whole(e109);
    if (credits > 0) Set(e110, credits);
    PayableAndRefund(e106, e110, e111, e112, e113, e114, e115, e23, e47);
}
