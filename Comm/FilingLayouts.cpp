/*
 * Describes fixed-width records as tables of field name, width and fill, and reads or writes
 * fields by name. Find adds up the widths before a field to get its offset, so the order of a
 * table is the record layout and no offset is stored. TFilingRecord builds its text at full
 * length, and Set and Load keep that length, which is why Set and Raw need no range test.
 * FilingField works on text from outside and tests its length first.
 */
#include "Comm/FilingLayouts.h"

#include "platform/core/Big5.h"
#include "platform/core/Exception.h"

#include <algorithm>

namespace vkr {

namespace {

// clang-format off
const std::vector<TFilingField> kPkt = {
    {"HSN_CD", 1, false}, {"DATA_YYMM_X5", 5, false}, {"BAN", 8, false}, {"VAT_LOSN_X9", 9, false},
    {"TAX_CD", 2, false}, {"SUBTAX_CD", 1, false}, {"TAX_RETURN_NUMS", 1, true}, {"P_S_ITEM_NUMS", 8, true},
    {"DCRD_NUMS", 1, true}, {"FLG_DATE_X7", 7, false}, {"FLG_TAX_N10", 10, true}, {"PAID_TAX_N10", 10, true},
    {"TRADE_DATE", 7, false}, {"TRADE_SEQ_NO", 10, true}, {"FLG_TMS_X2", 2, true}, {"EDIT_PROG_VER", 4, false},
    {"AGENT_NM_X30", 30, false}, {"AGENT_TEL_NO_X12", 20, false}, {"UPDATE_DATE", 7, false},
    {"P_S_SUMY_FLG_MK", 1, false}, {"ZTX_S_ITEM_NUM", 8, true}, {"PAY_MODE", 1, false}, {"BANK_KIND", 1, false},
    {"PAY_DATE", 8, false}, {"BANK_HSN_CD", 1, false}, {"HEAD_BANK", 3, false}, {"BRANCH_BAN", 4, false},
    {"MOTO_PS_NUMS", 8, true}, {"TXT_CRC", 8, false}, {"TET_CRC", 8, false}, {"DECL_MK", 1, false},
    {"DECLNT_IDN", 10, false}, {"DECLNT", 12, false}, {"DECLNT_TEL_AREA_NO", 4, false},
    {"DECLNT_TEL_NO", 11, false}, {"DECLNT_TEL_EXT_NO", 5, false}, {"DECLNT_CER", 50, false},
    {"REFUND_NUMS", 8, true}, {"REFUND_DEBIT_NUMS", 8, true}, {"REFUND_PAY_NUMS", 8, true},
    {"ADJU_TAX_NUMS", 2, true}, {"FAR_APLY_NUMS", 8, true}, {"AUC_APLY_NUMS", 8, true}, {"T02_CRC", 8, false},
    {"T08_CRC", 8, false},
};
// Inserting, moving or resizing an entry shifts every field after it: BANK_PAY_AMT starts at 32,
// the sum of the nine widths before it.
const std::vector<TFilingField> kPay = {
    {"DATA_YYMM", 5, false}, {"HSN_CD", 1, false}, {"BAN", 8, false}, {"PAY_MODE", 1, false},
    {"PAY_DATE", 8, false}, {"BANK_HSN_CD", 1, false}, {"HEAD_BANK", 3, false}, {"BRANCH_BAN", 4, false},
    {"BANK_KIND", 1, false}, {"BANK_PAY_AMT", 12, true}, {"BANK_ACCOUNT", 30, false},
};
// A name may stand elsewhere in another layout: BAN starts at 0 here but at 6 in kPay, so an
// offset holds for one layout only.
const std::vector<TFilingField> kBan = {
    {"BAN", 8, false}, {"VAT_LOSN_X9", 9, false}, {"VAT_FLG_MODE", 1, false}, {"TOTAL_PAID_MK", 1, false},
    {"RESP_NM_X30", 30, false}, {"HSN_CD", 1, false}, {"HEAD_BAN", 8, false}, {"DCRD_MK", 1, false},
    {"PS_TO_HEAD_MK", 1, false}, {"AGENT_TEL_NO_X12", 20, false}, {"AGENT_NM_X30", 30, false},
    {"BAN_NM_X30", 30, false}, {"BAN_ADDR_X100", 100, false},
};
const std::vector<TFilingField> kTac = {
    {"AGENT_BAN_IDN", 10, false}, {"AGENT_BAN_NM", 60, false}, {"AGENT_HSNCD", 1, false},
    {"AGENT_BANADDR", 100, false}, {"AGENT_BANTEL", 20, false}, {"AGENT_BANEMAIL", 40, false},
    {"AGENT_CONTACTNAME", 20, false}, {"AGENT_CONTACTTEL", 20, false}, {"AGENT_CONTACTEMAIL", 40, false},
};
// Names must match to the letter: the period is DATA_YYMM_X5 here and in kPkt, but DATA_YYMM in
// kPay.
const std::vector<TFilingField> kRgd = {
    {"BAN", 8, false}, {"DATA_YYMM_X5", 5, false}, {"HSN_CD", 1, false}, {"TXT_CRC", 8, false},
    {"TET_CRC", 8, false},
};
// clang-format on

std::string Fill(const TFilingField& f, const std::string& value) {
    // Cutting first keeps the unsigned subtraction below from wrapping. With width 8 a number
    // "123" becomes "00000123"; with width 4 a text "AB" gets two blanks behind it. An empty value
    // gives pure fill.
    std::string v = value.substr(0, std::min<size_t>(value.size(), f.Width));
    const std::string pad(f.Width - v.size(), f.Number ? '0' : ' ');
    return f.Number ? pad + v : v + pad;
}

// The field of a layout by its name, and where it starts (0-based).
const TFilingField& Find(TFilingLayout kind, const std::string& field, unsigned& start) {
    start = 0;
    for (const auto& f : FilingLayout(kind)) {
        if (field == f.Name) return f;
        // Sums the fields passed over: HSN_CD in kRgd starts at 8 + 5 = 13.
        start += f.Width;
    }
    throw Exception(B5("錯誤的欄位名稱\"") + field + "\".");
}

} // namespace

const std::vector<TFilingField>& FilingLayout(TFilingLayout kind) {
    switch (kind) {
    case TFilingLayout::PKT:
        return kPkt;
    case TFilingLayout::PAY:
        return kPay;
    case TFilingLayout::BAN:
        return kBan;
    case TFilingLayout::TAC:
        return kTac;
    // RGD leaves the switch for the return below, so every path returns a table. A new kind
    // without its own case would get kRgd as well.
    case TFilingLayout::RGD:
        break;
    }
    return kRgd;
}

unsigned FilingRecordLength(TFilingLayout kind) {
    unsigned n = 0;
    for (const auto& f : FilingLayout(kind))
        n += f.Width;
    return n;
}

// Sets the full record length at once, with "0" in number fields and blanks in text fields.
TFilingRecord::TFilingRecord(TFilingLayout kind) : kind_(kind) {
    for (const auto& f : FilingLayout(kind))
        text_ += Fill(f, "");
}

std::string FilingField(TFilingLayout kind, const std::string& record, const std::string& field) {
    unsigned start;
    const TFilingField& f = Find(kind, field, start);
    // Without this test substr would throw for a start beyond the end. A field cut off by the end
    // comes back short: from 10 bytes of an RGD record, DATA_YYMM_X5 at 8 gives 2 bytes.
    if (start >= record.size()) return {};
    return record.substr(start, f.Width);
}

void TFilingRecord::Set(const std::string& field, const std::string& value) {
    unsigned start;
    const TFilingField& f = Find(kind_, field, start);
    // Fill returns exactly f.Width bytes, so the fields behind keep their places.
    text_.replace(start, f.Width, Fill(f, value));
}

std::string TFilingRecord::Raw(const std::string& field) const {
    unsigned start;
    const TFilingField& f = Find(kind_, field, start);
    return text_.substr(start, f.Width);
}

void TFilingRecord::Load(const std::string& text) {
    // The length is taken from the old text before it is overwritten. A missing tail becomes
    // blanks, in number fields too.
    const size_t n = text_.size();
    text_ = text.substr(0, std::min(n, text.size()));
    if (text_.size() < n) text_ += std::string(n - text_.size(), ' ');
}

} // namespace vkr
