// A structured data file of 50,000 lines read into the cache and handed to
// two record types, then the key check of one type over all its records.
// Prints the best and median times of five runs.
#include "Repeat.h"
#include "components/services/StructFile.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main() {
    const std::string path = (std::filesystem::temp_directory_path() / "structs_bench.001").string();
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 50000; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%c%08d%012d\r\n", i % 2 ? 'A' : 'B', i, i * 7);
            out << line;
        }
    }
    benchsetup::Figures read, keys;
    for (int run = 0; run < 5; ++run) {
        TStructFile f;
        f.SetBiDirection(true);
        f.SetFileRecordLength(21);
        f.SetDataFileName(path);
        TStructRecord a, b;
        for (auto [r, kind] : {std::pair{&a, 'A'}, std::pair{&b, 'B'}}) {
            r->SetFieldDefineText({"KIND,STRING,1,k", "ID,NUMBER,8,i", "AMT,NUMBER,12,a"});
            r->LoadFromComponentText();
            r->CheckFieldValue = true;
            r->OnRecordFetch = [kind](TStructRecord&, int, const std::string& t, bool& ok) { ok = t[0] == kind; };
            r->SetStructFile(&f);
        }
        a.SetUnique("ID");
        auto t0 = std::chrono::steady_clock::now();
        f.Execute();
        auto t1 = std::chrono::steady_clock::now();
        a.CheckUnique();
        auto t2 = std::chrono::steady_clock::now();
        read.v.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        keys.v.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("read 50000 lines into two types: best %.1f ms, median %.1f ms\n", read.Best(), read.Median());
    std::printf("key check of 25000 records: best %.1f ms, median %.1f ms\n", keys.Best(), keys.Median());
    std::filesystem::remove(path);
    return 0;
}
