#pragma once
// The jobs of the upload program: the upload of one taxpayer in two posts,
// the agent's batch, the receipt re-issue, the receipt writer they share and
// the updates of the filing's row in VKRDB1_LAST_UPLOAD.
//
// Every job returns true only when the filing's receipt was written (the
// batch: when every accepted taxpayer got one); everything else has been
// shown to the user and logged.

#include "upload/UploadProtocol.h"

#include <string>

namespace upl {

// The period of the job's filing (DATA_YYMM_X5 of the apply record).
extern std::string DATAYM;

// Sets QRY_SEN := sen in the taxpayer's row of VKRDB1_LAST_UPLOAD (the
// county code from the applicant table of the code folder). No row, nothing
// written.
void SenUpdate(const std::string& sen, const std::string& BAN);
// QRY_SEN of the taxpayer's row ("" when there is none).
std::string SenValue(const std::string& BAN);
// After the service refused the filing of the last second post: the
// re-issue mark goes back to what it was before that post.
void PutBackSen(const std::string& BAN);
// Stores the first reply's success number in the row of BAN and dataYM.
void PdSaveToLastupload(const std::string& BAN, const std::string& dataYM, const std::string& successNo);
// "Y" when the taxpayer pays by slip (VKRDB1_ATBANKPAY of the period), "N"
// when there is no row.
std::string GetBILL_MK(const std::string& BAN);
// PAY_MODE of the bank-debit record, "" when there is none.
std::string GetPayMode(const std::string& BAN);

// A field of a fixed-width record: 1-based start, width (short records give
// what they have).
std::string Field(const std::string& record, int start, int width);

// The receipt data of an upload or a batch: the decoded reply's text (from
// character 9, without its last character), the counts of the apply record,
// the checkcode and the identity type, as the receipt line carries them.
std::string ReceiptDataFromPacket(const std::string& decoded, const std::string& packet,
                                  const std::string& checkcode);
// The payment-slip data of an upload or a batch.
std::string SlipDataFromPacket(const std::string& packet, const std::string& checkcode,
                               const std::string& dueday);
// The counts of a re-issue from the filing's stored row; every count keeps its
// width (a missing one is zeros, a missing fingerprint blanks).
struct StoredCounts {
    std::string P_S_ITEM_NUMS, DCRD_NUMS, ZTX_S_ITEM_NUM, MOTO_PS_NUMS, REFUND_NUMS, REFUND_DEBIT_NUMS,
        REFUND_PAY_NUMS, ADJU_TAX_NUMS, FAR_APLY_NUMS, AUC_APLY_NUMS, T02_CRC, T08_CRC;
};
std::string ReceiptDataFromRow(const std::string& decoded, const StoredCounts& c,
                               const std::string& checkcode);
// The width of one receipt line's receipt data (after the return line).
inline constexpr int kReceiptDataWidth = 196;

class TDMVKRWD240 {
public:
    bool Upload(const std::string& BAN);
    bool BHCheckUpload(const std::string& agent);
    bool LastUpload(const std::string& BAN);

    // The work files of a taxpayer, deleted after a job unless in debug mode.
    static void DeleteWorkFiles(const std::string& BAN, bool withRpt, bool withRgd);
    static void DeleteTempFile(const std::string& fileName);
};

} // namespace upl
