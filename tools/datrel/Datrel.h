#pragma once
// The data migration of an older installation, which kept its database and
// media files inside its install folder <PF>/QUVO/VKR/: the coded steps an
// installer runs (rename the old folder, move its data into the data root
// and bring the tables up to the current form, the old engine files, the
// notice before removal, the removal of an older data root) and the copy of
// the interactive window. Messages go through vkr::UI(); texts are Big5.
//
// Only the suite's own folders are ever deleted, and a symbolic link is
// never followed: a link is neither copied nor deleted through.
//
// A folder's tables live in one database file (with the engine's journal
// files beside it); such a file is copied as one whole database through the
// engine, never as loose bytes, and the journal files go with it.

#include <functional>
#include <string>
#include <vector>

namespace vkr::datrel {

// The answer to the overwrite question, kept for a whole copy: 1 and 2 ask
// again at the next existing file, 3 and 4 do not; odd answers overwrite.
enum TAnswerMode : int { amYes = 1, amNo = 2, amAll = 3, amNone = 4 };

// The folders of a run; each ends in "/".
struct TFolders {
    std::string programFiles; // <PF>
    std::string dataRoot;     // the data root of this installation
    std::string osVersion;    // the OS version text ("1-4..." on the oldest systems)
    // The folder that stands for "the drive": the one under which the suite
    // keeps its data root Documents/quvo/vkr/ when there is no shared profile
    // (the user's data folder, $XDG_DATA_HOME or ~/.local/share/).
    std::string driveRoot;
};

// <PF>: $ProgramFiles, else the drive of $windir followed by "/Program Files".
std::string GetProgramFilesFolder();
// The folders of this machine.
TFolders DefaultFolders();

// The overwrite question: folder, file name and message; answers a TAnswerMode.
using TAskOverwrite =
    std::function<int(const std::string& folder, const std::string& name, const std::string& message)>;
// The question through vkr::UI(): Yes, No, Yes to all, No to all (closing it is No).
int AskOverwriteUI(const std::string& folder, const std::string& name, const std::string& message);

// What the interactive window's "執行" copies.
struct TCopyChoice {
    bool database = true;            // "資料庫檔案": source DB/ into destination DB/
    bool media = true;               // "申報媒體檔": source UpLoad/ into destination UpLoad/
    std::string source, destination; // folders ending in "/"
    int answerMode = amYes;
};

class TMigration {
public:
    explicit TMigration(TFolders folders, TAskOverwrite ask = {});

    // The step of a first argument (compared exactly); false when the text
    // names none, and the caller opens the window.
    bool RunCode(const std::string& code);

    void RenameOldFolder();   // REN_VKR
    void MoveOldData();       // OVD_VKR
    void EngineFiles();       // BDE_VKR
    void BeforeRemoval();     // UIM_VKR
    void RemoveOldDataRoot(); // D98_VKR

    // The copy of the window's "執行"; true when it went through and the
    // window closes ("移轉作業完成！" was shown).
    bool CopyInteractive(const TCopyChoice& choice);

    // Copies every file and folder of source (but folders named Code) into
    // destination, asking by the answer mode before an existing file is
    // replaced. A failure is reported and clears the done flag. What was
    // copied and what was kept is counted in Copied() and Kept().
    void CopyFolder(const std::string& source, const std::string& destination, int mode);
    // Deletes folder with everything in it; true when it is gone. A folder
    // outside the old installation is refused.
    bool DeleteFolder(const std::string& folder);
    // Brings every period database under the database folder and its code
    // database up to the current form: missing period tables are created and
    // the schema upgrades of a program start are run. False after an engine
    // error, which is shown; later folders are left as they were.
    bool UpgradeTables(const std::string& dbFolder);
    // Replaces the new installation's taxpayer and agent master tables by the
    // old one's, asking first when a new table holds rows.
    void CopyMasterTables(const std::string& oldCode, const std::string& newCode);

    bool Done() const { return done_; }
    // The files the last copies wrote, and the files they left as they were
    // because the destination had one (paths relative to the copy's source;
    // a database file stands for its folder).
    int Copied() const { return copied_; }
    const std::vector<std::string>& Kept() const { return kept_; }
    int AnswerMode() const { return mode_; }
    // <PF>/QUVO/ and the old install folder (as found on disk, any case).
    std::string OldRoot() const;
    std::string OldInstall() const;

private:
    void CopyEntries(const std::string& source, const std::string& destination, const std::string& relative);
    bool Ask(const std::string& folder, const std::string& name, const std::string& message);

    TFolders f_;
    TAskOverwrite ask_;
    bool done_ = true;
    int mode_ = amYes;
    int copied_ = 0;
    std::vector<std::string> kept_;
};

} // namespace vkr::datrel
