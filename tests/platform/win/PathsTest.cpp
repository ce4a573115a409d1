/*
 * Checks the path helpers: joining and splitting names, finding the program's folders, matching
 * names without regard to case, and keeping outside names within a folder. The tests build real
 * trees in temporary folders, since the results depend on what is on disk, on permissions and on
 * links. Case-blind look-ups work from a kept list of folder entries, and the longest test changes
 * the folder in many ways to show that the list never gives an outdated answer. Tests that set
 * environment variables unset them again, because these hold for the whole process.
 */
#include "platform/win/Paths.h"
#include "platform/core/Exception.h"
#include "platform/win/StoreTempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

// Creates the file or cuts an existing one down to one byte. The folder must exist, as a failed
// open goes unreported.
void Touch(const std::string& file) {
    std::ofstream(file) << "x";
}

TEST(PathsTest, JoinAndSeparators) {
    // Backslashes become slashes, exactly one separator stands between the parts, and a trailing
    // one in rel is kept. An empty folder adds none, because "/a/b" would be a different place
    // from "a/b".
    struct Case {
        const char* folder;
        const char* rel;
        const char* joined;
    } cases[] = {
        {"/data/root/", "UpLoad\\Default\\10204\\", "/data/root/UpLoad/Default/10204/"},
        {"/data/root", "DB\\CODE", "/data/root/DB/CODE"},
        {"/data/root\\", "\\Log\\vkr.log", "/data/root/Log/vkr.log"},
        {"/", "tmp", "/tmp"},
        {"", "a\\b", "a/b"},
        {"/x/", "", "/x/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vkr::PathJoin(c.folder, c.rel), c.joined) << c.folder << " + " << c.rel;
    EXPECT_EQ(vkr::IncludeTrailingSeparator("C:\\x"), "C:/x/");
    // Empty stays empty; a separator added here would turn it into the root folder.
    EXPECT_EQ(vkr::IncludeTrailingSeparator(""), "");
    EXPECT_EQ(vkr::ExcludeTrailingSeparator("/a/b//"), "/a/b");
    // The root keeps its only slash, while any other path loses all trailing ones, as /a/b//
    // above.
    EXPECT_EQ(vkr::ExcludeTrailingSeparator("/"), "/");
    EXPECT_EQ(vkr::ExtractFilePath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(vkr::ExtractFileName("a\\b\\c.txt"), "c.txt");
}

TEST(PathsTest, FoldersComeFromTheEnvironment) {
    vkrtest::TempDir dir;
    ::setenv("ALLUSERSPROFILE", (dir.Path() + "all").c_str(), 1);
    ::setenv("PUBLIC", (dir.Path() + "pub").c_str(), 1);
    ::setenv("TEMP", (dir.Path() + "tmp").c_str(), 1);
    ::setenv("VKR_PROGRAM_DIR", (dir.Path() + "Bin").c_str(), 1);
    // The variables are set without a trailing slash and the results carry one, so callers can
    // append a name directly.
    EXPECT_EQ(vkr::AllUsersProfileFolder(), dir.Path() + "all/");
    EXPECT_EQ(vkr::PublicFolder(), dir.Path() + "pub/");
    EXPECT_EQ(vkr::TempFolder(), dir.Path() + "tmp/");
    EXPECT_EQ(vkr::ProgramFolder(), dir.Path() + "Bin/");
    ::unsetenv("ALLUSERSPROFILE");
    ::unsetenv("PUBLIC");
    ::unsetenv("TEMP");
    ::unsetenv("VKR_PROGRAM_DIR");
    ::setenv("XDG_DATA_HOME", (dir.Path() + "xdg").c_str(), 1);
    // With their own variables gone, both folders fall back to the same place.
    EXPECT_EQ(vkr::AllUsersProfileFolder(), dir.Path() + "xdg/");
    EXPECT_EQ(vkr::PublicFolder(), dir.Path() + "xdg/");
    ::unsetenv("XDG_DATA_HOME");
    // Without the setting: the folder of this test program.
    EXPECT_EQ(vkr::ProgramFolder(),
              std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
}

TEST(PathsTest, PrivateTempFolderIsTheUsersAlone) {
    namespace fs = std::filesystem;
    vkrtest::TempDir dir;
    ::setenv("TEMP", (dir.Path() + "tmp").c_str(), 1);
    // Only the parent is made here; the vkr-<uid> folder inside it has to come from the call.
    fs::create_directories(dir.Path() + "tmp");
    const std::string own = dir.Path() + "tmp/vkr-" + std::to_string(::getuid()) + "/";
    EXPECT_EQ(vkr::PrivateTempFolder(), own);
    // The mask leaves just the permission bits for owner, group and others, which must be 0700.
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    // made private again when others could enter it
    fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // The folder now exists with mode 0755, so the call must tighten it and not merely accept that
    // it is there.
    EXPECT_EQ(vkr::PrivateTempFolder(), own);
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    // a folder of that name that another user owns is refused
    if (::getuid() == 0) {
        // Giving a folder away needs root, so this part runs only then. What matters about the new
        // owner is that it is not user 0.
        ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
        EXPECT_THROW(vkr::PrivateTempFolder(), Exception);
    }
    ::unsetenv("TEMP");
}

// One file has an upper-case extension and one a lower-case one, so each look-up has to return the
// spelling on disk, not the one asked for.
TEST(PathsTest, FindsFilesWithoutRegardToCase) {
    vkrtest::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "UpLoad/Default/10204");
    Touch(dir.Path() + "UpLoad/Default/10204/12345675.TXT");
    Touch(dir.Path() + "UpLoad/Default/10204/12345675.t01");
    const std::string media = dir.Path() + "UpLoad/Default/10204/";

    EXPECT_EQ(vkr::FindFileNoCase(media, "12345675.txt"), media + "12345675.TXT");
    EXPECT_EQ(vkr::FindFileNoCase(media, "12345675.T01"), media + "12345675.t01");
    EXPECT_EQ(vkr::FindFileNoCase(media, "12345675.T07"), "");
    // Folder names inside the relative part are matched without regard to case too, and
    // backslashes separate them.
    EXPECT_EQ(vkr::FindFileNoCase(dir.Path(), "upload\\default\\10204\\12345675.Txt"),
              media + "12345675.TXT");
    EXPECT_EQ(vkr::FindFileNoCase(dir.Path() + "upload/DEFAULT/10204/12345675.txt"), media + "12345675.TXT");
    EXPECT_TRUE(vkr::FileExistsNoCase(media + "12345675.tXt"));
    EXPECT_FALSE(vkr::FileExistsNoCase(dir.Path() + "upload/default")); // a folder is no file
    // Where FindFileNoCase gives an empty string, this gives the path with the name as asked,
    // which suits a file still to be created.
    EXPECT_EQ(vkr::ResolveNoCase(media + "12345675.T07"), media + "12345675.T07");

    // An entry of exactly the spelling asked for wins over another case.
    Touch(media + "12345675.txt");
    // Both spellings now exist side by side, which takes a file system that tells case apart.
    EXPECT_EQ(vkr::FindFileNoCase(media, "12345675.txt"), media + "12345675.txt");
    EXPECT_EQ(vkr::FindFileNoCase(media, "12345675.TXT"), media + "12345675.TXT");
    // No entry is spelled .Txt, so order decides: T is 54 and t is 74 in hex, which puts .TXT
    // before .txt.
    EXPECT_EQ(vkr::FindFileNoCase(media, "12345675.Txt"), media + "12345675.TXT"); // first in byte order
}

// A folder's entries are kept between look-ups; whatever changes in the folder,
// at once after a look-up or once it has settled, and by whichever way, the
// next look-up sees it.
TEST(PathsTest, CaseBlindLookUpsFollowTheFolder) {
    namespace fs = std::filesystem;
    vkrtest::TempDir dir;
    const std::string media = dir.Path() + "media/";
    fs::create_directories(media);
    for (int i = 0; i < 50; ++i)
        Touch(media + std::to_string(10000000 + i) + ".TET");
    // The first pass changes the folder right after a look-up, when its timestamp may be too
    // coarse to show a difference. The second waits 30 ms around the steps, so the kept entries
    // have settled.
    for (bool settle : {false, true}) {
        for (int i = 0; i < 20; ++i) {
            // The passes use separate names, 20000000 to 20000019 and 20000100 to 20000119, so no
            // answer from the first can help the second.
            const std::string ban = std::to_string(20000000 + i + (settle ? 100 : 0));
            const auto wait = [&] {
                if (settle) usleep(30000);
            };
            EXPECT_EQ(vkr::FindFileNoCase(media, ban + ".T01"), "");
            wait();
            // Asked a second time so that the miss may come from the kept entries; the file made
            // next must be found all the same.
            EXPECT_EQ(vkr::FindFileNoCase(media, ban + ".T01"), "");
            Touch(media + ban + ".t01");
            EXPECT_EQ(vkr::FindFileNoCase(media, ban + ".T01"), media + ban + ".t01") << ban;
            wait();
            // Only the spelling changes and the number of entries stays the same, so a count could
            // not reveal it.
            fs::rename(media + ban + ".t01", media + ban + ".T01");
            EXPECT_EQ(vkr::FindFileNoCase(media, ban + ".t01"), media + ban + ".T01") << ban;
            wait();
            fs::remove(media + ban + ".T01");
            EXPECT_EQ(vkr::FindFileNoCase(media, ban + ".t01"), "") << ban;
            EXPECT_FALSE(vkr::FileExistsNoCase(media + ban + ".t01"));
        }
    }
    // Changes made through FolderChange are taken into the kept index; the
    // listing by a prefix sees every spelling.
    usleep(30000);
    EXPECT_EQ(vkr::FindFileNoCase(media, "30000000.err"), "");
    for (const char* name : {"30000000.ERR", "30000000.err1", "30000000.Err2"}) {
        // The object must span the change: it is constructed before the file is made and destroyed
        // after it, at the end of each round.
        vkr::FolderChange change(media + name);
        Touch(media + name);
    }
    // The whole name has to match, so .err1 and .Err2 are no candidates.
    EXPECT_EQ(vkr::FindFileNoCase(media, "30000000.err"), media + "30000000.ERR");
    // Byte order again: R (52 hex) puts ERR before Err2, and E (45) puts both before err1 (65).
    EXPECT_EQ(vkr::EntriesStartingNoCase(media, "30000000.ERR"),
              (std::vector<std::string>{"30000000.ERR", "30000000.Err2", "30000000.err1"}));
    {
        // For a rename both paths are given, the new one first, so one entry appears and the other
        // goes.
        vkr::FolderChange change(media + "30000000.T01", media + "30000000.ERR");
        fs::rename(media + "30000000.ERR", media + "30000000.T01");
    }
    EXPECT_EQ(vkr::FindFileNoCase(media, "30000000.err"), "");
    EXPECT_EQ(vkr::FindFileNoCase(media, "30000000.t01"), media + "30000000.T01");
    Touch(media + "30000000.ERR3"); // not through FolderChange: the folder's times tell
    EXPECT_EQ(vkr::EntriesStartingNoCase(media, "30000000.er"),
              (std::vector<std::string>{"30000000.ERR3", "30000000.Err2", "30000000.err1"}));
    // This prefix takes in the four files left under the number: ERR3, Err2, T01 and err1.
    for (const std::string& name : vkr::EntriesStartingNoCase(media, "30000000.")) {
        vkr::FolderChange change(media + name);
        fs::remove(media + name);
    }
    EXPECT_TRUE(vkr::EntriesStartingNoCase(media, "30000000").empty());
    EXPECT_EQ(vkr::FindFileNoCase(media, "30000000.T01"), "");

    // A folder put in the place of another under the same name.
    EXPECT_EQ(vkr::FindFileNoCase(media, "10000001.tet"), media + "10000001.TET");
    // The path stays the same but the directory is a new one. Old entries would still give .TET
    // for 10000001 and would find 10000002, which no longer exists.
    fs::remove_all(media);
    fs::create_directories(media);
    Touch(media + "10000001.Tet");
    EXPECT_EQ(vkr::FindFileNoCase(media, "10000001.tet"), media + "10000001.Tet");
    EXPECT_EQ(vkr::FindFileNoCase(media, "10000002.tet"), "");
}

TEST(PathsTest, NamesFromOutsideStayInTheirFolder) {
    vkrtest::TempDir dir;
    const std::string folder = dir.Path() + "tmp/";
    std::filesystem::create_directories(folder + "sub");
    std::filesystem::create_directories(dir.Path() + "outside");
    // The link sits in the folder but leads to its neighbour, so judging the text of a name is not
    // enough to refuse link/escaped.txt.
    std::filesystem::create_symlink(dir.Path() + "outside", folder + "link");
    // Inside means below the folder: an empty name, "." and "sub/.." stand for the folder itself
    // and are refused. "sub/../b.txt" ends up in it and passes, while "../tmp/x" is refused
    // although it would lead back.
    struct Case {
        const char* name;
        bool inside;
    } cases[] = {
        {"12345675.PKT", true},
        {"sub\\a.txt", true},
        {"sub/../b.txt", true},
        {"", false},
        {"/etc/passwd", false},
        {"..\\x", false},
        {"../tmp/x", false},
        {"sub/../../x", false},
        {"C:\\Windows\\x", false},
        {"link/escaped.txt", false},
        {".", false},
        {"sub/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vkr::StaysInside(folder, c.name), c.inside) << c.name;
    EXPECT_EQ(vkr::SafeJoin(folder, "sub\\a.txt"), folder + "sub/a.txt");
    // A refused name raises an exception here, so the caller gets no path that could be used by
    // mistake.
    EXPECT_THROW(vkr::SafeJoin(folder, "..\\..\\etc\\passwd"), Exception);
}

} // namespace
