/*
 * Finds the receipt files of a filing month and turns them into receipt copies, tax notices and
 * payment slips, one taxpayer after another. The print choice fixes the file masks, the listing
 * functions use the masks to build one entry per BAN, and RunReceiptPrint looks the files up again
 * from an entry's month and folder. A PrintRunResult gathers counts and PDF names on the way and
 * feeds the closing message. An error in a record or a slip is told to the user and the run goes
 * on, while EVkrCancel leaves the run.
 */
#include "receipts/VKRPRINT.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrSettings.h"
#include "entry/shell/uConstant.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/pdf/TAXImage2PDF.h"
#include "platform/win/Paths.h"
#include "receipts/ReceiptReports.h"

#include <fnmatch.h>

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace vkr {

namespace {

// Length and digits are checked first, so std::stoi gets exactly two digits and cannot throw.
// "11302" passes; "11313" fails on month 13 and "1132" on its length.
bool ValidYm(const std::string& ym) {
    if (ym.size() != 5) return false;
    for (unsigned char c : ym)
        if (!IsAsciiDigit(c)) return false;
    const int m = std::stoi(ym.substr(3, 2));
    return m >= 1 && m <= 12;
}

void Say(const std::string& big5) {
    MessageDlg(big5, mtInformation, mbOK, 0);
}

// Outputs a report by the mode; a PDF's result is recorded under its name.
void Output(TQuickRep& rep, const PrintOptions& o, const std::string& pdfName, PrintRunResult& res) {
    // pmNone reaches the default branch and outputs nothing, but the callers raise their counters
    // all the same.
    switch (o.Mode) {
    case pmPreview:
        rep.Preview();
        break;
    case pmPrint:
        rep.Print();
        break;
    case pmPdf:
        // The export works on a prepared report. A save that returns false does not stop the run;
        // its name goes to PdfFailed and is told at the end.
        rep.Prepare();
        (QReportSavePDF(rep, pdfName, o.Password, 300, 3, 0) ? res.PdfWritten : res.PdfFailed)
            .push_back(pdfName);
        break;
    default:
        break;
    }
}

// Keeps the PDF names of one taxpayer apart: a single record gives "", two records give "_1" and
// "_2".
std::string Seq(size_t count, size_t n) {
    return count < 2 ? std::string() : "_" + std::to_string(n);
}

} // namespace

// The caller's choice is changed in place, so a dialog has to copy a Receipt turned on here back
// to its box. The masks are in lower case because ListReceiptFiles matches them against a
// lower-cased name.
void NormalisePrintChoice(PrintChoice& c, std::string& caption, std::vector<std::string>& masks) {
    if (!c.Receipt && !c.Notice && !c.Slip) c.Receipt = true;
    masks = {"*.b64"};
    if (c.Receipt && c.Notice && c.Slip)
        caption = B5("申報回執聯、繳稅通知與繳款書列印");
    else if (c.Receipt && c.Notice)
        caption = B5("申報回執聯與繳稅通知列印");
    else if (c.Notice && c.Slip)
        caption = B5("繳稅通知與繳款書列印");
    else if (c.Receipt && c.Slip)
        caption = B5("申報回執聯與繳款書列印");
    else if (c.Receipt)
        caption = B5("申報回執聯列印");
    else if (c.Notice)
        caption = B5("繳稅通知列印");
    else {
        caption = B5("申報繳款書列印");
        // A slip file carries a "b" before the extension. With the slip alone wanted, a taxpayer
        // who has just a receipt file is not listed; "*.b64" matches both kinds.
        masks = {"*b.b64"};
    }
}

std::vector<ReceiptFileEntry> ListReceiptFiles(const std::string& folder,
                                               const std::vector<std::string>& masks,
                                               const std::string& applyYM) {
    std::map<std::string, ReceiptFileEntry> byBan;
    std::error_code ec;
    // With the error code passed in, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file()) continue;
        const std::string file = e.path().filename().string();
        const std::string lower = [&] {
            std::string s = file;
            for (char& ch : s)
                if (IsAsciiUpper(static_cast<unsigned char>(ch))) ch = static_cast<char>(ch - 'A' + 'a');
            return s;
        }();
        bool match = false;
        for (const auto& m : masks)
            match = match || ::fnmatch(m.c_str(), lower.c_str(), 0) == 0;
        if (!match) continue;
        // The stem ends at the first dot, so a name with a second dot fails the extension test
        // even when it ends in ".b64".
        const size_t dot = file.find('.');
        const std::string stem = file.substr(0, dot);
        if (dot == std::string::npos || UpperAscii(file.substr(dot + 1)) != "B64") continue;
        // Thirteen characters are the BAN and the month; a fourteenth may only be "b" or "B".
        // "1234567811302b" gives BAN "12345678" and month "11302".
        if (stem.size() < 13 || (stem.size() > 13 && stem.substr(13) != "b" && stem.substr(13) != "B"))
            continue;
        const std::string ban = stem.substr(0, 8), ym = stem.substr(8, 5);
        bool digits = true;
        for (unsigned char c : ban)
            digits = digits && IsAsciiDigit(c);
        // Months are compared as text, which orders them like numbers as long as both have five
        // digits: "11212" comes before "11302".
        if (!digits || !ValidYm(ym) || ym < applyYM) continue;
        const QDateTime t = QFileInfo(QString::fromStdString(e.path().string())).lastModified();
        auto& entry = byBan[ban];
        // A receipt and a slip of the same month share one entry: the first file visited makes it,
        // and just a later month replaces it.
        if (entry.Ban.empty() || ym > entry.Month)
            entry = {ban, ym, t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString(), std::string()};
    }
    std::vector<ReceiptFileEntry> out;
    for (auto& [ban, e] : byBan)
        out.push_back(e);
    return out;
}

// The period's own folder is read first, then the later months' folders in rising order, so a
// later filing overwrites an earlier one in the map. Each entry gets its folder, because the files
// of one list may lie in different folders.
std::vector<ReceiptFileEntry> ListPeriodReceipts(const std::string& root, const std::string& period,
                                                 const std::vector<std::string>& masks,
                                                 const std::string& applyYM) {
    std::map<std::string, ReceiptFileEntry> byBan;
    for (ReceiptFileEntry& e : ListReceiptFiles(root + period + "/", masks, applyYM)) {
        e.Folder = root + period + "/";
        byBan[e.Ban] = e;
    }
    std::vector<std::string> later;
    std::error_code ec;
    for (const auto& d : std::filesystem::directory_iterator(root, ec)) {
        const std::string name = d.path().filename().string();
        if (d.is_directory(ec) && ValidYm(name) && name > period) later.push_back(name);
    }
    // Directory order is unspecified. Without the sort, which of two filings of the same file
    // month wins would depend on the disk.
    std::sort(later.begin(), later.end());
    for (const std::string& month : later) {
        const std::string folder = root + month + "/";
        for (ReceiptFileEntry& e : ListReceiptFiles(folder, masks, applyYM)) {
            // Another period's filing of the same month has a receipt of the same name.
            const std::string receipt = FindFileNoCase(folder + e.Ban + e.Month + ".b64");
            // The filed period stands inside the receipt, so an entry found through its slip file
            // alone cannot be assigned to a period and is passed over.
            if (receipt.empty()) continue;
            try {
                const std::vector<FixedRecord> records = ReadReceiptFile(receipt);
                // For period "11302", a receipt in folder "11303" is taken when its first record
                // names "11302". One that names "11303" belongs to that month's own filing. An
                // unreadable receipt is left out without a message.
                if (records.empty() || records.front().Str("DATA_YYMM_X5") != period) continue;
            } catch (const std::exception&) {
                continue;
            }
            auto it = byBan.find(e.Ban);
            // An entry with a higher file month stays. On equal months the one from the later
            // folder takes its place.
            if (it != byBan.end() && it->second.Month > e.Month) continue;
            e.Folder = folder;
            byBan[e.Ban] = e;
        }
    }
    std::vector<ReceiptFileEntry> out;
    for (auto& [ban, e] : byBan)
        out.push_back(e);
    return out;
}

std::string ReceiptCopyPdfName(const PrintOptions& o, const std::string& ban, const std::string& formCode,
                               const std::string& seq) {
    // PdfFolder is already in path bytes, so only the name built from Big5 parts is converted;
    // converting the folder too would garble it.
    return o.PdfFolder + Big5ToUtf8(o.ApplyYM + "_" + ban + B5("_營業人銷售額與稅額申報書(") + formCode +
                                    ")" + seq + ".pdf");
}
std::string NoticePdfName(const PrintOptions& o, const std::string& ban, const std::string& seq) {
    return o.PdfFolder + Big5ToUtf8(o.ApplyYM + "_" + ban + B5("_營業稅電子申報繳稅通知") + seq + ".pdf");
}
std::string SlipPdfName(const PrintOptions& o, const std::string& ban, const std::string& reportTitle) {
    return o.PdfFolder + Big5ToUtf8(o.ApplyYM + "_" + ban + "_" + reportTitle + ".pdf");
}

// Handles the taxpayers one by one: finds the receipt file, reads its records, outputs copies and
// notices record by record, then at most one slip. The receipt file is needed even when the slip
// alone is wanted, because the slip is filled from one of its records.
PrintRunResult RunReceiptPrint(const std::vector<std::string>& bans,
                               const std::vector<ReceiptFileEntry>& entries, const PrintOptions& o,
                               const std::tm& today) {
    PrintRunResult res;
    // Makes the barcode advice appear once per run, not once per taxpayer.
    bool billMsg = true;
    std::unique_ptr<IProgress> wait;
    if (o.Mode == pmPdf) {
        ProgressRequest req;
        req.Text = B5("產生PDF及存檔中...");
        req.CanCancel = false;
        wait = UI().Progress(req);
    }
    for (const std::string& ban : bans) {
        std::string month = o.ApplyYM;
        std::string folder = o.Folder;
        // The loop does not stop at the first match, so the last entry of a BAN counts. A BAN
        // without an entry keeps the apply month and the run's folder.
        for (const auto& e : entries)
            if (e.Ban == ban) {
                month = e.Month;
                if (!e.Folder.empty()) folder = e.Folder;
            }
        const std::string receiptFile = FindFileNoCase(folder + ban + month + ".b64");
        if (receiptFile.empty()) {
            Say(o.Choice.Slip ? B5("回執聯不存在，無法產生繳款書！")
                              : B5("回執聯不存在，無法列印回執聯及繳稅通知書！") + "(" + ban + ")");
            continue;
        }
        std::vector<FixedRecord> records;
        try {
            records = ReadReceiptFile(receiptFile);
        } catch (const EReceiptFileError& e) {
            MessageDlg(e.Message(), mtError, mbOK, 0);
            continue;
        }
        const TaxpayerInfo tp = LoadTaxpayer(ban);
        // The record the payment slip is filled from: the last one visited.
        size_t current = 0;
        // For a slip alone this loop is skipped and current stays 0, so the slip takes the first
        // record.
        if (o.Choice.Receipt || o.Choice.Notice) {
            for (size_t i = 0; i < records.size(); ++i) {
                current = i;
                const FixedRecord& r = records[i];
                const std::string seq = Seq(records.size(), i + 1);
                if (o.Choice.Receipt) {
                    const std::string ym = r.Str("DATA_YYMM_X5");
                    const std::string mm = ym.size() >= 5 ? ym.substr(3, 2) : "";
                    // A bimonthly period ends in an even month. "11303" with mode "1" is therefore
                    // refused, while "11304" passes; the last digit is enough to tell.
                    const bool odd = mm.size() == 2 && IsAsciiDigit(static_cast<unsigned char>(mm[1])) &&
                                     (mm[1] - '0') % 2 == 1;
                    if (odd && r.Str("VAT_FLG_MODE") == "1") {
                        Say(B5("本期應為按月申報，申報書內為按期申報，按期按月註記錯誤。\r\n請檢查營業人基本"
                               "資料設定，"
                               "更正申報後再列印！"));
                        // Ends the copies and notices of this taxpayer, not the run. current stays
                        // on the refused record, and the slip step below still follows.
                        break;
                    }
                }
                try {
                    const std::string tpCode = r.Str("DATA_TP");
                    if (o.Choice.Receipt && (tpCode == "1" || tpCode == "3" || tpCode == "4")) {
                        // The test above leaves "1", "3" and "4", so subtracting '0' gives the
                        // form number directly. Size and frame width are set before Output, which
                        // renders the report.
                        TqrVKRWR300 rep(tpCode[0] - '0', r, tp, today);
                        if (o.Reduced) rep.Resize();
                        if (o.Mode == pmPdf && rep.FrameShape()) rep.FrameShape()->PenWidth = 6;
                        Output(rep, o, ReceiptCopyPdfName(o, ban, FormCodeOf(tpCode), seq), res);
                        ++res.ReceiptCopies;
                    }
                    if (gDebug) Say("BAN = " + ban + "  ID_TP = " + r.Str("ID_TP"));
                    // The amount is decoded for ID_TP "W" alone. A text that is not a signed zoned
                    // decimal raises an error there, which the handler below reports for this
                    // record. A zero amount gives no notice.
                    if (o.Choice.Notice && r.Str("ID_TP") == "W" &&
                        ListMoneyF(Currency::FromWhole(unSigned(r.Raw("FLG_TAX_S10")))) != "0") {
                        TqrVKRWR401 notice;
                        notice.SetBan(ban);
                        notice.Build(r, today);
                        Output(notice, o, NoticePdfName(o, ban, seq), res);
                        ++res.Notices;
                    }
                } catch (const EVkrCancel&) {
                    throw;
                } catch (const std::exception& e) {
                    // A record that cannot be printed stops that record only.
                    MessageDlg(B5("回執檔 ") + receiptFile + B5(" 第 ") + std::to_string(i + 1) +
                                   B5(" 筆資料有誤，無法列印：") + vkr::ExceptionMessage(e),
                               mtError, mbOK, 0);
                }
            }
        }
        const std::string slipFile = FindFileNoCase(folder + ban + month + "b.b64");
        // A missing slip file is passed over without a message. The check on records guards
        // records[current] against an empty receipt file.
        if (o.Choice.Slip && !slipFile.empty() && !records.empty()) {
            if (o.Mode != pmNone && billMsg) {
                // Without a customer-service number the sentence that names it is left out.
                const std::string hotline = ProgramConstant("HOTLINE");
                Say(B5("繳款書應有三段條碼，繳納前請檢查。") +
                    (hotline.empty() ? std::string()
                                     : B5("若不足三條，請重新列印或撥客服專線 ") + hotline +
                                           B5("，由專人為您解決！")));
                billMsg = false;
            }
            try {
                const FixedRecord slip = ReadSlipFile(slipFile);
                const SlipTexts s = BuildSlip(records[current], slip, today);
                // The taxpayer is loaded by the BAN inside the slip, which need not be the one
                // from the file name.
                TqrVKRWR302 rep(s, LoadTaxpayer(s.BAN));
                if (o.Mode != pmNone && s.Overdue) Say(B5("已逾繳款期限，請攜本繳款書至公庫銀行繳納。"));
                if (o.Mode == pmPdf)
                    for (TQRShape* f : rep.Frames)
                        f->PenWidth = 3;
                Output(rep, o, SlipPdfName(o, ban, s.ReportTitle), res);
                ++res.Slips;
            } catch (const EVkrCancel&) {
                throw;
            } catch (const std::exception& e) {
                MessageDlg(B5("繳款書檔 ") + slipFile + B5(" 有誤，無法列印：") + vkr::ExceptionMessage(e),
                           mtError, mbOK, 0);
            }
        }
    }
    // Closes the progress window before the closing message comes up.
    wait.reset();
    if (o.Mode == pmPdf && (!res.PdfWritten.empty() || !res.PdfFailed.empty())) {
        std::string msg =
            res.PdfFailed.empty() ? B5("PDF存檔完成!") : B5("PDF存檔未全部完成，下列檔案無法產生：");
        for (const auto& f : res.PdfFailed)
            msg += "\r\n" + Utf8ToBig5(f);
        // The heading for the written files is needed only in a mixed result, where it parts them
        // from the failed names listed above. File names are path bytes and go back to Big5 for
        // the message.
        if (!res.PdfFailed.empty() && !res.PdfWritten.empty()) msg += "\r\n" + B5("已產生：");
        for (const auto& f : res.PdfWritten)
            msg += "\r\n" + Utf8ToBig5(f);
        MessageDlg(msg, res.PdfFailed.empty() ? mtInformation : mtWarning, mbOK, 0);
    }
    return res;
}

} // namespace vkr
