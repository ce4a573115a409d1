#include "check/filing/FilingHooks.h"
#include "check/returns/CrcRegister.h"
#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD230.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/VKRMenuCore.h"

namespace chk {

namespace {

// The cross-check as the filing preparation asks for it: a return check and
// a cross-check module for each call, as the jobs create them.
class TReturnFilingChecks final : public IFilingChecks {
public:
    std::vector<std::string> CheckData(const std::string& folder, const std::string& ban,
                                       const TBanRec& rec) override {
        TDMVKRWD220 returns;
        TdmVKRWD230 cross(returns);
        return cross.CheckData(folder, ban, rec);
    }
    bool CheckNeedT02(const std::string& folder, const std::string& ban, const TBanRec& rec) override {
        TDMVKRWD220 returns;
        TdmVKRWD230 cross(returns);
        return cross.CheckNeedT02(folder, ban, rec);
    }
    bool CheckZtxHasModify(const std::string& folder, const std::string& ban) override {
        return chk::CheckZtxHasModify(folder, ban);
    }
};

} // namespace

void RegisterReturnJobs() {
    static TReturnFilingChecks filingChecks;
    SetFilingChecks(&filingChecks);
    RegisterJob("VKR220", [](JobMarks&) {
        // started as step three or with the job code: the refund notice applies
        GblVKRWD220 = true;
        TDMVKRWD220 dm;
        dm.RunVkr220();
    });
    RegisterJob("VKR230", [](JobMarks& marks) {
        marks.Mark();
        TDMVKRWD220 returns;
        marks.Mark();
        TdmVKRWD230 cross(returns);
        marks.Mark();
        cross.RunVkr230();
        marks.Mark();
        marks.Mark();
    });
}

} // namespace chk
