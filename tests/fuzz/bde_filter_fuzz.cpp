// Record filters and statement texts of any bytes: the translation either
// refuses them with a database error or gives a condition the engine runs
// with every constant bound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bde/Inmem.h"
#include "platform/bde/LocalSql.h"

namespace {

TInMemoryTable& Table() {
    static TInMemoryTable* t = [] {
        auto* m = new TInMemoryTable(nullptr, "FUZZ", "FUZZ");
        m->FieldDefs = {{"BAN", ftString, 8, false}, {"AMT", ftFloat, 0, false}};
        m->CreateTable();
        m->Open();
        for (int i = 0; i < 3; ++i) {
            m->Append();
            m->FieldByName("BAN")->SetAsString(std::to_string(11111111 * (i + 1)));
            m->FieldByName("AMT")->SetAsFloat(i);
            m->Post();
        }
        return m;
    }();
    return *t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)vkr::RewriteSql(text);
    (void)vkr::ParamNames(text);
    TInMemoryTable& t = Table();
    try {
        t.SetFiltered(false);
        t.SetFilter(text);
        t.SetFiltered(true);
        for (t.First(); !t.Eof(); t.Next())
            (void)t.FieldByName("BAN")->AsString();
    } catch (const EDatabaseError&) {
    }
    try {
        t.SetFiltered(false);
        t.SetFilter("");
    } catch (const EDatabaseError&) {
    }
    // the rows are never changed by a filter
    if (t.RecordCount() != 3) __builtin_trap();
    return 0;
}
