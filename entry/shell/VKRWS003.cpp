/*
 * Creates the tables of the period database from column lists compiled into the program. A
 * one-letter code picks an entry of kPeriodTables through Find; CreateTableStatements turns the
 * entry into SQL text, with ColumnLine writing one line per column, and CreateTable runs the
 * statements in order on one query. CreateAllTable does this for a fixed list of codes. Nothing
 * here drops an existing table or looks for one before creating it.
 */
#include "entry/shell/VKRWS003.h"

#include <iterator>

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "platform/bde/DBTables.h"
#include "Comm/VkrFolders.h"

namespace {

// Both strings go into the SQL as they stand, so the type must be valid Local SQL, width included;
// nothing checks it before the database does.
struct Col {
    const char* name;
    const char* type;
};

// Holds plain pointers to constant arrays and literals that live as long as the program. A pointer
// does not know its array's length, which is why count travels with cols.
struct PeriodTable {
    char code;
    const char* name;
    const Col* cols;
    size_t count;
    const char* key; // primary key columns, or null for a table without key
};

// The entries are in the order of the table's columns. Paradox wants the primary key columns first
// and in key order, so BAN and SERIAL_NO_N7 must stay at the head, as the key columns do in the
// other keyed lists.
constexpr Col kBuysaleCols[] = {
    {"BAN", "Char(8)"},           {"SERIAL_NO_N7", "Numeric"},    {"FORMAT_CD", "Char(2)"},
    {"INVO_TRACK", "Char(2)"},    {"INVO_B_NO", "Char(8)"},       {"INVO_E_NO", "Char(8)"},
    {"BUYER_BAN", "Char(8)"},     {"SELLER_BAN", "Char(8)"},      {"SUMY_COPY", "Integer"},
    {"OTH_VOUCH_NO", "Char(10)"}, {"CS_COLL_VAT_NO", "Char(14)"}, {"SALE_AMT_N12", "Numeric"},
    {"LEVY_TP", "Char(1)"},       {"BUSI_TAX_N10", "Numeric"},    {"CREDIT_DED_CD", "Char(1)"},
    {"SP_TAX_RATE", "Char(1)"},   {"SUMY_MK", "Char(1)"},         {"PCTS_MODE", "Char(1)"},
    {"VAT_LOSN_X9", "Char(9)"},   {"DATA_YYMM_X5", "Char(5)"},    {"CREATE_DATE", "Char(7)"},
    {"INVO_TYPE", "Char(1)"},     {"PUB_INVO_MK", "Char(1)"},
};
constexpr const char* kBuysaleKey = "BAN, SERIAL_NO_N7";
// Six columns of BUYSALE with the same types. There is no key, so rows may repeat the same BAN and
// SERIAL_NO_N7.
constexpr Col kBuysaletempCols[] = {
    {"BAN", "Char(8)"},       {"SERIAL_NO_N7", "Numeric"}, {"INVO_TRACK", "Char(2)"},
    {"INVO_B_NO", "Char(8)"}, {"INVO_E_NO", "Char(8)"},    {"LEVY_TP", "Char(1)"},
};
constexpr Col kTxttpCols[] = {
    {"BAN", "Char(8)"},          {"SERIAL_NO_N7", "Numeric"}, {"FORMAT_CD", "Char(2)"},
    {"INVO_TRACK", "Char(2)"},   {"INVO_B_NO", "Char(8)"},    {"INVO_E_NO", "Char(8)"},
    {"SALE_AMT_N12", "Numeric"}, {"SALE_AMT", "Numeric"},     {"BUSI_TAX_N10", "Numeric"},
    {"SUMY_MK", "Char(1)"},      {"DATA_YYMM_X5", "Char(5)"},
};
constexpr const char* kTxttpKey = "BAN, SERIAL_NO_N7";
constexpr Col kT03tpCols[] = {
    {"BAN", "Char(8)"},        {"SERIAL_NO_N7", "Numeric"}, {"DATA_YYMM_X5", "Char(5)"},
    {"INVO_TRACK", "Char(2)"}, {"INVO_NO", "Char(8)"},      {"SALE_AMT", "Numeric"},
    {"S_ITEM_TAX", "Numeric"}, {"PRS_AMT", "Numeric"},      {"PT_CRD_PURCHS", "Numeric"},
    {"CHKTMS", "Numeric"},     {"ERRNUM", "Char(128)"},
};
constexpr const char* kT03tpKey = "BAN, SERIAL_NO_N7";
// The nine-character column is VAT_LOSN here but VAT_LOSN_X9 in the other lists that have it, so
// SQL shared between tables has to allow for both names.
constexpr Col kMotoprsCols[] = {
    {"BAN", "Char(8)"},
    {"SERIAL_NO_N7", "Numeric"},
    {"VAT_LOSN", "Char(9)"},
    {"HSN_CD", "Char(1)"},
    {"DATA_YYMM_X5", "Char(5)"},
    {"INVO_TRACK", "Char(2)"},
    {"INVO_NO", "Char(8)"},
    {"CAR_NO", "Char(10)"},
    {"INVO_DATE", "Char(7)"},
    {"SALE_AMT", "Numeric"},
    {"S_ITEM_TAX", "Numeric"},
    {"O_C_OWNER_BAN", "Char(10)"},
    {"O_C_OWNER_NAME", "Char(16)"},
    {"BUY_DATE", "Char(7)"},
    {"BUYER_AMT", "Numeric"},
    {"PRS_AMT", "Numeric"},
    {"PRS_TAX", "Numeric"},
    {"PT_CRD_PURCHS", "Numeric"},
    {"VOUCH_TP", "Char(1)"},
    {"OTH_VOUCH_NM", "Char(20)"},
    {"CAR_TYPE", "Char(1)"},
    {"CREATE_DATE", "Char(7)"},
};
constexpr const char* kMotoprsKey = "BAN, SERIAL_NO_N7";
constexpr Col kBuyInvoCols[] = {
    {"INVO_TRACK", "Char(2)"}, {"INVO_B_NO", "Char(8)"},  {"INVO_E_NO", "Char(8)"}, {"BAN", "Char(8)"},
    {"FORMAT_CD", "Char(2)"},  {"OVER_MONTH", "Char(1)"}, {"PACK_NUM", "Numeric"},
};
// BAN is not part of this key, so the same track with the same two numbers can be stored only
// once, whichever BAN it belongs to.
constexpr const char* kBuyInvoKey = "INVO_TRACK, INVO_B_NO, INVO_E_NO";
// Several names, such as INVO_PE_TAX, PE_TAX_TOT and PT_CRD_PURCHS, also occur in DEDUCT, so SQL
// that joins the two tables must qualify them. FLG_DATE_G1 has six characters where the other DATE
// columns in these lists have seven.
constexpr Col kTaxRtnCols[] = {
    {"BAN", "Char(8)"},
    {"TOTAL_PAID_MK", "Char(1)"},
    {"DATA_TP", "Char(1)"},
    {"FLG_TMS", "Integer"},
    {"VAT_PFN_X8", "Char(8)"},
    {"DATA_YYMM_X5", "Char(5)"},
    {"VAT_LOSN_X9", "Char(9)"},
    {"USE_INVO_COPY_N10", "Integer"},
    {"VEV3_TXL_S_AMT", "Numeric"},
    {"CV3_TXL_S_AMT", "Numeric"},
    {"VCV2_TXL_S_AMT", "Numeric"},
    {"N_NV_TXL_S_AMT", "Numeric"},
    {"RTN_TXL_S_AMT", "Numeric"},
    {"TXL_S_AMT_TOT", "Numeric"},
    {"VEV3_TXL_TAX", "Numeric"},
    {"CV3_TXL_TAX", "Numeric"},
    {"VCV2_TXL_TAX", "Numeric"},
    {"N_NV_TXL_TAX", "Numeric"},
    {"RTN_TXL_TAX", "Numeric"},
    {"TXL_TAX_TOT", "Numeric"},
    {"NO_USE_INV_AMT", "Numeric"},
    {"NO_CS_Z_TAX_S_AMT", "Numeric"},
    {"CS_Z_TAX_S_AMT", "Numeric"},
    {"RTN_ZTX_S_AMT", "Numeric"},
    {"ZTX_S_AMT_TOT", "Numeric"},
    {"VEV3_XMP_S_AMT", "Numeric"},
    {"CV3_XMP_S_AMT", "Numeric"},
    {"VCV2_XMP_S_AMT", "Numeric"},
    {"N_NV_XMP_S_AMT", "Numeric"},
    {"RTN_XMP_S_AMT", "Numeric"},
    {"XMP_S_AMT_TOT", "Numeric"},
    {"SP_ED_P_25_S_AMT", "Numeric"},
    {"SP_ED_P_25_TAX", "Numeric"},
    {"SP_ED_P_15_S_AMT", "Numeric"},
    {"SP_ED_P_15_TAX", "Numeric"},
    {"FIP_INVO_S_AMT", "Numeric"},
    {"FIP_INVO_TAX", "Numeric"},
    {"FIP_NISP_S_AMT", "Numeric"},
    {"FIP_NISP_TAX", "Numeric"},
    {"REINS_RVNU_S_AMT", "Numeric"},
    {"REINS_RVNU_TAX", "Numeric"},
    {"EXEMP_RVNU_S_AMT", "Numeric"},
    {"SP_RTN_S_AMT", "Numeric"},
    {"SP_RTN_S_TAX", "Numeric"},
    {"SP_S_AMT_TOT", "Numeric"},
    {"SP_TAX_TOT", "Numeric"},
    {"SALE_AMT_TOTAL", "Numeric"},
    {"SALE_LND_AMT", "Numeric"},
    {"SALE_OTH_FA_S12", "Numeric"},
    {"INVO_PE_AMT", "Numeric"},
    {"INVO_FA_AMT", "Numeric"},
    {"CV3_PE_AMT", "Numeric"},
    {"CV3_FA_AMT", "Numeric"},
    {"OTH_PE_AMT", "Numeric"},
    {"OTH_FA_AMT", "Numeric"},
    {"RTN_PE_AMT", "Numeric"},
    {"RTN_FA_AMT", "Numeric"},
    {"PE_AMT_TOT", "Numeric"},
    {"FA_AMT_TOT", "Numeric"},
    {"INVO_PE_TAX", "Numeric"},
    {"INVO_FA_TAX", "Numeric"},
    {"CV3_PE_TAX", "Numeric"},
    {"CV3_FA_TAX", "Numeric"},
    {"OTH_PE_TAX", "Numeric"},
    {"OTH_FA_TAX", "Numeric"},
    {"RTN_PE_TAX", "Numeric"},
    {"RTN_FA_TAX", "Numeric"},
    {"PE_TAX_TOT", "Numeric"},
    {"FA_TAX_TOT", "Numeric"},
    {"PE_PRS_T_AMT", "Numeric"},
    {"FA_PRS_T_AMT", "Numeric"},
    {"NO_CREDIT_RATE", "Numeric"},
    {"PT_CRD_PURCHS", "Numeric"},
    {"CS_COLL_PE_AMT", "Numeric"},
    {"CS_COLL_FA_AMT", "Numeric"},
    {"IM_EXE", "Numeric"},
    {"IM_SERV_PRS_AMT", "Numeric"},
    {"CS_COLL_PE_TAX", "Numeric"},
    {"CS_COLL_FA_TAX", "Numeric"},
    {"IM_SERV_PRS_TAX", "Numeric"},
    {"IM_SRV_PYBL_TAX", "Numeric"},
    {"TXL_TAX_TOT1", "Numeric"},
    {"PYBL_SERV_TAX1", "Numeric"},
    {"SP_TAX_TOT1", "Numeric"},
    {"SUPLE_TAX_S10", "Numeric"},
    {"TOT_S10", "Numeric"},
    {"PT_CRD_PURCHS_TOT", "Numeric"},
    {"LP_ACU_DTN_CREDIT", "Numeric"},
    {"SH_REF", "Numeric"},
    {"TOT1_S10", "Numeric"},
    {"FLG_TAX_S10", "Numeric"},
    {"DTN_CREDIT_TAX_S10", "Numeric"},
    {"REF_LIMIT_TOT", "Numeric"},
    {"ZSP_SH_REF", "Numeric"},
    {"ZSP_ACU_DTN_CREDIT", "Numeric"},
    {"FLG_DATE_G1", "Char(6)"},
    {"VAT_FLG_MODE", "Char(1)"},
    {"HSN_CD", "Char(1)"},
    {"DECL_MK", "Char(1)"},
    {"DECLNT_IDN", "Char(10)"},
    {"DECLNT", "Char(12)"},
    {"DECLNT_TEL", "Char(20)"},
    {"DECLNT_CER", "Char(50)"},
    {"FRN_INS_RVNU_AMT", "Numeric"},
    {"FRN_INS_RVNU_TAX", "Numeric"},
    {"FRN_ELEVEN_INDUS_AMT", "Numeric"},
    {"FRN_ELEVEN_INDUS_TAX", "Numeric"},
    {"FRN_OTH_AMT", "Numeric"},
    {"FRN_OTH_TAX", "Numeric"},
};
// FLG_TMS and DATA_YYMM_X5 are outside the key: a second row with the same BAN, TOTAL_PAID_MK and
// DATA_TP is a key violation even if those two differ.
constexpr const char* kTaxRtnKey = "BAN, TOTAL_PAID_MK, DATA_TP";
// DeductRowColumns and DeductTotalColumns in ScheduleGrid.h assemble these names from parts, so
// renaming a column breaks them without a compile error. For part "INV" without fixed assets they
// give INVO_PE_TAX, MJTXL_INV_PE_TAX, SJXMP_INV_PE_TOT, SJXMP_INV_PE_TAX, SJXMP_INV_PE_N_TAX and
// MJXMP_INV_PE_N_TAX, the first six amounts here.
constexpr Col kDeductCols[] = {
    {"BAN", "Char(8)"},
    {"FLG_TMS", "Integer"},
    {"DATA_YYMM_X5", "Char(5)"},
    {"INVO_PE_TAX", "Numeric"},
    {"MJTXL_INV_PE_TAX", "Numeric"},
    {"SJXMP_INV_PE_TOT", "Numeric"},
    {"SJXMP_INV_PE_TAX", "Numeric"},
    {"SJXMP_INV_PE_N_TAX", "Numeric"},
    {"MJXMP_INV_PE_N_TAX", "Numeric"},
    {"INVO_FA_TAX", "Numeric"},
    {"MJTXL_INV_FA_TAX", "Numeric"},
    {"SJXMP_INV_FA_TOT", "Numeric"},
    {"SJXMP_INV_FA_TAX", "Numeric"},
    {"SJXMP_INV_FA_N_TAX", "Numeric"},
    {"MJXMP_INV_FA_N_TAX", "Numeric"},
    {"CV3_PE_TAX", "Numeric"},
    {"MJTXL_CV3_PE_TAX", "Numeric"},
    {"SJXMP_CV3_PE_TOT", "Numeric"},
    {"SJXMP_CV3_PE_TAX", "Numeric"},
    {"SJXMP_CV3_PE_N_TAX", "Numeric"},
    {"MJXMP_CV3_PE_N_TAX", "Numeric"},
    {"CV3_FA_TAX", "Numeric"},
    {"MJTXL_CV3_FA_TAX", "Numeric"},
    {"SJXMP_CV3_FA_TOT", "Numeric"},
    {"SJXMP_CV3_FA_TAX", "Numeric"},
    {"SJXMP_CV3_FA_N_TAX", "Numeric"},
    {"MJXMP_CV3_FA_N_TAX", "Numeric"},
    {"OTH_PE_TAX", "Numeric"},
    {"MJTXL_OTH_PE_TAX", "Numeric"},
    {"SJXMP_OTH_PE_TOT", "Numeric"},
    {"SJXMP_OTH_PE_TAX", "Numeric"},
    {"SJXMP_OTH_PE_N_TAX", "Numeric"},
    {"MJXMP_OTH_PE_N_TAX", "Numeric"},
    {"OTH_FA_TAX", "Numeric"},
    {"MJTXL_OTH_FA_TAX", "Numeric"},
    {"SJXMP_OTH_FA_TOT", "Numeric"},
    {"SJXMP_OTH_FA_TAX", "Numeric"},
    {"SJXMP_OTH_FA_N_TAX", "Numeric"},
    {"MJXMP_OTH_FA_N_TAX", "Numeric"},
    {"RTN_PE_TAX", "Numeric"},
    {"MJTXL_RTN_PE_TAX", "Numeric"},
    {"SJXMP_RTN_PE_TOT", "Numeric"},
    {"SJXMP_RTN_PE_TAX", "Numeric"},
    {"SJXMP_RTN_PE_N_TAX", "Numeric"},
    {"MJXMP_RTN_PE_N_TAX", "Numeric"},
    {"RTN_FA_TAX", "Numeric"},
    {"MJTXL_RTN_FA_TAX", "Numeric"},
    {"SJXMP_RTN_FA_TOT", "Numeric"},
    {"SJXMP_RTN_FA_TAX", "Numeric"},
    {"SJXMP_RTN_FA_N_TAX", "Numeric"},
    {"MJXMP_RTN_FA_N_TAX", "Numeric"},
    {"PE_TAX_TOT", "Numeric"},
    {"MJTXL_PE_TAX", "Numeric"},
    {"SJXMP_PE_TAX_TOT", "Numeric"},
    {"SJXMP_PE_TAX", "Numeric"},
    {"SJXMP_PE_N_TAX", "Numeric"},
    {"MJXMP_PE_N_TAX", "Numeric"},
    {"FA_TAX_TOT", "Numeric"},
    {"MJTXL_FA_TAX", "Numeric"},
    {"SJXMP_FA_TAX_TOT", "Numeric"},
    {"SJXMP_FA_TAX", "Numeric"},
    {"SJXMP_FA_N_TAX", "Numeric"},
    {"MJXMP_FA_N_TAX", "Numeric"},
    {"PT_CRD_PURCHS", "Numeric"},
    {"NO_CREDIT_RATE", "Numeric"},
    {"CS_COLL_PE_TAX", "Numeric"},
    {"MJTXL_CS_COLL_PE_TAX", "Numeric"},
    {"SJXMP_CS_COLL_PE_TOT", "Numeric"},
    {"SJXMP_CS_COLL_PE_TAX", "Numeric"},
    {"SJXMP_CS_COLL_PE_N_TAX", "Numeric"},
    {"MJXMP_CS_COLL_PE_N_TAX", "Numeric"},
    {"CS_COLL_FA_TAX", "Numeric"},
    {"MJTXL_CS_COLL_FA_TAX", "Numeric"},
    {"SJXMP_CS_COLL_FA_TOT", "Numeric"},
    {"SJXMP_CS_COLL_FA_TAX", "Numeric"},
    {"SJXMP_CS_COLL_FA_N_TAX", "Numeric"},
    {"MJXMP_CS_COLL_FA_N_TAX", "Numeric"},
    {"IM_SERV_PRS_AMT", "Numeric"},
    {"MJXMP_IM_SRV_AMT", "Numeric"},
    {"MJXMP_IM_SRV_B_AMT", "Numeric"},
    {"MJXMP_IM_SRV_C_AMT", "Numeric"},
    {"SJXMP_IM_SRV_AMT", "Numeric"},
    {"SJXMP_IM_SRV_E_AMT", "Numeric"},
    {"SJXMP_IM_SRV_F_AMT", "Numeric"},
    {"MJTXL_IM_SRV_AMT", "Numeric"},
    {"IM_SRV_PYBL_TAX", "Numeric"},
    {"MJXMP_IM_SRV_TAX", "Numeric"},
    {"MJXMP_IM_SRV_H_TAX", "Numeric"},
    {"MJXMP_IM_SRV_I_TAX", "Numeric"},
    {"SJXMP_IM_SRV_TAX", "Numeric"},
    {"SJXMP_IM_SRV_K_TAX", "Numeric"},
    {"SJXMP_IM_SRV_L_TAX", "Numeric"},
    {"VAT_LOSN_X9", "Char(9)"},
};
// FLG_TMS belongs to the key here, unlike in TAX_RTN, so one BAN can have several rows, one for
// each value.
constexpr const char* kDeductKey = "BAN, FLG_TMS";
constexpr Col kAdjuTaxCols[] = {
    {"BAN", "Char(8)"},
    {"DATA_YR", "Char(3)"},
    {"DATA_MM", "Char(2)"},
    {"DATA_BG_YR", "Char(3)"},
    {"DATA_BG_MM", "Char(2)"},
    {"DATA_ED_YR", "Char(3)"},
    {"DATA_ED_MM", "Char(2)"},
    {"HSN_CD", "Char(1)"},
    {"VAT_LOSN_X9", "Char(9)"},
    {"DCRD_MK", "Char(1)"},
    {"BEGIN_DATE", "Char(7)"},
    {"TXL_S_AMT", "Numeric"},
    {"ZTX_S_AMT", "Numeric"},
    {"XMP_S_AMT", "Numeric"},
    {"SP_TAX_S_AMT", "Numeric"},
    {"RATIO_CRD_PURCHS", "Numeric"},
    {"PT_CRD_PURCHS", "Numeric"},
    {"BUY_SERV_PRS_TAX", "Numeric"},
    {"MJTXL_PT_CRD", "Numeric"},
    {"SJXMP_FAX", "Numeric"},
    {"SJXMP_BUY_SRV_TAX", "Numeric"},
    {"BUY_SRV_AMT", "Numeric"},
    {"BUY_SRV_PYBL_TAX", "Numeric"},
};
constexpr const char* kAdjuTaxKey = "BAN, DATA_YR, DATA_MM";
constexpr Col kZtxSAmtCols[] = {
    {"BAN", "Char(8)"},
    {"ITEM_NO", "Integer"},
    {"VAT_LOSN_X9", "Char(9)"},
    {"BL_YM", "Char(5)"},
    {"EXPORT_MODE", "Char(1)"},
    {"FORMAT_CD", "Char(2)"},
    {"INVO_YM", "Char(5)"},
    {"INVO_TRACK", "Char(2)"},
    {"INVO_NO", "Char(8)"},
    {"BUYER_NM", "Char(40)"},
    {"BUYER_BAN", "Char(8)"},
    {"GDSV_NM", "Char(20)"},
    {"GDSV_QTY", "Char(10)"},
    {"PCTS_MODE", "Char(1)"},
    {"BILL_OF_SIGHT_TP", "Char(2)"},
    {"BILL_OF_SIGHT_NO", "Char(14)"},
    {"CERT_DOCU_NM", "Char(24)"},
    {"CERT_DOCU_NO", "Char(14)"},
    {"ZTX_S_AMT", "Numeric"},
    {"FGN_EXCH_DATE", "Char(7)"},
    {"REMARK", "Char(24)"},
    {"CREATE_DATE", "Char(7)"},
};
constexpr const char* kZtxSAmtKey = "BAN, ITEM_NO";
// FIXED_ASSETS_USE is a blob: 240 is the number of bytes Paradox keeps in the record itself, not a
// limit on the value. Longer contents go to a .MB file beside the .DB file, and the two must be
// copied or deleted together.
constexpr Col kFixedAssetsRefundCols[] = {
    {"BAN", "Char(8)"},
    {"ITEM_NO", "Integer"},
    {"VAT_LOSN_X9", "Char(9)"},
    {"BL_YM", "Char(5)"},
    {"HSN_CD", "Char(1)"},
    {"INVO_YMD", "Char(7)"},
    {"FORMAT_CD", "Char(2)"},
    {"INVO_TRACK", "Char(2)"},
    {"INVO_NO", "Char(8)"},
    {"OTH_VOUCH_NO", "Char(10)"},
    {"CS_COLL_VAT_NO", "Char(14)"},
    {"FIXED_ASSETS_NM", "Char(150)"},
    {"FIXED_ASSETS_QTY", "Numeric"},
    {"FIXED_ASSETS_AMT", "Numeric"},
    {"FIXED_ASSETS_TAX", "Numeric"},
    {"FIXED_ASSETS_USE", "Blob(240)"},
    {"CREATE_DATE", "Char(7)"},
};
constexpr const char* kFixedAssetsRefundKey = "BAN, ITEM_NO";
constexpr Col kAucEvidenceCols[] = {
    {"ITEM_NO", "Integer"},      {"HSN_CD", "Char(1)"},      {"BL_YM", "Char(5)"},
    {"BAN", "Char(8)"},          {"VAT_LOSN_X9", "Char(9)"}, {"CB_NO_1", "Char(30)"},
    {"CB_NO_2", "Char(3)"},      {"CB_NO_3", "Char(12)"},    {"CB_NO_4", "Char(6)"},
    {"GOODS_NAME", "Char(150)"}, {"OWNER_BAN", "Char(8)"},   {"OWNER_NAME", "Char(52)"},
    {"AUC_DATE", "Char(7)"},     {"AUC_AMT", "Numeric"},     {"CERT_DATE", "Char(7)"},
    {"PRS_AMT", "Numeric"},      {"PRS_TAX", "Numeric"},     {"CREATE_DATE", "Char(7)"},
};
// The key allows one row per BAN and HSN_CD, so recording another period for the same pair means
// changing or replacing that row. The NUMS columns are text and compare as text: "10" sorts before
// "9" unless padded.
constexpr Col kLastUploadCols[] = {
    {"BAN", "Char(8)"},           {"HSN_CD", "Char(1)"},      {"DATA_YYMM_X5", "Char(5)"},
    {"P_S_ITEM_NUMS", "Char(8)"}, {"DCRD_NUMS", "Char(1)"},   {"ZTX_S_ITEM_NUM", "Char(8)"},
    {"MOTO_PS_NUMS", "Char(8)"},  {"TXT_CRC", "Char(8)"},     {"TET_CRC", "Char(8)"},
    {"FLG_DATE_X7", "Char(7)"},   {"FLG_TIME_X6", "Char(6)"}, {"QRY_SEN", "Char(1)"},
};
constexpr const char* kLastUploadKey = "BAN, HSN_CD";

// std::size reads each length from the array itself, so a new column needs no count changed. Codes
// must differ, since Find stops at the first match, and '3' is the character, not the number. A
// nullptr key marks a table without one.
constexpr PeriodTable kPeriodTables[] = {
    {'B', "VKRDB1_BUYSALE", kBuysaleCols, std::size(kBuysaleCols), kBuysaleKey},
    {'P', "VKRDB1_BUYSALETEMP", kBuysaletempCols, std::size(kBuysaletempCols), nullptr},
    {'X', "VKRDB1_TXTTP", kTxttpCols, std::size(kTxttpCols), kTxttpKey},
    {'3', "VKRDB1_T03TP", kT03tpCols, std::size(kT03tpCols), kT03tpKey},
    {'M', "VKRDB1_MOTOPRS", kMotoprsCols, std::size(kMotoprsCols), kMotoprsKey},
    {'I', "VKRDB1_BUY_INVO", kBuyInvoCols, std::size(kBuyInvoCols), kBuyInvoKey},
    {'T', "VKRDB1_TAX_RTN", kTaxRtnCols, std::size(kTaxRtnCols), kTaxRtnKey},
    {'D', "VKRDB1_DEDUCT", kDeductCols, std::size(kDeductCols), kDeductKey},
    {'A', "VKRDB1_ADJU_TAX", kAdjuTaxCols, std::size(kAdjuTaxCols), kAdjuTaxKey},
    {'Z', "VKRDB1_ZTX_S_AMT", kZtxSAmtCols, std::size(kZtxSAmtCols), kZtxSAmtKey},
    {'F', "VKRDB1_FIXED_ASSETS_REFUND", kFixedAssetsRefundCols, std::size(kFixedAssetsRefundCols),
     kFixedAssetsRefundKey},
    {'G', "VKRDB1_AUC_EVIDENCE", kAucEvidenceCols, std::size(kAucEvidenceCols), nullptr},
    {'L', "VKRDB1_LAST_UPLOAD", kLastUploadCols, std::size(kLastUploadCols), kLastUploadKey},
};

// Matches the code exactly, so 'b' finds nothing. The result points into kPeriodTables and must
// not be freed; callers have to test it for null.
const PeriodTable* Find(char code) {
    for (const auto& t : kPeriodTables)
        if (t.code == code) return &t;
    return nullptr;
}

// One line per column: name, blanks up to a common column, type, comma.
std::string ColumnLine(const Col& c, bool last, bool keyFollows) {
    std::string line = c.name;
    // Pads the name to 24 characters, so BAN gets 21 blanks. A name of 24 or more gets a single
    // blank, since 24 minus its size would reach zero or wrap round as an unsigned number.
    line.append(line.size() < 24 ? 24 - line.size() : 1, ' ');
    line += c.type;
    // The last column also needs a comma when a PRIMARY KEY clause follows it. Without a key it
    // has to close the list itself, so the statement for BUYSALETEMP ends in "Char(1))".
    if (!last || keyFollows)
        line += ",";
    else
        line += ")";
    return line;
}

} // namespace

namespace vkr {

std::string PeriodTableName(char code) {
    const PeriodTable* t = Find(code);
    return t ? t->name : "";
}

// The table's own statement comes first, as the indexes need the table to exist. An unknown code
// gives an empty list, so CreateTable then runs no SQL and reports no error.
std::vector<std::string> CreateTableStatements(char code) {
    std::vector<std::string> out;
    const PeriodTable* t = Find(code);
    if (!t) return out;
    // The quotes are needed because the name contains a dot, and the .DB extension makes it a
    // Paradox table. The blank added for 'D' changes only the text of the statement, not its
    // meaning.
    std::string sql =
        "CREATE TABLE \"" + std::string(t->name) + ".DB\"" + (code == 'D' ? " (" : "(") + "\r\n";
    for (size_t i = 0; i < t->count; ++i)
        sql += ColumnLine(t->cols[i], i + 1 == t->count, t->key != nullptr) + "\r\n";
    // The first parenthesis closes the key's column list, the second the list opened after the
    // table name, which ColumnLine leaves open when there is a key.
    if (t->key) sql += "PRIMARY KEY(" + std::string(t->key) + "))\r\n";
    out.push_back(sql);
    // Neither index is unique, so rows may share all four values. The table name is written out in
    // both strings, so renaming BUYSALE in kPeriodTables means changing them too.
    if (code == 'B') {
        out.push_back("CREATE INDEX BUYSALE_IDX1 ON \"VKRDB1_BUYSALE.DB\" (BUYER_BAN, FORMAT_CD, INVO_TRACK, "
                      "INVO_B_NO)");
        out.push_back("CREATE INDEX BUYSALE_IDX2 ON \"VKRDB1_BUYSALE.DB\" (SELLER_BAN, FORMAT_CD, "
                      "INVO_TRACK, INVO_B_NO)");
    }
    return out;
}

} // namespace vkr

void CreateTable(char Table) {
    struct LogLine {
        char code;
        // Runs on a normal return and during unwinding alike, so the line marks the end of the
        // call, not its success. As log is declared before the query, it is written after the
        // query is destroyed. The catch must stay: an exception leaving a destructor ends the
        // program.
        ~LogLine() {
            try {
                WriteVkrLog(gLogFile, std::string("End of CreateTable") + code);
            } catch (...) {
                // a log that cannot be written must not hide the creation's own error
            }
        }
    } log{Table};
    TQuery qrCreate;
    qrCreate.DatabaseName = vkr::kPeriodDatabase;
    for (const std::string& sql : vkr::CreateTableStatements(Table)) {
        qrCreate.Close();
        qrCreate.SQL.Clear();
        qrCreate.SQL.SetText(sql);
        // ExecSQL rather than Open, because these statements return no rows. If it throws, the
        // remaining statements are skipped and what was already created stays: for 'B' that can be
        // the table without one or both of its indexes.
        qrCreate.ExecSQL();
    }
}

// 'G' is not in the list, so AUC_EVIDENCE is not created here; a new entry in kPeriodTables must
// be added to this list as well to be made with the rest. The order is free, as no table refers to
// another. An exception ends the loop and leaves the earlier tables in place.
void CreateAllTable() {
    for (char code : {'D', 'T', 'B', 'I', 'Z', 'M', 'X', '3', 'L', 'P', 'A', 'F'})
        CreateTable(code);
}
