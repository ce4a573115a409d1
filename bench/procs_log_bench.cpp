// Writing log lines: WriteVkrLog (one open, append and close per line, so
// that several programs can share a log) against the same formatted line
// written with one write per line on a descriptor kept open, and the date and
// time formatting every line needs. Arguments: the line count (20,000) and
// the repetitions (5); prints the best of each and the ratios.
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "platform/core/Big5.h"
#include "platform/win/Locale.h"
#include "Comm/VkrPeriod.h"

#include <QDateTime>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int gReps = 5;

// The best time of the repetitions.
template <class F> double Seconds(F&& f) {
    double best = 1e30;
    for (int r = 0; r < gReps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    gReps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string dir = (std::filesystem::temp_directory_path() / "vkr-log-bench").string();
    std::filesystem::create_directories(dir);
    const std::string log = dir + "/bench.log";
    const std::string base = dir + "/baseline.log";
    const std::string msg = vkr::B5("檢查發票資料：字軌號碼 AB12345678 金額 1000");
    gSysDate = "1151221";

    NewVkrLog(log);
    const double tLog = Seconds([&] {
        for (int i = 0; i < n; ++i)
            WriteVkrLog(log, msg);
    });
    const int baseFd = ::open(base.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::size_t written = 0;
    const double tBase = Seconds([&] {
        for (int i = 0; i < n; ++i) {
            const QDateTime at = QDateTime::currentDateTime();
            const std::string line = "[" + vkr::ShortDateText(at) + " " + vkr::LongTimeText(at) + "]" +
                                     vkr::B5("：") + msg + "\r\n";
            written +=
                static_cast<std::size_t>(std::max<ssize_t>(0, ::write(baseFd, line.data(), line.size())));
        }
    });
    ::close(baseFd);
    const QDateTime now = QDateTime::currentDateTime();
    std::size_t sink = 0;
    const double tFmt = Seconds([&] {
        for (int i = 0; i < n; ++i)
            sink += vkr::FormatDateTime("yyyy/MM/dd AMPM hh:mm:ss", now).size();
    });
    const double tQt = Seconds([&] {
        for (int i = 0; i < n; ++i)
            sink += now.toString("yyyy/MM/dd AP hh:mm:ss").size();
    });
    std::printf("WriteVkrLog      %d lines  %.3f s  %.1f us/line\n", n, tLog, tLog * 1e6 / n);
    std::printf("kept descriptor  %d lines  %.3f s  %.1f us/line  ratio %.1f  (%zu bytes)\n", n, tBase,
                tBase * 1e6 / n, tLog / tBase, written);
    std::printf("FormatDateTime   %d times  %.3f s  %.2f us each\n", n, tFmt, tFmt * 1e6 / n);
    std::printf("QDateTime        %d times  %.3f s  %.2f us each  ratio %.2f  (%zu)\n", n, tQt, tQt * 1e6 / n,
                tFmt / tQt, sink);
    std::filesystem::remove_all(dir);
    return 0;
}
