/*
 * Three fixed tables tie the box numbers of the return forms to a column of the return row and to
 * a page caption. Each table is a static local, built on the first call and handed out by const
 * reference, so callers share one copy they cannot alter. The 401 and 404 tables are written out
 * in full, while the 403 table is computed from the 401 table plus its own rows. An edit to a 401
 * box therefore reaches 403 as well, unless 403 has its own row for that number, and it leaves 404
 * alone.
 */
#include "entry/invoices/ReturnLists.h"

// The boxes of the three return forms: box number, column of the return
// row and the entry form's page the box is keyed on, in the order of the
// forms.

namespace vkr {

// The rows are not in number order: 78 to 81 stand between 39 and 40, and 82 closes the list, so a
// search by box number has to scan. Column names are in mixed case, as with cv3_txl_tax beside
// CV3_TXL_S_AMT.
const std::vector<ReturnBox>& ReturnBoxes401() {
    static const std::vector<ReturnBox> boxes = {
        {0, "USE_INVO_COPY_N10", "表頭"},
        {1, "VEV3_TXL_S_AMT", "銷項"},
        {2, "VEV3_TXL_TAX", "銷項"},
        {5, "CV3_TXL_S_AMT", "銷項"},
        {6, "cv3_txl_tax", "銷項"},
        {7, "NO_CS_Z_TAX_S_AMT", "銷項"},
        {9, "VCV2_TXL_S_AMT", "銷項"},
        {10, "VCV2_TXL_TAX", "銷項"},
        {13, "N_NV_TXL_S_AMT", "銷項"},
        {14, "N_NV_TXL_TAX", "銷項"},
        {15, "CS_Z_TAX_S_AMT", "銷項"},
        {17, "RTN_TXL_S_AMT", "銷項"},
        {18, "RTN_TXL_TAX", "銷項"},
        {19, "RTN_ZTX_S_AMT", "銷項"},
        {21, "TXL_S_AMT_TOT", "銷項"},
        {22, "TXL_TAX_TOT", "銷項"},
        {23, "ZTX_S_AMT_TOT", "銷項"},
        {25, "SALE_AMT_TOTAL", "銷項"},
        {27, "SALE_OTH_FA_S12", "銷項"},
        {28, "INVO_PE_AMT", "進項"},
        {29, "INVO_PE_TAX", "進項"},
        {30, "INVO_FA_AMT", "進項"},
        {31, "INVO_FA_TAX", "進項"},
        {32, "CV3_PE_AMT", "進項"},
        {33, "cv3_pe_tax", "進項"},
        {34, "CV3_FA_AMT", "進項"},
        {35, "cv3_fa_tax", "進項"},
        {36, "OTH_PE_AMT", "進項"},
        {37, "oth_pe_tax", "進項"},
        {38, "OTH_FA_AMT", "進項"},
        {39, "oth_fa_tax", "進項"},
        {78, "CS_COLL_PE_AMT", "進項"},
        {79, "CS_COLL_PE_TAX", "進項"},
        {80, "CS_COLL_FA_AMT", "進項"},
        {81, "CS_COLL_FA_TAX", "進項"},
        {40, "RTN_PE_AMT", "進項"},
        {41, "RTN_PE_TAX", "進項"},
        {42, "RTN_FA_AMT", "進項"},
        {43, "RTN_FA_TAX", "進項"},
        {44, "PE_AMT_TOT", "進項"},
        {45, "pe_tax_tot", "進項"},
        {46, "FA_AMT_TOT", "進項"},
        {47, "FA_TAX_TOT", "進項"},
        {48, "PE_PRS_T_AMT", "進項"},
        {49, "FA_PRS_T_AMT", "進項"},
        {73, "im_exe", "進口貨物及國外勞務"},
        {74, "im_serv_prs_amt", "進口貨物及國外勞務"},
        {101, "TXL_TAX_TOT1", "稅額計算"},
        {107, "pt_crd_purchs_tot", "稅額計算"},
        {108, "lp_acu_dtn_credit", "稅額計算"},
        {110, "tot1_s10", "稅額計算"},
        {111, "flg_tax_s10", "稅額計算"},
        {112, "dtn_credit_tax_s10", "稅額計算"},
        {113, "ref_limit_tot", "稅額計算"},
        {114, "zsp_sh_ref", "稅額計算"},
        {115, "ZSP_ACU_DTN_CREDIT", "稅額計算"},
        {82, "NO_USE_INV_AMT", "免開立發票銷售額"},
    };
    return boxes;
}

// The result is the 401 list without the numbers found in own, then own as it stands. Box 111 is
// the one number in both, so of 57 rows 56 are kept, and with the 32 of own the form has 88.
const std::vector<ReturnBox>& ReturnBoxes403() {
    // The 401 boxes the 403 form keeps, then the boxes the 403 form adds or
    // places otherwise.
    static const std::vector<ReturnBox> own = {
        {4, "VEV3_XMP_S_AMT", "免稅銷售額"},
        {8, "CV3_XMP_S_AMT", "免稅銷售額"},
        {12, "VCV2_XMP_S_AMT", "免稅銷售額"},
        {16, "N_NV_XMP_S_AMT", "免稅銷售額"},
        {20, "RTN_XMP_S_AMT", "免稅銷售額"},
        {24, "XMP_S_AMT_TOT", "免稅銷售額"},
        {52, "SP_ED_P_25_S_AMT", "銷項(特種稅額)"},
        {53, "SP_ED_P_25_TAX", "銷項(特種稅額)"},
        {54, "SP_ED_P_15_S_AMT", "銷項(特種稅額)"},
        {55, "SP_ED_P_15_TAX", "銷項(特種稅額)"},
        {84, "SP_BK_5_AMT", "銷項(特種稅額)"},
        {85, "SP_BK_5_TAX", "銷項(特種稅額)"},
        {56, "FIP_INVO_S_AMT", "銷項(特種稅額)"},
        {57, "FIP_INVO_TAX", "銷項(特種稅額)"},
        {60, "REINS_RVNU_S_AMT", "銷項(特種稅額)"},
        {61, "REINS_RVNU_TAX", "銷項(特種稅額)"},
        {62, "EXEMP_RVNU_S_AMT", "銷項(特種稅額)"},
        {63, "SP_RTN_S_AMT", "銷項(特種稅額)"},
        {64, "SP_RTN_S_TAX", "銷項(特種稅額)"},
        {65, "SP_S_AMT_TOT", "銷項(特種稅額)"},
        {66, "SP_TAX_TOT", "銷項(特種稅額)"},
        {26, "SALE_LND_AMT", "銷項"},
        {50, "no_credit_rate", "扣抵計算"},
        {51, "PT_CRD_PURCHS", "扣抵計算"},
        {75, "im_serv_prs_tax", "進口貨物及國外勞務"},
        {76, "IM_SRV_PYBL_TAX", "進口貨物及國外勞務"},
        {103, "pybl_serv_tax1", "稅額計算"},
        {104, "SP_TAX_TOT1", "稅額計算"},
        {105, "suple_tax_s10", "稅額計算"},
        {106, "TOT_S10", "稅額計算"},
        {109, "sh_ref", "稅額計算"},
        {111, "FLG_TAX_S10", "稅額計算"},
    };
    static const std::vector<ReturnBox> boxes = [] {
        std::vector<ReturnBox> out;
        for (const ReturnBox& b : ReturnBoxes401()) {
            // A number present in own drops the 401 row. Without this test box 111 would be listed
            // twice, once from each table.
            bool replaced = false;
            for (const ReturnBox& o : own)
                replaced = replaced || o.Box == b.Box;
            if (!replaced) out.push_back(b);
        }
        // The own rows go behind the kept ones, so box 111 ends up last instead of between 110 and
        // 112.
        out.insert(out.end(), own.begin(), own.end());
        return out;
    }();
    return boxes;
}

// Boxes 74 and 76 carry another page caption here than in the 401 and 403 tables, and the
// special-tax caption is written without brackets. A caption therefore belongs to a box of one
// form and must not be looked up by number alone. Boxes 58, 59 and 67 to 72 occur in this table
// only.
const std::vector<ReturnBox>& ReturnBoxes404() {
    static const std::vector<ReturnBox> boxes = {
        {0, "USE_INVO_COPY_N10", "表頭"},
        {52, "SP_ED_P_25_S_AMT", "銷項特種稅額"},
        {53, "SP_ED_P_25_TAX", "銷項特種稅額"},
        {54, "SP_ED_P_15_S_AMT", "銷項特種稅額"},
        {55, "SP_ED_P_15_TAX", "銷項特種稅額"},
        {84, "SP_BK_5_AMT", "銷項特種稅額"},
        {85, "SP_BK_5_TAX", "銷項特種稅額"},
        {56, "FIP_INVO_S_AMT", "銷項特種稅額"},
        {57, "FIP_INVO_TAX", "銷項特種稅額"},
        {58, "FIP_NISP_S_AMT", "銷項特種稅額"},
        {59, "FIP_NISP_TAX", "銷項特種稅額"},
        {60, "REINS_RVNU_S_AMT", "銷項特種稅額"},
        {61, "REINS_RVNU_TAX", "銷項特種稅額"},
        {62, "EXEMP_RVNU_S_AMT", "銷項特種稅額"},
        {63, "SP_RTN_S_AMT", "銷項特種稅額"},
        {64, "SP_RTN_S_TAX", "銷項特種稅額"},
        {65, "SP_S_AMT_TOT", "銷項特種稅額"},
        {66, "SP_TAX_TOT", "銷項特種稅額"},
        {67, "FRN_INS_RVNU_AMT", "購買國外勞務項目"},
        {68, "FRN_INS_RVNU_TAX", "購買國外勞務項目"},
        {69, "FRN_ELEVEN_INDUS_AMT", "購買國外勞務項目"},
        {70, "FRN_ELEVEN_INDUS_TAX", "購買國外勞務項目"},
        {71, "FRN_OTH_AMT", "購買國外勞務項目"},
        {72, "FRN_OTH_TAX", "購買國外勞務項目"},
        {74, "IM_SERV_PRS_AMT", "購買國外勞務項目"},
        {76, "IM_SRV_PYBL_TAX", "購買國外勞務項目"},
        {111, "FLG_TAX_S10", "其他"},
    };
    return boxes;
}

} // namespace vkr
