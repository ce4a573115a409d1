#pragma once
// Row validation and small computations of the refund lists: the zero-rate
// sales list, the fixed-asset refund list and the court-auction evidence.
// The rules are methods of TdmVKR (vkrDM.h); the routines here hold no state.
// Texts are Big5.

#include "Comm/VkrCommonErrors.h"

#include <memory>
#include <string>
#include <vector>

// One fixed-asset refund record; every field holds at most its capacity.
class TFARRec528 {
public:
    std::string BL_YR;            // 3
    std::string BL_MM;            // 2
    std::string HSN_CD;           // 1
    std::string BAN;              // 8
    std::string VAT_LOSN_X9;      // 9
    std::string INVO_DATE;        // 7
    std::string INVO_TRACK_NO;    // 14
    std::string FA_REF_NM;        // 150
    std::string FA_REF_QTY;       // 12
    std::string FA_REF_AMT;       // 12: summed over the invoice
    std::string FA_REF_TAX;       // 10: summed over the invoice
    std::string FA_REF_AMT_Singl; // 12: this record's amount
    std::string FA_REF_TAX_Singl; // 10: this record's tax
};

// Splits a tax-inclusive amount of formats 22 and 27 (5 %) when no tax is given.
void PdSetValue_T08_AMTandTAX(double& PcAMT, double& PcTAX, const std::string& PsFORMAT_CD);
// Reads a record of 528 or 524 characters (PiRecLen gets the length, 0 for any
// other). With stlRec, the amount and tax are summed over every line of the
// list that belongs to the same invoice.
std::unique_ptr<TFARRec528> FnGetFARRec(const std::string& sRec, int& PiRecLen,
                                        const std::vector<std::string>* stlRec);
// The tax inside an auction amount; the purchase amount without it ("0" when
// negative).
std::string FnCalPRS_TAX(const std::string& PsAUC_AMT);
std::string FnCalPRS_AMT(const std::string& PsAUC_AMT, const std::string& PsPRS_TAX);
