// Feeds arbitrary bytes to the structured-file readers: as a field-definition
// file, as definition lines, as a data file read both ways and in blocks, and
// as a change-log file. Errors are exceptions; nothing may crash.

#include "components/services/StructFile.h"
#include "platform/core/Exception.h"
#include "tests/fuzz/FuzzRunFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The folder is made at the first call and kept for the whole process, so every input rewrites the
// same file.
const std::string& Folder() {
    static const vkrfuzz::RunFolder dir("structs", true);
    return dir.Path();
}

// The temporary stream is closed at the end of the statement, so the whole body is in the file
// before a reader opens it.
void Write(const std::string& name, const std::string& body) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << body;
}

void Walk(TStructRecord& r) {
    if (!r.ActiveRecord()) return;
    (void)r.CheckUnique();
    (void)r.ExistErrorDataType();
    r.First();
    // Count() is asked again on each pass, and the cap of 256 bounds the time a large input can
    // take.
    for (int i = 0; i < r.Count() && i < 256; ++i) {
        for (int k = 0; k < r.FieldCount(); ++k) {
            TXField* f = r.FieldByIndex(k);
            (void)f->GetAsInteger();
            (void)f->GetText();
            (void)f->ValueMatchDataType();
            (void)f->BeautifyString();
        }
        // Update comes before Next so that it works on the record whose fields were just read.
        r.Update();
        r.Next();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte holds the flags and the rest is the body, so one byte is enough for a run
    // with an empty file.
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned flags = data[0];
    const std::string name = Folder() + "F.dfs";
    Write(name, body);

    try {
        TStructRecord r;
        // Bit 0 and bit 1 are independent: flags 2 leaves the value check off and turns the line
        // numbers on.
        r.CheckFieldValue = flags & 1;
        r.AddReferenceLineNo = flags & 2;
        r.SetFieldFileName(name);
        if (r.ActiveRecord() && r.FieldCount() > 0) r.SetUnique(r.FieldByIndex(0)->FieldName() + ";");
        Walk(r);
    } catch (const Exception&) {
    }
    try {
        TStructRecord r;
        std::vector<std::string> lines;
        std::string::size_type at = 0;
        // With <= an empty body still gives one empty line, and "a\n" gives "a" and then "". The
        // cap of 512 lines bounds the work.
        while (at <= body.size() && lines.size() < 512) {
            const auto e = body.find('\n', at);
            lines.push_back(body.substr(at, e == std::string::npos ? std::string::npos : e - at));
            if (e == std::string::npos) break;
            at = e + 1;
        }
        r.SetFieldDefineText(lines);
        r.LoadFromComponentText();
        Walk(r);
    } catch (const Exception&) {
    }

    // Mode 0 reads lines in one direction, mode 1 reads lines both ways, and mode 2 reads
    // fixed-length blocks both ways.
    for (int mode = 0; mode < 3; ++mode) {
        try {
            TStructFile f;
            TStructRecord type;
            type.SetFieldDefineText({"A,STRING,1,a", "B,NUMBER,4,b", "C,DATE,7,c"});
            type.LoadFromComponentText();
            type.CheckFieldValue = true;
            // type is given the address of f. It is declared after f and so destroyed before it,
            // also when an exception leaves the block.
            type.SetStructFile(&f);
            f.SetBiDirection(mode != 0);
            f.FileReadMode = mode == 2 ? fmFixedLength : fmReadLine;
            // The length runs from 1 to 64 and is never zero: flags 200 gives 1 + 200 % 64 = 9.
            f.SetFileRecordLength(1 + flags % 64);
            f.SetDataFileName(name);
            f.Execute();
            if (f.BiDirection() && f.Active()) {
                f.First();
                f.Update("x");
                f.Delete();
                f.Insert("y");
                f.RollBack();
            }
            f.Close();
        } catch (const Exception&) {
        }
    }

    // No try surrounds this part, so an exception from the change-log reader ends the run as a
    // failure, whatever the bytes are.
    const auto entries = TChangeLogFile::Read(name);
    for (const TCacheRecord& e : entries)
        if (e.OpMode > opNone) std::abort();
    TChangeLogFile log;
    if (log.Open(name)) {
        // The log is still open when the file is read again, so Append must have brought the entry
        // to the file by the time it returns.
        log.Append({1, opUpdateData, "z"});
        if (TChangeLogFile::Read(name).size() != entries.size() + 1) std::abort();
    }
    return 0;
}
