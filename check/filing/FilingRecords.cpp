#include "check/filing/FilingRecords.h"

#include "components/kdb/Crc32calc.h"
#include "entry/invoices/MediaLayouts.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/win/Paths.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace chk {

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
const std::vector<TFilingField> kPay = {
    {"DATA_YYMM", 5, false}, {"HSN_CD", 1, false}, {"BAN", 8, false}, {"PAY_MODE", 1, false},
    {"PAY_DATE", 8, false}, {"BANK_HSN_CD", 1, false}, {"HEAD_BANK", 3, false}, {"BRANCH_BAN", 4, false},
    {"BANK_KIND", 1, false}, {"BANK_PAY_AMT", 12, true}, {"BANK_ACCOUNT", 30, false},
};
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
const std::vector<TFilingField> kRgd = {
    {"BAN", 8, false}, {"DATA_YYMM_X5", 5, false}, {"HSN_CD", 1, false}, {"TXT_CRC", 8, false},
    {"TET_CRC", 8, false},
};
// clang-format on

std::string Fill(const TFilingField& f, const std::string& value) {
    std::string v = value.substr(0, std::min<size_t>(value.size(), f.Width));
    const std::string pad(f.Width - v.size(), f.Number ? '0' : ' ');
    return f.Number ? pad + v : v + pad;
}

// The return file's fields the apply record takes (1-based start, width).
struct TetField {
    std::string TReturnRecord::*Member;
    size_t Start, Width;
};
const TetField kTetFields[] = {
    {&TReturnRecord::DATA_TP, 1, 1},         {&TReturnRecord::FLG_TMS, 25, 1},
    {&TReturnRecord::VAT_LOSN_X9, 26, 9},    {&TReturnRecord::TOTAL_PAID_MK, 40, 1},
    {&TReturnRecord::FLG_TAX_S10, 1000, 10}, {&TReturnRecord::HSN_CD, 1075, 1},
    {&TReturnRecord::DECL_MK, 1082, 1},      {&TReturnRecord::DECLNT_IDN, 1083, 10},
    {&TReturnRecord::DECLNT, 1093, 12},      {&TReturnRecord::DECLNT_TEL, 1105, 20},
    {&TReturnRecord::DECLNT_CER, 1125, 50},
};

std::string Slice(const std::string& line, size_t start, size_t width) {
    if (line.size() < start) return std::string(width, ' ');
    std::string s = line.substr(start - 1, width);
    s.resize(width, ' ');
    return s;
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

TFilingRecord::TFilingRecord(TFilingLayout kind) : kind_(kind) {
    for (const auto& f : FilingLayout(kind))
        text_ += Fill(f, "");
}

const TFilingField& TFilingRecord::Find(const std::string& field, unsigned& start) const {
    start = 0;
    for (const auto& f : FilingLayout(kind_)) {
        if (field == f.Name) return f;
        start += f.Width;
    }
    throw Exception(vkr::B5("錯誤的欄位名稱\"") + field + "\".");
}

void TFilingRecord::Set(const std::string& field, const std::string& value) {
    unsigned start;
    const TFilingField& f = Find(field, start);
    text_.replace(start, f.Width, Fill(f, value));
}

std::string TFilingRecord::Raw(const std::string& field) const {
    unsigned start;
    const TFilingField& f = Find(field, start);
    return text_.substr(start, f.Width);
}

void TFilingRecord::Load(const std::string& text) {
    const size_t n = text_.size();
    text_ = text.substr(0, std::min(n, text.size()));
    if (text_.size() < n) text_ += std::string(n - text_.size(), ' ');
}

std::string ReadWholeFile(const std::string& path) {
    const std::string found = vkr::ExistingFile(path);
    if (found.empty()) return {};
    std::ifstream in(found, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string FileFingerprint(const std::string& path, const std::string& missing) {
    const std::string found = vkr::ExistingFile(path);
    if (found.empty()) return missing;
    std::ifstream in(found, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() <= 0) return missing;
    TCRC32Calc crc;
    return crc.CalcFileByName(found);
}

int CountRecords(const std::string& path) {
    const std::string found = vkr::FindFileNoCase(vkr::NativePath(path));
    if (found.empty()) return 0;
    // A file that is there but cannot be read must not count as empty.
    std::error_code ec;
    std::ifstream probe(found, std::ios::binary);
    if (!std::filesystem::is_regular_file(found, ec) || !probe)
        throw Exception(vkr::B5("無法開啟指定的檔案") + " " + vkr::Utf8ToBig5(found));
    return static_cast<int>(vkr::ReadMediaLines(found).size());
}

bool FnChkZtxHasNoData(const std::string& fileName) {
    static const std::string kWideBlank = "\xA1\x40"; // the full-width blank in Big5
    for (std::string line : vkr::ReadMediaLines(fileName)) {
        // Remove full-width blanks only where a double-byte character starts.
        std::string rest;
        for (size_t i = 0; i < line.size();) {
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c >= 0x81 && c <= 0xFE && i + 1 < line.size()) {
                if (line.compare(i, 2, kWideBlank) != 0) rest += line.substr(i, 2);
                i += 2;
            } else {
                rest += line[i];
                ++i;
            }
        }
        if (!vkr::TrimBlanks(rest).empty()) return false;
    }
    return true;
}

int GetZTXCount(const std::string& folder, const std::string& ban) {
    return CountRecords(vkr::JoinPath(folder, ban + ".T02"));
}

TReturnRecord SelectReturnRecord(const std::string& tetFile) {
    TReturnRecord r;
    const auto lines = vkr::ReadMediaLines(tetFile);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string mk = Slice(lines[i], 40, 1);
        if (mk == "0" || mk == "1" || i + 1 == lines.size()) {
            for (const auto& f : kTetFields)
                r.*(f.Member) = Slice(lines[i], f.Start, f.Width);
            r.Found = true;
            break;
        }
    }
    return r;
}

std::string OrgIDOf(const std::string& hsnCd) {
    static const char* const kOrg[26] = {"05", "48", "01", "70", "01", "30", "36", "39", "66",
                                         "42", "45", "50", "59", "55", "44", "63", "67", "73",
                                         "83", "90", "96", "94", "01", "99", "",   "01"};
    if (hsnCd.size() != 1) return {};
    char c = hsnCd[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return {};
    return kOrg[c - 'A'];
}

std::string PayTypeOf(const std::string& subtaxCd) {
    if (subtaxCd == "1") return "15252";
    if (subtaxCd == "3") return "15254";
    if (subtaxCd == "4") return "15255";
    return {};
}

} // namespace chk
