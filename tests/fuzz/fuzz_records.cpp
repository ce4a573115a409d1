// Feeds arbitrary bytes to the record-file reader in each of its modes.

#include "components/services/InfoCenter.h"
#include "platform/core/Exception.h"
#include "tests/fuzz/FuzzRunFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder() {
    static const vkrfuzz::RunFolder dir("records", true);
    return dir.Path();
}

// Values are discarded, since only the conversions themselves are under test; an Exception one
// raises ends the walk and is caught by the caller.
void Walk(TFileParsing& f) {
    const int n = f.RecordCount();
    f.First();
    // The cap bounds the time one input can take when short records make the count large.
    for (int i = 0; i < n && i < 4096; ++i) {
        for (int k = 0; k < f.Fields()->Count(); ++k) {
            TParsingField* fld = f.Fields()->Fields(k);
            (void)fld->AsString();
            (void)fld->AsInteger();
            (void)fld->AsFloat();
            (void)fld->AsDateTime();
            (void)fld->AsBoolean();
        }
        (void)f.RecNo();
        (void)f.Eof();
        f.Next();
    }
    f.Last();
    f.Prior();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string name = Folder() + "R.TXT";
    // Record length runs from 2 to 41, and the three widths below add up to it: a first byte of 10
    // gives 12, split 4, 6 and 2. At the minimum of 2, A and B have width 0.
    const unsigned rs = 2 + data[0] % 40;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Mode 0 reads by text lines, mode 1 does so writable, mode 2 is read-only with line mode off.
    // The file is written afresh each time because mode 1 may alter it.
    for (int mode = 0; mode < 3; ++mode) {
        { std::ofstream(name, std::ios::binary | std::ios::trunc) << body; }
        try {
            TFileParsing f;
            f.FieldDefs()->Add("A", rs / 3, paRight, '0', ftInteger);
            f.FieldDefs()->Add("B", rs - 2 - rs / 3);
            f.FieldDefs()->Add("ENTER", 2);
            f.SetFileName(name);
            f.SetReadOnly(mode != 1);
            f.SetTextLineMode(mode != 2);
            f.Open();
            Walk(f);
            // Delete needs a current record, so an empty file skips the edits.
            if (mode == 1 && f.RecordCount() > 0) {
                f.First();
                f.Delete();
                f.Append();
                f.FieldByName("B")->SetAsString("x");
                f.Post();
            }
            f.Close();
        } catch (const Exception&) {
        }
        // This also runs after a caught Exception, so a file refused partway must be intact too.
        if (mode != 1) {
            // Reading never changes the file.
            std::ifstream in(name, std::ios::binary);
            const std::string after((std::istreambuf_iterator<char>(in)), {});
            if (after != body) std::abort();
        }
    }
    return 0;
}
