// The record tests of the purchase and sale check: the fields the
// validators do not see, the split of the multi-purpose fields, the
// duplicate-invoice scan, the validator of the format and the weights and
// marks of the findings.

#include "check/invoices/CheckFiles.h"
#include "check/invoices/VKRWD210.h"

#include "Comm/VKRWU201.h"
#include "Comm/VkrCommon.h"
#include "entry/invoices/MediaLayouts.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <algorithm>
#include <cstring>

namespace chk {

namespace {

struct Span {
    unsigned pos, len;
};
// Byte position and length of each field, indexed by TTxtField. The spans follow one another
// without a gap: the last starts at 80 and is one byte long, which gives the 81 bytes of
// kTxtRecordLength. DuplicateScan reads some of these positions directly, so a change here must be
// made there too.
constexpr Span kTxt[kTxtFieldCount] = {{0, 2},  {2, 9},   {11, 7},  {18, 5}, {23, 8},
                                       {31, 8}, {39, 10}, {49, 12}, {61, 1}, {62, 10},
                                       {72, 1}, {73, 5},  {78, 1},  {79, 1}, {80, 1}};

// Column widths of the error line, indexed by TTxtField and then TErrLineField. They add up to
// 174, which must stay equal to kErrTextLength, because Record copies by these widths into a
// buffer of that size plus two without a bounds check.
constexpr int kErrWidth[kErrLineFields] = {8, 14, 12, 8, 14, 13, 16, 17, 8, 15, 7, 0, 8, 8, 8, 8, 10};

bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool Blank(std::string_view s) {
    return s.find_first_not_of(' ') == std::string_view::npos;
}

std::string Trim(std::string_view s) {
    return vkr::TrimBlanks(s);
}

// Blanks are skipped, so "2 " gives 2. A character that is neither digit nor blank gives 0, and 0
// lies outside both the sale and the purchase range.
int FormatNo(const TTxtRecord& r) {
    // the FORMAT_CD text as a number: its digits without blanks, 0 otherwise
    const std::string_view l = r.Line();
    int v = 0, digits = 0;
    for (size_t i = 0; i < 2 && i < l.size(); ++i) {
        if (l[i] == ' ') continue;
        if (l[i] < '0' || l[i] > '9') return 0;
        v = v * 10 + (l[i] - '0');
        ++digits;
    }
    return digits ? v : 0;
}

// A well-formed invoice in P_FIELD3: two capital letters, ten characters,
// eight digits.
bool WellFormedInvoice(const TTxtRecord& r) {
    const std::string plain = r.Plain(tfP_FIELD3);
    const std::string text = r.Text(tfP_FIELD3);
    if (text.empty() || plain.size() < 10) return false;
    if (!IsUpper(plain[0]) || !IsUpper(plain[1])) return false;
    // The capitals rule out leading blanks, so this catches a short number: "AB1234567 " trims to
    // nine characters and is refused.
    if (Trim(text).size() != 10) return false;
    return All_Number(plain.substr(2, 8));
}

std::int64_t IntOr(std::string_view s, std::int64_t def) {
    // Text that is empty or not numeric yields def instead of an error. There is no overflow test;
    // the callers here pass eight characters at most.
    if (s.empty() || !All_Number(s)) return def;
    std::int64_t v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// A kept text made equal to v: a text of the same length is overwritten in
// place (the fields of one format keep their lengths from record to record).
void SetText(std::string& s, std::string_view v) {
    if (s.size() == v.size()) {
        // An empty view may carry a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!v.empty()) std::memcpy(s.data(), v.data(), v.size());
    } else {
        s.assign(v);
    }
}

bool IsSale(int fmt) {
    // Format 30 belongs to neither range, so CheckData reports it with -1 and calls no validator
    // for it.
    return fmt >= 31 && fmt <= 38;
}
bool IsPurchase(int fmt) {
    return fmt >= 21 && fmt <= 29;
}

} // namespace

// ---- record and error line ----------------------------------------------------------

std::string TTxtRecord::Plain(TTxtField f) const {
    return std::string(View(f));
}

std::string_view TTxtRecord::View(TTxtField f) const {
    // A line that ends before the field gives an empty view, where substr could throw. One that
    // ends inside the field gives what is there: a 45-byte line has six bytes of P_FIELD3.
    if (kTxt[f].pos >= line_.size()) return {};
    return line_.substr(kTxt[f].pos, kTxt[f].len);
}

std::string TTxtRecord::Text(TTxtField f) const {
    std::string p = Plain(f);
    if (f == tfP_FIELD3) return p;
    if (f == tfSERIAL_NO_N7) {
        // "0000123" becomes "123" and "0000000" becomes empty. Blanks inside the serial number
        // stay, unlike in the fields handled below.
        const size_t k = p.find_first_not_of('0');
        return k == std::string::npos ? std::string() : p.substr(k);
    }
    p.erase(std::remove(p.begin(), p.end(), ' '), p.end());
    return p;
}

void TErrLine::Clear() {
    for (auto& f : fields_)
        f.clear();
    // All bits set means that the cleared texts are the fields, so nothing is built from a line.
    made_ = ~0u;
    line_ = {};
    Enter = "\r\n";
}

void TErrLine::From(std::string_view line) {
    for (int f = kTxtFieldCount; f < kErrLineFields; ++f)
        fields_[static_cast<size_t>(f)].clear();
    // Bits 0 to 14 go off and the rest stay on. The record's fields may still hold the previous
    // record's text in fields_, which is ignored until Field builds them anew. The two extra
    // fields have no entry in kTxt, so their bits must never be off.
    made_ = ~0u << kTxtFieldCount;
    line_ = line;
    Enter = "\r\n";
}

std::string& TErrLine::Field(int f) const {
    std::string& field = fields_[static_cast<size_t>(f)];
    const std::uint32_t bit = 1u << f;
    // First access builds the text, later ones return it with any mark written since. This happens
    // behind const as well, so even reading a field changes the object.
    if (!(made_ & bit)) {
        field.assign("   ");
        if (kTxt[f].pos < line_.size()) field.append(line_.substr(kTxt[f].pos, kTxt[f].len));
        made_ |= bit;
    }
    return field;
}

int TErrLine::Width(int f) {
    return kErrWidth[f];
}

std::string TErrLine::Record() const {
    std::string out(static_cast<size_t>(kErrTextLength) + 2, ' ');
    char* at = out.data();
    for (int f = 0; f < kErrLineFields; ++f) {
        const size_t w = static_cast<size_t>(kErrWidth[f]);
        // Fields that were asked for come from fields_ with their marks; the others are copied
        // straight from the line, giving the same bytes as Field would without building a string.
        // The buffer starts as blanks, so short values need no padding.
        if (made_ & (1u << f)) {
            const std::string& v = fields_[static_cast<size_t>(f)];
            std::memcpy(at, v.data(), std::min(v.size(), w));
        } else if (w > 3 && kTxt[f].pos < line_.size()) {
            // three blanks and the slice, cut to the width
            const std::string_view slice = line_.substr(kTxt[f].pos, kTxt[f].len);
            std::memcpy(at + 3, slice.data(), std::min(slice.size(), w - 3));
        }
        // Advancing by the full width, even when nothing was copied, keeps later columns in place.
        at += w;
    }
    std::memcpy(at, Enter.data(), std::min<size_t>(Enter.size(), 2));
    return out;
}

std::string ErrTextRecord(const std::string& text, const std::string& enter) {
    std::string out = text.substr(0, kErrTextLength);
    out.resize(kErrTextLength, ' ');
    std::string e = enter.substr(0, 2);
    e.resize(2, ' ');
    return out + e;
}

// ---- the current record ---------------------------------------------------------------

void TDMVKRWD210::SetSortedLines(const std::vector<std::string>& lines) {
    // The whole buffer is filled before a view is taken, since a growing string may move its bytes
    // and leave earlier views dangling. For the same reason cur and errLine must not be used after
    // this call until SetCurrent and setFields have run.
    sortBuffer.clear();
    for (const auto& l : lines)
        sortBuffer += l;
    slBuySale.clear();
    size_t at = 0;
    for (const auto& l : lines) {
        slBuySale.emplace_back(sortBuffer.data() + at, l.size());
        at += l.size();
    }
    // Scan position and notes are record indexes into the old list, so both start afresh with the
    // new one.
    slRecNo = 0;
    slSerial.clear();
    StatStart(); // statistics fed for other lines do not hold
}

void TDMVKRWD210::SetCurrent(size_t i) {
    // Only the position and the record change. The error line still belongs to the previous record
    // until setFields runs, and slRecNo is left alone because DuplicateScan carries it from record
    // to record.
    fpRecNo = i;
    cur.Load(slBuySale.at(i));
}

void TDMVKRWD210::setFields() {
    errLine.From(cur.Line());
    const int fmt = FormatNo(cur);
    // In these formats the last four characters of P_FIELD2 and the ten of P_FIELD3 form one
    // number. "0012ABCD" and "EFGHIJKLMN" are shown as "ABCDEFGHIJKLMN": 14 characters without the
    // three leading blanks, within the column's 16.
    if (fmt == 28 || fmt == 29) {
        errLine[tfP_FIELD2].clear();
        errLine[tfP_FIELD3] = Slice(cur.Plain(tfP_FIELD2), 4, 4) + cur.Plain(tfP_FIELD3);
    }
}

// ---- the tests ---------------------------------------------------------------------------

int TDMVKRWD210::CheckMain(const std::string& ABan, TBanRec& aBanSet, bool& hasErr15,
                           TArrayString& aBranchLosn) {
    // Needs SetCurrent and setFields first, as marks go into the error line and a later setFields
    // would wipe them. The result adds the weights from CheckData and the two tests after it. A
    // taxpayer number that differs from ABan is only marked: the return value of Show_Error is
    // dropped, and LastCodes does not show it.
    const int fmt = FormatNo(cur);
    if (!(aBanSet.TOHEAD_MK == "Y" && aBanSet.PAID_MK == "1")) {
        if (fmt >= 21 && fmt <= 27 && cur.View(tfP_FIELD1) != ABan) Show_Error(-5, true, aBanSet);
        if (IsSale(fmt) && cur.View(tfP_FIELD2) != ABan) {
            errLine[tfP_FIELD2] = "  *" + cur.Plain(tfP_FIELD2);
        }
    }
    int r = CheckData(ABan, aBranchLosn, aBanSet);
    // The serial number is judged on its seven stored characters.
    const std::string_view serial = cur.View(tfSERIAL_NO_N7);
    if (serial.size() != 7 || !All_Number(serial)) {
        // A bad serial number weighs 3 here, so a record with no other finding returns -3. Code -3
        // passed through Show_Error would weigh -300.
        r -= 3;
        errLine[tfSERIAL_NO_N7] = "  *" + std::string(serial);
    }
    // the code is one character: its text is blank exactly when its slice is
    const bool noDeduction = Blank(cur.View(tfCREDIT_DED_CD));
    if (fmt > 30 && !noDeduction) {
        // Adds the weight Show_Error gives code -15 from format 30 up.
        r += 15;
        errLine[tfCREDIT_DED_CD] = "  *" + cur.Plain(tfCREDIT_DED_CD);
    }
    // Compared as text, which works because both sides have three characters. The flag is only
    // ever raised here, so the caller has to clear it before a pass.
    if (fmt < 30 && noDeduction && std::string_view(gSysDate).substr(0, 3) < "095") hasErr15 = true;
    return r;
}

void TDMVKRWD210::DuplicateScan() {
    // Compares the current record with those after it. The lines are sorted by invoice, so the
    // scan can end at the first record that is no sale, has another track or does not overlap.
    // slRecNo is left where it stopped: if record 0 overlaps 1 and 2 but not 3, it becomes 3, and
    // CheckData scans again only at record 3.
    const std::string_view p3 = cur.View(tfP_FIELD3);
    const std::string_view track = p3.substr(0, 2);
    const std::string_view number = SliceView(p3, 2, 8);
    // the mark and the levy type are one character: blank is no text
    const bool summary = cur.View(tfSUMY_MK) == "A";
    const int fmt = FormatNo(cur);
    const std::string_view endNo = summary && fmt != 36 ? cur.View(tfP_FIELD1) : std::string_view();
    const std::string_view levyField = cur.View(tfLEVY_TP);
    const std::int64_t B1 = IntOr(number, -1);
    // A summary record covers the numbers from P_FIELD3 to P_FIELD1: 10 to 19 overlaps a single
    // 15, as max(10,15) is not above min(19,15). Other records end where they begin.
    std::int64_t E1 = IntOr(endNo, B1);
    if (!summary) E1 = B1;
    const char L1 = levyField.empty() ? ' ' : levyField[0];
    bool first = true;
    try {
        for (size_t j = fpRecNo + 1; j < slBuySale.size(); ++j) {
            // Set before the tests, so an early return leaves it on the record that ended the run.
            slRecNo = j;
            const std::string_view l = slBuySale[j];
            const TTxtRecord other(l);
            const int f2 = static_cast<int>(IntOr(other.View(tfFORMAT_CD), 0));
            const std::string_view t2 = other.View(tfP_FIELD3).substr(0, 2);
            // Offset 41 is the third character of P_FIELD3, just after the track; 61 and 79 below
            // are the levy type and the summary mark.
            const std::string_view n2 = SliceView(l, 41, 8);
            const std::string_view e2 = other.View(tfP_FIELD1);
            const char L2 = l.size() > 61 ? l[61] : ' ';
            const bool sum2 = l.size() > 79 && l[79] == 'A';
            const std::int64_t B2 = IntOr(n2, -1);
            std::int64_t E2 = IntOr(e2, B2);
            if (!sum2) E2 = B2;
            if (!IsSale(f2) || t2 != track || std::max(B1, B2) > std::min(E1, E2)) return;
            const bool l1Taxed = L1 == '1' || L1 == '2' || L1 == '3';
            const bool l2Taxed = L2 == '1' || L2 == '2' || L2 == '3';
            // Overlap alone is not a finding; the levy types decide. Two single records of type 1
            // pass, 1 followed by D or F conflicts, and D first conflicts with anything. A range
            // of type 1 conflicts with a later D but not with a later F.
            const bool conflict =
                (B1 == E1 && l1Taxed && (L2 == 'D' || L2 == 'F')) || (B1 != E1 && l1Taxed && L2 == 'D') ||
                (L1 == 'F' && (L2 == 'D' || L2 == 'F')) || (L1 == 'F' && l2Taxed && B2 == E2) || L1 == 'D';
            if (!conflict) continue;
            // Notes go to the records themselves: serial numbers may repeat.
            if (first) slSerial[fpRecNo].push_back(std::string(t2).append(n2));
            // The current record keeps one note, naming its first partner, while each partner gets
            // a note naming the current record. With D, 1, 1 on one number, the first names the
            // second, and the other two name the first.
            first = false;
            slSerial[j].push_back(std::string(track).append(number));
        }
        // Reached only when the list ran out, so the remaining records need no scan of their own.
        slRecNo = slBuySale.size();
    } catch (const std::exception&) {
        // a scan that fails ends quietly
    }
}

int TDMVKRWD210::CheckData(const std::string& AuditBAN, TArrayString& BranchLosn, TBanRec& aBanSet) {
    // The list and the validators' records are kept from one record to the
    // next, so their texts reuse the memory they have.
    TRtn& codes = codes_;
    codes.clear();
    const int fmt = FormatNo(cur);
    if (fmt < 21 || fmt > 38 || fmt == 30) codes.push_back(-1);
    if (!All_Number(cur.View(tfBUSI_TAX_N10))) codes.push_back(-900);
    if (!All_Number(cur.View(tfSALE_AMT_N12))) codes.push_back(-901);
    {
        const std::string_view ym = cur.View(tfDATA_YYMM_X5);
        // Characters four and five are the month: "11302" gives 2, while "11313" gives 13 and is
        // reported. Anything but five digits gives 0 and fails as well.
        const int month = ym.size() == 5 && All_Number(ym) ? (ym[3] - '0') * 10 + (ym[4] - '0') : 0;
        if (!All_Number(ym) || ym.size() != 5 || month < 1 || month > 12) codes.push_back(-4);
    }
    auto checkBan = [&](std::string_view ban, int code) {
        // A blank number passes here; whether it may be blank is left to the format's own
        // validator.
        if (!All_Number(ban) && ban != "00000000" && !Trim(ban).empty()) codes.push_back(code);
    };
    auto checkInvo = [&](std::string_view no, int code) {
        if (!All_Number(no)) codes.push_back(code);
    };

    const std::string_view p1 = cur.View(tfP_FIELD1), p2 = cur.View(tfP_FIELD2), p3 = cur.View(tfP_FIELD3);
    // the mark is one character: its text is "A" exactly when its slice is
    const bool summary = cur.View(tfSUMY_MK) == "A";
    // views of the record, or the other voucher's trimmed text
    std::string_view track, number;
    std::string other;
    if (fmt != 28 && fmt != 29) {
        // Formats whose P_FIELD3 may hold an invoice or another voucher's number. "AB12345678" is
        // split into track and number, while "BB12345678" or text of another shape goes whole into
        // the other voucher's number. Formats outside this list are split whatever the field
        // holds.
        static const int kSplit[] = {22, 23, 24, 25, 27, 34, 36, 37, 38};
        if (std::find(std::begin(kSplit), std::end(kSplit), fmt) != std::end(kSplit)) {
            if (WellFormedInvoice(cur) && p3.substr(0, 2) != "BB") {
                track = p3.substr(0, 2);
                number = p3.substr(2, 8);
                checkInvo(number, -902);
            } else {
                other = vkr::RightTrim(cur.Text(tfP_FIELD3));
            }
        } else {
            track = p3.substr(0, 2);
            number = SliceView(p3, 2, 8);
            checkInvo(number, -902);
        }
    }
    const std::string_view p2Tail = SliceView(p2, 4, 4);
    std::string_view buyer, endNo, seller, sumCount, secondHalf;
    std::string customs;
    // For these kinds P_FIELD2 is no seller: its first four characters are a count and the rest
    // belongs to a number. In format 26, "00123456" gives count "0012" and second half "3456"; in
    // 28 and 29 the tail leads the customs number instead.
    const bool countKind =
        fmt == 26 || fmt == 27 || fmt == 28 || fmt == 29 || ((fmt == 22 || fmt == 25) && summary);
    if (IsPurchase(fmt)) {
        buyer = p1;
        seller = countKind ? std::string_view() : p2;
        if (countKind) sumCount = p2.substr(0, 4);
        if (fmt == 26 || fmt == 27 || ((fmt == 22 || fmt == 25) && summary)) secondHalf = p2Tail;
        if (fmt == 28 || fmt == 29) customs.assign(p2Tail).append(p3);
        checkBan(buyer, -904);
        if (!Blank(cur.View(tfSP_TAX_RATE))) codes.push_back(-16);
        if (!Blank(cur.View(tfPCTS_MODE))) codes.push_back(-18);
        if (!countKind) checkBan(seller, -905);
        if (fmt == 28 || fmt == 29) track = number = {}, other.clear();
    } else if (IsSale(fmt)) {
        // A summary sale has no buyer, as P_FIELD1 then holds the last invoice number of the
        // range. Format 36 keeps its buyer even with the mark.
        const bool saleSummary = summary && fmt != 36;
        buyer = saleSummary ? std::string_view() : p1;
        endNo = saleSummary ? p1 : std::string_view();
        seller = p2;
        checkBan(seller, -905);
        if (saleSummary)
            checkInvo(endNo, -903);
        else
            checkBan(buyer, -904);
        // Records already covered by an earlier scan are skipped. This relies on the pass visiting
        // records in ascending order.
        if (slRecNo <= fpRecNo) DuplicateScan();
        auto it = slSerial.find(fpRecNo);
        if (it != slSerial.end() && !it->second.empty()) {
            std::string note = it->second.front();
            // Taking the note removes it, so each record should go through CheckData once per
            // pass.
            it->second.pop_front();
            if (it->second.empty()) slSerial.erase(it);
            // The pair marks both the levy type and the invoice. Together they weigh 13 - 1000 =
            // -987 for levy type 1, and -1300 - 1000 = -2300 for D.
            codes.push_back(-13);
            codes.push_back(-10);
            const std::string levy = cur.Text(tfLEVY_TP);
            // Only a D or F record names its partner, as two track letters and eight digits. A
            // record without a note leaves reInvo as it was.
            reInvo = !levy.empty() && (levy[0] == 'D' || levy[0] == 'F') ? note.substr(0, 10) : std::string();
        }
    }

    // The validator of the format: the fields both kinds of record carry.
    auto fill = [&](auto& rec) {
        // The validators' records outlive the call, so every field has to be set each time, even
        // to empty; one left out would show the previous record's value.
        SetText(rec.FORMAT_CD, cur.View(tfFORMAT_CD));
        SetText(rec.DATAYM, cur.View(tfDATA_YYMM_X5));
        SetText(rec.INVO_TRACK, track);
        SetText(rec.INVO_B_NO, number);
        // Swapping hands over the text without a copy and clears the old value when this record
        // has none. The local string holds stale text afterwards and must not be read.
        rec.OTH_VOUCH_NO.swap(other);
        SetText(rec.SALE_AMT, cur.View(tfSALE_AMT_N12));
        SetText(rec.BUSI_TAX_N10, cur.View(tfBUSI_TAX_N10));
        SetText(rec.SUMY_MK, cur.View(tfSUMY_MK));
        SetText(rec.SELLER_BAN, seller);
        SetText(rec.BUYER_BAN, buyer);
        SetText(rec.LOSN, cur.View(tfVAT_LOSN_X9));
        SetText(rec.LEVY_TP, cur.View(tfLEVY_TP));
        SetText(rec.SP_TAX_RATE, cur.View(tfSP_TAX_RATE));
        SetText(rec.SALE_TABACO, cur.View(tfPCTS_MODE));
    };
    if (IsPurchase(fmt)) {
        TPurchaseRecord& rec = purchaseRec;
        fill(rec);
        SetText(rec.CREDIT_DED_CD, cur.View(tfCREDIT_DED_CD));
        SetText(rec.SUMY_CNT, sumCount);
        SetText(rec.SPACE, secondHalf);
        rec.CS_COLL_VAT_NO.swap(customs);
        switch (fmt) {
        case 21:
            Format21(codes, rec, AuditBAN, aBanSet, BranchLosn, true);
            break;
        case 22:
            Format22(codes, rec, AuditBAN, aBanSet, BranchLosn, true);
            break;
        case 23:
            Format23(codes, rec, AuditBAN, aBanSet, BranchLosn, false);
            break;
        case 24:
            Format24(codes, rec, AuditBAN, aBanSet, BranchLosn, false);
            break;
        case 25:
            Format25(codes, rec, AuditBAN, aBanSet, BranchLosn, true);
            break;
        case 26:
            Format26(codes, rec, AuditBAN, aBanSet, BranchLosn, true);
            break;
        case 27:
            Format27(codes, rec, AuditBAN, aBanSet, BranchLosn, true);
            break;
        case 28:
            Format28(codes, rec, AuditBAN, aBanSet, BranchLosn, true);
            break;
        case 29:
            Format29(codes, rec, AuditBAN, aBanSet, BranchLosn, true);
            break;
        }
    } else if (IsSale(fmt)) {
        TSaleRecord& rec = saleRec;
        fill(rec);
        SetText(rec.INVO_E_NO, endNo);
        switch (fmt) {
        case 31:
            Format31(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        case 32:
            Format32(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        case 33:
            Format33(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        case 34:
            Format34(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        case 35:
            Format35(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        case 36:
            Format36(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        case 37:
            Format37(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        case 38:
            Format38(codes, rec, AuditBAN, aBanSet, BranchLosn);
            break;
        }
    }

    // A count finding together with a certificate or number finding becomes
    // the combined finding from that point on.
    bool countSeen = false, certSeen = false, numberSeen = false;
    // Order matters, as entries already passed are not revisited: -8, -32 becomes -8, -33, whereas
    // -32, -8 becomes -32, 0. A zero stays in the list but neither marks nor weighs.
    for (auto& e : codes) {
        if (e == -21) e = 0;
        if (e == -8 || e == -43) countSeen = true;
        if (e == -32) certSeen = true;
        if (e == -20) numberSeen = true;
        if (countSeen && (certSeen || numberSeen)) {
            if (e == -8 || e == -43)
                e = 0;
            else if (e == -32)
                e = -33;
            else if (e == -20)
                e = -34;
        }
    }
    // Stored before the marking and with the zeros, so its length is the number of codes raised,
    // not of findings left.
    LastCodes = codes;
    int sum = 0;
    for (auto e : codes)
        sum += Show_Error(e, e != 0, aBanSet);
    return sum;
}

int TDMVKRWD210::Show_Error(std::int64_t ErrorNum, bool Error, TBanRec&) {
    // Marks the fields a code concerns and returns its weight. Most codes return either a hundred
    // times themselves, negative, or their positive value: -4 gives -400 and -12 gives 12.
    // CheckData adds these up, so the sign matters to whoever reads the sum.
    if (!Error) return 0;
    const int code = static_cast<int>(ErrorNum);
    const int fmt = FormatNo(cur);
    // The star takes the third of the three leading blanks, so the value keeps its column.
    // Starting from the record, not from the error line, means a second mark on a field adds no
    // second star.
    auto mark = [&](TTxtField f) { errLine[f] = "  *" + cur.Plain(f); };
    const std::string_view p2 = cur.View(tfP_FIELD2);
    const std::string_view p3 = cur.View(tfP_FIELD3);
    // One star, four characters of P_FIELD2 and ten of P_FIELD3 make 15, which fits the column's
    // 16.
    auto star3 = [&] { return "*" + Slice(p2, 4, 4) + std::string(p3); };
    const int x100 = code * 100, abs = -code;
    switch (code) {
    case -1:
        mark(tfFORMAT_CD);
        return x100;
    case -2:
        mark(tfVAT_LOSN_X9);
        return x100;
    case -3:
        mark(tfSERIAL_NO_N7);
        return x100;
    case -4:
        mark(tfDATA_YYMM_X5);
        return x100;
    case -5:
        mark(tfP_FIELD1);
        return abs;
    case -6:
        mark(tfP_FIELD1);
        return x100;
    case -7: {
        mark(tfP_FIELD2);
        const bool summary = cur.Plain(tfSUMY_MK) == "A";
        bool kind = fmt == 21 || fmt == 23 || (fmt == 25 && !summary);
        if (fmt == 24) {
            kind = WellFormedInvoice(cur);
        }
        // A missing seller weighs -700 where the format calls for one, including format 24 when it
        // carries a proper invoice. A seller that is present but wrong weighs 7.
        const bool empty = p2 == "00000000" || cur.Text(tfP_FIELD2).empty();
        return kind && empty ? x100 : abs;
    }
    case -8:
        if (fmt == 28 || fmt == 29) {
            // Only the count is shown, because setFields moved the other four characters to the
            // P_FIELD3 column.
            errLine[tfP_FIELD2] = "  *" + Slice(p2, 0, 4);
            return abs;
        }
        mark(tfP_FIELD2);
        return cur.Plain(tfSUMY_MK) == "A" ? abs : x100;
    case -9: {
        mark(tfP_FIELD3);
        const std::string track = Trim(Slice(p3, 0, 2));
        // Only the shape is judged, not the digits: "AB1234567X" still weighs 9, while
        // "A112345678" weighs -900.
        const bool ok = track.size() == 2 && IsUpper(track[0]) && IsUpper(track[1]) &&
                        Trim(cur.Text(tfP_FIELD3)).size() == 10;
        return ok ? abs : x100;
    }
    case -10:
        mark(tfP_FIELD3);
        return x100;
    case -11:
        mark(tfP_FIELD3);
        return abs;
    case -12:
        mark(tfBUSI_TAX_N10);
        return abs;
    case -13: {
        mark(tfLEVY_TP);
        const std::string l = cur.Text(tfLEVY_TP);
        return !l.empty() && (l[0] == '1' || l[0] == '2' || l[0] == '3') ? abs : x100;
    }
    case -14:
        mark(tfBUSI_TAX_N10);
        return abs;
    case -15: {
        mark(tfCREDIT_DED_CD);
        if (fmt >= 30) return abs;
        const std::string d = cur.Text(tfCREDIT_DED_CD);
        // A blank code is the lighter finding only while the system date's first three characters
        // sort below "095"; from then on it weighs -1500, as does a code other than 1 or 2.
        if ((Blank(d) && gSysDate.substr(0, 3) < "095") || (!d.empty() && (d[0] == '1' || d[0] == '2')))
            return abs;
        return x100;
    }
    case -16:
        mark(tfSP_TAX_RATE);
        return x100;
    case -17:
        mark(tfSUMY_MK);
        return x100;
    case -18:
        mark(tfPCTS_MODE);
        return x100;
    case -19:
        mark(tfP_FIELD1);
        mark(tfSUMY_MK);
        return x100;
    case -20:
        errLine[tfP_FIELD3] = star3();
        return x100;
    case -22:
        mark(tfP_FIELD3);
        return abs;
    case -23:
        mark(tfP_FIELD2);
        mark(tfBUSI_TAX_N10);
        return x100;
    case -25:
        mark(tfP_FIELD1);
        return x100;
    case -26:
        mark(tfLEVY_TP);
        return x100;
    case -27:
        mark(tfP_FIELD2);
        return x100;
    case -28:
        mark(tfSALE_AMT_N12);
        return abs;
    case -29:
        mark(tfBUSI_TAX_N10);
        return x100;
    case -30:
        mark(tfSUMY_MK);
        return abs;
    case -32:
        // Here the star stands before the second half alone, while -33 below stars both:
        // "00123456" becomes " 0012 *3456" or " *0012 *3456", both within the 13 columns.
        errLine[tfP_FIELD2] = " " + Slice(p2, 0, 4) + " *" + Slice(p2, 4, 4);
        return x100;
    case -33:
        errLine[tfP_FIELD2] = " *" + Slice(p2, 0, 4) + " *" + Slice(p2, 4, 4);
        return x100;
    case -34:
        errLine[tfP_FIELD2] = "  *" + Slice(p2, 0, 4);
        errLine[tfP_FIELD3] = star3();
        return x100;
    case -35:
        mark(tfBUSI_TAX_N10);
        return abs;
    case -36:
    case -38:
        errLine[tfP_FIELD3] = star3();
        return abs;
    case -37:
        mark(tfP_FIELD1);
        return abs;
    case -39:
        mark(tfBUSI_TAX_N10);
        return abs;
    case -40:
    case -41:
    case -42:
        mark(tfP_FIELD3);
        return x100;
    case -43:
        errLine[tfP_FIELD2] = "  *" + Slice(p2, 0, 4);
        return x100;
    case -70:
        mark(tfSALE_AMT_N12);
        mark(tfBUSI_TAX_N10);
        return abs;
    case -900:
        mark(tfBUSI_TAX_N10);
        // The codes from -900 to -905 are returned as they are, without the factor of a hundred.
        return code;
    case -901:
        mark(tfSALE_AMT_N12);
        return code;
    case -902:
        mark(tfP_FIELD3);
        return code;
    case -903:
    case -904:
        mark(tfP_FIELD1);
        return code;
    case -905:
        mark(tfP_FIELD2);
        return code;
    case -9999:
        // Four double-byte characters and two brackets fill the ten bytes of this column exactly,
        // so a longer text would be cut by Record.
        errLine[elSPACE] = vkr::B5("<長度不符>");
        return code;
    default:
        // A code without a case, such as -24, counts with its own value and leaves no mark on the
        // line. A validator that raises a new code therefore needs a case here for its field to be
        // starred.
        return code;
    }
}

} // namespace chk
