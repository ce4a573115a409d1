#pragma once
// The purchase/sale media record (81 bytes and CR LF) as the benchmarks lay
// it out.

#include "components/services/InfoCenter.h"

inline void AddSaleFields(TCustomInfoParsing& p) {
    auto* d = p.FieldDefs();
    d->Add("FORMAT_CD", 2);
    d->Add("VAT_LOSN_X9", 9);
    d->Add("SERIAL_NO_N7", 7, paRight, '0');
    d->Add("DATA_YYMM_X5", 5);
    d->Add("P_FIELD1", 8);
    d->Add("P_FIELD2", 8);
    d->Add("P_FIELD3", 10);
    d->Add("SALE_AMT_N12", 12, paRight, '0');
    d->Add("LEVY_TP", 1);
    d->Add("BUSI_TAX_N10", 10, paRight, '0');
    d->Add("CREDIT_DED_CD", 1);
    d->Add("SPACE", 5);
    d->Add("SP_TAX_RATE", 1);
    d->Add("SUMY_MK", 1);
    d->Add("PCTS_MODE", 1);
    d->Add("ENTER", 2);
}
