/*
 * Checks the archive class from both sides: archives it packs are taken apart with plain zlib
 * calls, and archives built by hand are opened and extracted with it. Both directions rest on one
 * layout: the member data, then a registry of 532 bytes per member, then a 36-byte trailer whose
 * first field is the CRC of what precedes it. Small helpers read and write the little-endian
 * fields, make compressible or noisy content and turn exceptions into comparable texts. The tests
 * share a fixture that gives each one its own scratch folder and removes it afterwards.
 */
#include "components/kdb/ZLIBArchive.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Reads four bytes from the highest down, whatever the byte order of the machine: 01 02 00 00
// gives 513. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the
// higher bits. The caller makes sure that at + 4 lies within the string.
std::uint32_t Le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

// Counterpart of Le32: appends the lowest byte first, so 513 becomes 01 02 00 00.
void PutLe32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}

std::string ZCompress(const std::string& src) {
    // compressBound gives the room needed in the worst case; compress2 then sets n to the length
    // really used, and the string is cut to it.
    uLongf n = compressBound(static_cast<uLong>(src.size()));
    std::string out(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(src.data()),
                        static_cast<uLong>(src.size()), 9),
              Z_OK);
    out.resize(n);
    return out;
}

// The size must be the exact length of the content: with less room uncompress fails, with more the
// check of n fails.
std::string ZUncompress(const std::string& src, std::size_t size) {
    std::string out(size, '\0');
    uLongf n = static_cast<uLongf>(size);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(src.data()),
                         static_cast<uLong>(src.size())),
              Z_OK);
    EXPECT_EQ(n, size);
    return out;
}

std::uint32_t Crc(const std::string& s) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Lines that differ just in their running number, so the text deflates well; the last line is cut
// to get exactly n bytes.
std::string Text(std::size_t n) {
    std::string s;
    while (s.size() < n)
        s += "12345678 purchase and sale record " + std::to_string(s.size()) + "\r\n";
    s.resize(n);
    return s;
}

// Bytes from a linear congruential generator with a fixed seed: the same on each run, yet without
// repeats that deflate could use. Bits 16 to 23 are taken because the low bits of such a generator
// repeat after a short period.
std::string Noise(std::size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// An archive made with plain zlib calls, for the reading side.
struct HandMember {
    std::string name, path, content;
    bool stored = false;
    std::uint32_t crc = 0; // 0: the real CRC
};

// Builds the whole archive in memory. Each member adds its bytes to data and a 532-byte entry to
// registry; the file is data, registry (deflated or raw) and trailer. Values are not checked, so a
// test can write wrong CRCs or hostile names, but a name or path must stay within 255 bytes to fit
// its field.
std::string HandArchive(const std::vector<HandMember>& members, bool compressRegistry = true) {
    std::string data, registry;
    for (const HandMember& m : members) {
        const std::string bytes = m.stored ? m.content : ZCompress(m.content);
        std::string e(532, '\0');
        // Name and path are length-prefixed strings in fields of 256 bytes each, at 0 and 256; the
        // rest of a field stays zero.
        e[0] = static_cast<char>(m.name.size());
        std::memcpy(e.data() + 1, m.name.data(), m.name.size());
        e[256] = static_cast<char>(m.path.size());
        std::memcpy(e.data() + 257, m.path.data(), m.path.size());
        std::string ints;
        PutLe32(ints, static_cast<std::uint32_t>(m.content.size()));
        PutLe32(ints, static_cast<std::uint32_t>(bytes.size()));
        // The offset of the member is the size of the data so far, so this has to be taken before
        // the bytes are appended below.
        PutLe32(ints, static_cast<std::uint32_t>(data.size()));
        PutLe32(ints, m.crc ? m.crc : Crc(m.content));
        std::memcpy(e.data() + 512, ints.data(), 16);
        e[528] = m.stored ? 1 : 0;
        e[529] = m.stored ? 0 : 3;
        data += bytes;
        registry += e;
    }
    std::string file = data + (compressRegistry ? ZCompress(registry) : registry);
    std::string trailer;
    // The CRC covers data and registry but not the trailer itself.
    PutLe32(trailer, Crc(file));
    PutLe32(trailer, static_cast<std::uint32_t>(members.size()));
    PutLe32(trailer, 1);
    // A raw registry is marked by size 0 here and by flag 0 below.
    PutLe32(trailer, compressRegistry ? static_cast<std::uint32_t>(file.size() - data.size()) : 0u);
    PutLe32(trailer, static_cast<std::uint32_t>(data.size()));
    trailer += static_cast<char>(compressRegistry ? 1 : 0);
    // Five numbers of 4 bytes, the flag and 15 zero bytes make up the 36 bytes of the trailer.
    trailer.append(15, '\0');
    return file + trailer;
}

// Returns the message of the Exception thrown by f, or an empty text if f returns normally, so
// comparing with a message also proves that the call threw. Exceptions of other types pass through
// and fail the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "";
}

class Archive : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array and not a literal.
        char tmpl[] = "/tmp/vkr-arc-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
    fs::path dir_;
};

} // namespace

TEST_F(Archive, PackedHereReadWithPlainZlib) {
    const std::string content = Text(10000);
    vkrtest::WriteAll(P("12345678.PZF"), content);
    {
        TZLBArchive a;
        a.CompressionLevel = fcMaximum;
        a.CheckCRC = true;
        a.AlwaysCompress = true;
        a.CreateArchive(P("12345678.arc"));
        a.AddFile(P("12345678.PZF"));
        EXPECT_EQ(a.FileCount(), 1);
        a.CloseArchive();
    }
    const std::string f = vkrtest::ReadAll(P("12345678.arc"));
    // Makes sure there is a trailer to cut off: below 36 bytes the unsigned subtraction in the
    // next line would wrap. The division is an integer one, so the limit is 36 + 5 = 41.
    ASSERT_GT(f.size(), 36u + 532u / 100);
    const std::string trailer = f.substr(f.size() - 36);
    EXPECT_EQ(Le32(trailer, 0), Crc(f.substr(0, f.size() - 36)));
    EXPECT_EQ(Le32(trailer, 4), 1u); // FileCount
    EXPECT_EQ(Le32(trailer, 8), 1u); // version
    EXPECT_EQ(trailer[20], 1);       // registry compressed
    EXPECT_EQ(trailer.substr(21), std::string(15, '\0'));
    const std::uint32_t archiveSize = Le32(trailer, 16), registrySize = Le32(trailer, 12);
    // The three parts fill the file without a gap.
    EXPECT_EQ(archiveSize + registrySize + 36, f.size());
    const std::string entry = ZUncompress(f.substr(archiveSize, registrySize), 532);
    // The name has 12 characters, hence the length byte 0x0C. It is a literal of its own because
    // the digits of the name would otherwise be read as part of the hex escape.
    EXPECT_EQ(entry.substr(0, 13), std::string("\x0C") + "12345678.PZF");
    EXPECT_EQ(entry.substr(256, 256), std::string(256, '\0')); // no path saved
    EXPECT_EQ(Le32(entry, 512), content.size());               // osize
    EXPECT_EQ(Le32(entry, 516), archiveSize);                  // csize = ArchiveSize
    EXPECT_EQ(Le32(entry, 520), 0u);                           // start
    EXPECT_EQ(Le32(entry, 524), Crc(content));
    EXPECT_EQ(entry[528], 0); // fsCompressed
    EXPECT_EQ(entry[529], 3); // fcMaximum
    EXPECT_EQ(entry.substr(530, 2), std::string(2, '\0'));
    EXPECT_EQ(ZUncompress(f.substr(0, archiveSize), content.size()), content);
}

// Packed in parts side by side, a member is still one zlib stream of level 9
// that plain zlib inflates to the content, for any size round the part size;
// a member that fits one part gets the bytes of a single deflate.
TEST_F(Archive, PackedInPartsIsOneStreamOfTheLevel) {
    const std::size_t part = 16 * 1024;
    // The sizes lie below, at and just above one part, just below three parts and well beyond
    // many: 1000, 16384, 16385, 49145 and 327803 bytes.
    for (std::size_t size : {std::size_t{1000}, part, part + 1, 3 * part - 7, 20 * part + 123}) {
        // Text, noise and text again, so that the content changes between compressible and
        // incompressible; the last piece takes what the divisions drop, which keeps the total at
        // size.
        const std::string content = Text(size / 2) + Noise(size / 4) + Text(size - size / 2 - size / 4);
        vkrtest::WriteAll(P("12345678.PZF"), content);
        std::string data[2];
        for (unsigned threads : {1u, 8u}) {
            // CreateArchive refuses a file that exists, so the archive of the round before has to
            // go first.
            fs::remove(P("12345678.arc"));
            TZLBArchive a;
            a.CompressionLevel = fcMaximum;
            a.AlwaysCompress = true;
            a.PackThreads = threads;
            a.CreateArchive(P("12345678.arc"));
            a.AddFile(P("12345678.PZF"));
            a.CloseArchive();
            const std::string f = vkrtest::ReadAll(P("12345678.arc"));
            const std::uint32_t archiveSize = Le32(f.substr(f.size() - 36), 16);
            // The comparison serves as index: 0 for one thread, 1 for eight.
            data[threads > 1] = f.substr(0, archiveSize);
            TZLBArchive r;
            r.CheckCRC = true;
            ASSERT_TRUE(r.OpenArchive(P("12345678.arc")));
            std::ostringstream back;
            r.ExtractStreamByIndex(back, 0);
            EXPECT_EQ(back.str(), content) << size << " bytes, " << threads << " threads";
            EXPECT_EQ(r.GetFileItem(0).level, fcMaximum);
        }
        for (const std::string& d : data) {
            // A zlib stream has a 2-byte header and a 4-byte checksum, so anything up to 6 bytes
            // would hold no deflated data.
            ASSERT_GT(d.size(), 6u);
            EXPECT_EQ(d.substr(0, 2), "\x78\xDA") << size; // deflate, 32 KiB window, level 9
            EXPECT_EQ(ZUncompress(d, content.size()), content) << size;
        }
        if (size <= part)
            EXPECT_EQ(data[1], data[0]) << size;
        else
            EXPECT_LT(data[1].size(), data[0].size() + data[0].size() / 50) << size; // the parts barely cost
    }
}

TEST_F(Archive, MadeWithPlainZlibReadHere) {
    const std::string a1 = Text(5000), a2 = Noise(300);
    vkrtest::WriteAll(P("hand.arc"), HandArchive({{"A.TXT", "", a1}, {"B.BIN", "", a2, true}}));
    TZLBArchive a;
    a.CheckCRC = true;
    std::vector<std::string> extracted;
    a.OnFileExtracted = [&](const std::string& n) { extracted.push_back(n); };
    ASSERT_TRUE(a.OpenArchive(P("hand.arc")));
    EXPECT_EQ(a.FileCount(), 2);
    // Names are found without regard to case, and an unknown name gives -1 instead of an
    // exception.
    EXPECT_EQ(a.FileInArchive("b.bin"), 1);
    EXPECT_EQ(a.FileInArchive("C.TXT"), -1);
    // Neither folder exists yet; extraction has to create both levels.
    a.ExtractAll(P("out/deeper/"));
    EXPECT_EQ(vkrtest::ReadAll(P("out/deeper/A.TXT")), a1);
    EXPECT_EQ(vkrtest::ReadAll(P("out/deeper/B.BIN")), a2);
    EXPECT_EQ(extracted, (std::vector<std::string>{P("out/deeper/") + "A.TXT", P("out/deeper/") + "B.BIN"}));
    std::ostringstream s;
    a.ExtractStreamByName(s, "a.txt");
    EXPECT_EQ(s.str(), a1);

    // A raw registry is read as well.
    vkrtest::WriteAll(P("raw.arc"), HandArchive({{"A.TXT", "", a1}}, false));
    // The archive opened before is still open; opening another one on the same object takes its
    // place.
    ASSERT_TRUE(a.OpenArchive(P("raw.arc")));
    std::ostringstream s2;
    a.ExtractStreamByIndex(s2, 0);
    EXPECT_EQ(s2.str(), a1);
}

TEST_F(Archive, StoredWhenDeflatingDoesNotShrink) {
    const std::string noise = Noise(4000);
    vkrtest::WriteAll(P("n.bin"), noise);
    TZLBArchive a;
    a.CreateArchive(P("a.arc"));
    // Without AlwaysCompress a member is kept as it is when deflating gains nothing: the 4000
    // bytes of noise stay 4000, with level fcNone.
    a.AddFile(P("n.bin"));
    EXPECT_EQ(a.GetFileItem(0).status, fsStored);
    EXPECT_EQ(a.GetFileItem(0).level, fcNone);
    EXPECT_EQ(a.GetFileItem(0).csize, 4000);
    a.ExtractFileByName(P("x"), "n.bin");
    EXPECT_EQ(vkrtest::ReadAll(P("x/n.bin")), noise);

    // Streams in and out.
    std::istringstream in(Text(700));
    a.AddStream("12345678.PZF", in);
    EXPECT_EQ(a.FileInArchive("12345678.pzf"), 1);
    std::istringstream changed("changed");
    // The member is replaced under its name by shorter content, 7 bytes instead of 700, and must
    // read back without remains of the old one.
    a.UpdateStream("12345678.PZF", changed);
    std::ostringstream back;
    a.ExtractStreamByName(back, "12345678.PZF");
    EXPECT_EQ(back.str(), "changed");
    std::istringstream other("x");
    EXPECT_EQ(ErrorOf([&] { a.UpdateStream("OTHER.PZF", other); }), "File not found in archive");

    TZLBArchive packer;
    // With this set the same noise is kept in deflated form, although that does not make it
    // smaller.
    packer.AlwaysCompress = true;
    packer.CompressionLevel = fcMaximum;
    packer.CreateArchive(P("b.arc"));
    packer.AddFile(P("n.bin"));
    EXPECT_EQ(packer.GetFileItem(0).status, fsCompressed);
    EXPECT_EQ(packer.GetFileItem(0).level, fcMaximum);
}

TEST_F(Archive, DamagedArchivesAreRefused) {
    vkrtest::WriteAll(P("src.txt"), Text(3000));
    {
        TZLBArchive a;
        a.CreateArchive(P("good.arc"));
        // No CloseArchive follows: the file must be complete once the object goes out of scope.
        a.AddFile(P("src.txt"));
    }
    const std::string good = vkrtest::ReadAll(P("good.arc"));
    const std::string corrupted = "The archive file appears to be corrupted";
    std::string flipped = good;
    // One changed bit in the member data is enough, as the CRC in the trailer no longer matches.
    flipped[10] ^= 0x01;
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    };
    // The damaged files fail in different ways: a wrong CRC, a trailer read 5 bytes off its place,
    // 20 bytes that cannot hold a trailer of 36, and nothing at all.
    const Case cases[] = {
        {"flipped", flipped, corrupted},
        {"truncated", good.substr(0, good.size() - 5), corrupted},
        {"tail only", good.substr(good.size() - 20), corrupted},
        {"empty", "", corrupted},
        // A trailer with a good CRC over a registry that is not a zlib stream.
        {"bad registry",
         [] {
             std::string body = "not a zlib stream";
             std::string t;
             PutLe32(t, Crc(body));
             PutLe32(t, 1);
             PutLe32(t, 1);
             PutLe32(t, static_cast<std::uint32_t>(body.size()));
             // With no member data the 17 bytes of the body are all registry. CRC and sizes agree,
             // so the fault shows up when the registry is inflated, with a message of its own.
             PutLe32(t, 0);
             t += '\1';
             t.append(15, '\0');
             return body + t;
         }(),
         "Unable to read archive file list"},
    };
    for (const Case& c : cases) {
        vkrtest::WriteAll(P("bad.arc"), c.bytes);
        TZLBArchive a;
        EXPECT_EQ(ErrorOf([&] { a.OpenArchive(P("bad.arc")); }), c.error) << c.name;
        // A failed open leaves no archive name behind.
        EXPECT_EQ(a.ArchiveName(), "") << c.name;
        EXPECT_EQ(vkrtest::ReadAll(P("bad.arc")), c.bytes) << c.name; // reading never changes it
    }
    TZLBArchive a;
    EXPECT_EQ(ErrorOf([&] { a.OpenArchive(P("none.arc")); }), "Archive file not found");
    // An empty name is answered with false, while a name without a file throws.
    EXPECT_FALSE(a.OpenArchive(""));
    EXPECT_EQ(ErrorOf([&] { a.FileCount(); }), "No archive is currently open");
}

TEST_F(Archive, MemberDataFaults) {
    const std::string content = Text(2000);
    vkrtest::WriteAll(P("crc.arc"), HandArchive({{"A.TXT", "", content, false, 0x12345678u}}));
    TZLBArchive a;
    a.CheckCRC = true;
    ASSERT_TRUE(a.OpenArchive(P("crc.arc")));
    // The same fault is worded differently by ExtractAll and by the extraction of a single member.
    EXPECT_EQ(ErrorOf([&] { a.ExtractAll(P("o1")); }), "File (0) is corrupt");
    EXPECT_EQ(ErrorOf([&] { a.ExtractFileByIndex(P("o1"), 0); }), "File (0) failed CRC check");
    EXPECT_FALSE(fs::exists(P("o1/A.TXT"))); // no damaged file is left behind
    EXPECT_EQ(ErrorOf([&] { a.ExtractFileByIndex(P("o1"), 1); }), "Index out of bounds");
    EXPECT_EQ(ErrorOf([&] { a.ExtractFileByName(P("o1"), "B.TXT"); }), "File not found in archive");

    // A member whose stored size runs past the member data.
    std::string bytes = HandArchive({{"A.TXT", "", content, true}}, false);
    // The data is stored and the registry raw, so the entry starts right after the content: its
    // packed size is at 2000 + 516 = 2516.
    const std::size_t csizeAt = content.size() + 516;
    // Setting the two low bytes turns 2000 into 65535, far beyond the 2000 bytes of member data.
    bytes[csizeAt] = '\xFF';
    bytes[csizeAt + 1] = '\xFF';
    const std::size_t trailerAt = bytes.size() - 36;
    // The trailer CRC is made good again, so that the archive opens and the fault is met when the
    // member is extracted.
    const std::uint32_t crc = Crc(bytes.substr(0, trailerAt));
    for (int i = 0; i < 4; ++i)
        bytes[trailerAt + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (8 * i));
    vkrtest::WriteAll(P("long.arc"), bytes);
    ASSERT_TRUE(a.OpenArchive(P("long.arc")));
    EXPECT_EQ(ErrorOf([&] { a.ExtractAll(P("o2")); }), "File (0) is corrupt");
}

// The names try a parent folder, both kinds of slash and a drive letter; in the last two cases the
// name is harmless and the path field climbs out.
TEST_F(Archive, StoredNamesCannotLeaveTheFolder) {
    const std::vector<HandMember> cases = {
        {"..", "", "x"},         {"..\\evil.txt", "", "x"},     {"sub/evil.txt", "", "x"},
        {"C:evil.txt", "", "x"}, {"ok.txt", "\\..\\..\\", "x"}, {"ok.txt", "\\a\\..\\..\\", "x"},
    };
    fs::create_directory(P("dest"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        vkrtest::WriteAll(P("evil.arc"), HandArchive({cases[i]}));
        TZLBArchive a;
        // Makes the path field count, which the cases with "ok.txt" depend on.
        a.ExtractWithPath = true;
        ASSERT_TRUE(a.OpenArchive(P("evil.arc")));
        EXPECT_EQ(ErrorOf([&] { a.ExtractAll(P("dest")); }),
                  "File (0) has an unsafe name and was not extracted")
            << i;
    }
    // The whole scratch folder is searched, not just dest, so a file written beside dest would be
    // counted too. The archive has the same name in each round and counts once.
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 1); // only evil.arc
}

TEST_F(Archive, CreateAddUpdateDelete) {
    TZLBArchive a;
    a.CreateArchive(P("a.arc"));
    a.CloseArchive();
    EXPECT_FALSE(fs::exists(P("a.arc"))); // nothing written without a member

    fs::create_directories(P("d1"));
    fs::create_directories(P("d2"));
    vkrtest::WriteAll(P("d1/same.txt"), "one");
    vkrtest::WriteAll(P("d2/same.txt"), "two");
    a.CreateArchive(P("a.arc"));
    a.AddFile(P("d1/same.txt"));
    // Without SavePaths a member is known by its bare file name, so the same name from another
    // folder clashes.
    EXPECT_EQ(ErrorOf([&] { a.AddFile(P("d2/same.txt")); }), "File already exists");
    // The failed add below must leave both the file on disk and the member count as they were.
    const std::string before = vkrtest::ReadAll(P("a.arc"));
    EXPECT_EQ(ErrorOf([&] { a.AddFile(P("missing.txt")); }),
              "Unable to open file (" + P("missing.txt") + ")");
    EXPECT_EQ(vkrtest::ReadAll(P("a.arc")), before);
    EXPECT_EQ(a.FileCount(), 1);
    a.CloseArchive();
    EXPECT_EQ(ErrorOf([&] { a.CreateArchive(P("a.arc")); }), "File already exists");

    // With paths saved the same name in two folders gives two members, and
    // extraction with paths recreates the folders.
    TZLBArchive p;
    p.SavePaths = true;
    p.ExtractWithPath = true;
    p.CreateArchive(P("p.arc"));
    // The third entry repeats the first and the fourth does not exist: both are logged, not
    // thrown, and the other two become members. The list is emptied along the way.
    std::vector<std::string> list = {P("d1/same.txt"), P("d2/same.txt"), P("d1/same.txt"), P("missing.txt")};
    std::vector<std::string> logged;
    p.OnErrorLogged = [&](const std::string& m) { logged.push_back(m); };
    p.AddFiles(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(p.FileCount(), 2);
    EXPECT_EQ(logged.size(), 2u);
    p.ExtractAll(P("restore"));
    // P gives an absolute path, so appending it puts the complete source path below the restore
    // folder.
    EXPECT_EQ(vkrtest::ReadAll(P("restore") + P("d1/same.txt")), "one");
    EXPECT_EQ(vkrtest::ReadAll(P("restore") + P("d2/same.txt")), "two");

    // Update one member, then delete both.
    vkrtest::WriteAll(P("d2/same.txt"), "two, changed");
    p.UpdateFile(P("d2/same.txt"), 1);
    std::ostringstream s;
    p.ExtractStreamByIndex(s, 1);
    EXPECT_EQ(s.str(), "two, changed");
    // With paths saved the members are named by their full path, which is what tells the two
    // apart.
    std::vector<std::string> del = {P("d1/same.txt"), P("d2/same.txt")};
    p.DeleteFiles(del);
    EXPECT_EQ(p.FileCount(), 0);
    // Extracting from an archive without members does nothing and raises no error, and the emptied
    // file can still be opened.
    p.ExtractAll(P("nothing"));
    EXPECT_FALSE(fs::exists(P("nothing/same.txt")));
    EXPECT_TRUE(p.OpenArchive(P("p.arc")));
    EXPECT_EQ(p.FileCount(), 0);

    // Replacing an existing file is asked first.
    vkrtest::WriteAll(P("d1/same.txt"), "one");
    TZLBArchive r;
    r.CreateArchive(P("r.arc"));
    r.AddFile(P("d1/same.txt"));
    vkrtest::WriteAll(P("d2/same.txt"), "keep me");
    // Setting replace to false keeps the file on disk; with no handler, as further down, it is
    // overwritten.
    r.OnReplaceFile = [](const std::string&, bool& replace) { replace = false; };
    r.ExtractAll(P("d2"));
    EXPECT_EQ(vkrtest::ReadAll(P("d2/same.txt")), "keep me");
    r.OnReplaceFile = nullptr;
    r.ExtractAll(P("d2"));
    EXPECT_EQ(vkrtest::ReadAll(P("d2/same.txt")), "one");

    // After all the adding, updating and deleting no file with ZLB in its name may remain in the
    // scratch folder.
    int leftovers = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        if (e.path().filename().string().find("ZLB") != std::string::npos) ++leftovers;
    EXPECT_EQ(leftovers, 0);
}
