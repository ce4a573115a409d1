#pragma once
// Export of the purchase and sale media files: one file per taxpayer and kind
// (<BAN>.TXT, .T03, .T09, .T02, .T08) written from the period tables, and the
// export screen over it.
//
// TMediaExport does the work without a window; its questions and messages go
// through the message dialogs (which tests answer) and its status texts to
// OnStatus. A file is written beside its target and put in place only when
// complete, so an error half-way leaves the earlier file as it was.

#include "Comm/VKRWU201.h"
#include "Comm/VkrFolders.h"

#include <functional>
#include <memory>
#include <string>


class TQuery;

namespace vkr {

class MediaRecord;
enum class MediaKind;

class TMediaExport {
public:
    // The folder the files go to ("/" or "\" at its end or not).
    std::string Dir;
    // Head offices that report their branches get the branches' rows in their
    // .TXT, .T03 and .T09 files (the single-taxpayer run); the run over all
    // taxpayers leaves it off, as every branch gets its own files there.
    bool MergeBranches = false;
    // Status texts (kind 1: the status bar's error panel).
    std::function<void(int kind, const std::string& text)> OnStatus;
    // The last end-of-file text ("[<BAN>]" + INF0101 + the rename note).
    std::string LastMessage;

    void TranData(const std::string& BAN);
    void TranMotoData(const std::string& BAN);
    void TranAUCData(const std::string& BAN);
    void TranZtxData(const std::string& BAN);
    void TranFixedAssetsData(const std::string& BAN);

    // Creates or truncates the file to zero length.
    static void ClearTFile(const std::string& FileName);
    // Moves a leftover file that is empty or whose first line is short (and at
    // most 72 characters after trimming) out of the way to sOldFilePath.
    static void CheckDataLength(const std::string& sFilePath, const std::string& sOldFilePath, int iLength);

    // The distinct BANs of the purchase/sale table and of the zero-rate table.
    static std::vector<std::string> BuySaleBans();
    static std::vector<std::string> ZtxBans();

private:
    std::string FilePath(const std::string& BAN, const std::string& ext) const;
    std::vector<std::string> BranchList(const std::string& BAN) const;
    void Finish(const std::string& BAN);
    void Status(const std::string& text);
    // Shared body of the used-car and auction files.
    void TranSecondary(const std::string& BAN, bool moto);
    // Makes room for a new file: with overwrite the file is simply replaced,
    // otherwise it is kept as <BAN>old.<ext> first.
    void PrepareTarget(const std::string& path, const std::string& oldPath, const std::string& BAN,
                       const std::string& ext, bool overwrite);
    bool AskOverwrite(const std::string& path);
    // The taxpayer's master record; null once it has been said to be missing.
    std::unique_ptr<TBanRec> MasterOrSay(const std::string& BAN);
    // The rows of q from the current one on, each laid out by fill, as the new
    // file at path, after asking whether a file there may be replaced.
    void WriteRows(TQuery& q, const std::string& path, const std::string& oldPath, const std::string& BAN,
                   const std::string& ext, MediaKind kind, const std::function<void(MediaRecord&)>& fill);

    bool YOrN = false;
    std::string renameNote_;
};

// One run of the export screen over the chosen kinds; "轉檔作業結束" is shown
// at its end, also after an error, which then reaches the caller. BAN of 8
// characters: that taxpayer; otherwise all taxpayers.
void RunMediaExport(TMediaExport& exporter, const std::string& BAN, bool buySale, bool ztx, bool fixedAssets);

} // namespace vkr
