// Writes and reads back 1,000,000 purchase/sale media records (81 bytes and
// CR LF) through TFileParsing, then reads the same bytes with a bare
// std::ifstream line loop, and fingerprints 100 MiB against zlib's crc32.
// Prints the figures and the ratios to the bare baselines.

#include "bench/SaleLayout.h"
#include "components/kdb/Crc32calc.h"
#include "components/services/InfoCenter.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
    char tmpl[] = "/tmp/vkr-bench-XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    const std::string name = (dir / "12345678.TXT").string();

    // Write: binary mode, as the media-file writers do.
    auto t0 = std::chrono::steady_clock::now();
    {
        TFileParsing f;
        AddSaleFields(f);
        f.SetFileName(name);
        f.SetTextLineMode(false);
        f.Open();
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
            f.Append();
            fmt->SetAsString("35");
            losn->SetAsString("123456789");
            serial->SetAsInteger(i);
            ym->SetAsString("11302");
            p1->SetAsString("12345678");
            p3->SetAsString("AB12345678");
            amt->SetAsInteger(i % 100000 * 10);
            levy->SetAsString("1");
            tax->SetAsInteger(i % 100000 / 2);
            enter->SetAsString("\r\n");
            f.Post();
        }
        f.Close();
    }
    const double writeEngine = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    {
        std::ofstream out((dir / "bare.TXT").string(), std::ios::binary);
        char line[84];
        for (int i = 1; i <= records; ++i) {
            std::snprintf(line, sizeof line,
                          "35123456789%07d1130212345678        AB12345678%012d1%010d      \r\n", i,
                          i % 100000 * 10, i % 100000 / 2);
            out.write(line, 83);
        }
    }
    const double writeBare = Seconds(t0);

    // Read: read-only text-line mode, every amount field.
    long long sumEngine = 0;
    t0 = std::chrono::steady_clock::now();
    {
        TFileParsing f;
        AddSaleFields(f);
        f.SetFileName(name);
        f.SetReadOnly(true);
        f.Open();
        TParsingField* amt = f.FieldByName("SALE_AMT_N12");
        TParsingField* tax = f.FieldByName("BUSI_TAX_N10");
        const int n = f.RecordCount();
        for (int i = 0; i < n; ++i) {
            sumEngine += amt->AsInteger() + tax->AsInteger();
            f.Next();
        }
    }
    const double readEngine = Seconds(t0);

    long long sumBare = 0;
    t0 = std::chrono::steady_clock::now();
    {
        std::ifstream in(name, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 72) continue;
            sumBare += std::atoll(line.substr(49, 12).c_str()) + std::atoll(line.substr(62, 10).c_str());
        }
    }
    const double readBare = Seconds(t0);

    std::printf("records: %d (83 bytes each)%s\n", records, sumEngine == sumBare ? "" : "  SUMS DIFFER");
    std::printf("write  TFileParsing %.3f s   bare ofstream %.3f s   ratio %.2f\n", writeEngine, writeBare,
                writeEngine / writeBare);
    std::printf("read   TFileParsing %.3f s   bare ifstream %.3f s   ratio %.2f\n", readEngine, readBare,
                readEngine / readBare);

    // Fingerprint of 100 MiB.
    std::string big(100u << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 2654435761u >> 24);
    TCRC32Calc calc;
    t0 = std::chrono::steady_clock::now();
    const std::uint32_t fp = calc.CalcMem(big.data(), big.size());
    const double crcOwn = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    const uLong z = crc32(0, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
    const double crcZlib = Seconds(t0);
    std::printf("fingerprint 100 MiB %.3f s (%08X)   zlib crc32 %.3f s (%08lX)   ratio %.2f\n", crcOwn, fp,
                crcZlib, z, crcOwn / crcZlib);

    std::filesystem::remove_all(dir);
    return 0;
}
