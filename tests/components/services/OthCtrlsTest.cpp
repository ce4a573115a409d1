// Version records of program files and the folder dialog.
#include "components/services/OthCtrls.h"
#include "components/services/screens/DirDialog.h"

#include "TestFiles.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/win/StoreTempDir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QTimer>

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Returns the full path of the running test binary. readlink writes no terminating zero, so the
// string is built from the returned length; a failed call gives -1 and hence an empty path.
std::string SelfPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A copy of this test program whose version record says something else.
std::string PatchedCopy(const std::string& folder, std::uint32_t ms, std::uint32_t ls, std::uint32_t mask,
                        std::uint32_t flags) {
    // The folder is joined as it stands, so it must end in a separator. copy_file throws when the
    // target exists, which allows one patched copy per folder.
    const std::string copy = folder + "patched";
    std::filesystem::copy_file(SelfPath(), copy);
    std::uint64_t offset = 0, size = 0;
    // An empty path tells the caller that the copy holds no version record to overwrite.
    if (!vkr::FindVersionRecord(copy, offset, size)) return {};
    vkr::FixedFileInfo info = vkr::OwnVersionRecord();
    info.FileVersionMS = ms;
    info.FileVersionLS = ls;
    info.ProductVersionMS = ms + 1;
    info.ProductVersionLS = ls + 1;
    info.FileFlagsMask = mask;
    info.FileFlags = flags;
    // Opening for both reading and writing keeps the contents; out alone would truncate the
    // program to nothing. The record is then overwritten in place with the same size, so no offset
    // in the file moves.
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(&info), sizeof info);
    return copy;
}

// A browser that plays back what a user did.
class ScriptedBrowser : public vkr::DirBrowser {
public:
    // Highlights are replayed in this order before Run returns; choose and chosen then stand for
    // the button pressed and the path handed back.
    std::vector<std::string> highlights;
    bool choose = false;
    std::string chosen;
    // Collects each start folder the dialog code asks for, so a test can check both the path and
    // how often it was set.
    std::vector<std::string> selected;
    void Select(const std::string& path) override { selected.push_back(path); }
    // Highlights are reported even when the script ends in a cancel, as they would be while a user
    // moves about. Leaving chosen empty with choose set plays an item that has no path.
    bool Run(const std::function<void(const std::string&)>& onHighlight, std::string& out) override {
        for (const auto& h : highlights)
            onHighlight(h);
        out = chosen;
        return choose;
    }
};

} // namespace

// Every program of the suite carries the version record the version check
// and the check program's version comparison read.
TEST(VersionControl, EveryProgramOfTheSuiteCarriesItsVersionRecord) {
    std::vector<std::string> programs = {"VKRMain", "VKRCheck", "VKRUpLoad", "Update", "Prexon", "Datrel"};
#ifdef VKR_HAS_LAUNCHER
    // The launcher is looked for only in builds that define it, since a missing program fails the
    // assertion below.
    programs.push_back("Run_Qorn_Dak");
#endif
    for (const std::string& p : programs) {
        const std::string path = std::string(VKR_BINARY_DIR) + "/bin/" + p;
        std::uint64_t offset = 0, size = 0;
        // A missing program ends the test at once, while a missing or wrongly sized record is only
        // noted and the loop goes on to the next program.
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_TRUE(vkr::FindVersionRecord(path, offset, size)) << p;
        EXPECT_EQ(size, sizeof(vkr::FixedFileInfo)) << p;
    }
}

TEST(VersionControl, RunningProgramCarriesTheSuitesVersion) {
    TVersionControl vc;
    // No file name is set before Loaded, so the object must fall back to the running program; the
    // next check compares its choice with SelfPath.
    vc.Loaded();
    EXPECT_EQ(vc.FileName(), SelfPath());
    EXPECT_EQ(vc.FileVersionMajor(), VKR_FILE_VERSION_MAJOR);
    EXPECT_EQ(vc.FileVersionMinor(), VKR_FILE_VERSION_MINOR);
    EXPECT_EQ(vc.FileVersionRelease(), VKR_FILE_VERSION_RELEASE);
    EXPECT_EQ(vc.FileVersionBuild(), VKR_FILE_VERSION_BUILD);
    EXPECT_EQ(vc.ProductVersionMajor(), VKR_FILE_VERSION_MAJOR);
    EXPECT_EQ(vc.ProductVersionBuild(), VKR_FILE_VERSION_BUILD);
    EXPECT_FALSE(vc.PreRelease());
    EXPECT_FALSE(vc.SpecialBuild());
}

TEST(VersionControl, VersionWordsAndFlagsOfAFile) {
    vkrtest::TempDir dir;
    // 7.3.0.12, special build and pre-release; the mask says nothing is valid,
    // and it is not applied.
    const std::string file =
        PatchedCopy(dir.Path(), (7u << 16) | 3u, (0u << 16) | 12u, 0, 0x20 | 0x02 | 0x08);
    ASSERT_FALSE(file.empty());
    TVersionControl vc;
    vc.SetFileName(file);
    EXPECT_EQ(vc.FileVersionMajor(), 7);
    EXPECT_EQ(vc.FileVersionMinor(), 3);
    EXPECT_EQ(vc.FileVersionRelease(), 0);
    EXPECT_EQ(vc.FileVersionBuild(), 12);
    // PatchedCopy raised the low words by one, so 3 becomes 4 here and 12 becomes 13 below.
    EXPECT_EQ(vc.ProductVersionMinor(), 4);
    EXPECT_EQ(vc.ProductVersionBuild(), 13);
    EXPECT_TRUE(vc.SpecialBuild());
    EXPECT_TRUE(vc.PreRelease());
    EXPECT_TRUE(vc.PrivateBuild());
    // These three flags were left out of the patched value, so a getter testing the wrong bit
    // shows up here.
    EXPECT_FALSE(vc.DebugBuild());
    EXPECT_FALSE(vc.Patched());
    EXPECT_FALSE(vc.InfoInferred());
}

TEST(VersionControl, FilesWithoutVersionDataGiveZeros) {
    vkrtest::TempDir dir;
    std::ofstream(dir.Path() + "readme.txt") << "not a program\n";
    // Three ways to have no version data: a file that is no program, a path that does not exist,
    // and a program without the record. None of them may throw, because an exception would fail
    // the test.
    for (const std::string& name :
         {dir.Path() + "readme.txt", dir.Path() + "missing", std::string("/bin/sh")}) {
        TVersionControl vc;
        vc.SetFileName(name);
        EXPECT_EQ(vc.FileVersionMajor() + vc.FileVersionMinor() + vc.FileVersionRelease() +
                      vc.FileVersionBuild(),
                  0)
            << name;
        EXPECT_EQ(vc.ProductVersionMajor(), 0) << name;
        EXPECT_FALSE(vc.DebugBuild() || vc.PreRelease() || vc.SpecialBuild()) << name;
    }
}

TEST(VersionControl, DamagedProgramFileIsReportedAndLeavesNoData) {
    vkrtest::TempDir dir;
    const std::string file = PatchedCopy(dir.Path(), 7u << 16, 12u, 0, 0);
    TVersionControl vc;
    vc.SetFileName(file);
    // The version must be seen loaded first; otherwise the zero at the end could not show that old
    // data was cleared.
    ASSERT_EQ(vc.FileVersionMajor(), 7);
    // The section table now lies beyond the end of the file.
    std::filesystem::resize_file(file, sizeof(Elf64_Ehdr) + 16);
    try {
        vc.ResetVersionInfo();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message must name the file in quotes; both sides are compared as Big5 bytes.
        EXPECT_EQ(e.Message(), vkr::B5("讀取檔案") + "\"" + file + "\"" + vkr::B5("的版本資訊失敗."));
    }
    // The 7 read before the damage must not outlive the failed reload.
    EXPECT_EQ(vc.FileVersionMajor(), 0);
}

TEST(DirDialog, TrailingSeparatorIsDroppedAndCancelKeepsTheLastHighlight) {
    TDirDialog d;
    d.Directory = "/srv/vkr/UpLoad/";
    ScriptedBrowser b;
    // choose stays false, so this run is a cancel. The empty highlight in the middle must not keep
    // the later folder from being taken.
    b.highlights = {"/srv/vkr", "", "/srv/vkr/DB"};
    EXPECT_FALSE(vkr::ExecuteDirDialog(d, b));
    // Exactly one start folder is set, already without its final slash.
    EXPECT_EQ(b.selected, std::vector<std::string>{"/srv/vkr/UpLoad"});
    EXPECT_EQ(d.Directory, "/srv/vkr/DB");

    // With no highlights in the script, only the trimming can change the value. A backslash counts
    // as a separator too, even after a drive letter, so "C:\" becomes "C:".
    d.Directory = "C:\\";
    ScriptedBrowser w;
    vkr::ExecuteDirDialog(d, w);
    EXPECT_EQ(d.Directory, "C:");
}

TEST(DirDialog, ChosenFolderOrNothing) {
    TDirDialog d;
    ScriptedBrowser ok;
    ok.highlights = {"/a"};
    ok.choose = true;
    // The chosen path differs from the last highlight, so the check on Directory shows that the
    // choice wins over "/a".
    ok.chosen = "/a/b";
    EXPECT_TRUE(vkr::ExecuteDirDialog(d, ok));
    EXPECT_EQ(ok.selected,
              std::vector<std::string>{QDir::currentPath().toStdString()}); // empty: current folder
    EXPECT_EQ(d.Directory, "/a/b");

    ScriptedBrowser noPath; // an item without a file-system path
    noPath.highlights = {"/x"};
    noPath.choose = true;
    // Confirming without a path counts as not chosen, yet the highlight "/x" has already replaced
    // the "/a/b" left by the first run.
    EXPECT_FALSE(vkr::ExecuteDirDialog(d, noPath));
    EXPECT_EQ(d.Directory, "/x");
}

TEST(DirDialog, DialogOnScreenFollowsTheHighlightedFolder) {
    // Widgets need a QApplication, so it is created before the dialog and outlives it.
    QApplication app(vkrtest::TestArgc(), vkrtest::TestArgv());
    vkrtest::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "media/115");
    std::filesystem::create_directories(dir.Path() + "other");
    TDirDialog d;
    d.Title = vkr::B5("請選擇媒體檔目錄");
    d.Directory = dir.Path() + "media/";
    std::string title;
    // Execute blocks in the dialog's own event loop, so the user's actions must be queued
    // beforehand; the timer fires inside that loop once the dialog is up.
    QTimer::singleShot(300, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        // The title is copied out while the dialog is open and turned into Big5, the encoding in
        // which Title was set.
        title = vkr::QStringToBig5(dlg->windowTitle());
        // The user highlights another folder, then cancels.
        auto* model = dlg->findChild<QFileSystemModel*>();
        // "listView" is the object name inside Qt's own file dialog. A native dialog has no such
        // child, so this lookup depends on the Qt widget version being shown.
        auto* view = dlg->findChild<QListView*>("listView");
        if (!model || !view) return;
        view->setCurrentIndex(model->index(QString::fromStdString(dir.Path() + "other")));
        // The delay lets the highlight reach its listeners before the dialog closes. Passing dlg
        // as context drops the call if the dialog is gone by then.
        QTimer::singleShot(200, dlg, &QDialog::reject);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(title, d.Title);
    EXPECT_EQ(d.Directory, dir.Path() + "other");

    // The second run starts from "other", left by the cancelled one, and accepts "media", so the
    // result cannot be a leftover of the start folder.
    QTimer::singleShot(300, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        auto* model = dlg->findChild<QFileSystemModel*>();
        auto* view = dlg->findChild<QListView*>("listView");
        if (!model || !view) return;
        view->setCurrentIndex(model->index(QString::fromStdString(dir.Path() + "media")));
        QTimer::singleShot(200, dlg, &QDialog::accept);
    });
    EXPECT_TRUE(d.Execute());
    EXPECT_EQ(d.Directory, dir.Path() + "media");
}
