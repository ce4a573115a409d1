// Speed of the check program's agent list on a batch folder (3,000 return
// files, 3,000 taxpayers of the agent among 6,000) and of a WaitCheckProg
// call per record with a cancel handler. Prints both figures.

#include "BenchSetup.h"

#include "Comm/VkrCommonIds.h"
#include "check/shell/VKRSDBList.h"
#include "check/shell/VKRWSWait.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The n-th BAN with a valid check digit.
std::string NthBan(int n) {
    for (int i = 10000000 + n * 10;; ++i) {
        std::string b = std::to_string(i);
        if (Verify_Ban(b)) return b;
    }
}

} // namespace

int main() {
    const std::string root = benchsetup::FreshInstallation("vkrcheck-bench", "11203");
    TDatabase code("VKRCODE", root + "/DB/CODE");
    const std::string folder = root + "/media/";
    std::filesystem::create_directories(folder);
    code.StartTransaction();
    for (int i = 0; i < 6000; ++i) {
        const std::string ban = NthBan(i);
        benchsetup::Exec("VKRCODE",
                         "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, BAN_NM_X30, AGENT_BAN_IDN) "
                         "VALUES ('" +
                             ban + "', '1" + ban + "', 'name', '" + (i % 2 ? "04595257" : "22099131") + "')");
        if (i % 2) std::ofstream(folder + ban + (i % 4 == 1 ? ".TET" : ".tet")) << "x";
    }
    code.Commit();

    auto t0 = std::chrono::steady_clock::now();
    auto rows = chk::AgentClientRows(folder, "04595257");
    auto t1 = std::chrono::steady_clock::now();
    std::printf("agent list: %zu rows in %.1f ms\n", rows.size(),
                std::chrono::duration<double, std::milli>(t1 - t0).count());

    const int n = 1000000;
    auto handler = chk::StopWith("stop");
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        chk::WaitCheckProg("record", i / 10000, handler);
    t1 = std::chrono::steady_clock::now();
    std::printf("WaitCheckProg without a window: %.3f us per call\n",
                std::chrono::duration<double, std::micro>(t1 - t0).count() / n);
    std::filesystem::remove_all(root);
    return 0;
}
