// Speed of the filing preparation's file work on 100,000 invoice records
// (an 8.3 MB purchase/sale file): the record count, the fingerprint, and
// the archive of a package text of the same size. Prints the figures.

#include "check/filing/FilingRecords.h"
#include "check/filing/VKRWD250.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main() {
    // The folder name is fixed, so whatever an interrupted run left there is deleted first.
    const std::string root = (std::filesystem::temp_directory_path() / "vkrfiling-bench").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    const std::string txt = root + "/12345675.TXT", pzf = root + "/12345675.PZF",
                      arc = root + "/12345675.arc";
    {
        std::ofstream out(txt, std::ios::binary);
        // 81 characters and CR LF make 83 bytes, and 100,000 such lines the 8.3 MB.
        std::string line(81, '0');
        for (int i = 0; i < 100000; ++i) {
            std::snprintf(line.data() + 20, 9, "%08d", i);
            // snprintf ends its eight digits with a null at position 28, which this overwrites; i
            // = 42 leaves 00000042 in positions 20 to 27.
            line[28] = '1';
            out << line << "\r\n";
        }
    }
    // The inner block has closed the stream by now, so the copy gets the whole file with nothing
    // left in a buffer.
    std::filesystem::copy_file(txt, pzf);

    auto t0 = std::chrono::steady_clock::now();
    const int n = chk::CountRecords(txt);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("count: %d records in %.1f ms\n", n, Ms(t0, t1));
    t0 = std::chrono::steady_clock::now();
    const std::string crc = chk::FileFingerprint(txt);
    t1 = std::chrono::steady_clock::now();
    std::printf("fingerprint %s in %.1f ms\n", crc.c_str(), Ms(t0, t1));
    t0 = std::chrono::steady_clock::now();
    const bool ok = chk::ZipFile(pzf, arc, true);
    t1 = std::chrono::steady_clock::now();
    // file_size throws for a missing file, so it is asked only when the archive was made; a
    // failure prints 0 bytes.
    std::printf("archive (%s): %.1f ms, %lld bytes\n", ok ? "made" : "failed", Ms(t0, t1),
                static_cast<long long>(ok ? std::filesystem::file_size(arc) : 0));
    std::filesystem::remove_all(root);
    return 0;
}
