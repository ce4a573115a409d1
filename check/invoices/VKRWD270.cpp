/*
 * Rewrites the serial numbers inside fixed-length media files, one file per BAN. RunVkr270 turns
 * the picker's answer into a folder and BANs, RunChosen walks them, and GET_START_NO numbers one
 * file in memory before writing it. A stop request travels as EVkrCancel from StopCheck through
 * GET_START_NO to RunChosen, which ends the whole batch.
 */
#include "check/invoices/VKRWD270.h"

#include "Comm/VkrCommon.h"
#include "check/invoices/CheckFiles.h"
#include "check/invoices/VKRWD210.h"
#include "check/shell/VKRWSWait.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"

#include <cmath>
#include <cstdio>

namespace chk {

namespace {

constexpr long kMaxSerial = 9999999;

// The start number the user gives: nullopt when the dialog was cancelled.
std::optional<long> AskStart(const std::string& ban) {
    for (;;) {
        std::optional<std::string> typed;
        if (InvoiceCheckHooks().AskStartNumber) {
            typed = InvoiceCheckHooks().AskStartNumber(ban);
        } else {
            vkr::TextRequest req;
            req.Caption = vkr::B5("進銷項流水號轉換作業");
            req.Prompt = vkr::B5("流水號起始號");
            req.MaxLength = 7;
            typed = vkr::UI().Text(req);
        }
        if (!typed) return std::nullopt;
        const std::string t = vkr::TrimBlanks(*typed);
        // The length test comes before stol because a hook, unlike the dialog, has no MaxLength.
        // "0000" is refused as zero, while "0012" gives 12.
        if (!t.empty() && t.size() <= 7 && All_Number(t) && std::stol(t) != 0) return std::stol(t);
        ShowMessage(vkr::B5("流水起始號不可為空值或0!"));
    }
}

} // namespace

// Handed to WaitCheckProg as its callback; the throw is what leaves the numbering loop.
void TDMVKRWD270::StopCheck() {
    gStopProcess = true;
    throw EVkrCancel(vkr::B5("進銷項流水號重整作業已被中斷!!"));
}

bool TDMVKRWD270::GET_START_NO(const std::string& folder, const std::string& BAN) {
    const std::string file = vkr::ResolveNoCase(vkr::PathJoin(folder, BAN + ".TXT"));
    if (!ChkFileLength(file, 81)) return false;
    std::string data;
    if (!ReadBytes(file, data)) throw Exception(vkr::B5("無法讀取檔案"));
    const std::optional<long> start = AskStart(BAN);
    if (!start) return false;
    SERIAL_NO = *start;
    // 81 characters of data plus two bytes of line end.
    const size_t recLen = 83;
    const size_t count = data.size() / recLen;
    // The last number used is start + count - 1: from 9999990, 10 records end at 9999999 and pass,
    // 11 are refused.
    if (count > 0 && SERIAL_NO + static_cast<long>(count) - 1 > kMaxSerial) {
        ShowMessage(vkr::B5("流水號超過 9999999, 無法轉換:") + BAN);
        return false;
    }
    try {
        for (size_t i = 0; i < count; ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%07ld", SERIAL_NO);
            // Offset 11 is character 12 of the record. Exactly seven bytes replace seven, so later
            // record offsets stay valid.
            data.replace(i * recLen + 11, 7, buf, 7);
            ++SERIAL_NO;
            if ((i + 1) % 100 == 0) {
                char msg[128];
                std::snprintf(msg, sizeof msg, "%8s", BAN.c_str());
                char cnt[32];
                std::snprintf(cnt, sizeof cnt, "%12zu", i + 1);
                WaitCheckProg(vkr::B5("進銷項資料[") + msg + vkr::B5("]媒體檔流水號轉換中...\r已轉換筆數:") +
                                  cnt,
                              static_cast<int>(std::lround(static_cast<double>(i + 1) / count * 100)),
                              TDMVKRWD270::StopCheck);
            }
        }
    } catch (const EVkrCancel& e) {
        ShowMessage(vkr::B5("進銷資料流水號轉換程式被中斷..."));
        // Rethrown so that RunChosen takes no further BAN; the write below is not reached.
        throw EVkrCancel(e.Message());
    }
    vkr::WriteMediaFile(file, data);
    return true;
}

void TDMVKRWD270::RunVkr270() {
    bool preview = false;
    TArrayString picked;
    if (InvoiceCheckHooks().SelectFiles)
        picked = InvoiceCheckHooks().SelectFiles({"*.TXT"}, vkr::B5("進銷項媒體檔流水號轉換"), preview);
    // The first entry is the folder and the rest are BANs, so fewer than two means nothing was
    // chosen.
    if (picked.size() < 2) return;
    RunChosen(picked[0], TArrayString(picked.begin() + 1, picked.end()));
}

void TDMVKRWD270::RunChosen(const std::string& folder, const TArrayString& bans) {
    gStopProcess = false;
    try {
        for (const std::string& ban : bans) {
            WaitCheck(vkr::B5("進銷項資料[") + ban + vkr::B5("]流水號轉換中..."));
            bool done = false;
            try {
                // In debug mode a BAN without a basic record is processed too. A false result,
                // such as a cancelled dialog, only skips this file; an exception ends the batch.
                if (GetBanRec(ban) || gDebug)
                    done = GET_START_NO(folder, ban);
                else
                    ShowMessage(vkr::B5("統編：") + ban + "\r" +
                                vkr::B5("營業人基本資料檔找不到此營業人資料,請先設定好基本資料"));
            } catch (...) {
                // The wait window has to be closed on the error path before the outer handlers
                // show their message.
                WaitEnd();
                throw;
            }
            WaitEnd();
            if (done) WriteVkrLog(gLogFile, ban + vkr::B5("進銷項資料無誤,流水號轉換成功"));
        }
        ShowMessage(vkr::B5("進銷項流水號轉換完成."));
    } catch (const EVkrCancel& e) {
        ShowMessage(e.Message());
        WriteVkrLog(gLogFile, e.Message());
    } catch (const std::exception& e) {
        const std::string m =
            vkr::B5("進銷項流水號重整發生不明原因錯誤,請檢查檔案是否符合 < 媒體申報格式 > ,再進行審核.");
        ShowMessage(m);
        WriteVkrLog(gLogFile, m + vkr::ExceptionMessage(e));
    }
}

} // namespace chk
