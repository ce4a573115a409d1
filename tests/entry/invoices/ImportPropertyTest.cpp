// Properties of the media and transfer imports over random files: a file
// either goes in and the rows stored are exactly what its records say, or it
// is refused and every table is as it was. Records are made from random values
// (some of them of a form the import must replace or refuse), and half of the
// files are then damaged (cut short, a byte or a line feed put in, a byte
// taken out).

#include "MediaFixture.h"

#include "Comm/VkrCommon.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/RefundListImport.h"
#include "entry/invoices/VKRWD160.h"
#include "entry/invoices/VKRWD162.h"
#include "entry/invoices/VKRWD163.h"
#include "entry/invoices/VKRWS142B.h"

#include <algorithm>
#include <functional>
#include <random>

using mediatest::Insert;
using mediatest::ReadBytes;
using mediatest::WriteBytes;
using vkr::MediaKind;
using vkr::MediaRecord;

namespace {

// Files tried per Check call. There must be enough of them for both an accepted and a refused file
// to turn up, since Check asserts both; the fixed seeds make the outcome repeatable.
constexpr int kIterations = 60;

// One record of a file and what the import must store for it.
struct Gen {
    // Check finds the generator of a record by comparing these bytes exactly, so they must equal
    // what the reader returns for an undamaged record. Padding or a length that differs by one
    // byte would turn it into a foreign record.
    std::string record;  // without its line end (".D02": with it)
    // Columns come in the order of the SELECT behind Kind::stored, and the last one has its "|"
    // too, because Rows writes one after each field.
    std::string expect;  // the checked columns, "a|b|…"
    bool refuse = false; // a value the import must refuse the file for
};

// Both length limits are inclusive, and index 0 to 35 covers the 26 letters and 10 digits. Blanks
// are left out, so a value can be told apart from the padding of a fixed-width field.
std::string Alnum(std::mt19937& rng, int minLen, int maxLen) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int n = std::uniform_int_distribution<int>(minLen, maxLen)(rng);
    std::string s;
    for (int i = 0; i < n; ++i)
        s += kChars[std::uniform_int_distribution<int>(0, 35)(rng)];
    return s;
}

// Returns text, not a number, so leading zeros survive: "00123456" stays an 8-byte invoice number.
std::string Digits(std::mt19937& rng, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng));
    return s;
}

// Both ends can be drawn. The distribution requires lo <= hi, so a range computed by the caller
// must not be empty.
std::int64_t Int(std::mt19937& rng, std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// The draw lies in [0, 1), so p = 0.2 is true for about one call in five, 0 never is and 1 always
// is.
bool Chance(std::mt19937& rng, double p) {
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
}

// Expected fractional amounts go through this one formatter, because stored values are compared as
// text and not as doubles.
std::string Num(double v) {
    return vkr::FloatText15(v);
}

// The rows a query returns, one "a|b|…" text each (NULL as empty).
std::vector<std::string> Rows(const std::string& db, const std::string& sql) {
    // NULL and an empty string give the same text, so a comparison cannot tell them apart. A row
    // of 10208, NULL and 5 becomes "10208||5|"; the mark after each field keeps an empty column
    // visible.
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add(sql);
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next()) {
        std::string line;
        for (TField* f : q.Fields())
            line += (f->IsNull() ? std::string() : f->AsString()) + "|";
        out.push_back(line);
    }
    return out;
}

// Describes one file format to Check, which calls reset, make, import and stored in that order for
// each file. The functions may capture locals of the test by reference, since Check returns before
// those go out of scope.
struct Kind {
    std::string db = "VKRWIN";
    std::string table;           // every row of it is compared after a refusal
    std::string fileName;        // in the media folder
    bool fixedSteps = false;     // ".D02": 226-byte records, not lines
    std::function<void()> reset; // the table's rows before each file (some to be replaced)
    std::function<std::vector<Gen>(std::mt19937&)> make;
    std::function<bool()> import;
    // Called only after an import that succeeded on a file without a bad record. Unless unordered
    // is set, the rows must come back in the order of the file's records.
    std::function<std::vector<std::string>()> stored; // the checked columns of the imported rows
    // What a record that no generator made (a split or cut line) must store;
    // unset: such a record must refuse the file.
    std::function<std::string()> foreign;
    // The rows are compared without regard to their order.
    bool unordered = false;
};

// Holds the loop shared by the import tests: a test fills in a Kind and a seed, and Check
// generates, damages, imports and compares. gtest builds a new fixture for each test, so dm160
// keeps its state between the files of one test but not between tests.
class ImportProperty : public mediatest::Period {
protected:
    void SetUp() override {
        Period::SetUp();
        // Questions are answered yes, so an import that asks before replacing the earlier row goes
        // on.
        answer = mrYes;
    }

    // Returns the bytes with at most one change and reports its kind in how. The draw is 0 to 7: 1
    // to 4 are the kinds of damage, and 0 and 5 to 7 leave the file alone and are all reported as
    // 0, which Check takes to mean undamaged.
    static std::string Damage(std::mt19937& rng, std::string bytes, int& how) {
        how = static_cast<int>(Int(rng, 0, 7)); // none half of the time
        // The test for empty comes first because the position drawn below runs up to size - 1,
        // which would be -1 for an empty file.
        if (bytes.empty() || how == 0 || how > 4) {
            how = 0;
            return bytes;
        }
        // half of the damage falls in the last 400 bytes: the last record
        const std::int64_t size = static_cast<std::int64_t>(bytes.size());
        // With 1000 bytes the start is 600, so the position falls in 600 to 999; a file of 300
        // bytes starts at 0 and is covered whole.
        const std::int64_t from = Chance(rng, 0.5) ? std::max<std::int64_t>(0, size - 400) : 0;
        const std::size_t at = static_cast<std::size_t>(Int(rng, from, size - 1));
        switch (how) {
        case 1:
            // at is at most size - 1, so a cut drops at least one byte, and at = 0 leaves an empty
            // file.
            return bytes.substr(0, at);
        case 2:
            return bytes.insert(at, "\n");
        case 3:
            // The literal has seven characters, matching the inclusive index range 0 to 6; a
            // change to one needs a change to the other.
            return bytes.insert(at, 1, " 0A-.{}"[Int(rng, 0, 6)]);
        default:
            return bytes.erase(at, 1);
        }
    }

    // Decides what must happen from the records found in the written file, not from the kind of
    // damage, since a changed byte may leave the records as they were. One generator feeds both
    // make and Damage, so an added or removed draw changes the files that follow it for that seed.
    void Check(const Kind& k, unsigned seed) {
        std::mt19937 rng(seed);
        int succeeded = 0, refused = 0;
        for (int it = 0; it < kIterations; ++it) {
            // reset has to run before make: the return tests leave reset empty and set up the
            // table inside make.
            k.reset();
            const std::vector<Gen> gens = k.make(rng);
            std::string bytes;
            // The line end is added here for line files, so a Gen must not bring its own; a
            // fixed-step record already includes it, and a second one would shift the records
            // behind it.
            for (const Gen& g : gens)
                bytes += k.fixedSteps ? g.record : g.record + "\r\n";
            int how = 0;
            const std::string file = Damage(rng, bytes, how);
            SCOPED_TRACE("iteration " + std::to_string(it) + ", damage " + std::to_string(how));
            WriteBytes(File(k.fileName), file);

            // the records as the import sees them, and what they must store
            std::vector<std::string> records;
            if (k.fixedSteps) {
                // A remainder shorter than 226 bytes becomes a record too: 453 bytes give pieces
                // of 226, 226 and 1. The last matches no generated record and so calls for a
                // refusal.
                for (std::size_t p = 0; p < file.size(); p += 226)
                    records.push_back(file.substr(p, 226));
            } else {
                // The lines come from the program's own reader, so the test does not need its own
                // rule for a missing or split line end.
                records = vkr::ReadMediaLines(File(k.fileName));
            }
            bool mustRefuse = false;
            std::vector<std::string> expect;
            for (const std::string& r : records) {
                // Whole records are compared, so one changed byte is enough for no match. What
                // then happens depends on the format: with foreign set a replacement row is
                // expected, without it the whole file must be refused.
                auto g = std::find_if(gens.begin(), gens.end(), [&](const Gen& x) { return x.record == r; });
                if (g != gens.end()) {
                    mustRefuse = mustRefuse || g->refuse;
                    expect.push_back(g->expect);
                } else if (k.foreign) {
                    expect.push_back(k.foreign());
                } else {
                    mustRefuse = true;
                }
            }
            // Looks at what was generated, while mustRefuse looks at what is left in the file.
            // They can differ: a cut may remove the one bad record, after which the file may go
            // in.
            bool anyRefuse = false;
            for (const Gen& g : gens)
                anyRefuse = anyRefuse || g.refuse;

            // Read after make, because make may rewrite the table, and directly before the import,
            // so a difference can only come from the import. Sorting by the first two columns
            // gives both readings a comparable order.
            const auto before = Rows(k.db, "SELECT * FROM " + k.table + " ORDER BY 1, 2");
            // Emptied so that the text shown on a failure holds just the messages of this import.
            asked.clear();
            const bool ok = k.import();
            std::string said;
            for (const std::string& a : asked)
                said += vkr::Big5ToUtf8(a) + "\n";
            // An undamaged file without a bad value has to go in. For a damaged file no such
            // demand is made, even if its remaining records all match, because the import may
            // object to something such as a missing last line break.
            if (how == 0 && !anyRefuse) {
                EXPECT_TRUE(ok) << "a sound file was refused:\n" << said;
            }
            if (!ok) {
                ++refused;
                // Checked for each refusal, whatever its cause. The row put in beforehand gives
                // the table something to lose, so a delete that is not undone shows up here.
                EXPECT_EQ(Rows(k.db, "SELECT * FROM " + k.table + " ORDER BY 1, 2"), before)
                    << "a refused file changed the table";
            } else {
                ++succeeded;
                EXPECT_FALSE(mustRefuse) << "a file that holds a bad record went in";
                if (!mustRefuse) {
                    // Comparing the whole list also proves that the earlier row was replaced: if
                    // it were still there, it would be one entry too many.
                    std::vector<std::string> got = k.stored();
                    if (k.unordered) {
                        std::sort(got.begin(), got.end());
                        std::sort(expect.begin(), expect.end());
                    }
                    EXPECT_EQ(got, expect);
                }
            }
        }
        // both outcomes were tried
        EXPECT_GT(succeeded, 0);
        // Where foreign records are stored as rows, damage need not lead to a refusal, so none is
        // demanded.
        if (!k.foreign) {
            EXPECT_GT(refused, 0);
        }
    }

    // Reads the rows of one taxpayer. order should name a column that rises with the record's
    // place in the file, or the comparison fails on sequence alone.
    std::vector<std::string> Of(const std::string& columns, const std::string& table, const std::string& ban,
                                const std::string& order) {
        return Rows("VKRWIN",
                    "SELECT " + columns + " FROM " + table + " WHERE BAN = '" + ban + "' ORDER BY " + order);
    }
    // Leaves exactly one row in the table, which a successful import must replace and a refused
    // one must keep.
    void ClearAndPut(const std::string& table, const mediatest::Row& prior) {
        dmtest::Exec("VKRWIN", "DELETE FROM " + table);
        Insert(table, prior);
    }
    TDMVKRWD160 dm160;
};

// An amount in the writers' plain form, or (refuse or replace) in another.
struct Amount {
    std::string text;
    std::string stored;
    bool bad = false;
};

// No generated record is marked as refusable here, since an amount in the wrong form is stored as
// 0; the refusals that Check demands therefore come from damage alone.
TEST_F(ImportProperty, PurchaseSaleFile) {
    Kind k;
    k.table = "VKRDB1_BUYSALE";
    k.fileName = "33333333.TXT";
    k.reset = [&] {
        ClearAndPut(k.table, {{"BAN", "33333333"}, {"SERIAL_NO_N7", "99"}, {"FORMAT_CD", "21"}});
    };
    k.make = [](std::mt19937& rng) {
        std::vector<Gen> out;
        for (int n = static_cast<int>(Int(rng, 1, 4)); n > 0; --n) {
            MediaRecord rec(MediaKind::TXT);
            const bool purchase = Chance(rng, 0.5);
            rec.Put("FORMAT_CD", purchase ? "21" : "31");
            rec.Put("VAT_LOSN_X9", "333456789");
            // Serial numbers are random, yet the rows sorted by SERIAL_NO_N7 are expected in file
            // order. That order must therefore come from numbers the import assigns, not from the
            // ones in the records.
            rec.Put("SERIAL_NO_N7", Digits(rng, 7));
            rec.Put("DATA_YYMM_X5", "10208");
            // The taxpayer's own number belongs in P_FIELD1 for format 21 and in P_FIELD2 for
            // format 31, with the other party in the remaining field.
            rec.Put("P_FIELD1", purchase ? "33333333" : "55555555");
            rec.Put("P_FIELD2", purchase ? "44444444" : "33333333");
            const std::string no = Digits(rng, 8);
            rec.Put("P_FIELD3", "AB" + no);
            std::string amounts[2];
            const char* fields[] = {"SALE_AMT_N12", "BUSI_TAX_N10"};
            for (int i = 0; i < 2; ++i) {
                const std::int64_t v = Int(rng, -50000, 9999999);
                // Each amount is drawn on its own, so one record can mix both forms. A purchase
                // with a plain 1500 and a zoned tax is expected as "21|10208|AB|01234567|1500|0|".
                if (Chance(rng, 0.2)) { // a zoned amount is stored as 0
                    rec.PutZoned(fields[i], v);
                    amounts[i] = "0";
                } else {
                    rec.PutNumber(fields[i], static_cast<double>(v));
                    amounts[i] = std::to_string(v);
                }
            }
            rec.Put("LEVY_TP", "1");
            std::string line = rec.PlainText();
            // The record is brought to exactly 81 bytes; with the CR LF that Check appends it
            // takes 83 in the file.
            line.resize(81);
            out.push_back({line, std::string(purchase ? "21" : "31") + "|10208|AB|" + no + "|" + amounts[0] +
                                     "|" + amounts[1] + "|"});
        }
        return out;
    };
    k.import = [&] { return dm160.InsertDBBuySale(media, "33333333"); };
    k.stored = [&] {
        return Of("FORMAT_CD, DATA_YYMM_X5, INVO_TRACK, INVO_B_NO, SALE_AMT_N12, BUSI_TAX_N10", k.table,
                  "33333333", "SERIAL_NO_N7");
    };
    Check(k, 1);
}

TEST_F(ImportProperty, UsedCarFile) {
    Kind k;
    k.table = "VKRDB1_MOTOPRS";
    k.fileName = "33333333.T03";
    k.reset = [&] { ClearAndPut(k.table, {{"BAN", "33333333"}, {"SERIAL_NO_N7", "99"}}); };
    k.make = [](std::mt19937& rng) {
        std::vector<Gen> out;
        // two records at least (see the return files below)
        for (int n = static_cast<int>(Int(rng, 2, 4)); n > 0; --n) {
            MediaRecord rec(MediaKind::T03);
            rec.Put("HSN_CD", "A");
            rec.Put("VAT_LOSN", "333456789");
            rec.Put("SEQ_NO", Digits(rng, 7));
            rec.Put("DATA_YM", "10208");
            rec.Put("SELLER_BAN", "33333333");
            const std::string no = Digits(rng, 8);
            // One field in the file, two columns in the table: "MN01234567" must come back as MN
            // and 01234567.
            rec.Put("INVO_TRACK_NO", "MN" + no);
            const std::string car = Alnum(rng, 1, 10);
            rec.Put("CAR_NO", car);
            std::string amounts[2];
            const char* fields[] = {"SALE_AMT", "PRS_TAX"};
            for (int i = 0; i < 2; ++i) {
                const std::int64_t v = Int(rng, -50000, 9999999);
                // Unlike the zero-rate file, where a similar text refuses everything, this one is
                // expected to go in with 0 for the amount.
                if (Chance(rng, 0.2)) { // not a number: 0
                    rec.Put(fields[i], "12A45");
                    amounts[i] = "0";
                } else {
                    rec.PutNumber(fields[i], static_cast<double>(v));
                    amounts[i] = std::to_string(v);
                }
            }
            rec.Put("VOUCH_TP", "1");
            rec.Put("CAR_TYPE", "1");
            std::string line = rec.PlainText();
            line.resize(168);
            out.push_back({line, "10208|MN|" + no + "|" + car + "|" + amounts[0] + "|" + amounts[1] + "|"});
        }
        return out;
    };
    k.import = [&] {
        dm160.YorN = true; // the purchase/sale answer of the same taxpayer
        return dm160.InsertDBMotoPS(media, "33333333");
    };
    k.stored = [&] {
        return Of("DATA_YYMM_X5, INVO_TRACK, INVO_NO, CAR_NO, SALE_AMT, PRS_TAX", k.table, "33333333",
                  "SERIAL_NO_N7");
    };
    Check(k, 2);
}

TEST_F(ImportProperty, CourtAuctionFile) {
    Kind k;
    k.table = "VKRDB1_AUC_EVIDENCE";
    k.fileName = "33333333.T09";
    k.reset = [&] { ClearAndPut(k.table, {{"BAN", "33333333"}, {"ITEM_NO", "1"}}); };
    k.make = [](std::mt19937& rng) {
        std::vector<Gen> out;
        for (int n = static_cast<int>(Int(rng, 1, 4)); n > 0; --n) {
            MediaRecord rec(MediaKind::T09);
            rec.Put("HSN_CD", "A");
            rec.Put("BL_YM", "10208");
            rec.Put("BAN", "33333333");
            rec.Put("VAT_LOSN_X9", "333456789");
            const std::string cb = Alnum(rng, 1, 30);
            rec.Put("CB_NO_1", cb);
            std::string expect = cb + "|";
            bool bad = false;
            for (const char* f : {"AUC_AMT", "PRS_AMT", "PRS_TAX"}) {
                // Three draws at 0.07 spoil about 20 % of the records (1 - 0.93^3), and so about
                // 40 % of files with one to four records. The expected text of a spoiled record
                // lacks that amount, which does not matter because Check compares no rows when a
                // bad record is present.
                if (Chance(rng, 0.07)) { // a sign: the file is refused
                    rec.Put(f, "-5");
                    bad = true;
                } else {
                    const std::int64_t v = Int(rng, 0, 99999999);
                    rec.PutNumber(f, static_cast<double>(v));
                    expect += std::to_string(v) + "|";
                }
            }
            rec.Put("CREDIT_DED_CD", "1");
            std::string line = rec.PlainText();
            line.resize(341);
            out.push_back({line, "10208|" + expect, bad});
        }
        return out;
    };
    k.import = [&] { return dm160.InsertDB_AUC(media, "33333333"); };
    k.stored = [&] {
        return Of("BL_YM, CB_NO_1, AUC_AMT, PRS_AMT, PRS_TAX", k.table, "33333333", "ITEM_NO");
    };
    Check(k, 3);
}

// The return, schedule and adjustment files are made by their own writer from
// random rows; a record may then get an amount that is no zoned number.
struct ReturnKind {
    // The row function gets the record's number, starting at 1, and must derive from it the value
    // of the column named in order, so that sorting restores the sequence of generation. The text
    // it returns must follow columns.
    const char* table;
    const char* ext;
    std::function<mediatest::Row(std::mt19937&, int, std::string&)> row; // and its expected text
    const char* badField;
    const char* columns;
    const char* order;
};

class ReturnProperty : public ImportProperty {
protected:
    // Inserts random rows, lets the exporter write them, reads the lines back and pairs them with
    // the expected texts by position; Check then overwrites that file with the possibly damaged
    // bytes. An accepted file thus proves that export and import agree on the layout.
    void CheckReturn(const ReturnKind& r, std::function<bool()> import, unsigned seed) {
        Kind k;
        k.table = r.table;
        k.fileName = std::string("11111111") + r.ext;
        k.make = [&](std::mt19937& rng) {
            // The previous file's import, or the earlier row put in below, left rows of this
            // taxpayer behind, and the exporter would write them too.
            dmtest::Exec("VKRWIN", std::string("DELETE FROM ") + r.table);
            std::vector<std::string> expects;
            // two records at least: a single cut record could pass for one of
            // the older, shorter layout, which the length check lets end
            // without its line break
            const int n = static_cast<int>(Int(rng, 2, 4));
            for (int i = 1; i <= n; ++i) {
                std::string e;
                Insert(r.table, r.row(rng, i, e));
                expects.push_back(e);
            }
            vkr::TReturnExport out;
            out.Dir = media;
            // The extension picks the exporter, and the last branch takes anything but .TET and
            // .T01. A further return format needs its own branch here.
            if (std::string(r.ext) == ".TET")
                out.TranDataTAX_RTN("11111111");
            else if (std::string(r.ext) == ".T01")
                out.TranDataDEDU("11111111");
            else
                out.TranDataADJU_TAX("11111111");
            std::vector<std::string> lines = vkr::ReadMediaLines(File(std::string("11111111") + r.ext));
            // EXPECT is used because ASSERT cannot stand in a lambda that returns a value; the
            // loop below is bounded by both sizes, so a mismatch is reported without reading past
            // either list.
            EXPECT_EQ(lines.size(), expects.size());
            std::vector<Gen> gens;
            for (std::size_t i = 0; i < lines.size() && i < expects.size(); ++i) {
                Gen g{lines[i], expects[i]};
                if (Chance(rng, 0.1)) {
                    unsigned start = 0, width = 0;
                    vkr::ReturnFieldPlace(r.ext, r.badField, start, width);
                    // start counts from 1, hence start - 1. The new text is as wide as the field:
                    // for a width of 12, seven zeros and the five bytes of "X005}". The record
                    // keeps its length, so a refusal is due to the value. width must be at least
                    // 5, as the unsigned subtraction would wrap below that.
                    g.record.replace(start - 1, width, std::string(width - 5, '0') + "X005}");
                    g.refuse = true;
                }
                gens.push_back(g);
            }
            // an earlier row of the taxpayer, to be replaced
            ClearAndPut(r.table,
                        std::string(r.ext) == ".T07"
                            ? mediatest::Row{{"BAN", "11111111"}, {"DATA_YR", "101"}, {"DATA_MM", "01"}}
                            : mediatest::Row{{"BAN", "11111111"}, {"DATA_YYMM_X5", "10101"}});
            return gens;
        };
        // Nothing to do here: make replaces the table's rows itself, and only after the exporter
        // has read them.
        k.reset = [] {};
        k.import = import;
        k.stored = [&] { return Of(r.columns, r.table, "11111111", r.order); };
        Check(k, seed);
    }
};

TEST_F(ReturnProperty, ReturnFile) {
    CheckReturn(
        {"VKRDB1_TAX_RTN", ".TET",
         [](std::mt19937& rng, int i, std::string& e) {
             // Negative amounts are included so that the sign makes the trip through the file. For
             // i = 2, a = -500 and t = 30 the expected row is "2|10208|-500|30|".
             const std::string a = std::to_string(Int(rng, -999999, 99999999));
             const std::string t = std::to_string(Int(rng, -9999, 999999));
             e = std::to_string(i) + "|10208|" + a + "|" + t + "|";
             return mediatest::Row{{"BAN", "11111111"},       {"FLG_TMS", std::to_string(i)},
                                   {"DATA_TP", "1"},          {"TOTAL_PAID_MK", std::to_string(i)},
                                   {"DATA_YYMM_X5", "10208"}, {"VAT_LOSN_X9", "123456789"},
                                   {"HSN_CD", "A"},           {"VAT_FLG_MODE", "1"},
                                   {"VEV3_TXL_S_AMT", a},     {"CV3_TXL_TAX", t}};
         },
         "VEV3_TXL_S_AMT", "FLG_TMS, DATA_YYMM_X5, VEV3_TXL_S_AMT, CV3_TXL_TAX", "FLG_TMS"},
        [&] { return dm160.InsertDBTaxRtn(media, "11111111"); }, 4);
}

// Same round trip with a single amount, which is also the field that gets spoiled. FLG_TMS carries
// the record number and keeps the rows of one file apart.
TEST_F(ReturnProperty, DirectDeductionFile) {
    CheckReturn(
        {"VKRDB1_DEDUCT", ".T01",
         [](std::mt19937& rng, int i, std::string& e) {
             const std::string t = std::to_string(Int(rng, -99999, 9999999));
             e = std::to_string(i) + "|10208|" + t + "|";
             return mediatest::Row{{"BAN", "11111111"},
                                   {"FLG_TMS", std::to_string(i)},
                                   {"DATA_YYMM_X5", "10208"},
                                   {"VAT_LOSN_X9", "123456789"},
                                   {"CV3_PE_TAX", t}};
         },
         "CV3_PE_TAX", "FLG_TMS, DATA_YYMM_X5, CV3_PE_TAX", "FLG_TMS"},
        [&] { return dm160.InsertDBDedu(media, "11111111"); }, 5);
}

TEST_F(ReturnProperty, AdjustmentFile) {
    CheckReturn(
        {"VKRDB1_ADJU_TAX", ".T07",
         [](std::mt19937& rng, int i, std::string& e) {
             // The month takes the place of FLG_TMS as the running number. One leading zero gives
             // two digits as long as i stays below 10, and CheckReturn goes no higher than 4.
             const std::string mm = "0" + std::to_string(i);
             const std::string a = std::to_string(Int(rng, -99999, 9999999));
             const std::string b = std::to_string(Int(rng, -99999, 9999999));
             e = mm + "|" + a + "|" + b + "|";
             return mediatest::Row{{"BAN", "11111111"},      {"DATA_YR", "102"}, {"DATA_MM", mm},
                                   {"DCRD_MK", "1"},         {"TXL_S_AMT", a},   {"BUY_SRV_AMT", b},
                                   {"BEGIN_DATE", "1020101"}};
         },
         "TXL_S_AMT", "DATA_MM, TXL_S_AMT, BUY_SRV_AMT", "DATA_MM"},
        [&] { return dm160.InsertDBAdjuTax(media, "11111111"); }, 6);
}

TEST_F(ImportProperty, ZeroRateFile) {
    Kind k;
    k.table = "VKRDB1_ZTX_S_AMT";
    k.fileName = "33333333.T02";
    k.reset = [&] { ClearAndPut(k.table, {{"BAN", "33333333"}, {"ITEM_NO", "1"}}); };
    k.make = [](std::mt19937& rng) {
        std::vector<Gen> out;
        for (int n = static_cast<int>(Int(rng, 1, 4)); n > 0; --n) {
            MediaRecord rec(MediaKind::T02);
            rec.Put("BAN", "33333333");
            rec.Put("HSN_CD", "A");
            rec.Put("VAT_LOSN_X9", "333456789");
            // The record says 10207 but BL_YM is expected as 10208, so the month is not stored as
            // written. The .D02 transfer of the same table expects 10207 unchanged.
            rec.Put("DATA_YYMM_X5", "10207");
            rec.Put("INVO_YM", "10207");
            const std::string no = Digits(rng, 8);
            rec.Put("INVO_TRACK", "OP" + no);
            rec.Put("BUYER_BAN", "88888888");
            rec.Put("EXPORT_MODE", "1");
            const std::string bill = Alnum(rng, 1, 14);
            rec.Put("BILL_OF_SIGHT_NO", bill);
            Gen g;
            if (Chance(rng, 0.1)) {
                rec.Put("ZTX_S_AMT", "12A4");
                g.refuse = true;
            } else {
                // Halves are exact in binary, so the text of the stored value can be compared
                // without rounding. A draw of -12 with the half added gives -11.5.
                const double v =
                    static_cast<double>(Int(rng, -99999, 99999999)) + (Chance(rng, 0.5) ? 0.5 : 0);
                rec.PutNumber("ZTX_S_AMT", v);
                g.expect = "10208|OP|" + no + "|" + bill + "|" + Num(v) + "|";
            }
            rec.Put("FGN_EXCH_DATE", "1020720");
            g.record = rec.PlainText().substr(0, 83);
            out.push_back(g);
        }
        return out;
    };
    k.import = [&] {
        auto r = vkr::ImportZtxMedia(media, {"33333333"});
        // imported stays 1 for a file of up to four records, so it does not count rows; refused
        // has to be checked as well.
        return r.imported == 1 && !r.refused;
    };
    k.stored = [&] {
        return Of("BL_YM, INVO_TRACK, INVO_NO, BILL_OF_SIGHT_NO, ZTX_S_AMT", k.table, "33333333", "ITEM_NO");
    };
    Check(k, 7);
}

TEST_F(ImportProperty, FixedAssetFile) {
    Kind k;
    k.table = "VKRDB1_FIXED_ASSETS_REFUND";
    k.fileName = "33333333.T08";
    // The zoned form is the expected one here, while the purchase/sale file stores such an amount
    // as 0. A drawn amount of -300 is expected as 0, and so is a quantity of 12.5, while 12 stays
    // 12.
    k.reset = [&] { ClearAndPut(k.table, {{"BAN", "33333333"}, {"ITEM_NO", "1"}}); };
    k.make = [](std::mt19937& rng) {
        std::vector<Gen> out;
        for (int n = static_cast<int>(Int(rng, 1, 4)); n > 0; --n) {
            MediaRecord rec(MediaKind::T08);
            rec.Put("BL_YR", "102");
            rec.Put("BL_MM", "08");
            rec.Put("HSN_CD", "A");
            rec.Put("BAN", "33333333");
            rec.Put("VAT_LOSN_X9", "333456789");
            rec.Put("INVO_DATE", "1020710");
            const std::string no = Digits(rng, 8);
            rec.Put("INVO_TRACK_NO", "QR" + no);
            const std::string name = Alnum(rng, 1, 150), use = Alnum(rng, 1, 300);
            rec.Put("FA_REF_NM", name);
            // a fractional quantity and a negative amount or tax are stored as 0
            const bool half = Chance(rng, 0.3);
            const std::int64_t qty = Int(rng, 0, 9999);
            rec.PutNumber("FA_REF_QTY", static_cast<double>(qty) + (half ? 0.5 : 0));
            const std::int64_t amt = Int(rng, -5000, 9999999), tax = Int(rng, -500, 999999);
            rec.PutZoned("FA_REF_AMT", amt);
            rec.PutZoned("FA_REF_TAX", tax);
            rec.Put("USE_NM", use);
            out.push_back({rec.PlainText().substr(0, 528),
                           "QR|" + no + "|" + name + "|" + (half ? "0" : std::to_string(qty)) + "|" +
                               std::to_string(std::max<std::int64_t>(amt, 0)) + "|" +
                               std::to_string(std::max<std::int64_t>(tax, 0)) + "|" + use + "|"});
        }
        return out;
    };
    k.import = [&] {
        auto r = vkr::ImportFixedAssetsMedia(media, {"33333333"});
        return r.imported == 1 && !r.refused;
    };
    k.stored = [&] {
        return Of(
            "INVO_TRACK, INVO_NO, FIXED_ASSETS_NM, FIXED_ASSETS_QTY, FIXED_ASSETS_AMT, FIXED_ASSETS_TAX,"
            " FIXED_ASSETS_USE",
            k.table, "33333333", "ITEM_NO");
    };
    // a line of another length is kept as a row with its fields empty
    k.foreign = [] { return std::string("|||0|0|0||"); };
    Check(k, 8);
}

TEST_F(ImportProperty, ZeroRateTransferFile) {
    Kind k;
    k.table = "VKRDB1_ZTX_S_AMT";
    k.fileName = "33333333.D02";
    // Records are found by position alone, so one inserted or missing byte shifts everything
    // behind it and the following records no longer match either.
    k.fixedSteps = true;
    k.reset = [&] { ClearAndPut(k.table, {{"BAN", "33333333"}, {"ITEM_NO", "1"}}); };
    k.make = [](std::mt19937& rng) {
        std::vector<Gen> out;
        for (int n = static_cast<int>(Int(rng, 1, 4)); n > 0; --n) {
            MediaRecord rec(MediaKind::D02);
            rec.Put("BAN", "33333333");
            rec.Put("DATA_YYMM_X5", "10207");
            const std::string no = Digits(rng, 8);
            rec.Put("INVO_TRACK", "UV" + no);
            const std::string buyer = Alnum(rng, 1, 40);
            rec.Put("BUYER_NM", buyer);
            Gen g;
            if (Chance(rng, 0.1)) {
                rec.Put("ZTX_S_AMT", "12A");
                g.refuse = true;
            } else {
                const double v =
                    static_cast<double>(Int(rng, -99999, 99999999)) + (Chance(rng, 0.5) ? 0.5 : 0);
                rec.Put("ZTX_S_AMT", Num(v));
                g.expect = "10207|UV|" + no + "|" + Num(v) + "|" + buyer + "|";
            }
            g.record = rec.PlainText();
            out.push_back(g);
        }
        return out;
    };
    // Declared outside the lambda, so one module serves all files of the test, and it outlives
    // Check, which calls the lambda that refers to it.
    TDMVKRWD163 d02;
    k.import = [&] { return d02.InsertDbZTX(media, "33333333"); };
    k.stored = [&] {
        return Of("BL_YM, INVO_TRACK, INVO_NO, ZTX_S_AMT, BUYER_NM", k.table, "33333333", "ITEM_NO");
    };
    Check(k, 9);
}

TEST_F(ImportProperty, TaxpayerTransferFile) {
    Kind k;
    k.db = "VKRCODE";
    k.table = "VKRDB1_APPLYER";
    k.fileName = "VKRDBT_APPLYER.DXT";
    // the fixture's taxpayers stay, so every record is checked and asked for
    k.reset = [] { dmtest::Exec("VKRCODE", "DELETE FROM VKRDB1_APPLYER WHERE BAN LIKE '9%'"); };
    k.make = [](std::mt19937& rng) {
        std::vector<Gen> out;
        // Drawn once per file, so a file never mixes the two record lengths.
        const bool old = Chance(rng, 0.4); // the older layout: 356 bytes, a 30-byte name
        for (int n = static_cast<int>(Int(rng, 1, 4)); n > 0; --n) {
            MediaRecord rec(MediaKind::DXTApplyer);
            const std::string ban = "9" + Digits(rng, 7);
            const std::string name = Alnum(rng, 1, old ? 30 : 60);
            rec.Put("BAN", ban);
            rec.Put("BAN_NM_X30", name);
            rec.Put("VAT_LOSN_X9", "010012345");
            rec.Put("HSN_CD", "C");
            rec.Put("UPD_DATE", "1010101");
            rec.Put("DECL_MK", "1");
            std::string line = rec.PlainText().substr(0, 386);
            // Keeps bytes 0 to 37 (8 of the number, 30 of the name), drops the next 30 and appends
            // the rest: 38 + 318 = 356. Names for this layout have at most 30 characters, so just
            // padding is lost.
            if (old) line = line.substr(0, 38) + line.substr(68);
            // A number already drawn for this file is skipped, because the table is expected to
            // hold one row per taxpayer. The record's date 1010101 is not what comes back: the row
            // must carry 1020820.
            if (std::none_of(out.begin(), out.end(),
                             [&](const Gen& g) { return g.record.substr(0, 8) == ban; }))
                out.push_back({line, ban + "|" + name + "|010012345|C|1020820|"});
        }
        return out;
    };
    k.import = [&] { return vkr::TranApplyerData(media); };
    k.stored = [] {
        return Rows(
            "VKRCODE",
            "SELECT BAN, BAN_NM_X30, VAT_LOSN_X9, HSN_CD, UPD_DATE FROM VKRDB1_APPLYER WHERE BAN LIKE '9%'"
            " ORDER BY BAN");
    };
    k.unordered = true; // the file's order is not the table's
    Check(k, 10);
}

} // namespace
