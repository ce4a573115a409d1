#include "check/returns/VKRWD220.h"
#include "check/returns/VKRWD230.h"
#include "check/shell/VKRCheckStart.h"
#include "check/shell/VKRMenuCore.h"

namespace chk {

void RegisterReturnJobs() {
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
