/*
 * Turns the text of a return record into a vector indexed by box number. One table ties each
 * element to its field name, and both the name lookup and the vector builder walk it, so the two
 * cannot disagree. A caller gets a buffer from NewReturnRecord, loads a record's text into it and
 * passes it to InitTAX_RTN, or takes single fields unconverted with Raw.
 */
#include "check/returns/ReturnBoxMap.h"

#include "Comm/VkrCommonText.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/VKRWS142B.h"

namespace chk {

namespace {

// Pairs an index of the box vector with the record field that fills it. The indexes need not be
// consecutive, because the order of the entries is the reading order.
struct BoxEntry {
    int element;
    const char* field;
};

// In the order the fields are read: the first faulty field reported is the
// first of this list.
constexpr BoxEntry kBoxes[] = {
    {1, "VEV3_TXL_S_AMT"},
    {5, "CV3_TXL_S_AMT"},
    {9, "VCV2_TXL_S_AMT"},
    {13, "N_NV_TXL_S_AMT"},
    {17, "RTN_TXL_S_AMT"},
    {21, "TXL_S_AMT_TOT"},
    {2, "VEV3_TXL_TAX"},
    {6, "CV3_TXL_TAX"},
    {10, "VCV2_TXL_TAX"},
    {14, "N_NV_TXL_TAX"},
    {18, "RTN_TXL_TAX"},
    {22, "TXL_TAX_TOT"},
    {7, "NO_CS_Z_TAX_S_AMT"},
    {15, "CS_Z_TAX_S_AMT"},
    {19, "RTN_ZTX_S_AMT"},
    {23, "ZTX_S_AMT_TOT"},
    {4, "VEV3_XMP_S_AMT"},
    {8, "CV3_XMP_S_AMT"},
    {12, "VCV2_XMP_S_AMT"},
    {16, "N_NV_XMP_S_AMT"},
    {20, "RTN_XMP_S_AMT"},
    {24, "XMP_S_AMT_TOT"},
    {52, "SP_ED_P_25_S_AMT"},
    {53, "SP_ED_P_25_TAX"},
    {54, "SP_ED_P_15_S_AMT"},
    {55, "SP_ED_P_15_TAX"},
    {56, "FIP_INVO_S_AMT"},
    {57, "FIP_INVO_TAX"},
    {58, "FIP_NISP_S_AMT"},
    {59, "FIP_NISP_TAX"},
    {60, "REINS_RVNU_S_AMT"},
    {61, "REINS_RVNU_TAX"},
    {62, "EXEMP_RVNU_S_AMT"},
    {63, "SP_RTN_S_AMT"},
    {64, "SP_RTN_S_TAX"},
    {65, "SP_S_AMT_TOT"},
    {66, "SP_TAX_TOT"},
    {25, "SALE_AMT_TOTAL"},
    {26, "SALE_LND_AMT"},
    {27, "SALE_OTH_FA_S12"},
    {28, "INVO_PE_AMT"},
    {30, "INVO_FA_AMT"},
    {32, "CV3_PE_AMT"},
    {34, "CV3_FA_AMT"},
    {36, "OTH_PE_AMT"},
    {38, "OTH_FA_AMT"},
    {78, "CS_COLL_PE_AMT"},
    {80, "CS_COLL_FA_AMT"},
    {40, "RTN_PE_AMT"},
    {42, "RTN_FA_AMT"},
    {44, "PE_AMT_TOT"},
    {46, "FA_AMT_TOT"},
    {29, "INVO_PE_TAX"},
    {31, "INVO_FA_TAX"},
    {33, "CV3_PE_TAX"},
    {35, "CV3_FA_TAX"},
    {37, "OTH_PE_TAX"},
    {39, "OTH_FA_TAX"},
    {79, "CS_COLL_PE_TAX"},
    {81, "CS_COLL_FA_TAX"},
    {41, "RTN_PE_TAX"},
    {43, "RTN_FA_TAX"},
    {45, "PE_TAX_TOT"},
    {47, "FA_TAX_TOT"},
    {48, "PE_PRS_T_AMT"},
    {49, "FA_PRS_T_AMT"},
    {50, "NO_CREDIT_RATE"},
    {51, "PT_CRD_PURCHS"},
    {84, "SP_BK_5_AMT"},
    {85, "SP_BK_5_TAX"},
    {73, "IM_EXE"},
    {74, "IM_SERV_PRS_AMT"},
    {75, "IM_SERV_PRS_TAX"},
    {76, "IM_SRV_PYBL_TAX"},
    {101, "TXL_TAX_TOT1"},
    {67, "FRN_INS_RVNU_AMT"},
    {68, "FRN_INS_RVNU_TAX"},
    {69, "FRN_ELEVEN_INDUS_AMT"},
    {70, "FRN_ELEVEN_INDUS_TAX"},
    {71, "FRN_OTH_AMT"},
    {72, "FRN_OTH_TAX"},
    {103, "PYBL_SERV_TAX1"},
    {104, "SP_TAX_TOT1"},
    {105, "SUPLE_TAX_S10"},
    {106, "TOT_S10"},
    {107, "PT_CRD_PURCHS_TOT"},
    {108, "LP_ACU_DTN_CREDIT"},
    {109, "SH_REF"},
    {110, "TOT1_S10"},
    {111, "FLG_TAX_S10"},
    {112, "DTN_CREDIT_TAX_S10"},
    {113, "REF_LIMIT_TOT"},
    {114, "ZSP_SH_REF"},
    {115, "ZSP_ACU_DTN_CREDIT"},
    {116, "NO_USE_INV_AMT"},
};

} // namespace

const char* BoxField(int element) {
    for (const BoxEntry& b : kBoxes)
        if (b.element == element) return b.field;
    // Elements without an entry, such as 3, 77 or the derived 117, end here.
    return "";
}

TRtn InitTAX_RTN(const TCustomInfoParsing& reader) {
    // Elements the table does not name stay 0, so a caller can index from 0 to 117 without
    // checking for gaps.
    TRtn out(118, 0);
    for (const BoxEntry& b : kBoxes)
        out[b.element] = unSigned(reader.FieldByName(b.field)->PlainText());
    // The sum needs both boxes, so it follows the loop: 1000 in box 48 and 500 in box 49 give 1500
    // here.
    out[117] = out[48] + out[49];
    return out;
}

// The caller owns the buffer, which has its fields laid out but no record text put in here.
std::unique_ptr<TCustomInfoParsing> NewReturnRecord(const std::string& ext) {
    auto rec = std::make_unique<TCustomInfoParsing>();
    vkr::AddReturnFields(*rec, ext, true);
    return rec;
}

std::string Raw(const TCustomInfoParsing& rec, const char* field) {
    // A misspelt field name raises the buffer's error instead of reading as blank.
    return rec.FieldByName(field)->PlainText();
}

} // namespace chk
