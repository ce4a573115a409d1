// Writing log lines: WriteVkrLog (one open, append and close per line, so
// that several programs can share a log) against a stream kept open, and the
// date and time formatting every line needs.
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "platform/core/Big5.h"
#include "platform/win/Locale.h"
#include "Comm/VkrPeriod.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

template <class F> double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main() {
    const int n = 20000;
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
    const double tBase = Seconds([&] {
        std::ofstream out(base, std::ios::binary | std::ios::app);
        for (int i = 0; i < n; ++i)
            out << "[" << i << "]" << msg << "\r\n";
    });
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
    std::printf("open stream      %d lines  %.3f s  %.1f us/line  ratio %.1f\n", n, tBase, tBase * 1e6 / n,
                tLog / tBase);
    std::printf("FormatDateTime   %d times  %.3f s  %.2f us each\n", n, tFmt, tFmt * 1e6 / n);
    std::printf("QDateTime        %d times  %.3f s  %.2f us each  ratio %.2f  (%zu)\n", n, tQt, tQt * 1e6 / n,
                tFmt / tQt, sink);
    std::filesystem::remove_all(dir);
    return 0;
}
