#pragma once
// Blank-invoice generation: the numbers of a purchased booklet that no sale
// entry of the taxpayer uses become blank rows (levy type "D") of the
// purchase/sale table, one row per run of unused numbers.

#include <cstdint>
#include <string>
#include <vector>

namespace vkr {

// One keyed sale entry of a booklet's track: its numbers and data month.
struct KeyedInvoice {
    std::int64_t begin = 0;
    std::int64_t end = -1; // -1: a single invoice
    std::string dataYM;
};

// One run of unused numbers: 8-digit texts, end empty for a single number.
struct BlankRange {
    std::string begin, end, dataYM;
    bool operator==(const BlankRange&) const = default;
};

// The blank ranges of booklet B … E given its keyed entries in their
// selection order (begin number, then data month). The leading and inner
// ranges take periodYM, the trailing one the data month of the last entry.
// Nothing for a booklet whose first entry covers it whole.
std::vector<BlankRange> FindBlankRanges(std::int64_t B, std::int64_t E, std::vector<KeyedInvoice> entries,
                                        const std::string& periodYM);

} // namespace vkr

// The generation's host: the taxpayer and its tax registration number.
class TfrmVKRWS122 {
public:
    std::string pBAN;
    std::string pLOSN;

    // Generates the blank rows of one booklet; reports its own failures.
    void CreateEmptyInvoice2(const std::string& iBan, const std::string& iFORMAT, const std::string& iE_NO,
                             const std::string& iB_NO, const std::string& iTRACK);
    // Writes one blank row for a whole booklet.
    void InserDB(const std::string& iFormat, const std::string& iTrack, const std::string& DataYM,
                 const std::string& InvoEnd, const std::string& InvoBeg);
};
