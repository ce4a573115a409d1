// Writes and reads back purchase/sale media records (81 bytes and CR LF)
// through TFileParsing against a bare writer of the same bytes and a bare
// std::ifstream line loop, and fingerprints one file and eight files at once
// against zlib's crc32 of the same bytes. Arguments: the record count
// (1,000,000 by default), the repetitions (5) and the MiB of each fingerprinted
// file (16). Prints the best (and for writing and reading the median) of the
// repetitions and the ratios of the bests.

#include "components/kdb/Crc32calc.h"
#include "components/services/InfoCenter.h"
#include "entry/invoices/MediaLayouts.h"

#include "Repeat.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The times of reps runs of f.
template <class F> benchsetup::Figures Runs(int reps, F&& f) {
    benchsetup::Figures times;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        times.v.push_back(Seconds(t0));
    }
    return times;
}

// Reads a whole file unchanged; binary mode keeps each CR LF as it is. A file that cannot be
// opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::size_t mib = argc > 3 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[3]))) : 16;
    char tmpl[] = "/tmp/vkr-bench-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // not a string literal.
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::string name = (dir / "12345678.TXT").string();

    // Write: binary mode, as the media-file writers do.
    const benchsetup::Figures writeEngineRuns = Runs(reps, [&] {
        std::filesystem::remove(name); // an open file is appended to
        TFileParsing f;
        vkr::AddMediaFields(f, vkr::MediaKind::TXT);
        f.SetFileName(name);
        f.SetTextLineMode(false);
        f.Open();
        // The field objects are looked up once per run, so the record loop does not pay for a
        // search by name on each line.
        TParsingField* fmt = f.FieldByName("FORMAT_CD");
        TParsingField* losn = f.FieldByName("VAT_LOSN_X9");
        TParsingField* serial = f.FieldByName("SERIAL_NO_N7");
        TParsingField* ym = f.FieldByName("DATA_YYMM_X5");
        TParsingField* p1 = f.FieldByName("P_FIELD1");
        TParsingField* p3 = f.FieldByName("P_FIELD3");
        TParsingField* amt = f.FieldByName("SALE_AMT_N12");
        TParsingField* levy = f.FieldByName("LEVY_TP");
        TParsingField* tax = f.FieldByName("BUSI_TAX_N10");
        TParsingField* enter = f.FieldByName("ENTER");
        for (int i = 1; i <= records; ++i) {
            // Append starts a record, the setters fill it and Post completes it; fields that are
            // not set stay blank.
            f.Append();
            fmt->SetAsString("35");
            losn->SetAsString("123456789");
            serial->SetAsInteger(i);
            ym->SetAsString("11302");
            p1->SetAsString("12345678");
            p3->SetAsString("AB12345678");
            // The remainder is taken first and then multiplied: record 123456 gives 23456, so an
            // amount of 234560 and a tax of 11728. The bare writer below uses the same
            // expressions, and the byte comparison depends on that.
            amt->SetAsInteger(i % 100000 * 10);
            levy->SetAsString("1");
            tax->SetAsInteger(i % 100000 / 2);
            // With text-line mode off the line end is an ordinary field of the record, so it has
            // to be filled like the others.
            enter->SetAsString("\r\n");
            f.Post();
        }
        // Closing is part of the timed run. The bare writer's stream likewise closes inside its
        // own run, so both times include flushing their buffers.
        f.Close();
    });
    const double writeEngine = writeEngineRuns.Best();
    const double writeEngineMedian = writeEngineRuns.Median();

    // The same 83-byte records (the unset fields blank) written straight out.
    const std::string bareName = (dir / "bare.TXT").string();
    const benchsetup::Figures writeBareRuns = Runs(reps, [&] {
        std::ofstream out(bareName, std::ios::binary);
        char line[128]; // 83 bytes while the serial fits its seven digits
        for (int i = 1; i <= records; ++i) {
            // The columns add up to 2 + 9 + 7 + 5 + 8 + 8 blanks + 10 + 12 + 1 + 10 + 9 blanks =
            // 81 bytes, then CR LF. The amount therefore starts at offset 49 and the tax at 62,
            // the places the bare reader cuts from. A change of layout has to be made in both.
            const int len = std::snprintf(
                line, sizeof line, "35123456789%07d1130212345678        AB12345678%012d1%010d         \r\n",
                i, i % 100000 * 10, i % 100000 / 2);
            out.write(line, len);
        }
    });
    const double writeBare = writeBareRuns.Best();
    const double writeBareMedian = writeBareRuns.Median();
    // Compares the files left by the last run of each writer, outside the timings. The write ratio
    // is a fair one only when the bytes agree.
    const bool sameBytes = Slurp(name) == Slurp(bareName);

    // Read: read-only text-line mode, every amount field.
    long long sumEngine = 0;
    const benchsetup::Figures readEngineRuns = Runs(reps, [&] {
        // Reset in each run, so the sum is that of one pass however many repetitions there are. It
        // needs 64 bits: a million records add up to 524,994,500,000.
        sumEngine = 0;
        TFileParsing f;
        vkr::AddMediaFields(f, vkr::MediaKind::TXT);
        f.SetFileName(name);
        f.SetReadOnly(true);
        f.Open();
        TParsingField* amt = f.FieldByName("SALE_AMT_N12");
        TParsingField* tax = f.FieldByName("BUSI_TAX_N10");
        // The count is read once. The fields are read before the first Next, so the loop relies on
        // Open leaving the first record current.
        const int n = f.RecordCount();
        for (int i = 0; i < n; ++i) {
            sumEngine += amt->AsInteger() + tax->AsInteger();
            f.Next();
        }
    });
    const double readEngine = readEngineRuns.Best();
    const double readEngineMedian = readEngineRuns.Median();

    long long sumBare = 0;
    const benchsetup::Figures readBareRuns = Runs(reps, [&] {
        sumBare = 0;
        std::ifstream in(name, std::ios::binary);
        std::string line;
        // getline drops the LF but leaves the CR, so a full line has 82 characters here.
        while (std::getline(in, line)) {
            // The tax ends at offset 72, so a shorter line cannot hold both amounts. Without this
            // test substr would throw on a line too short to reach its start offset.
            if (line.size() < 72) continue;
            sumBare += std::atoll(line.substr(49, 12).c_str()) + std::atoll(line.substr(62, 10).c_str());
        }
    });
    const double readBare = readBareRuns.Best();
    const double readBareMedian = readBareRuns.Median();

    std::printf("records: %d (83 bytes each), best of %d%s%s\n", records, reps,
                sumEngine == sumBare ? "" : "  SUMS DIFFER",
                sameBytes ? "" : "  THE BARE WRITER'S BYTES DIFFER");
    // The ratio is own time over bare time, so 2.00 means TFileParsing took twice as long.
    std::printf("write  TFileParsing %.3f / %.3f s   bare ofstream %.3f / %.3f s   ratio %.2f (best / median)\n",
                writeEngine, writeEngineMedian, writeBare, writeBareMedian, writeEngine / writeBare);
    std::printf("read   TFileParsing %.3f / %.3f s   bare ifstream %.3f / %.3f s   ratio %.2f (best / median)\n",
                readEngine, readEngineMedian, readBare, readBareMedian, readEngine / readBare);

    // Fingerprints: one file, then eight files at once, each against zlib's
    // crc32 of the same bytes.
    std::vector<std::string> files(8);
    // Fills each file with repeatable bytes: the cast keeps bits 24 to 31 of the product, so byte
    // 1 of the first file is 0x9E. File k is the same sequence started 7919 * k places further on,
    // which gives the eight files different contents.
    for (std::size_t k = 0; k < files.size(); ++k) {
        files[k].resize(mib << 20);
        for (std::size_t i = 0; i < files[k].size(); ++i)
            files[k][i] = static_cast<char>((i + k * 7919) * 2654435761u >> 24);
    }
    TCRC32Calc calc;
    std::uint32_t fp = 0;
    const benchsetup::Figures oneOwnRuns = Runs(reps, [&] { fp = calc.CalcMem(files[0].data(), files[0].size()); });
    const double oneOwn = oneOwnRuns.Best();
    uLong z = 0;
    // crc32_z takes its length as a size_t, while plain crc32 takes a narrower unsigned int.
    const benchsetup::Figures oneZlibRuns = Runs(reps, [&] { z = crc32_z(0, reinterpret_cast<const Bytef*>(files[0].data()), files[0].size()); });
    const double oneZlib = oneZlibRuns.Best();
    // The blocks only point into files, so those strings must not be resized or destroyed until
    // CRC32RMany has finished.
    std::vector<std::pair<const void*, std::size_t>> blocks;
    for (const auto& f : files)
        blocks.emplace_back(f.data(), f.size());
    std::vector<std::uint32_t> many;
    const benchsetup::Figures eightOwnRuns = Runs(reps, [&] { many = CRC32RMany(blocks); });
    const double eightOwn = eightOwnRuns.Best();
    // The baseline goes through the eight files one after another, so the ratio also shows what
    // working on them together gains.
    const benchsetup::Figures eightZlibRuns = Runs(reps, [&] {
        for (const auto& f : files)
            z ^= crc32_z(0, reinterpret_cast<const Bytef*>(f.data()), f.size());
    });
    const double eightZlib = eightZlibRuns.Best();
    // The size is tested first, so many[0] is not read from a vector that came back empty. Only
    // the first of the eight results is compared with the single-file fingerprint.
    const bool manySame = many.size() == 8 && many[0] == fp;
    const double bytes = static_cast<double>(files[0].size());
    std::printf(
        "fingerprint, one file of %zu MiB: %.4f s (%.2f ns/byte, %08X)   zlib crc32 %.4f s   ratio %.2f\n",
        mib, oneOwn, oneOwn * 1e9 / bytes, fp, oneZlib, oneOwn / oneZlib);
    // The time per byte is spread over all eight files: 128 MiB in 0.134 s is about 1 ns a byte.
    std::printf(
        "fingerprint, 8 files at once:     %.4f s (%.2f ns/byte)   zlib crc32 of each %.4f s   ratio %.2f "
        "(aim <= 2)%s\n",
        eightOwn, eightOwn * 1e9 / (8 * bytes), eightZlib, eightOwn / eightZlib,
        manySame ? "" : "  RESULTS DIFFER");

    std::filesystem::remove_all(dir);
    return 0;
}
