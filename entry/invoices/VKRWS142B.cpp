/*
 * Writes the tax return media files: for one taxpayer, up to three files of fixed-width records,
 * each from its own table, with one record per row. Three constant tables give the order, width,
 * alignment, fill and source of the fields. The record class, the row filler and the exported
 * functions work from these tables, so a layout is changed in one place. Each export opens its
 * query, stops when there are no rows, and otherwise lets the shared writer ask about an existing
 * file, fill one reused record per row and commit at the end. The filing period comes from a
 * global, not from the rows, so it has to be set before an export runs.
 */
#include "entry/invoices/VKRWS142B.h"

#include "Comm/VkrCommon.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include "entry/shell/vkrDM.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"


#include <cmath>
#include <iterator>
#include <memory>

namespace vkr {

namespace {

// What a field of a return record holds.
enum class Content {
    None,    // not written: the fill character
    Text,    // the column's text
    // Truncation drops the fraction without rounding on either side of zero: 1234.99 gives 1234
    // and -1234.99 gives -1234.
    Zoned,   // the column truncated toward zero, as a signed zoned number
    Integer, // the column's integer value
    // Uses the current floating-point rounding mode, which by default sends ties to the even
    // neighbour: 12.5 gives 12 and 13.5 gives 14.
    Rounded, // the column rounded half to even
    Period,  // the filing period
    // Taken as text from the caller and the same in each record of the file; the row's own column
    // of that name is not used.
    Ratio,   // the taxpayer's non-creditable ratio (adjustment figures)
    AdjTax,  // the taxpayer's adjustment tax, as a signed zoned number
};

// One field of a fixed-width record. The name does two jobs: it identifies the field in the record
// buffer and it is the column looked up in the query, so renaming an entry also changes which
// column feeds it. Names must stay distinct within a layout, which is why the filler fields are
// numbered.
struct ReturnField {
    const char* name;
    // Counted in bytes, so a double-byte Big5 character uses two of them.
    unsigned width;
    TParsingAlignment align;
    // Stands in positions that no value covers, and fills a Content::None field completely.
    char fill;
    Content content;
};

// Layout of the .TET record. The order of the entries is the order in the file, so inserting,
// removing or resizing one moves whatever follows it. The declarant's fields, DECL_MK to
// DECLNT_CER, are filled with blanks, while the other data fields are filled with zeros.
// FLG_DATE_G1 is Content::None, so it goes out as zeros even if the row has a column of that name.
// ENTER must stay last, because the code handles the final entry as the line end.
constexpr ReturnField kTet[] = {
    {"DATA_TP", 1, paLeft, '0', Content::Text},
    {"SPACE1", 2, paLeft, '0', Content::None},
    {"VAT_PFN_X8", 8, paLeft, '0', Content::Text},
    {"BAN", 8, paLeft, '0', Content::Text},
    {"DATA_YYMM_X5", 5, paLeft, '0', Content::Period},
    {"FLG_TMS", 1, paLeft, '0', Content::Text},
    {"VAT_LOSN_X9", 9, paLeft, '0', Content::Text},
    {"SPACE2", 5, paLeft, '0', Content::None},
    {"TOTAL_PAID_MK", 1, paLeft, '0', Content::Text},
    {"SPACE3", 6, paLeft, '0', Content::None},
    {"USE_INVO_COPY_N10", 10, paRight, '0', Content::Integer},
    {"VEV3_TXL_S_AMT", 12, paRight, '0', Content::Zoned},
    {"CV3_TXL_S_AMT", 12, paRight, '0', Content::Zoned},
    {"VCV2_TXL_S_AMT", 12, paRight, '0', Content::Zoned},
    {"N_NV_TXL_S_AMT", 12, paRight, '0', Content::Zoned},
    {"RTN_TXL_S_AMT", 12, paRight, '0', Content::Zoned},
    {"TXL_S_AMT_TOT", 12, paRight, '0', Content::Zoned},
    {"VEV3_TXL_TAX", 10, paRight, '0', Content::Zoned},
    {"CV3_TXL_TAX", 10, paRight, '0', Content::Zoned},
    {"VCV2_TXL_TAX", 10, paRight, '0', Content::Zoned},
    {"N_NV_TXL_TAX", 10, paRight, '0', Content::Zoned},
    {"RTN_TXL_TAX", 10, paRight, '0', Content::Zoned},
    {"TXL_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"NO_USE_INV_AMT", 12, paRight, '0', Content::Zoned},
    {"NO_CS_Z_TAX_S_AMT", 12, paRight, '0', Content::Zoned},
    {"SPACE4", 12, paRight, '0', Content::None},
    {"CS_Z_TAX_S_AMT", 12, paRight, '0', Content::Zoned},
    {"RTN_ZTX_S_AMT", 12, paRight, '0', Content::Zoned},
    {"ZTX_S_AMT_TOT", 12, paRight, '0', Content::Zoned},
    {"VEV3_XMP_S_AMT", 12, paRight, '0', Content::Zoned},
    {"CV3_XMP_S_AMT", 12, paRight, '0', Content::Zoned},
    {"VCV2_XMP_S_AMT", 12, paRight, '0', Content::Zoned},
    {"N_NV_XMP_S_AMT", 12, paRight, '0', Content::Zoned},
    {"RTN_XMP_S_AMT", 12, paRight, '0', Content::Zoned},
    {"XMP_S_AMT_TOT", 12, paRight, '0', Content::Zoned},
    {"SP_ED_P_25_S_AMT", 12, paRight, '0', Content::Zoned},
    {"SP_ED_P_25_TAX", 10, paRight, '0', Content::Zoned},
    {"SP_ED_P_15_S_AMT", 12, paRight, '0', Content::Zoned},
    {"SP_ED_P_15_TAX", 10, paRight, '0', Content::Zoned},
    {"FIP_INVO_S_AMT", 12, paRight, '0', Content::Zoned},
    {"FIP_INVO_TAX", 10, paRight, '0', Content::Zoned},
    {"FIP_NISP_S_AMT", 12, paRight, '0', Content::Zoned},
    {"FIP_NISP_TAX", 10, paRight, '0', Content::Zoned},
    {"REINS_RVNU_S_AMT", 12, paRight, '0', Content::Zoned},
    {"REINS_RVNU_TAX", 10, paRight, '0', Content::Zoned},
    {"EXEMP_RVNU_S_AMT", 12, paRight, '0', Content::Zoned},
    {"SP_RTN_S_AMT", 12, paRight, '0', Content::Zoned},
    {"SP_RTN_S_TAX", 10, paRight, '0', Content::Zoned},
    {"SP_S_AMT_TOT", 12, paRight, '0', Content::Zoned},
    {"SP_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"SALE_AMT_TOTAL", 12, paRight, '0', Content::Zoned},
    {"SALE_LND_AMT", 12, paRight, '0', Content::Zoned},
    {"SALE_OTH_FA_S12", 12, paRight, '0', Content::Zoned},
    {"INVO_PE_AMT", 12, paRight, '0', Content::Zoned},
    {"INVO_FA_AMT", 12, paRight, '0', Content::Zoned},
    {"CV3_PE_AMT", 12, paRight, '0', Content::Zoned},
    {"CV3_FA_AMT", 12, paRight, '0', Content::Zoned},
    {"OTH_PE_AMT", 12, paRight, '0', Content::Zoned},
    {"OTH_FA_AMT", 12, paRight, '0', Content::Zoned},
    {"RTN_PE_AMT", 12, paRight, '0', Content::Zoned},
    {"RTN_FA_AMT", 12, paRight, '0', Content::Zoned},
    {"PE_AMT_TOT", 12, paRight, '0', Content::Zoned},
    {"FA_AMT_TOT", 12, paRight, '0', Content::Zoned},
    {"INVO_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"INVO_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"CV3_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"CV3_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"OTH_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"OTH_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"RTN_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"RTN_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"PE_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"FA_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"PE_PRS_T_AMT", 12, paRight, '0', Content::Zoned},
    {"FA_PRS_T_AMT", 12, paRight, '0', Content::Zoned},
    {"NO_CREDIT_RATE", 3, paRight, '0', Content::Rounded},
    {"PT_CRD_PURCHS", 10, paRight, '0', Content::Zoned},
    {"CS_COLL_PE_AMT", 12, paRight, '0', Content::Zoned},
    {"CS_COLL_FA_AMT", 12, paRight, '0', Content::Zoned},
    {"IM_EXE", 12, paRight, '0', Content::Zoned},
    {"IM_SERV_PRS_AMT", 12, paRight, '0', Content::Zoned},
    {"CS_COLL_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"CS_COLL_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"IM_SERV_PRS_TAX", 10, paRight, '0', Content::Zoned},
    {"SPACE5", 10, paLeft, '0', Content::None},
    {"SPACE6", 10, paLeft, '0', Content::None},
    {"IM_SRV_PYBL_TAX", 10, paRight, '0', Content::Zoned},
    {"TXL_TAX_TOT1", 10, paRight, '0', Content::Zoned},
    {"SPACE7", 10, paLeft, '0', Content::None},
    {"PYBL_SERV_TAX1", 10, paRight, '0', Content::Zoned},
    {"SP_TAX_TOT1", 10, paRight, '0', Content::Zoned},
    {"SUPLE_TAX_S10", 10, paRight, '0', Content::Zoned},
    {"TOT_S10", 10, paRight, '0', Content::Zoned},
    {"PT_CRD_PURCHS_TOT", 10, paRight, '0', Content::Zoned},
    {"LP_ACU_DTN_CREDIT", 10, paRight, '0', Content::Zoned},
    {"SH_REF", 10, paRight, '0', Content::Zoned},
    {"TOT1_S10", 10, paRight, '0', Content::Zoned},
    {"FLG_TAX_S10", 10, paRight, '0', Content::Zoned},
    {"DTN_CREDIT_TAX_S10", 10, paRight, '0', Content::Zoned},
    {"REF_LIMIT_TOT", 10, paRight, '0', Content::Zoned},
    {"ZSP_SH_REF", 10, paRight, '0', Content::Zoned},
    {"ZSP_ACU_DTN_CREDIT", 10, paRight, '0', Content::Zoned},
    {"FLG_DATE_G1", 6, paLeft, '0', Content::None},
    {"SPACE8", 17, paLeft, '0', Content::None},
    {"VAT_FLG_MODE", 1, paLeft, '0', Content::Text},
    {"SPACE9", 1, paLeft, '0', Content::None},
    {"HSN_CD", 1, paLeft, '0', Content::Text},
    {"SPACE10", 6, paLeft, '0', Content::None},
    {"DECL_MK", 1, paLeft, ' ', Content::Text},
    {"DECLNT_IDN", 10, paLeft, ' ', Content::Text},
    {"DECLNT", 12, paLeft, ' ', Content::Text},
    {"DECLNT_TEL", 20, paLeft, ' ', Content::Text},
    {"DECLNT_CER", 50, paLeft, ' ', Content::Text},
    {"FRN_INS_RVNU_AMT", 12, paRight, '0', Content::Zoned},
    {"FRN_ELEVEN_INDUS_AMT", 12, paRight, '0', Content::Zoned},
    {"FRN_OTH_AMT", 12, paRight, '0', Content::Zoned},
    {"FRN_INS_RVNU_TAX", 10, paRight, '0', Content::Zoned},
    {"FRN_ELEVEN_INDUS_TAX", 10, paRight, '0', Content::Zoned},
    {"FRN_OTH_TAX", 10, paRight, '0', Content::Zoned},
    {"SP_BK_5_AMT", 12, paRight, '0', Content::Zoned},
    {"SP_BK_5_TAX", 10, paRight, '0', Content::Zoned},
    {"SPACE11", 4, paLeft, '0', Content::None},
    {"ENTER", 2, paLeft, ' ', Content::None},
};
// Layout of the .T01 record. Widths belong to the layout and not to the name: CS_COLL_PE_TAX takes
// 12 bytes here but 10 in kTet, so an entry cannot be copied from one table to the other without
// checking its width. As in kTet, the last entry is the line end.
constexpr ReturnField kT01[] = {
    {"BAN", 8, paLeft, '0', Content::Text},
    {"DATA_YYMM_X5", 5, paLeft, '0', Content::Period},
    {"FLG_TMS", 1, paLeft, '0', Content::Text},
    {"INVO_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_INV_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_INV_PE_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_INV_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_INV_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_INV_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"INVO_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_INV_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_INV_FA_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_INV_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_INV_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_INV_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"CV3_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_CV3_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_CV3_PE_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_CV3_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_CV3_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_CV3_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"CV3_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_CV3_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_CV3_FA_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_CV3_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_CV3_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_CV3_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"OTH_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_OTH_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_OTH_PE_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_OTH_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_OTH_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_OTH_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"OTH_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_OTH_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_OTH_FA_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_OTH_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_OTH_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_OTH_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"RTN_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_RTN_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_RTN_PE_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_RTN_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_RTN_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_RTN_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"RTN_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"MJTXL_RTN_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_RTN_FA_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_RTN_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_RTN_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_RTN_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"PE_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"MJTXL_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_PE_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_PE_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"FA_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"MJTXL_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_FA_TAX_TOT", 10, paRight, '0', Content::Zoned},
    {"SJXMP_FA_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"PT_CRD_PURCHS", 10, paRight, '0', Content::Zoned},
    {"NO_CREDIT_RATE", 3, paRight, '0', Content::Rounded},
    {"CS_COLL_PE_TAX", 12, paRight, '0', Content::Zoned},
    {"MJTXL_CS_COLL_PE_TAX", 12, paRight, '0', Content::Zoned},
    {"SJXMP_CS_COLL_PE_TOT", 12, paRight, '0', Content::Zoned},
    {"SJXMP_CS_COLL_PE_TAX", 12, paRight, '0', Content::Zoned},
    {"SJXMP_CS_COLL_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_CS_COLL_PE_N_TAX", 10, paRight, '0', Content::Zoned},
    {"SPACE1", 10, paLeft, '0', Content::None},
    {"CS_COLL_FA_TAX", 12, paRight, '0', Content::Zoned},
    {"MJTXL_CS_COLL_FA_TAX", 12, paRight, '0', Content::Zoned},
    {"SJXMP_CS_COLL_FA_TOT", 12, paRight, '0', Content::Zoned},
    {"SJXMP_CS_COLL_FA_TAX", 12, paRight, '0', Content::Zoned},
    {"SJXMP_CS_COLL_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_CS_COLL_FA_N_TAX", 10, paRight, '0', Content::Zoned},
    {"SPACE2", 10, paLeft, '0', Content::None},
    {"SPACE3", 12, paLeft, '0', Content::None},
    {"SPACE4", 12, paLeft, '0', Content::None},
    {"SPACE5", 12, paLeft, '0', Content::None},
    {"SPACE6", 12, paLeft, '0', Content::None},
    {"IM_SERV_PRS_AMT", 12, paRight, '0', Content::Zoned},
    {"MJXMP_IM_SRV_AMT", 12, paRight, '0', Content::Zoned},
    {"MJXMP_IM_SRV_B_AMT", 12, paRight, '0', Content::Zoned},
    {"MJXMP_IM_SRV_C_AMT", 12, paRight, '0', Content::Zoned},
    {"SJXMP_IM_SRV_AMT", 12, paRight, '0', Content::Zoned},
    {"SJXMP_IM_SRV_E_AMT", 12, paRight, '0', Content::Zoned},
    {"SJXMP_IM_SRV_F_AMT", 12, paRight, '0', Content::Zoned},
    {"MJTXL_IM_SRV_AMT", 12, paRight, '0', Content::Zoned},
    {"IM_SRV_PYBL_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_IM_SRV_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_IM_SRV_H_TAX", 10, paRight, '0', Content::Zoned},
    {"MJXMP_IM_SRV_I_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_IM_SRV_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_IM_SRV_K_TAX", 10, paRight, '0', Content::Zoned},
    {"SJXMP_IM_SRV_L_TAX", 10, paRight, '0', Content::Zoned},
    {"VAT_LOSN_X9", 9, paLeft, '0', Content::Text},
    {"SPACE", 3, paLeft, '0', Content::None},
    {"ENTER", 2, paLeft, ' ', Content::None},
};
// Layout of the .T07 record, the only one with Content::Ratio and Content::AdjTax, so its export
// has to hand both texts to WriteRows. It has no Content::Period field: its years and months are
// text columns of the row itself.
constexpr ReturnField kT07[] = {
    {"DATA_BG_YR", 3, paLeft, '0', Content::Text},
    {"DATA_BG_MM", 2, paLeft, '0', Content::Text},
    {"DATA_ED_YR", 3, paLeft, '0', Content::Text},
    {"DATA_ED_MM", 2, paLeft, '0', Content::Text},
    {"DATA_YR", 3, paLeft, '0', Content::Text},
    {"DATA_MM", 2, paLeft, '0', Content::Text},
    {"BAN", 8, paLeft, '0', Content::Text},
    {"HSN_CD", 1, paLeft, '0', Content::Text},
    {"VAT_LOSN_X9", 9, paLeft, '0', Content::Text},
    {"DCRD_MK", 1, paLeft, '0', Content::Text},
    {"BEGIN_DATE", 7, paLeft, '0', Content::Text},
    {"NO_CREDIT_RATE", 3, paRight, '0', Content::Ratio},
    {"ADJ_TAX", 14, paRight, '0', Content::AdjTax},
    {"TXL_S_AMT", 14, paRight, '0', Content::Zoned},
    {"ZTX_S_AMT", 14, paRight, '0', Content::Zoned},
    {"XMP_S_AMT", 14, paRight, '0', Content::Zoned},
    {"SP_TAX_S_AMT", 14, paRight, '0', Content::Zoned},
    {"RATIO_CRD_PURCHS", 14, paRight, '0', Content::Zoned},
    {"PT_CRD_PURCHS", 14, paRight, '0', Content::Zoned},
    {"BUY_SERV_PRS_TAX", 14, paRight, '0', Content::Zoned},
    {"MJTXL_PT_CRD", 14, paRight, '0', Content::Zoned},
    {"SJXMP_FAX", 14, paRight, '0', Content::Zoned},
    {"SJXMP_BUY_SRV_TAX", 14, paRight, '0', Content::Zoned},
    {"BUY_SRV_AMT", 14, paRight, '0', Content::Zoned},
    {"BUY_SRV_PYBL_TAX", 14, paRight, '0', Content::Zoned},
    {"ENTER", 2, paLeft, ' ', Content::None},
};

// A view of one of the constant tables. It owns nothing and can be copied freely, since the tables
// live as long as the program.
struct ReturnLayout {
    const ReturnField* fields;
    std::size_t count;
};

// Compares the extension exactly, with its dot and in upper case. Whatever is neither ".TET" nor
// ".T01" gets the .T07 layout, so a misspelt extension raises no error here.
ReturnLayout LayoutOf(const std::string& ext) {
    if (ext == ".TET") return {kTet, std::size(kTet)};
    if (ext == ".T01") return {kT01, std::size(kT01)};
    return {kT07, std::size(kT07)};
}

// A record buffer of one return layout.
class ReturnRecord : public TCustomInfoParsing {
public:
    // Defines the buffer's fields in table order, which makes their positions agree with those
    // ReturnFieldPlace works out. The layout is kept because Fill needs each field's content kind,
    // which the field definitions do not hold.
    explicit ReturnRecord(const std::string& ext) : layout_(LayoutOf(ext)) {
        for (std::size_t i = 0; i < layout_.count; ++i) {
            const ReturnField& f = layout_.fields[i];
            FieldDefs()->Add(f.name, f.width, f.align, f.fill);
        }
    }
    const ReturnLayout& Layout() const { return layout_; }
    // Must run before each row is filled. The one buffer serves the whole file and Fill skips
    // Content::None fields, so text from the row before has to be cleared here.
    void Reset() {
        SetPlainText(std::string());
        PreparePlainText();
        // The line end goes in after the buffer is prepared, and only here, because Fill stops one
        // field short of it. This relies on the last entry of each layout being the two-byte
        // ENTER.
        Fields()->Fields(Fields()->Count() - 1)->SetPlainText("\r\n");
    }

private:
    ReturnLayout layout_;
};

// A column that is missing from the query and one that is NULL both count as 0, so a numeric field
// still gets a value in either case.
double Number(TField* f) {
    return !f || f->IsNull() ? 0.0 : f->AsFloat();
}

// Fills one record from the current row of q.
void Fill(ReturnRecord& rec, const TDataSet& q, const std::string& ratio, const std::string& adjTax) {
    rec.Reset();
    const ReturnLayout& l = rec.Layout();
    // Leaves out the last field, whose CR LF Reset has already written.
    for (std::size_t i = 0; i + 1 < l.count; ++i) {
        const ReturnField& f = l.fields[i];
        TParsingField* pf = rec.FieldByName(f.name);
        // May be null, since a layout can name a field the table lacks. Text then becomes empty
        // and numbers become 0, so a missing column does not stop the export or show up as an
        // error.
        TField* col = q.FindField(f.name);
        switch (f.content) {
        case Content::None:
            break;
        case Content::Text: {
            std::string t = col ? col->AsString() : std::string();
            // Cut with Big5Prefix and not with substr, because a plain cut at the byte width could
            // split a two-byte character. With a width of 12, for instance, a character that
            // starts at byte 12 would lose its second half.
            if (t.size() > f.width) t = std::string(Big5Prefix(t, f.width));
            pf->SetPlainText(t);
            break;
        }
        case Content::Zoned:
            pf->SetPlainText(deSigned(static_cast<std::int64_t>(std::trunc(Number(col)))));
            break;
        case Content::Integer:
            pf->SetPlainText(std::to_string(static_cast<std::int64_t>(std::trunc(Number(col)))));
            break;
        case Content::Rounded:
            pf->SetPlainText(std::to_string(std::llrint(Number(col))));
            break;
        case Content::Period:
            // The same for each row, whatever period the row itself carries. At most the first
            // five characters are used; a shorter period text is passed on as it is.
            pf->SetPlainText(gDATAYM.substr(0, 5));
            break;
        case Content::Ratio:
            pf->SetPlainText(ratio);
            break;
        case Content::AdjTax: {
            double v = 0;
            try {
                // The adjustment tax arrives as text. Blank or unreadable text makes the
                // conversion throw and is written as 0, so it does not end the export; "-1250.9"
                // is truncated to -1250 like the other zoned amounts.
                v = StrToFloat(TrimBlanks(adjTax));
            } catch (const std::exception&) {
                v = 0;
            }
            pf->SetPlainText(deSigned(static_cast<std::int64_t>(std::trunc(v))));
            break;
        }
        }
    }
}

// Only an explicit Yes counts as consent. Any other way of leaving the dialog is treated as No,
// which leads to the existing file being kept under its old name.
bool AskReplace(const std::string& text) {
    return MessageDlgCaption(text, B5("警告訊息"), mtWarning, mbYesNo) == mrYes;
}

// Writes the rows of q into path; with an existing file Yes replaces it and No
// keeps it as the old file first. Returns the rename note.
std::string WriteRows(TQuery& q, const std::string& path, const std::string& oldPath,
                      const std::string& oldName, const std::string& question, const std::string& ext,
                      const std::string& ratio = {}, const std::string& adjTax = {}) {
    // Stays empty when there was no file, when the user chose to replace it, or when the move did
    // not succeed, so callers can report a rename simply by testing for text.
    std::string note;
    if (!ExistingFile(path).empty() && !AskReplace(question))
        if (MoveOver(path, oldPath)) note = B5("原檔案已更名為:") + oldName;
    // The extension picks the layout and must match the rows in q. The ratio and adjTax arguments
    // matter only for .T07, as the other two layouts have no field that reads them.
    ReturnRecord rec(ext);
    MediaFileWriter out;
    out.Open(path);
    // Starts at the row the query stands on, without going back to the first. Callers check Eof
    // beforehand, so a taxpayer without rows never gets an empty file.
    for (; !q.Eof(); q.Next()) {
        Fill(rec, q, ratio, adjTax);
        out.Write(rec.PlainText());
    }
    // Reached only when the last row has been written. An exception in the loop leaves the
    // function before this, with the new file uncommitted.
    out.Commit();
    return note;
}

// The statement must contain the parameter PBAN and no other that needs a value. Binding the BAN
// keeps it out of the SQL text. The callers trim the column but not the argument, so the BAN has
// to be passed without padding.
void OpenRows(TQuery& q, const std::string& sql, const std::string& ban) {
    q.DatabaseName = "VKRWIN";
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.ParamByName("PBAN").SetAsString(ban);
    q.Open();
}

} // namespace

// Length of a record without its CR LF, as the loop stops before ENTER. For .T07 the first twelve
// fields take 44 bytes and the thirteen amounts of 14 take 182, which gives 226; the line in the
// file is two bytes longer.
unsigned ReturnRecordLength(const std::string& ext) {
    ReturnLayout l = LayoutOf(ext);
    unsigned n = 0;
    for (std::size_t i = 0; i + 1 < l.count; ++i)
        n += l.fields[i].width;
    return n;
}

// Finds a field by adding up the widths before it. Positions count from 1: in .T07 the six date
// parts take 3+2+3+2+3+2 = 15 bytes, so BAN starts at 16 with width 8. For an unknown name it
// returns false and leaves start and width untouched, so callers must test the result before using
// them.
bool ReturnFieldPlace(const std::string& ext, const std::string& name, unsigned& start, unsigned& width) {
    ReturnLayout l = LayoutOf(ext);
    unsigned pos = 1;
    for (std::size_t i = 0; i < l.count; ++i) {
        if (name == l.fields[i].name) {
            start = pos;
            width = l.fields[i].width;
            return true;
        }
        pos += l.fields[i].width;
    }
    return false;
}

// Gives another parser the same fields as ReturnRecord, including the line end, so that positions
// agree. With blankFill only the fill character changes to a blank; widths and alignment stay as
// in the table.
void AddReturnFields(TCustomInfoParsing& p, const std::string& ext, bool blankFill) {
    ReturnLayout l = LayoutOf(ext);
    for (std::size_t i = 0; i < l.count; ++i)
        p.FieldDefs()->Add(l.fields[i].name, l.fields[i].width, l.fields[i].align, blankFill ? ' ' : l.fields[i].fill);
}

// Turns the master record's mark into the code stored in the adjustment table. The comparison is
// exact, so a lower-case, padded or empty mark gives an empty code.
std::string FnDcrdMk(const std::string& PsDcrdMk) {
    if (PsDcrdMk == "Y") return "0";
    if (PsDcrdMk == "N") return "1";
    return "";
}

// LastMessage holds only the newest text. After a rename the end-of-file text follows at once and
// overwrites the note, so a caller that wants both has to listen through OnMessage, which may be
// left unset.
void TReturnExport::Message(const std::string& text) {
    LastMessage = text;
    if (OnMessage) OnMessage(text);
}

// The list for a run over all taxpayers. It is read from the return table alone, so a BAN that
// occurs only in the deduction or adjustment table is not visited by such a run. Trimming before
// DISTINCT merges BANs that differ only in their padding.
std::vector<std::string> TReturnExport::ReturnBans() {
    TQuery q;
    q.DatabaseName = "VKRWIN";
    q.SQL.Add("SELECT DISTINCT TRIM(BAN) AS BAN FROM VKRDB1_TAX_RTN ORDER BY 1");
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next())
        out.push_back(q.FieldByName("BAN")->AsString());
    return out;
}

void TReturnExport::TranDataTAX_RTN(const std::string& BAN) {
    TQuery q;
    OpenRows(q, "SELECT * FROM VKRDB1_TAX_RTN WHERE TRIM(BAN) = :PBAN ORDER BY FLG_TMS", BAN);
    // The return is the main file, so its absence is reported. The other two exports end silently
    // when they find no rows. LastMessage is not changed here, and RunReturnExport still goes on
    // to the other two files.
    if (q.Eof()) {
        MessageDlgCaption("[" + BAN + "]\r" + GetError("ERR2208"), B5("錯誤訊息"), mtInformation, mbOK);
        return;
    }
    const std::string path = JoinPath(Dir, BAN + ".TET");
    std::string note = WriteRows(q, path, JoinPath(Dir, BAN + "old.TET"), BAN + "old.TET",
                                 path + "\r" + GetError("WRM2004"), ".TET");
    if (!note.empty()) Message(note);
    Message("[" + BAN + "]" + GetError("INF0101"));
}

void TReturnExport::TranDataDEDU(const std::string& BAN) {
    TQuery q;
    OpenRows(q, "SELECT * FROM VKRDB1_DEDUCT WHERE TRIM(BAN) = :PBAN ORDER BY FLG_TMS", BAN);
    // Having no deduction rows is an ordinary case: no message, no file, and a file from an
    // earlier run stays as it is.
    if (q.Eof()) return;
    const std::string path = JoinPath(Dir, BAN + ".T01");
    std::string note = WriteRows(q, path, JoinPath(Dir, BAN + "old.T01"), BAN + "old.T01",
                                 path + "\r" + GetError("WRM2004"), ".T01");
    if (!note.empty()) Message(note);
    Message("[" + BAN + "]" + GetError("INF0101"));
}

void TReturnExport::TranDataADJU_TAX(const std::string& BAN) {
    // Without master data there is no deduction mark: no file.
    std::unique_ptr<TBanRec> rec = GetBanRec(BAN);
    if (!rec) return;
    // Selects the rows below and also decides which of the two calculations supplies the ratio and
    // the tax.
    const std::string mark = FnDcrdMk(rec->DCRD_MK);
    TQuery q;
    q.DatabaseName = "VKRWIN";
    // Does not go through OpenRows, because this statement has a second parameter to bind before
    // it is opened.
    q.SQL.Add(
        "SELECT * FROM VKRDB1_ADJU_TAX WHERE TRIM(BAN) = :PBAN AND DCRD_MK = :MK ORDER BY DATA_YR, DATA_MM");
    q.ParamByName("PBAN").SetAsString(BAN);
    q.ParamByName("MK").SetAsString(mark);
    q.Open();
    // Checked before the figures are fetched, so GetAdjuTaxA and GetAdjuTaxB are called only for a
    // taxpayer that has rows to write.
    if (q.Eof()) return;
    std::string ratio, adjTax;
    // A master mark of "Y" gives "0" and takes the A figures; "N", and any mark FnDcrdMk does not
    // know, takes the B figures. They are fetched once per taxpayer, so each record of the file
    // carries the same ratio and adjustment tax, even when the rows cover several months.
    if (mark == "0") {
        auto a = GetAdjuTaxA(BAN);
        ratio = a->sNoCreditRate;
        adjTax = a->sAdjTax;
    } else {
        auto b = GetAdjuTaxB(BAN);
        ratio = b->sNoCreditRate;
        adjTax = b->sAdjTax;
    }
    const std::string path = JoinPath(Dir, BAN + ".T07");
    std::string note = WriteRows(q, path, JoinPath(Dir, BAN + "old.T07"), BAN + "old.T07",
                                 path + "\r" + B5("此營業人之稅額調整表媒體檔已經存在，是否覆蓋原有檔案？"),
                                 ".T07", ratio, adjTax);
    if (!note.empty()) Message(note);
    Message("[" + BAN + "]" + GetError("INF0101"));
}

void RunReturnExport(TReturnExport& exporter, const std::string& BAN) {
    // Shows the closing message from a destructor, so it also appears when an exception unwinds
    // out of the loop. It must be declared before the loop and stay a named object; an unnamed
    // temporary would show the message before any work was done.
    struct EndMessage {
        ~EndMessage() { ShowMessage(B5("轉檔作業結束")); }
    } end;
    // Only the length is tested: 8 characters mean one taxpayer, known or not, while an empty or
    // partial BAN starts a run over the whole list. An exception for one taxpayer ends the run, so
    // those after it are not exported, while files already committed remain.
    for (const std::string& b :
         BAN.size() == 8 ? std::vector<std::string>{BAN} : TReturnExport::ReturnBans()) {
        exporter.TranDataTAX_RTN(b);
        exporter.TranDataDEDU(b);
        exporter.TranDataADJU_TAX(b);
    }
}

} // namespace vkr
