#pragma once
// The tax computation of the 401 and 403 return forms (boxes 110 to 115),
// recomputed from the texts of the boxes after the credit carried forward has
// changed. The routines see a box only as a text they read and write, so that
// the forms bind them to their edits and other callers to plain values.

#include <string>

namespace vkr {

// The text of one box of a return form (Big5).
class IBoxText {
public:
    virtual ~IBoxText() = default;
    virtual std::string Text() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

// A box that is only a text.
class TBoxValue : public IBoxText {
public:
    TBoxValue() = default;
    explicit TBoxValue(std::string text) : text_(std::move(text)) {}
    std::string Text() const override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

} // namespace vkr

// Boxes 110 to 115 of a 401 from boxes 101, 107, 108, 23 and 47. A box of
// 101 to 115 that holds neither a blank nor a whole number raises ERtnIniErr
// (boxes already written keep their new texts); boxes 23 and 47 then count 0.
void CalcFieldFor401(vkr::IBoxText& e101, vkr::IBoxText& e107, vkr::IBoxText& e108, vkr::IBoxText& e110,
                     vkr::IBoxText& e111, vkr::IBoxText& e112, vkr::IBoxText& e113, vkr::IBoxText& e114,
                     vkr::IBoxText& e115, vkr::IBoxText& e23, vkr::IBoxText& e47);
// The same for a 403 from boxes 106, 107, 108, 109, 23 and 47.
void CalcFieldFor403(vkr::IBoxText& e106, vkr::IBoxText& e107, vkr::IBoxText& e108, vkr::IBoxText& e109,
                     vkr::IBoxText& e110, vkr::IBoxText& e111, vkr::IBoxText& e112, vkr::IBoxText& e113,
                     vkr::IBoxText& e114, vkr::IBoxText& e115, vkr::IBoxText& e23, vkr::IBoxText& e47);
