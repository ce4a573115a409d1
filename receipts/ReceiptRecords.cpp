/*
 * Turns stored Base64 files into fixed-width records whose fields are looked up by name. Two
 * static tables list the field names and widths in stored order; a field's position is not kept
 * anywhere but summed from the widths in front of it. ReadReceiptFile and ReadSlipFile take the
 * same path: ReadWhole loads the file under a size limit, DecodeFile undoes the Base64, the text
 * is split into lines, and a line must reach its exact length before it becomes a FixedRecord.
 * That check matters because a line shifted by one character would still give values, only wrong
 * ones. Failures on the path throw EReceiptFileError.
 */
#include "receipts/ReceiptRecords.h"

#include "platform/core/Big5.h"
#include "platform/core/Strings.h"

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vkr {

namespace {

// Order and widths are the record format: changing one width moves the fields behind it. The
// widths add up to 1,448, of which the last 2 (NL) are the line end. NormaliseReceiptLine uses
// fixed offsets that follow from this table: DATA_YYMM_X5 starts at position 1+1+2+8+8+1 = 21
// minus the 1-based start, that is 20, and DECL_MK at 1,082. A change to the table has to be
// carried over there.
const std::vector<ReceiptFieldDef> kReceipt = {
    {"DATA_TP", 1, false, false},
    {"SPACE", 2, false, false},
    {"VAT_PFN_X8", 8, false, false},
    {"BAN", 8, false, false},
    {"DATA_YYMM_X5", 5, false, false},
    {"FLG_TMS", 1, false, false},
    {"VAT_LOSN_X9", 9, false, false},
    {"SPACE2", 5, false, false},
    {"TOTAL_PAID_MK", 1, false, false},
    {"SPACE3", 6, false, false},
    {"USE_INVO_COPY_N10", 10, false, false},
    {"VEV3_TXL_S_AMT", 12, false, false},
    {"CV3_TXL_S_AMT", 12, false, false},
    {"VCV2_TXL_S_AMT", 12, false, false},
    {"N_NV_TXL_S_AMT", 12, false, false},
    {"RTN_TXL_S_AMT", 12, false, false},
    {"TXL_S_AMT_TOT", 12, false, false},
    {"VEV3_TXL_TAX", 10, false, false},
    {"CV3_TXL_TAX", 10, false, false},
    {"VCV2_TXL_TAX", 10, false, false},
    {"N_NV_TXL_TAX", 10, false, false},
    {"RTN_TXL_TAX", 10, false, false},
    {"TXL_TAX_TOT", 10, false, false},
    {"NO_USE_INV_AMT", 12, false, false},
    {"NO_CS_Z_TAX_S_AMT", 12, false, false},
    {"SPACE4", 12, false, false},
    {"CS_Z_TAX_S_AMT", 12, false, false},
    {"RTN_ZTX_S_AMT", 12, false, false},
    {"ZTX_S_AMT_TOT", 12, false, false},
    {"VEV3_XMP_S_AMT", 12, false, false},
    {"CV3_XMP_S_AMT", 12, false, false},
    {"VCV2_XMP_S_AMT", 12, false, false},
    {"N_NV_XMP_S_AMT", 12, false, false},
    {"RTN_XMP_S_AMT", 12, false, false},
    {"XMP_S_AMT_TOT", 12, false, false},
    {"SP_ED_P_25_S_AMT", 12, false, false},
    {"SP_ED_P_25_TAX", 10, false, false},
    {"SP_ED_P_15_S_AMT", 12, false, false},
    {"SP_ED_P_15_TAX", 10, false, false},
    {"FIP_INVO_S_AMT", 12, false, false},
    {"FIP_INVO_TAX", 10, false, false},
    {"FIP_NISP_S_AMT", 12, false, false},
    {"FIP_NISP_TAX", 10, false, false},
    {"REINS_RVNU_S_AMT", 12, false, false},
    {"REINS_RVNU_TAX", 10, false, false},
    {"EXEMP_RVNU_S_AMT", 12, false, false},
    {"SP_RTN_S_AMT", 12, false, false},
    {"SP_RTN_S_TAX", 10, false, false},
    {"SP_S_AMT_TOT", 12, false, false},
    {"SP_TAX_TOT", 10, false, false},
    {"SALE_AMT_TOTAL", 12, false, false},
    {"SALE_LND_AMT", 12, false, false},
    {"SALE_OTH_FA_S12", 12, false, false},
    {"INVO_PE_AMT", 12, false, false},
    {"INVO_FA_AMT", 12, false, false},
    {"CV3_PE_AMT", 12, false, false},
    {"CV3_FA_AMT", 12, false, false},
    {"OTH_PE_AMT", 12, false, false},
    {"OTH_FA_AMT", 12, false, false},
    {"RTN_PE_AMT", 12, false, false},
    {"RTN_FA_AMT", 12, false, false},
    {"PE_AMT_TOT", 12, false, false},
    {"FA_AMT_TOT", 12, false, false},
    {"INVO_PE_TAX", 10, false, false},
    {"INVO_FA_TAX", 10, false, false},
    {"CV3_PE_TAX", 10, false, false},
    {"CV3_FA_TAX", 10, false, false},
    {"OTH_PE_TAX", 10, false, false},
    {"OTH_FA_TAX", 10, false, false},
    {"RTN_PE_TAX", 10, false, false},
    {"RTN_FA_TAX", 10, false, false},
    {"PE_TAX_TOT", 10, false, false},
    {"FA_TAX_TOT", 10, false, false},
    {"PE_PRS_T_AMT", 12, false, false},
    {"FA_PRS_T_AMT", 12, false, false},
    {"NO_CREDIT_RATE", 3, false, false},
    {"PT_CRD_PURCHS", 10, false, false},
    {"CS_COLL_PE_AMT", 12, false, false},
    {"CS_COLL_FA_AMT", 12, false, false},
    {"IM_EXE", 12, false, false},
    {"IM_SERV_PRS_AMT", 12, false, false},
    {"CS_COLL_PE_TAX", 10, false, false},
    {"CS_COLL_FA_TAX", 10, false, false},
    {"IM_SERV_PRS_TAX", 10, false, false},
    {"SPACE5", 10, false, false},
    {"SPACE6", 10, false, false},
    {"IM_SRV_PYBL_TAX", 10, false, false},
    {"TXL_TAX_TOT1", 10, false, false},
    {"SPACE7", 10, false, false},
    {"PYBL_SERV_TAX1", 10, false, false},
    {"SP_TAX_TOT1", 10, false, false},
    {"SUPLE_TAX_S10", 10, false, false},
    {"TOT_S10", 10, false, false},
    {"PT_CRD_PURCHS_TOT", 10, false, false},
    {"LP_ACU_DTN_CREDIT", 10, false, false},
    {"SH_REF", 10, false, false},
    {"TOT1_S10", 10, false, false},
    {"FLG_TAX_S10", 10, false, false},
    {"DTN_CREDIT_TAX_S10", 10, false, false},
    {"REF_LIMIT_TOT", 10, false, false},
    {"ZSP_SH_REF", 10, false, false},
    {"ZSP_ACU_DTN_CREDIT", 10, false, false},
    {"FLG_DATE_G1", 6, false, false},
    {"SPACE8", 17, false, false},
    {"VAT_FLG_MODE", 1, false, false},
    {"SPACE9", 1, false, false},
    {"HSN_CD", 1, false, false},
    {"SPACE10", 6, false, false},
    {"DECL_MK", 1, false, false},
    {"DECLNT_IDN", 10, false, false},
    {"DECLNT", 12, false, false},
    {"DECLNT_TEL_AREA_NO", 4, false, false},
    {"DECLNT_TEL_NO", 11, false, false},
    {"DECLNT_TEL_EXT_NO", 5, false, false},
    {"DECLNT_CER", 50, false, false},
    {"FRN_INS_RVNU_AMT", 12, false, false},
    {"FRN_ELEVEN_INDUS_AMT", 12, false, false},
    {"FRN_OTH_AMT", 12, false, false},
    {"FRN_INS_RVNU_TAX", 10, false, false},
    {"FRN_ELEVEN_INDUS_TAX", 10, false, false},
    {"FRN_OTH_TAX", 10, false, false},
    {"SP_BK_5_AMT", 12, true, true},
    {"SP_BK_5_TAX", 10, true, true},
    {"SPACE12", 4, false, true},
    {"TRADE_DATE", 7, false, false},
    {"PAID_TAX_N10", 12, false, false},
    {"FLG_DATE", 13, false, false},
    {"FLG_TMS_X2", 3, false, false},
    {"FLG_DATE_X7", 7, false, false},
    {"SPACE11", 60, false, false},
    {"P_S_ITEM_NUMS", 8, false, false},
    {"DCRD_NUMS", 1, false, false},
    {"ZTX_S_ITEM_NUM", 8, false, false},
    {"MOTO_PS_NUMS", 8, false, false},
    {"CHECK_CODE", 10, false, false},
    {"ID_TP", 1, false, false},
    {"REFUND_NUMS", 8, true, true},
    {"REFUND_DEBIT_NUMS", 8, true, true},
    {"REFUND_PAY_NUMS", 8, true, true},
    {"ADJU_TAX_NUMS", 2, true, true},
    {"FAR_APLY_NUMS", 8, true, true},
    {"AUC_APLY_NUMS", 8, true, true},
    {"NL", 2, false, false},
};

// The first five fields take 5+8+9+10+10 = 42 characters, so DUEDATE lies at positions 43 to 50
// and its eighth character is the last one of a stored line.
const std::vector<ReceiptFieldDef> kSlip = {
    {"DATA_YYMM_X5", 5, false, false}, {"BAN", 8, false, false},         {"VAT_LOSN_X9", 9, false, false},
    {"FLG_TAX_N10", 10, false, false}, {"CHECK_CODE", 10, false, false}, {"DUEDATE", 8, false, false},
    {"NL", 2, false, false},
};

// A receipt file holds a few records of about two thousand Base64
// characters each: a file far larger is no receipt file and is not read.
constexpr std::uintmax_t kMaxReceiptFileBytes = 1u << 20;

std::string ReadWhole(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is tested before the file is opened, so an oversized file is never loaded into
    // memory. When file_size fails its result means nothing; the test is then skipped and the open
    // below reports the unreadable file. Exactly 1,048,576 bytes still passes.
    if (!ec && size > kMaxReceiptFileBytes)
        throw EReceiptFileError(B5("檔案大小 ") + std::to_string(size) +
                                B5(" 位元組，遠大於回執聯或繳款書檔，不是回執檔，未讀取：") + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EReceiptFileError(B5("無法讀取回執檔 ") + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string DecodeFile(const std::string& b64Path) {
    std::string bytes;
    if (!DecodeBase64Strict(ReadWhole(b64Path), bytes))
        throw EReceiptFileError(B5("回執檔內容無法解碼，請重新下載或補發回執聯：") + b64Path);
    return bytes;
}

} // namespace

// Returns the static table itself. Records point to the same table instead of copying it, so it
// must not be replaced by a temporary.
const std::vector<ReceiptFieldDef>& ReceiptLayout() {
    return kReceipt;
}
const std::vector<ReceiptFieldDef>& SlipLayout() {
    return kSlip;
}

// Adds up the widths in front of the field: for BAN on a receipt 1+1+2+8 = 12. Because the count
// starts at 1, the 0 for an unknown name cannot be mistaken for a position.
int FixedRecord::Start(const std::string& name) const {
    int pos = 1;
    for (const auto& f : *layout_) {
        if (name == f.Name) return pos;
        pos += f.Width;
    }
    return 0;
}

// Gives exactly Width characters for a field of the layout and an empty string for an unknown
// name, so the two cases can be told apart.
std::string FixedRecord::Raw(const std::string& name) const {
    int pos = 1;
    for (const auto& f : *layout_) {
        if (name == f.Name) {
            const size_t b = static_cast<size_t>(pos - 1);
            // substr throws when its start lies beyond the end of the text, so a field that starts
            // at or after the end is answered with blanks first. NL is such a field: on a receipt
            // it starts at offset 1,446 of a text 1,446 long. A field cut by the end is filled up
            // on the right below.
            if (b >= text_.size()) return std::string(static_cast<size_t>(f.Width), ' ');
            std::string s = text_.substr(b, static_cast<size_t>(f.Width));
            s.resize(static_cast<size_t>(f.Width), ' ');
            return s;
        }
        pos += f.Width;
    }
    return {};
}

// Strips only the side where the fill stands: "00000012" in REFUND_NUMS gives "12", and eight
// zeros give an empty string, not "0". Blanks in front of a left-aligned text are kept.
std::string FixedRecord::Str(const std::string& name) const {
    for (const auto& f : *layout_) {
        if (name != f.Name) continue;
        const std::string raw = Raw(name);
        const char fill = f.ZeroFill ? '0' : ' ';
        const std::string_view set(&fill, 1);
        return std::string(TrimChars(raw, set, f.RightAligned ? TrimEnds::Left : TrimEnds::Right));
    }
    return {};
}

// True does not mean that the length is right: lines of 1,424 characters and more pass untouched,
// so the caller must still compare the length. Of the lines under 1,400 only two lengths end at
// 1,446: 1,236 (+1 +185 = 1,422, then +24) and 1,260 (+186, nothing appended).
bool NormaliseReceiptLine(std::string& line) {
    if (line.size() >= 1400 && line.size() < 1424 && line.size() != 1422) return false;
    if (line.size() < 1400) {
        std::string s = line;
        if (s.size() < 19) s.resize(19, ' ');
        // The "0" becomes the first digit of DATA_YYMM_X5, so a four-digit period "9912" reads
        // "09912". It goes in before the blanks because the offset 1,081 already counts it.
        s.insert(19, 1, '0');
        if (s.size() < 1081) s.resize(1081, ' ');
        // 185 is the width of the fields DECL_MK to SPACE12 together (positions 1,082 to 1,266),
        // so what followed in the short line now starts at TRADE_DATE, position 1,267. The resize
        // before it keeps insert from throwing on a line that ends earlier.
        s.insert(1081, 185, ' ');
        line = std::move(s);
    }
    // On a line of 1,422 characters the zeros take positions 1,423 to 1,446. FAR_APLY_NUMS and
    // AUC_APLY_NUMS are then all zero, which Str gives as empty.
    if (line.size() < 1424) line.append(24, '0');
    return true;
}

bool DecodeBase64Strict(const std::string& text, std::string& bytes) {
    QByteArray clean;
    clean.reserve(static_cast<qsizetype>(text.size()));
    for (unsigned char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean.append(static_cast<char>(c));
    // Qt's decoder also takes a text without its "=" padding, so the length is tested first: "TWE"
    // is refused, "TWE=" passes. `bytes` is written only on success.
    if (clean.size() % 4 != 0) return false;
    // With this option Qt gives up at the first foreign character; by default it would skip it and
    // return bytes from a damaged text.
    const auto r = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
    if (!r) return false;
    bytes.assign(r.decoded.constData(), static_cast<size_t>(r.decoded.size()));
    return true;
}

// One bad line fails the whole file: the records gathered before it are dropped with the
// exception.
std::vector<FixedRecord> ReadReceiptFile(const std::string& b64Path) {
    std::vector<FixedRecord> out;
    int n = 0;
    for (std::string line : SplitTextLines(DecodeFile(b64Path))) {
        // Blank lines are counted too, so the number in the message is the line's place in the
        // split text, not the number of the record.
        ++n;
        if (TrimControlView(line).empty()) continue;
        // The upload writes the service's two file fingerprints after the
        // receipt fields; the receipt reads its first 1,446 characters.
        if (line.size() > kReceiptLineLength) line.resize(kReceiptLineLength);
        // The second test catches what normalising lets through, such as 1,430 characters. The
        // length in the message is the one after normalising: a line of 1,300 is reported as
        // 1,486.
        if (!NormaliseReceiptLine(line) || line.size() != kReceiptLineLength)
            throw EReceiptFileError(B5("回執檔第 ") + std::to_string(n) + B5(" 筆資料長度 ") +
                                    std::to_string(line.size()) + B5(" 不符回執聯格式：") + b64Path);
        out.emplace_back(&kReceipt, std::move(line));
    }
    // A file without any bytes also ends here, because an empty text decodes without error.
    if (out.empty())
        throw EReceiptFileError(B5("回執檔是空的，沒有回執聯資料，請重新下載或補發回執聯：") + b64Path);
    return out;
}

// Blank lines are dropped before the count, so they may surround the slip, but two lines with text
// are refused.
FixedRecord ReadSlipFile(const std::string& b64Path) {
    std::vector<std::string> lines;
    for (std::string& line : SplitTextLines(DecodeFile(b64Path)))
        if (!TrimControlView(line).empty()) lines.push_back(std::move(line));
    // The slip is one text line. The upload writes the service's deadline of
    // seven digits without the overdue mark, so a line that ends inside the
    // deadline field is filled with blanks to its length (the mark blank);
    // one that lacks the deadline's digits, or is longer, is no slip.
    if (lines.size() != 1 || lines[0].size() < kSlipLineLength - 1 || lines[0].size() > kSlipLineLength)
        throw EReceiptFileError(B5("繳款書檔內容不符繳款書格式：") + b64Path);
    // A line of 49 characters gets its blank at position 50. Str("DUEDATE") then gives the seven
    // digits alone, since the blank counts as trailing fill.
    lines[0].resize(kSlipLineLength, ' ');
    return FixedRecord(&kSlip, lines[0]);
}

// SlipTitleOf knows the same three types, so a further type has to be added to both.
std::string FormCodeOf(const std::string& dataTp) {
    if (dataTp == "1") return "401";
    if (dataTp == "3") return "403";
    if (dataTp == "4") return "404";
    return {};
}

std::string SlipTitleOf(const std::string& dataTp) {
    if (dataTp == "1") return B5("(401一般稅額計算－專營應稅營業人使用)");
    if (dataTp == "3") return B5("(403一般稅額計算－兼營免稅、特種稅額計算營業人使用)");
    if (dataTp == "4") return B5("(404一專營特種稅額計算營業人使用)");
    return {};
}

} // namespace vkr
