/*
 * Files for several clients of one agent through a single run of the upload program. The job
 * checks and packs one client after another; the BAN of a client that passes is appended to a
 * string of eight-character entries, while one left out is noted with its reason. That string
 * later selects the apply records gathered behind the agent's own, so a client's .PKT has to be
 * written before the list is built. The outcome of an unfinished run is found by comparing the log
 * folder's status files from before the start with those there afterwards.
 */
#include "check/filing/VKRWD280.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "check/filing/CommonFunction.h"
#include "check/filing/FilingHooks.h"
#include "check/filing/FilingRecords.h"
#include "check/filing/VKRWD250.h"
#include "check/shell/VKRSDBList.h"
#include "check/shell/VKRWSWait.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

namespace chk {

using vkr::B5;
namespace fs = std::filesystem;

namespace {

void BatchLog(const std::string& line) {
    WriteVkrLog(gBHCheckLogFile, line);
}

// The status files "<agent>_….TXT" of the log folder.
std::set<std::string> BatchStatusFiles(const std::string& agent) {
    std::error_code ec;
    std::set<std::string> found;
    const std::string head = agent + "_";
    // With ec passed in, a log folder that cannot be opened gives an empty set instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(vkr::NativePath(gBHLogPath), ec)) {
        const std::string name = e.path().filename().string();
        // The name must be longer than prefix and extension together. For agent 12345678 the
        // prefix has 9 characters, so names of up to 13 are passed over. The length is tested
        // first because the substr at size - 4 would throw on a very short name.
        if (name.size() <= head.size() + 4 || !vkr::SameNameNoCase(name.substr(0, head.size()), head) ||
            !vkr::SameNameNoCase(name.substr(name.size() - 4), ".TXT") || !e.is_regular_file(ec))
            continue;
        found.insert(e.path().string());
    }
    return found;
}

// The status file this run of the upload program made: the one that was not
// there before it started ("" when it made none).
std::string NewStatusFile(const std::string& agent, const std::set<std::string>& before) {
    std::string found;
    fs::file_time_type newest{};
    std::error_code ec;
    for (const std::string& f : BatchStatusFiles(agent)) {
        if (before.count(f)) continue;
        const fs::file_time_type t = fs::last_write_time(f, ec);
        // The first new file is taken even when its time cannot be read; a later one replaces it
        // only with a readable and newer time.
        if (found.empty() || (!ec && t > newest)) {
            found = f;
            newest = t;
        }
    }
    return found;
}

// The clients left out, one "<BAN> <reason>" line each.
std::string LeftOutLines(const std::vector<std::pair<std::string, std::string>>& leftOut) {
    std::string s;
    for (const auto& [ban, why] : leftOut)
        s += ban + " " + why + "\r\n";
    return s;
}

// Tells the agent, after an upload program that did not file every client,
// where each client's outcome is written.
void ReportUnfinishedBatch(const std::string& agent, int code, const std::set<std::string>& before,
                           const std::vector<std::pair<std::string, std::string>>& leftOut,
                           const TFilingDialogs& dlg) {
    BatchLog(B5("整批申報上傳未全部完成，上傳程式結束代碼：") + std::to_string(code));
    const std::string status = NewStatusFile(agent, before);
    // Without a new status file there is nothing to refer the agent to, so the message itself
    // lists the clients left out locally. Otherwise it names the file, which is also shown when
    // that dialog is set.
    if (status.empty()) {
        BatchLog(B5("代理申報檢核未完成，本次申報單位均未傳送。"));
        ShowMessage(B5("整批申報上傳未完成：代理申報檢核未完成，本次審核無誤之申報單位均未傳送。") +
                    (leftOut.empty() ? std::string()
                                     : "\r\n\r\n" + B5("本機審核未上傳：") + "\r\n" + LeftOutLines(leftOut)));
        return;
    }
    BatchLog(B5("整批申報訊息檔：") + status);
    ShowMessage(B5("整批申報上傳未全部完成。\r\n各申報單位之申報成功、未申報成功（含原因）、未取得收執聯、未"
                   "傳送及本機審核未上傳情形，"
                   "請參考【整批申報訊息檔】，檔名：") +
                status);
    if (dlg.ShowTextFile) dlg.ShowTextFile(status);
}

} // namespace

bool TDMVKRWD280::CreateApplyRec(const std::string& folder, const std::string& ban) {
    // Both results are stored before they are joined: with && directly between the calls, a failed
    // apply record would keep the bank-debit record from being written.
    const bool a = CreateApplyRecA(folder, ban);
    const bool p = CreateATBANKPAY(ban);
    // Taken after both record steps, from the file on disk. An empty fingerprint is not stored and
    // does not change the answer.
    const std::string crc = FileFingerprint(gUpLoadPath + ban + ".PKT", "");
    if (!crc.empty()) AddCRCToReg(ban, crc, TTranDataType::SmallData);
    return a && p;
}

bool TDMVKRWD280::CreateAgentContact(const std::string& agent, TTable* contact) {
    if (!contact) return false;
    const std::string tac = gUpLoadPath + agent + ".TAC";
    vkr::RemoveFile(tac);
    const auto A = [&](const char* f) { return ApplyerField(contact, f); };
    TFilingRecord rec(TFilingLayout::TAC);
    for (const char* f : {"AGENT_BAN_IDN", "AGENT_BAN_NM", "AGENT_HSNCD", "AGENT_BANADDR", "AGENT_BANEMAIL",
                          "AGENT_CONTACTNAME", "AGENT_CONTACTEMAIL"})
        rec.Set(f, A(f));
    // Area code, number and extension are joined without separators: 02, 1234 and 56 become
    // 02123456.
    rec.Set("AGENT_BANTEL", A("AGENT_BANTEL_AREA_NO") + A("AGENT_BANTEL_NO") + A("AGENT_BANTEL_EXT_NO"));
    rec.Set("AGENT_CONTACTTEL",
            A("AGENT_CONTACTTEL_AREA_NO") + A("AGENT_CONTACTTEL_NO") + A("AGENT_CONTACTTEL_EXT_NO"));
    vkr::WriteMediaFile(tac, rec.Text());
    return true;
}

bool TDMVKRWD280::PrePareBHZipFiles(const std::string& members, const std::string& listFile,
                                    const std::string& agent) {
    try {
        // The old list goes first, so a failure further down cannot leave an earlier batch's list
        // in its place.
        vkr::RemoveFile(listFile);
        std::string out;
        const std::string tac = gUpLoadPath + agent + ".TAC";
        CreateAgentContact(agent, GetAgentContactInfo(agent));
        // each record is one line of the list, whatever line end its file has
        auto line = [](const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); };
        if (!vkr::ExistingFile(tac).empty()) out += line(ReadWholeFile(tac)) + "\r\n";
        // Steps through the BANs eight characters at a time: a string of 16 gives the entries at 0
        // and 8. A remainder shorter than eight would be ignored.
        for (size_t i = 0; i + 8 <= members.size(); i += 8) {
            const std::string pkt = gUpLoadPath + members.substr(i, 8) + ".PKT";
            if (!vkr::ExistingFile(pkt).empty()) out += line(ReadWholeFile(pkt)) + "\r\n";
        }
        vkr::WriteMediaFile(listFile, out);
        // The agent's file is only needed until its line is in the list; debug mode keeps it for
        // inspection.
        if (!gDebug) vkr::RemoveFile(tac);
        return true;
    } catch (const EVkrCancel&) {
        // A cancel is passed on to end the job; the handler below would otherwise be the place to
        // turn errors into a packing message and false.
        throw;
    } catch (const std::exception&) {
        ShowMessage(B5("申報資料壓縮過程失敗。"));
        return false;
    }
}

// Runs the batch from the questions to the report. Answers missing in the opening dialogs end it
// quietly; after that, most problems cost only the client concerned, and the upload program starts
// once at the end if at least one client passed.
void TDMVKRWD280::RunVkr280() {
    // 1.
    if (MessageDlg(B5("1.使用整批申報上傳作業之前，請先申請代理人的\r   "
                      "簡化認證帳號密碼或工商憑證IC卡或自然人憑證\r "
                      "  IC卡。\r\r2.若您要代理申報的案件有應納稅額，需依所輸入\r   "
                      "繳稅方式進行繳稅後，再進行上傳作業"
                      "。\r\r3.依稅捐稽徵法21條規定，未於規定期限內申報（\r   "
                      "次期開始15日內，申報截止日如適逢假日順延"
                      "）\r   者，核課期間7年。"),
                   mtConfirmation, mbOKCancel, 0) != mrOk)
        return;
    TFilingDialogs& dlg = FilingDialogs();
    // 2. The agent.
    std::vector<std::string> agentPick;
    if (dlg.PickAgent) agentPick = dlg.PickAgent(B5("整批申報上傳"));
    // Two entries are needed: the first is only handed on to the client dialog, the second is used
    // as the agent's BAN.
    if (agentPick.size() < 2) return;
    const std::string agent = agentPick[1];
    // 3. The clients.
    std::vector<std::string> picked;
    if (dlg.PickAgentClients) picked = dlg.PickAgentClients(agentPick[0], agent, B5("整批申報上傳 ") + agent);
    // Entry 0 is the media folder and the BANs follow, so fewer than two entries means that no
    // client was chosen.
    if (picked.size() < 2) return;
    const std::string folder = vkr::IncludeTrailingSeparator(vkr::NativePath(picked[0]));
    const std::vector<std::string> bans(picked.begin() + 1, picked.end());
    if (static_cast<int>(bans.size()) > kBatchLimit) {
        ShowMessage(B5("整批申報單次可選取的家數為【") + std::to_string(kBatchLimit) +
                    B5("】家。您選取的家數已超過，請重新勾選。"));
        return;
    }
    // 4.
    BatchLog(B5("< 整批申報作業開始 >"));
    BatchLog(B5("代理人統編：") + agent);
    BatchLog(B5("本次選取之代理申報案件件數：") + std::to_string(bans.size()));
    // 5.
    std::string kind;
    if (dlg.AskCertType) kind = dlg.AskCertType(true);
    // The credential kind is asked before the checks, so that backing out here leaves no client
    // packed or recorded.
    if (kind.empty()) return;
    IFilingChecks* checks = FilingChecks();
    bool showLog = false;
    std::string members;
    // The chosen clients this job leaves out, each with its reason: the end
    // of the batch names them with the others.
    std::vector<std::pair<std::string, std::string>> leftOut;
    // Keeps the reason for the closing report and logs it at once. Branches that log a wording of
    // their own add to leftOut directly.
    const auto leave = [&](const std::string& ban, const std::string& why) {
        leftOut.emplace_back(ban, why);
        BatchLog(B5("統編[") + ban + B5("]未上傳：") + why);
    };
    // Filings that may be on record are sent again only when the agent says so.
    std::vector<std::string> waiting;
    for (const std::string& ban : bans)
        if (AwaitsReissue(ban)) waiting.push_back(ban);
    // One question covers all waiting clients. After a No they are skipped one by one in the loop,
    // and the rest of the batch goes on.
    const bool sendAgain = ConfirmFilingAgain(waiting);
    // Closes the wait dialog on the early return inside the loop and when an exception leaves the
    // job, as well as at the normal end.
    struct WaitCloser {
        ~WaitCloser() { WaitEnd(); }
    } closer;
    // 6.
    for (std::size_t at = 0; at < bans.size(); ++at) {
        const std::string& ban = bans[at];
        // Cleared for each client, so the test at the end of the pass sees only a stop requested
        // during this one.
        gStopProcess = false;
        if (!sendAgain && std::find(waiting.begin(), waiting.end(), ban) != waiting.end()) {
            leave(ban, B5("本期已申報上傳但未取得收執聯，主機可能已收到申報資料，請執行申報書收執聯補發。"));
            continue;
        }
        WriteVkrLog(gLogFile, B5("媒體檔[") + ban + B5("]審核中..."));
        WaitCheck(B5("媒體檔[") + ban + B5("]審核中..."));
        std::unique_ptr<TBanRec> rec = TaxpayerToFile(ban);
        if (!rec) {
            leave(ban, B5("營業人基本資料檔找不到此營業人資料,請先設定好基本資料再行上傳"));
            continue;
        }
        if (MonthlyPeriodForTwoMonthly(*rec)) {
            BatchLog(B5(
                "本期應為按月申報，申報書內為按期申報，按期按月註記錯誤。請檢查營業人基本資料設定，更正申報後"
                "再上傳！"));
            leftOut.emplace_back(ban, B5("本期應為按月申報，申報書內為按期申報，按期按月註記錯誤。"));
            // Makes the job open the check log at its very end, since the message there explains
            // more than the short reason in leftOut.
            showLog = true;
            continue;
        }
        std::vector<std::string> list;
        if (checks) list = checks->CheckData(folder, ban, *rec);
        // Also true when no checker is installed. Past this point checks is therefore not null and
        // can be used without a further test.
        if (list.empty()) {
            BatchLog(B5("媒體檔[") + ban + B5("]審核錯誤."));
            leftOut.emplace_back(ban, B5("媒體檔審核錯誤。"));
            continue;
        }
        BatchLog(B5("媒體檔[") + ban + B5("]審核無誤."));
        if (!checks->CheckZtxHasModify(folder, ban) && checks->CheckNeedT02(folder, ban, *rec)) {
            ShowMessage(B5("零稅率申報資料被異動，請重新審核；"));
            // This ends the whole batch, not just this client: no list is written and the upload
            // program is not started.
            return;
        }
        // The package; a client whose archive cannot be made is left out of
        // the batch.
        const std::string pzf = gUpLoadPath + ban + ".PZF", arc = gUpLoadPath + ban + ".arc";
        // The order matters: the archive is made from the package text, so ZipFile runs only after
        // that succeeded. Both intermediate files, taxpayer record and package text, are deleted
        // on the way.
        if (!PrePareZipFiles(list, ban, pzf, true) || !ZipFile(pzf, arc, true) ||
            vkr::ExistingFile(arc).empty()) {
            ShowMessage(B5("上傳資料壓縮失敗，找不到媒體檔；") + pzf);
            BatchLog(B5("上傳資料壓縮失敗，找不到媒體檔；") + pzf);
            leftOut.emplace_back(ban, B5("上傳資料壓縮失敗。"));
            // Removes whatever archive is there, so none remains under the name of a client that
            // is left out.
            vkr::RemoveFile(arc);
            WaitEnd();
            continue;
        }
        vkr::WriteMediaFile(gUpLoadPath + ban + ".UTET", ReadWholeFile(vkr::JoinPath(folder, ban + ".TET")));
        AddUploadPathToReg(folder);
        // The fingerprint needs the finished archive, so it comes after the packing.
        AddCRCToReg(ban, FileFingerprint(arc), TTranDataType::BigData);
        if (!CreateApplyRec(folder, ban)) {
            const std::string why = GetError("ERR2209");
            ShowMessage(B5("統編[") + ban + "]" + why);
            leave(ban, why);
        } else {
            // Only here does a client join the batch, once its records are right. The filing is
            // recorded before the upload program runs, with the side-file counts copied from the
            // apply record.
            members += ban;
            RecordLastUpload(ban, rec->HSN_CD, true);
            AddDataYMToReg(gDATAYM);
        }
        // The client just handled keeps its result; only those after it are listed as interrupted.
        // Clients that already passed are still uploaded.
        if (gStopProcess) {
            for (std::size_t rest = at + 1; rest < bans.size(); ++rest)
                leave(bans[rest], B5("使用者中斷作業，未審核。"));
            break;
        }
        WaitEnd();
    }
    // 7.
    const int count = static_cast<int>(members.size() / 8);
    gBHCnt = std::to_string(count);
    BatchLog(B5("審核無誤之代理申報案件件數：") + std::to_string(count));
    // 8.
    const std::string handOver = gUpLoadPath + agent + vkr::kBatchLeftOutExt;
    // Removed even when no upload follows, so a left-out list from an earlier batch cannot be
    // taken for this one's. It is written again only if someone was left out.
    vkr::RemoveFile(handOver);
    if (count < 1) {
        ShowMessage(B5("所有媒體檔審核失敗！") +
                    (leftOut.empty() ? std::string() : "\r\n\r\n" + LeftOutLines(leftOut)));
    } else {
        const std::string lst = gUpLoadPath + agent + ".lst";
        if (PrePareBHZipFiles(members, lst, agent)) {
            BatchLog(B5("代理申報檢核檔") + lst + B5("產生成功！"));
            if (!leftOut.empty()) vkr::WriteMediaFile(handOver, LeftOutLines(leftOut));
            WaitTrans("[" + agent + B5("]代理申報作業檢核中，請稍後..."), nullptr);
            // Must be read before the start: a file made by the upload program would otherwise
            // count as old and not be found.
            const std::set<std::string> before = BatchStatusFiles(agent);
            // For agent 12345678, kind X and 3 clients the parameters are " 12345678 X 3", with
            // the leading space.
            const int code = StartUpload(" " + agent + " " + kind + " " + std::to_string(count));
            WaitEnd();
            if (code != 0) ReportUnfinishedBatch(agent, code, before, leftOut, dlg);
        } else {
            BatchLog(B5("代理申報檢核檔") + lst + B5("產生失敗！"));
            ShowMessage(B5("上傳資料壓縮失敗，找不到媒體檔：") + lst);
        }
    }
    // 9.
    if (showLog && dlg.ShowTextFile) dlg.ShowTextFile(gBHCheckLogFile);
}

} // namespace chk
