#pragma once
// The readers of the traveller-refund files a taxpayer that refunds business
// tax on the spot keeps per period (made outside the suite): the summary
// <BAN>.T04 (63 characters a record), the advances <BAN>.T05 (249) and the
// payments on the travellers' behalf <BAN>.T06 (257). They are not checked;
// the apply record counts their records when the statistics hold a
// traveller-refund row (FORMAT_CD "98") of the taxpayer.
//
// Errors: the record files' errors; RefundRecordCount answers 0 for a
// missing or empty file.

#include "components/services/InfoCenter.h"

#include <string>

namespace chk {

class TDMVKRWD300 {
public:
    TDMVKRWD300();

    TFileParsing fpRefundTotal; // .T04
    TFileParsing fpRefundDeb;   // .T05
    TFileParsing fpRefundPay;   // .T06

    // Closes the reader, points it at the file, opens it read-only and
    // answers its record count (0 for a missing or empty file).
    static int RefundRecordCount(TFileParsing& reader, const std::string& file);
};

// Whether the period's statistics hold a traveller-refund row of the BAN
// (FORMAT_CD "98"; with levyType1 only one with LEVY_TP "1"), and the refund
// total of its row with LEVY_TP "1".
bool HasRefundRow(const std::string& ban, bool levyType1 = false);
double RefundTotal(const std::string& ban);

} // namespace chk
