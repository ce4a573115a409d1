#pragma once
// The cross-check (job VKR230), the last check before a filing is packed:
// for each chosen taxpayer the return passes the return check again, every
// side file the return calls for is there and unchanged since its own check
// (fingerprint register), every side file it does not call for is out of the
// way (the user may let it be renamed), and the return's boxes agree within
// fixed tolerances with the statistics of the purchase/sale file. CheckData
// answers the list of files of the taxpayer's filing package.
//
// Errors: CheckData shows its findings and answers an empty list; a
// record-count mismatch of the purchase/sale file raises ERtnErr (which ends
// a RunVkr230 run); unreadable amounts, files that cannot be read and
// failing queries reach the caller. RunVkr230 shows and logs what ends it.

#include "Comm/TBanRec.h"
#include "Comm/VkrCommonErrors.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chk {

class TDMVKRWD220;

// The return declares zero-rate sales (set by CheckData).
extern bool gNeedZTX;
// "1" the fixed-asset refund file belongs to the filing, "0" not, "" open.
extern std::string sNeedFAR;

// The tolerance of a box group of the comparison (first box g) for a record
// with the given TOTAL_PAID_MK.
std::int64_t BoxTolerance(int g, const std::string& totalPaidMk);

class TdmVKRWD230 {
public:
    explicit TdmVKRWD230(TDMVKRWD220& returns);

    void RunVkr230();
    // The package list: 14 full file names from index 0 without gaps, the
    // rest empty; an empty list when the check failed.
    TArrayString CheckData(const std::string& APath, const std::string& ABan, const TBanRec& aBanSet);

    // Rules of the cross-check.
    bool NotNeedTxt(const std::string& folder, const std::string& ban, const TBanRec& m);
    int CheckDedu(const std::string& folder, const std::string& ban, const TBanRec& m);
    bool CheckTXTCnt(const std::string& folder, const TArrayString& bans);
    bool CheckNeedT02(const std::string& folder, const std::string& ban, const TBanRec& m);
    bool CheckZtxAmt(const std::string& folder, const std::string& ban, const std::string& kind);
    std::string CheckNeedT08(const std::string& folder, const std::string& ban, const TBanRec& m);
    std::string FnChkRTN46And47(const std::string& folder, const std::string& ban, const TBanRec& m);
    static int DataInBuySale(const std::string& t08Line, const std::vector<std::string>& txtLines);
    // The file to pack for a .T08: itself, or a copy with the older records
    // widened to 528 characters; "" when it has no lines or a record of
    // another length (refused with a message).
    std::string FnTransT0528(const std::string& file);
    bool FnChkRtnData64(const std::string& filter, const std::string& txtFile, std::int64_t box64);
    bool FnChkSpecByTET_Field58_Field84(const std::string& folder, const std::string& ban, std::int64_t box58,
                                        std::int64_t box84);

    // The comparison of the return's records with the statistics; true when
    // no record differed.
    bool CompareBoxes(const std::string& folder, const std::string& ban, const TBanRec& m, int iType);

private:
    std::vector<std::string> Records(const std::string& folder, const std::string& ban) const;
    bool RenameAside(const std::string& folder, const std::string& ban, const std::string& ext);

    TDMVKRWD220& returns_;
    std::string usedRecord_; // the return record NotNeedTxt used
    int batchHasError_ = 0;
};

} // namespace chk
