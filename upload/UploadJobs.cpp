/*
 * Carries out three jobs against the filing service: one taxpayer's upload, an agent's batch and
 * the re-issue of a receipt. Each has PrepareBody write a body file, posts it and parses the
 * reply; the uploads need an accepted first post before an archive is sent, the re-issue needs one
 * post. An accepted reply is decoded and handed to WriteReceipt, which makes the receipt and, when
 * due, the payment slip. DATAYM must be set before the table functions are used, because it names
 * their folder. With gDebug set the work files are kept for inspection.
 */
#include "upload/UploadJobs.h"

#include "Comm/FilingLayouts.h"
#include "Comm/VkrCommonCard.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Interaction.h"
#include "platform/core/Secret.h"
#include "platform/core/Strings.h"
#include "platform/net/Http.h"
#include "platform/win/Paths.h"
#include "platform/win/WindowClass.h"
#include "upload/UploadCredentials.h"
#include "upload/UploadFiles.h"
#include "upload/UploadRun.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace upl {

using vkr::B5;
namespace fs = std::filesystem;

// The filing's year and month as five digits, shared by the three jobs. Each job sets it anew,
// from the packet, from GetDataYM or from the re-issue record, and PeriodFolder turns it into a
// path, so a table call made too early would go to the folder of the job before.
std::string DATAYM;
std::string RunTimeStamp(); // UploadProtocol.cpp

namespace {

// A field of the apply record (<BAN>.PKT) by its name in the shared layout.
std::string Pkt(const std::string& packet, const char* field) {
    return vkr::FilingField(vkr::TFilingLayout::PKT, packet, field);
}

bool FiveDigits(const std::string& s) {
    return s.size() == 5 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The period folder of the filing's tables; "" for a period that is no year-month.
std::string PeriodFolder() {
    // Only five digits become part of the path: 11305 gives the folder 11305/ under the database
    // path, while an empty or four-digit value gives "". Callers must test for "" before they open
    // a query.
    return FiveDigits(DATAYM) ? FnGetDBPath() + DATAYM + "/" : std::string();
}

// The county code of the taxpayer's applicant row; false when there is none.
bool ApplyerHsn(const std::string& BAN, std::string& hsn) {
    TQuery q;
    q.DatabaseName = CodeFolder();
    q.SQL.Add("SELECT BAN, HSN_CD FROM VKRDB1_APPLYER WHERE BAN = :Ban");
    q.ParamByName("Ban").SetAsString(BAN);
    q.Open();
    const bool found = !q.Eof();
    if (found) hsn = q.FieldByName("HSN_CD")->AsString();
    q.Close();
    return found;
}

const char* const kSuccessU = "感謝您使用Teselda。\r申報成功，煩請列印並保留收執聯。\r若您有尚未繳納的稅款，"
                              "請於繳款期限內赴金融機構繳納。";
const char* const kSuccessR = "感謝您使用Teselda。\r補發收執聯成功，煩請列印並保留收執聯。\r若您有尚未繳納的"
                              "稅款，請於繳款期限內赴金融機構繳納。";
const char* const kNotRecorded = "目前並非報稅期間，您的上傳資料將不予紀錄，請於營業稅報稅期間再行申報上傳。";
const char* const kUnpaid = "經查核已繳稅額小於應納稅額，繳稅作業尚未完成，\r若已繳足稅款，請稍後再行申報。\r"
                            "或洽財金資訊公司，詢問相關繳稅事宜\r";
const char* const kNoReply = "伺服器無回傳值! (請按[Help]參考說明)";
const char* const kReceiptEncodeFailed = "回執聯列印檔案編碼失敗！若需列印請重新執行申報上傳作業。";
const char* const kSlipEncodeFailed = "繳款書列印檔案編碼失敗！若需列印請重新執行申報上傳作業。";

// Decodes a reply's data into file; false when it is no Base64.
bool DecodeReply(const std::string& data, const std::string& file, std::string& decoded) {
    if (!IsBase64(data)) return false;
    decoded = B64EnDecode(data, "", 1, 1, false);
    // Only the first 1,000 bytes are kept, both for the caller and in the file, since the cut
    // comes before the write.
    if (decoded.size() > 1000) decoded.resize(1000);
    return !decoded.empty() && WriteWhole(file, decoded);
}

void LogReply(const Reply& r) {
    Log("ResultId : " + r.id);
    Log("ResultData : " + r.data);
    Log("DateTime : " + r.dateTime);
    Log("URL : " + r.url);
    Log("CheckCode : " + r.checkcode);
    Log("DueDay : " + r.dueday);
}

std::string WorkFile(const std::string& BAN, const char* ext) {
    return gUpLoadPath + BAN + ext;
}

// The first free "SR<n>.tmp" of the temporary folder (not created).
std::string GetNewTempFileName(const std::string& prefix) {
    // Both names are tested because the caller creates only the one with .En64 added; by the .tmp
    // name alone SR1.tmp would look free every time and an earlier reply would be overwritten.
    // Nothing is reserved here, so the file has to be written before the next call.
    for (int n = 1; n < 65536; ++n) {
        std::string name = gUpLoadPath + prefix + std::to_string(n) + ".tmp";
        std::error_code ec;
        if (!fs::exists(name, ec) && !fs::exists(name + ".En64", ec)) return name;
    }
    throw Exception(B5("無法建立暫存檔."));
}

void Backup(const std::string& source, const std::string& target, bool receipt) {
    const std::string what = receipt ? B5("備份回執聯檔案---") : B5("備份繳款書檔案---");
    Log(what + target + RunTimeStamp());
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    Log(what + (ec ? B5("失敗") : B5("完成")));
}

// The job a receipt is made for: U is Upload, B is the batch, R is LastUpload. It decides where
// the data comes from, which return file is read and which boxes are shown; success, a wrong BAN
// and a failed receipt get no box for B, because the batch writes them into its status file.
enum class Who { U, B, R };

// How far WriteReceipt came. BanMismatch means that nothing was written, ReceiptFailed that the
// .b64 receipt was not made, and SlipFailed that the receipt is there but its slip is not; the
// batch therefore still counts SlipFailed as a filing made.
enum class ReceiptResult { Written, BanMismatch, ReceiptFailed, SlipFailed };

struct ReceiptInput {
    Who who = Who::U;
    std::string BAN;
    Reply reply;
    std::string decoded;
    std::string packet;  // U, B
    StoredCounts counts; // R
};

// Encodes text file source into target as one Base64 line.
bool EncodeInto(const std::string& source, const std::string& target) {
    if (!fs::is_directory(vkr::ExtractFilePath(target))) return false;
    try {
        std::string bytes;
        if (!ReadBytes(source, bytes)) return false;
        return WriteWhole(target, B64EnDecode(bytes, "", 0, 1, false) + "\r\n");
    } catch (const std::exception&) {
        return false;
    }
}

// Writes the receipt text, its .b64 and backup, and the payment slip when due.
ReceiptResult WriteReceipt(const ReceiptInput& in) {
    const std::string& BAN = in.BAN;
    // The decoded reply starts with the taxpayer's BAN in 8 characters and the receipt text
    // follows; a reply of 8 characters or fewer has an empty text.
    const std::string replyBan = in.decoded.substr(0, 8);
    const std::string text = in.decoded.size() > 8 ? in.decoded.substr(8) : std::string();
    std::string receiptData, billMk = "N", slipData;
    if (in.who != Who::R) {
        receiptData = ReceiptDataFromPacket(in.decoded, in.packet, in.reply.checkcode);
        std::int64_t tax = 0;
        try {
            // A blank or unreadable amount raises in stoll and counts as 0, so that no slip is
            // made. Only a tax other than 0 leads to the table lookup of BILL_MK.
            tax = std::stoll(vkr::TrimWhiteSpace(Pkt(in.packet, "FLG_TAX_N10")));
        } catch (...) {
            tax = 0;
        }
        billMk = tax == 0 ? "N" : GetBILL_MK(BAN);
        slipData = SlipDataFromPacket(in.packet, in.reply.checkcode, in.reply.dueday);
        if (in.who == Who::U) Log(B5("新增繳款書，判斷是否產出繳款書"));
        Log(B5("取出回傳字串 : ") + receiptData);
    } else {
        receiptData = ReceiptDataFromRow(in.decoded, in.counts, in.reply.checkcode);
        Log(B5("補發取出回傳字串 : ") + receiptData);
    }
    if (replyBan != BAN) {
        // The service answered for another taxpayer: this filing may still be
        // on record, so the re-issue gives its receipt.
        if (in.who == Who::U)
            ShowMessage(B5("回傳統編【") + replyBan + B5("】與申報統編不符，未製作收執聯。\r\r") +
                        B5(kMayHaveArrived));
        if (in.who == Who::R) ShowMessage(B5("補發失敗，請重新進行補發。"));
        Log(B5("統編資料【") + replyBan + B5("】異常！") + RunTimeStamp());
        return ReceiptResult::BanMismatch;
    }
    if (in.who == Who::U) ShowMessage(B5(kSuccessU));
    if (in.who == Who::R) ShowMessage(B5(kSuccessR));

    const std::string rpt = WorkFile(BAN, ".rpt");
    // The re-issue reads the return from the upload folder as .TET, the uploads read .UTET from
    // the work folder. Without it no receipt text can be built, so its absence raises.
    const std::string returnFile = in.who == Who::R ? vkr::ResolveNoCase(GetUploadPath() + BAN + ".TET")
                                                    : vkr::ResolveNoCase(WorkFile(BAN, ".UTET"));
    if (!fs::exists(returnFile)) throw Exception(B5("找不到申報書檔案: ") + returnFile);
    std::string receiptText;
    // The receipt data is added to every line of the return, not to the first alone. The re-issue
    // branch further down reads its fields from the first line of this text.
    for (const std::string& line : ReadLines(returnFile))
        receiptText += line + receiptData + "\r\n";
    std::error_code ec;
    fs::remove(rpt, ec);
    if (!WriteWhole(rpt, receiptText)) throw Exception(B5("無法自寫入資料至檔案") + rpt);

    // The month of the service's date names the files; only its digits may.
    const std::string yyymm = NameSafe(in.reply.dateTime.substr(0, 5));
    // The folder comes from the month before gSysDate, the file name from the reply's date: with
    // BAN 12345678 and a date starting 11305 the receipt is 1234567811305.b64 and the slip
    // 1234567811305b.b64.
    const std::string folder = gRtnPrintPath + PreviousMonth(gSysDate) + "/";
    const std::string b64 = folder + BAN + yyymm + ".b64";
    // The receipt of an accepted filing is never lost: the month's receipt
    // folder is made when it is not there yet.
    fs::create_directories(vkr::NativePath(folder), ec);
    // A date that does not give five digits is refused here, before a file with a broken name is
    // made. A failure of create_directories shows up here too, because EncodeInto wants an
    // existing folder.
    if (!FiveDigits(yyymm) || !EncodeInto(rpt, b64)) {
        if (in.who != Who::B) ShowMessage(B5(kReceiptEncodeFailed));
        return ReceiptResult::ReceiptFailed;
    }
    Log(B5("回執聯製作成功！") + RunTimeStamp());
    Backup(b64, gBackUp + BAN + yyymm + ".b64", true);
    // The filing has its receipt: no re-issue is offered for it any more.
    SenUpdate("0", BAN);

    // The re-issue has no packet, so tax and slip fields are cut from the first report line by
    // position, counted from 1: the tax from 1000 to 1009, then 12 to 19 and 26 to 34, and 93 to
    // 102 of the reply text. An unreadable tax counts as 0, as for the uploads, and gives no slip.
    if (in.who == Who::R) {
        const std::vector<std::string> lines = ReadLines(rpt);
        const std::string first = lines.empty() ? std::string() : lines.front();
        std::int64_t tax = 0;
        try {
            tax = unSigned(Field(first, 1000, 10));
        } catch (...) {
            tax = 0;
        }
        billMk = tax == 0 ? "N" : GetBILL_MK(BAN);
        slipData = DATAYM + Field(first, 12, 8) + Field(first, 26, 9) + Field(text, 93, 10) +
                   in.reply.checkcode + in.reply.dueday;
    }
    if (in.who == Who::U) Log("BILL_MK = " + billMk);
    const std::string slipB64 = folder + BAN + yyymm + "b.b64";
    if (billMk == "Y") {
        const std::string brpt = WorkFile(BAN, "b.rpt");
        fs::remove(brpt, ec);
        if (!WriteWhole(brpt, slipData + "\r\n")) throw Exception(B5("無法自寫入資料至檔案") + brpt);
        if (in.who == Who::U) Log(B5("回執聯製作成功後接著產生繳款書"));
        if (!EncodeInto(brpt, slipB64)) {
            ShowMessage(B5(kSlipEncodeFailed));
            return ReceiptResult::SlipFailed;
        }
        Log(B5("繳款書製作成功！") + RunTimeStamp());
        Backup(slipB64, gBackUp + BAN + yyymm + "b.b64", false);
    } else if (in.who == Who::U) {
        // Another upload in the same month may have left a slip under this name; it is removed so
        // that a slip that is no longer due does not stay beside the new receipt.
        fs::remove(slipB64, ec);
        Log("BILL_MK=" + billMk + B5(" ,故清除繳款書檔( ") + "\r" + slipB64 + ")");
    }
    return ReceiptResult::Written;
}

void DeleteFirstReplyFiles(const std::vector<std::string>& srFiles) {
    for (const std::string& sr : srFiles)
        for (const char* ext : {".De64", ".Cert", ".Unseal", ".En64"})
            TDMVKRWD240::DeleteTempFile(sr + ext);
}

// The form values of the running job for the identity ban.
BodyValues JobValues(const std::string& ban) {
    // The password is copied here, so from now on it exists twice; FirstPost wipes both copies.
    // The later posts of a job reuse the same values and then go without it.
    BodyValues v;
    v.ban = ban;
    v.kind = gCAMK;
    v.password = gCAPassWd;
    v.version = gVersion;
    v.debugMode = gDebug ? "1" : "0";
    return v;
}

// Posts a prepared body; the fields kept in memory are wiped whatever
// happens. False when the post raised, which is logged after failLabel.
bool PostBody(const std::string& url, const std::string& en64, std::string& prefix, std::string& reply,
              const std::string& failLabel) {
    bool ok = true;
    try {
        // False is answered only when HttpPost raises. A post can also end with an empty reply and
        // a code in gErrno, so callers have to look at the parsed result even after a true. The
        // fields are gone afterwards, and PrepareBody must build them anew for the next post.
        reply = HttpPost(url, en64, prefix);
    } catch (const std::exception& e) {
        Log(failLabel + vkr::ExceptionMessage(e));
        ok = false;
    }
    vkr::Wipe(prefix);
    return ok;
}

// The first post of a job, the only one that carries the account password:
// once it has ended the password is wiped, from the job's values and from the
// run's copy, whatever the post's outcome.
bool FirstPost(BodyValues& v, const std::string& url, const std::string& en64, std::string& prefix,
               std::string& reply, const std::string& failLabel) {
    const bool ok = PostBody(url, en64, prefix, reply, failLabel);
    vkr::Wipe(v.password);
    vkr::Wipe(gCAPassWd);
    return ok;
}

// Keeps the reply's receipt data in the taxpayer's .En64 and decodes it into
// its .De64; false after saying what failed (the work files then go unless
// in debug mode, the re-issue record with them when withRgd).
bool StoreAndDecode(const std::string& BAN, const Reply& r, bool withRgd, std::string& decoded) {
    if (!WriteWhole(WorkFile(BAN, ".En64"), r.data)) {
        ShowMessage(B5("無法產生回傳檔案"));
        if (!gDebug) TDMVKRWD240::DeleteWorkFiles(BAN, false, withRgd);
        return false;
    }
    if (!DecodeReply(r.data, WorkFile(BAN, ".De64"), decoded)) {
        ShowMessage(B5("回傳資料解碼失敗 (Base64)"));
        return false;
    }
    return true;
}

ReceiptInput Input(Who who, const std::string& BAN, const Reply& r, const std::string& decoded) {
    ReceiptInput in;
    in.who = who;
    in.BAN = BAN;
    in.reply = r;
    in.decoded = decoded;
    return in;
}

// The start of every job: logs kind and identity; false (after saying so and
// opening the portal) when there is no identity.
bool JobStart(const std::string& id, const char* missing) {
    Log("Upload: CAType=" + gCAMK);
    Log("Upload: CheckID=" + id);
    if (!vkr::TrimWhiteSpace(id).empty()) return true;
    ShowMessage(B5(missing));
    OpenPortalPage();
    return false;
}

// True (after the empty-reply dialog) when a reply has no result.
bool NoReply(const std::string& id) {
    if (!id.empty()) return false;
    PdShowResultNullErr(B5(kNoReply));
    return true;
}

// Forgets the job's PIN at its start and end.
struct JobPin {
    // Tying the PIN to an object's life clears it on every return and on an exception. Clearing at
    // the start as well means that the first card signature of a job asks for the PIN even if an
    // earlier job left one; the signatures after it reuse it.
    JobPin() { ClearJobPin(); }
    ~JobPin() { ClearJobPin(); }
};

} // namespace

// ---- fields and receipt data ------------------------------------------------------------

std::string Field(const std::string& record, int start, int width) {
    // Positions count from 1. Field("ABCDE", 2, 3) gives BCD, Field("ABCDE", 4, 5) gives the DE
    // that is left, and a start of 0 or 7 gives "" where substr alone would raise.
    if (start < 1 || static_cast<std::size_t>(start) > record.size()) return {};
    return record.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(width));
}

namespace {
// Leaves out the BAN at the front and the last character, which LastChar gives back: 12345678ABCX
// is split into ABC and X, so that the counts and the checkcode can go between them. With 8
// characters or fewer both are empty.
std::string WithoutLast(const std::string& decoded) {
    std::string text = decoded.size() > 8 ? decoded.substr(8) : std::string();
    if (!text.empty()) text.pop_back();
    return text;
}
std::string LastChar(const std::string& decoded) {
    return decoded.size() > 8 ? decoded.substr(decoded.size() - 1) : std::string();
}
// The checkcode at the width the receipt line gives it.
std::string CheckcodeField(const std::string& checkcode) {
    // AB12 is filled with six spaces to 10 characters, so the fields after it keep their places;
    // the substr does not cut a longer checkcode to 10.
    return RPad(checkcode, 10, " ").substr(0, std::max<std::size_t>(10, checkcode.size()));
}
} // namespace

// The order of the pieces is the layout of the receipt line: reply text, four counts, checkcode,
// the reply's last character, then eight more fields. ReceiptDataFromRow builds the same order
// from the table, so a change here must be made there as well.
std::string ReceiptDataFromPacket(const std::string& decoded, const std::string& packet,
                                  const std::string& checkcode) {
    std::string data = WithoutLast(decoded);
    for (const char* f : {"P_S_ITEM_NUMS", "DCRD_NUMS", "ZTX_S_ITEM_NUM", "MOTO_PS_NUMS"})
        data += Pkt(packet, f);
    data += CheckcodeField(checkcode) + LastChar(decoded);
    for (const char* f : {"REFUND_NUMS", "REFUND_DEBIT_NUMS", "REFUND_PAY_NUMS", "ADJU_TAX_NUMS", "FAR_APLY_NUMS",
                          "AUC_APLY_NUMS", "T02_CRC", "T08_CRC"})
        data += Pkt(packet, f);
    return data;
}

// WriteReceipt joins the same six parts by itself for a re-issue, so both must keep the same
// order. Checkcode and due day go in unpadded.
std::string SlipDataFromPacket(const std::string& packet, const std::string& checkcode,
                               const std::string& dueday) {
    return Pkt(packet, "DATA_YYMM_X5") + Pkt(packet, "BAN") + Pkt(packet, "VAT_LOSN_X9") +
           Pkt(packet, "FLG_TAX_N10") + checkcode + dueday;
}

std::string ReceiptDataFromRow(const std::string& decoded, const StoredCounts& c,
                               const std::string& checkcode) {
    // A stored value of its full width is taken as it is; a shorter one (or
    // none) is filled to its width so that no later field moves.
    auto fill = [](const std::string& v, int width, bool left, const char* with) {
        // A value already as wide as its field is passed on untrimmed; else blanks are cut and it
        // is filled. As a count of 8 the value 12 becomes 00000012, as moto the value 123 becomes
        // 12300000, and as crc AB gets six spaces behind it.
        if (static_cast<int>(v.size()) >= width) return v;
        const std::string t = vkr::TrimWhiteSpace(v);
        return left ? LPad(t, width, with) : RPad(t, width, with);
    };
    auto count = [&](const std::string& v, int width) { return fill(v, width, true, "0"); };
    // These are trimmed at any width: a blank and a 5 become 05 here, where count with width 2
    // would leave the blank in.
    auto padded = [](const std::string& v, int width) { return LPad(vkr::TrimWhiteSpace(v), width, "0"); };
    auto moto = [&](const std::string& v) { return fill(v, 8, false, "0"); };
    auto crc = [&](const std::string& v) { return fill(v, 8, false, " "); };
    return WithoutLast(decoded) + count(c.P_S_ITEM_NUMS, 8) + count(c.DCRD_NUMS, 1) +
           count(c.ZTX_S_ITEM_NUM, 8) + moto(c.MOTO_PS_NUMS) + CheckcodeField(checkcode) + LastChar(decoded) +
           count(c.REFUND_NUMS, 8) + count(c.REFUND_DEBIT_NUMS, 8) + count(c.REFUND_PAY_NUMS, 8) +
           padded(c.ADJU_TAX_NUMS, 2) + padded(c.FAR_APLY_NUMS, 8) + padded(c.AUC_APLY_NUMS, 8) +
           crc(c.T02_CRC) + crc(c.T08_CRC);
}

// ---- table updates -------------------------------------------------------------------------

void SenUpdate(const std::string& sen, const std::string& BAN) {
    // Sets the re-issue mark of the filing's row, found by BAN and county code. No applicant row
    // or no period folder ends it without a change. A failed query is shown and logged but not
    // passed on, so WriteReceipt goes on to the payment slip after it.
    Log("SenUpdate step-1");
    try {
        std::string hsn;
        if (!ApplyerHsn(BAN, hsn)) {
            Log("SenUpdate step-7");
            return;
        }
        const std::string folder = PeriodFolder();
        if (folder.empty()) return;
        Log("SenUpdate step-4");
        TQuery q;
        q.DatabaseName = folder;
        q.SQL.Add("UPDATE VKRDB1_LAST_UPLOAD SET QRY_SEN = :QRY_SEN WHERE BAN = :BAN AND HSN_CD = :HSN_CD");
        q.ParamByName("QRY_SEN").SetAsString(sen);
        q.ParamByName("BAN").SetAsString(BAN);
        q.ParamByName("HSN_CD").SetAsString(hsn);
        q.ExecSQL();
        Log(B5("更新補發狀況：") + sen + RunTimeStamp());
    } catch (const std::exception& e) {
        ShowMessage(B5("更新 VKRDB1_LAST_UPLOAD 失敗: \r") + vkr::ExceptionMessage(e));
        Log("SenUpdate step-6_err in :" + vkr::ExceptionMessage(e));
    }
    Log("SenUpdate step-7");
}

std::string SenValue(const std::string& BAN) {
    try {
        std::string hsn;
        const std::string folder = PeriodFolder();
        if (!ApplyerHsn(BAN, hsn) || folder.empty()) return {};
        TQuery q;
        q.DatabaseName = folder;
        q.SQL.Add("SELECT QRY_SEN FROM VKRDB1_LAST_UPLOAD WHERE BAN = :BAN AND HSN_CD = :HSN_CD");
        q.ParamByName("BAN").SetAsString(BAN);
        q.ParamByName("HSN_CD").SetAsString(hsn);
        q.Open();
        const std::string sen = q.Eof() ? std::string() : q.FieldByName("QRY_SEN")->AsString();
        q.Close();
        return sen;
    } catch (const std::exception& e) {
        Log("SenValue: " + vkr::ExceptionMessage(e));
        return {};
    }
}

void PutBackSen(const std::string& BAN) {
    // An empty gSenBeforePost means that there is no earlier mark to restore, so the row is left
    // alone; writing it would blank the column.
    if (!gSenBeforePost.empty()) SenUpdate(gSenBeforePost, BAN);
}

void PdSaveToLastupload(const std::string& BAN, const std::string& dataYM, const std::string& successNo) {
    const std::string folder = PeriodFolder();
    try {
        // Raised inside the try, so that the handler below logs a missing folder with the success
        // number, as it logs a failed query. Neither stops the upload, and the log then holds the
        // number that did not reach the table.
        if (folder.empty()) throw Exception("no period folder");
        TQuery q;
        q.DatabaseName = folder;
        q.SQL.Add("UPDATE VKRDB1_LAST_UPLOAD SET UPD_SUCCESS_NO = :UPD_SUCCESS_NO  WHERE BAN = :BAN AND "
                  "DATA_YYMM_X5 = :DATA_YYMM_X5 ");
        q.ParamByName("UPD_SUCCESS_NO").SetAsString(successNo);
        q.ParamByName("BAN").SetAsString(BAN);
        q.ParamByName("DATA_YYMM_X5").SetAsString(dataYM);
        q.ExecSQL();
        Log(B5("申報序號存入DB---成功"));
    } catch (const std::exception& e) {
        Log(B5("申報序號存入DB---失敗\r\n申報序號:") + successNo + "\r\nDB PATH: " + folder +
            "\r\nBAN: " + BAN + "\r\nYM: " + dataYM + "\r\n-------");
        Log("e.Message===\r\n" + vkr::ExceptionMessage(e));
    }
}

std::string GetBILL_MK(const std::string& BAN) {
    const std::string folder = PeriodFolder();
    // "N" is the answer for no folder, no row and a failed query alike, so doubt leads to no
    // payment slip; only "Y" makes WriteReceipt write one.
    if (folder.empty()) return "N";
    try {
        TQuery q;
        q.DatabaseName = folder;
        q.SQL.Add("SELECT BILL_MK FROM VKRDB1_ATBANKPAY WHERE BAN = :Ban");
        q.ParamByName("Ban").SetAsString(BAN);
        q.Open();
        std::string mk = q.Eof() ? "N" : q.FieldByName("BILL_MK")->AsString();
        q.Close();
        return mk;
    } catch (const std::exception& e) {
        Log("GetBILL_MK: " + vkr::ExceptionMessage(e));
        return "N";
    }
}

std::string GetPayMode(const std::string& BAN) {
    std::string pay;
    if (!ReadBytes(WorkFile(BAN, ".PAY"), pay)) return {};
    return vkr::FilingField(vkr::TFilingLayout::PAY, pay, "PAY_MODE");
}

// ---- work files -----------------------------------------------------------------------------

void TDMVKRWD240::DeleteTempFile(const std::string& fileName) {
    std::error_code ec;
    const std::string f = vkr::ResolveNoCase(fileName);
    if (fs::exists(f, ec)) fs::remove(f, ec);
}

// The report .rpt and the re-issue record .RGD go only when asked for: the two uploads leave .RGD,
// which LastUpload reads, and a failed store of the reply leaves the report.
void TDMVKRWD240::DeleteWorkFiles(const std::string& BAN, bool withRpt, bool withRgd) {
    for (const char* ext : {".arc", ".PKT", ".De64", ".Cert", ".Unseal", ".En64", ".BAN", ".PAY"})
        DeleteTempFile(WorkFile(BAN, ext));
    if (withRpt) DeleteTempFile(WorkFile(BAN, ".rpt"));
    if (withRgd) DeleteTempFile(WorkFile(BAN, ".RGD"));
}

// ---- upload of one taxpayer ------------------------------------------------------------------

namespace {

// Works in two posts. The first sends the apply record .PKT and must come back with result 0 and a
// success number; the second sends the archive .arc together with that number, and its accepted
// reply becomes the receipt. A false ends the job at the step that failed, and what is raised goes
// on to Upload.
bool UploadSteps(const std::string& BAN) {
    // Cleared because the tests after the second post read it to tell a failed post from an answer
    // without a result.
    gErrno = 0;
    const std::string kind = gCAMK;
    if (!JobStart(BAN, "找不到上傳統編")) return false;
    JobPin pin;
    const std::string pkt = WorkFile(BAN, ".PKT"), en64 = WorkFile(BAN, ".En64");
    Log("Upload: fpApplyRec.FileName=" + pkt);
    TDMVKRWD240::DeleteTempFile(en64); // a body of an earlier run is never posted
    BodyValues v = JobValues(BAN);
    std::string prefix;
    std::string err = PrepareBody(kind, MakeBodyFields(Post::First, v), pkt, en64, prefix);
    if (!err.empty()) {
        ShowMessage(err);
        return false;
    }
    const std::string url = ServiceUrl(kFirstUpload);
    Log("Upload: Post URL=" + url);
    // The packet is read once before posting and kept: it gives DATAYM now, and the counts and the
    // tax of the receipt after the second post.
    std::string packet;
    ReadBytes(pkt, packet);
    DATAYM = Pkt(packet, "DATA_YYMM_X5");
    if (CheckStop()) return false;

    std::string text;
    if (!FirstPost(v, url, en64, prefix, text, "Post Exception 1 ")) return false;
    const Reply r = ParsingString(text);
    Log(B5("小包資料回傳資料部份 --> "));
    Log("ResultId : " + r.id);
    Log("ResultData : " + r.data);
    Log("DateTime : " + r.dateTime);
    Log("URL : " + r.url);
    if (NoReply(r.id)) return false;
    std::vector<std::string> srFiles;
    const std::string sr = GetNewTempFileName("SR");
    srFiles.push_back(sr);
    WriteWhole(sr + ".En64", r.data);
    Log(B5(".En64 檔名: ") + sr + ".En64");
    Log("ResultData 1: " + r.data);
    const int id = ResultNumber(r.id);
    // A refusal's data in its Base64 form is shown decoded: the BAN it
    // names, then each detail code with its message.
    const RefusalData refusal = id < 0 ? ReadRefusal(r.data) : RefusalData{};
    // The result is compared as text, so only exactly 0 passes. Its data is the success number;
    // without one the second post could not name the filing, so the job stops here.
    if (r.id == "0") {
        if (r.data.empty()) {
            ShowMessage(B5("無法接收回傳檔案"));
            return false;
        }
        PdSaveToLastupload(BAN, GetDataYM(), r.data);
    } else if (id < 0) {
        ShowMessage(refusal.shown);
    }
    if (r.id != "0") {
        // Chooses what follows a first post that was not accepted. A result of -5 adds the detail
        // codes, and 100 with a URL opens that page or, when gArgs has more than two entries,
        // shows the unpaid-tax text instead. Other results from 0 up open the portal; other
        // negative ones have had their message above.
        if (id == -5) {
            ShowUpLoadError(-5, refusal.shown);
            ParsingResultNo5Code(refusal.codes);
        } else if (id == 100 && !r.url.empty()) {
            if (gArgs.size() > 2)
                ShowMessage(B5(kUnpaid));
            else
                OpenServicePage(r.url);
        } else if (id >= 0) {
            OpenPortalPage();
        }
        return false;
    }

    WaitTrans(B5("開始傳送申報資料，請稍候..."), true);
    // The second body reuses v with the success number added, its password already wiped by
    // FirstPost, and is written over the first body in en64.
    v.successNo = r.data;
    err = PrepareBody(kind, MakeBodyFields(Post::Second, v), WorkFile(BAN, ".arc"), en64, prefix);
    if (!err.empty()) {
        ShowMessage(err);
        Log("GCAControl.ErrorNo 4: " + err);
        return false;
    }
    if (CheckStop()) return false;
    const std::string url2 = ServiceUrl(kSecondUpload);
    Log("Post 2: " + url2);
    if (!PostBody(url2, en64, prefix, text, "Post Exception e.Message : ")) {
        Log("Post Exception 2 ");
        Log("En64 : " + en64);
        Log("CmdLine : " + url2);
        LogReply(Reply{});
        Log("----Post Exception 2----END ");
        return false;
    }
    const Reply r2 = ParsingString(text);
    Log(B5("大包資料上傳回傳資料部份 --> "));
    Log("CmdLine : " + url2);
    LogReply(r2);
    const int id2 = ResultNumber(r2.id);
    if (r2.id.empty()) {
        // A failed post has said what went wrong; an answer without a result
        // may still follow a filing the service recorded.
        if (gErrno == 0) ShowMessage(B5("未取得主機可辨識之回覆。\r\r") + B5(kMayHaveArrived));
        return false;
    }
    if (id2 < 0 && gErrno != 12002) ShowMessage(r2.data);
    // Only an accepted filing gets a receipt; a refused one is not on record.
    if (r2.id != "0") {
        // A negative result, like 1, means that nothing was recorded, so the re-issue mark from
        // before the post comes back. Any other result leaves that open, and the mark stays as it
        // is.
        if (id2 == 1) ShowMessage(B5(kNotRecorded));
        if (id2 < 0 || id2 == 1) PutBackSen(BAN);
        return false;
    }
    std::string decoded;
    if (!StoreAndDecode(BAN, r2, false, decoded)) return false;
    ReceiptInput in = Input(Who::U, BAN, r2, decoded);
    in.packet = packet;
    if (WriteReceipt(in) != ReceiptResult::Written) return false;
    vkr::BringWindowClassToFront("TVKRMainForm");
    if (!gDebug) {
        TDMVKRWD240::DeleteWorkFiles(BAN, true, false);
        DeleteFirstReplyFiles(srFiles);
    }
    if (!r2.url.empty()) OpenPortalPage();
    return true;
}

} // namespace

bool TDMVKRWD240::Upload(const std::string& BAN) {
    // The outer guard of the job: a missing return file, for one, raises further down and here
    // becomes a message and false. The JobPin inside UploadSteps is gone by then, so the PIN is
    // cleared on this path too.
    try {
        return UploadSteps(BAN);
    } catch (const std::exception& e) {
        const std::string msg = vkr::ExceptionMessage(e);
        ShowMessage(B5("系統錯誤：不明原因之系統錯誤\r原錯誤訊息為：") + msg);
        Log("[VkrUpload.Vkrwd240.Upload]Exception: " + msg);
        return false;
    }
}

// ---- agent batch --------------------------------------------------------------------------------

namespace {

// The status file of a batch, "<agent>_<batch sequence>.TXT" in the log
// folder. When a file of that name is there already (the service gave the
// sequence before), the name gets "_1", "_2", … before ".TXT", so that an
// earlier batch's file is never replaced.
class StatusFile {
public:
    explicit StatusFile(const std::string& stem) {
        for (int n = 0; n < 10000 && !file_; ++n) {
            const std::string name = stem + (n == 0 ? std::string() : "_" + std::to_string(n)) + ".TXT";
            // A name that differs only in case counts as taken. The x in the mode makes fopen fail
            // if the file has appeared since, and EEXIST then leads to the next number; another
            // error ends the search, since a new number would not help. After A_1.TXT the next try
            // is A_1_1.TXT.
            if (!vkr::FindFileNoCase(name).empty()) continue;
            file_ = std::fopen(name.c_str(), "wbx");
            if (file_)
                path_ = name;
            else if (errno != EEXIST)
                break;
        }
        if (!file_) throw Exception(B5("無法自寫入資料至檔案") + stem + ".TXT");
    }
    StatusFile(const StatusFile&) = delete;
    StatusFile& operator=(const StatusFile&) = delete;
    ~StatusFile() { Close(); }
    void Line(const std::string& text) {
        if (!file_) return;
        const std::string line = text + "\r\n";
        // Flushed line by line, so that the outcomes so far are in the file even if the program
        // ends in the middle of a batch. A failed write raises, so no line is lost unseen.
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
            throw Exception(B5("無法自寫入資料至檔案") + path_);
    }
    void Timed(const std::string& text) { Line(text + RunTimeStamp()); }
    void Close() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// What became of each client of a batch, for the agent.
struct BatchTally {
    std::vector<std::string> filed;     // a receipt was made
    std::vector<std::string> refused;   // "<BAN> <reason>": not filed
    std::vector<std::string> noReceipt; // the service may hold the filing: the re-issue
    std::vector<std::string> notSent;   // never posted
    std::vector<std::string> leftOut;   // "<BAN> <reason>": left out by the check program's own checks

    // Groups without a client are left out, so an untouched tally gives "" and can be joined in
    // without a test. Otherwise a blank line ends the text.
    std::string Text() const {
        const auto joined = [](const std::vector<std::string>& v) {
            std::string s;
            for (const std::string& x : v)
                s += (s.empty() ? "" : B5("、")) + x;
            return s;
        };
        std::string s;
        if (!filed.empty()) s += B5("申報成功：") + joined(filed) + "\r\n";
        if (!refused.empty()) {
            s += B5("未申報成功：") + "\r\n";
            for (const std::string& x : refused)
                s += "  " + x + "\r\n";
        }
        if (!noReceipt.empty())
            s += B5("未取得收執聯：") + joined(noReceipt) + "\r\n" + B5(kMayHaveArrived) + "\r\n";
        if (!notSent.empty()) s += B5("未傳送：") + joined(notSent) + "\r\n";
        if (!leftOut.empty()) {
            s += B5("本機審核未上傳：") + "\r\n";
            for (const std::string& x : leftOut)
                s += "  " + x + "\r\n";
        }
        return s.empty() ? s : s + "\r\n";
    }
};

} // namespace

// Sends the client list first and then one archive per accepted client. The first reply carries
// two lists: errData with 12 characters per refused client, 8 of BAN and 4 of error code, and data
// with 18 per accepted client, 8 of BAN and 10 of sequence. What becomes of a client goes into the
// status file and the tally. The answer is true only when every client was filed and none was
// refused, left out or stopped.
bool TDMVKRWD240::BHCheckUpload(const std::string& agent) {
    const std::string kind = gCAMK;
    Log("BH Upload Count: " + gBHCnt);
    if (!JobStart(agent, "找不到代理人統編")) return false;
    JobPin pin;
    const std::string en64 = WorkFile(agent, ".En64");
    DeleteTempFile(en64);
    BodyValues v = JobValues(agent);
    v.count = gBHCnt;
    std::string prefix;
    std::string err =
        PrepareBody(kind, MakeBodyFields(Post::BatchList, v), WorkFile(agent, ".lst"), en64, prefix);
    if (!err.empty()) {
        ShowMessage(err);
        return false;
    }
    DATAYM = GetDataYM();
    const std::string url = ServiceUrl(kBatchCheck);
    Log("Upload: BHAgentPackage Post URL=" + url);
    std::string text;
    if (!FirstPost(v, url, en64, prefix, text, "BHAgentPackage Post Exception 1 ")) return false;
    const BatchReply r = ParsingBHString(text);
    Log(B5("小包資料回傳資料部份 --> "));
    Log("ResultId : " + r.id);
    Log("BHResultData : " + r.data);
    Log("ResultErrData : " + r.errData);
    Log("DateTime : " + r.dateTime);
    Log("ResultSeq : " + r.seq);
    Log("ResultBHCnt : " + r.bhcnt);
    if (NoReply(r.id)) return false;
    Log("BHCheckResultData: " + r.data);
    // The batch sequence names the status file: only its letters and digits.
    StatusFile status(gBHLogPath + agent + "_" + NameSafe(r.seq));
    status.Line(B5("整批申報代理人【") + agent + B5("】與申報單位代理關係資料檢核"));
    // The clients the check program's own checks left out, each with its reason.
    BatchTally tally;
    {
        const std::string handed = WorkFile(agent, vkr::kBatchLeftOutExt);
        for (const std::string& line : ReadLines(vkr::ResolveNoCase(handed))) {
            // A line is a BAN of 8 characters, one separator and the reason, which starts at index
            // 9; a shorter line names no client and is passed over.
            if (line.size() < 8) continue;
            const std::string ban = line.substr(0, 8);
            const std::string why = line.size() > 9 ? line.substr(9) : std::string();
            status.Timed(B5("申報單位：【") + ban + B5("】未上傳：") + why);
            tally.leftOut.push_back(ban + " " + why);
        }
        if (!gDebug) DeleteTempFile(handed);
    }
    // Counts whole entries only: 24 characters are 2 refusals, and 30 are 2 as well, like the
    // loops below that stop when fewer than 12 are left.
    const std::size_t refused = r.errData.size() / 12;
    const int id = ResultNumber(r.id);
    if (r.id == "0") {
        if (!r.errData.empty()) {
            status.Line(B5("整批申報代理關係資料檢核錯誤訊息！\r\n【申報單位】           【錯誤原因】"));
            for (std::size_t i = 0; i + 12 <= r.errData.size(); i += 12) {
                // The code is turned into a key for GetError: from 123456780012 come the BAN
                // 12345678 and the key ERR0012.
                const std::string why = GetError("ERR" + r.errData.substr(i + 8, 4));
                status.Timed(B5("統一編號：") + r.errData.substr(i, 8) + "      " + why);
                tally.refused.push_back(r.errData.substr(i, 8) + " " + why);
            }
        } else {
            status.Timed(B5("整批申報代理關係資料檢核全部無誤！"));
        }
        if (r.data.empty()) {
            status.Close();
            return false;
        }
        status.Timed(B5("\r\n**********************************\r\n\r\n整批申報大包資料上傳開始"));
        struct Entry {
            std::string ban, seq;
        };
        std::vector<Entry> list;
        for (std::size_t at = 0; at + 18 <= r.data.size(); at += 18)
            list.push_back({r.data.substr(at, 8), r.data.substr(at + 8, 10)});
        std::size_t successes = 0, next = 0;
        std::string lastBan;
        // Two ways out before the list is done. ended marks a break at a client that already has
        // its line and tally entry; stopped marks the user's stop, where the current client was
        // not handled yet. The loop over the unsent clients further down starts at a different
        // place for each.
        bool ended = false, stopped = false;
        // Each failed post goes into the status file and the summary, not a box of its own.
        struct Quiet {
            // The destructor turns the boxes on again however this block is left, also by an
            // exception from the status file or WriteReceipt.
            Quiet() { gQuietPost = true; }
            ~Quiet() { gQuietPost = false; }
        } quiet;
        for (; next < list.size(); ++next) {
            const std::string& ban = list[next].ban;
            const std::string& seq = list[next].seq;
            const std::string head = B5("申報單位：【") + ban + B5("】異動序號：【") + seq + B5("】");
            lastBan = ban;
            if (gDebug) status.Timed(B5("統一編號：【") + ban + B5("】異動序號：【") + seq + B5("】"));
            WaitTrans(B5("開始傳送申報資料，請稍候..."), true);
            if (CheckStop()) {
                status.Timed(B5("使用者停止傳送申報資料！"));
                stopped = true;
                break;
            }
            // The BAN comes from the reply and is about to name files, so one that does not pass
            // is refused before WorkFile uses it; the batch goes on with the next.
            if (!SafeJobId(ban)) {
                status.Timed(B5("申報單位：【") + ban + B5("】統一編號不正確。"));
                tally.refused.push_back(ban + " " + B5("統一編號不正確。"));
                continue;
            }
            const std::string ben64 = WorkFile(ban, ".En64");
            DeleteTempFile(ben64);
            BodyValues b = v;
            b.agent = agent;
            b.batchSeq = r.seq;
            b.taxpayerSeq = seq;
            std::string bprefix;
            err = PrepareBody(kind, MakeBodyFields(Post::BatchArchive, b), WorkFile(ban, ".arc"), ben64,
                              bprefix);
            if (!err.empty()) {
                if (gDebug) ShowMessage(err);
                status.Timed(head + B5("上傳資料編碼失敗！未傳送。"));
                tally.notSent.push_back(ban);
                ended = true;
                break;
            }
            const std::string aurl = ServiceUrl(kSecondUpload);
            Log(B5("上傳程式：") + aurl);
            if (gDebug) status.Timed(B5("上傳程式：") + aurl);
            if (!PostBody(aurl, ben64, bprefix, text, "BH Post Exception ")) {
                status.Timed(head + B5("傳輸過程發生錯誤，無法解開回傳資料！未傳送。"));
                tally.notSent.push_back(ban);
                ended = true;
                break;
            }
            const Reply a = ParsingString(text);
            const int aid = ResultNumber(a.id);
            Log(B5("大包資料上傳回傳資料："));
            Log("ResultId : " + a.id);
            Log("ResultData : " + a.data);
            Log("DateTime : " + a.dateTime);
            // Only an accepted archive gets a receipt; every other answer is
            // the client's line in the status file, and the batch goes on.
            if (a.id.empty()) {
                // No answer: after a time-out, a lost connection or an empty
                // reply the service may have recorded the filing; only a post
                // that never reached it may simply be sent again.
                const int code = gErrno;
                // The tally decides what the agent is told: a post that never arrived counts as
                // refused and can be repeated, while all the rest count as without receipt, with
                // the hint that the filing may be on record.
                if (code != 0 && NeverReachedService(code)) {
                    const std::string why =
                        B5("資料傳送失敗，申報資料未送達主機（代碼:") + std::to_string(code) + B5("）");
                    status.Timed(head + why + B5("。"));
                    tally.refused.push_back(ban + " " + why);
                } else {
                    const std::string why = code == vkr::net::kErrTimeout
                                                ? B5("資料上傳逾時（代碼:") + std::to_string(code) + B5("）")
                                            : code != 0 ? B5("申報資料已送出，未取得主機回覆（代碼:") +
                                                              std::to_string(code) + B5("）")
                                            : text.empty() ? B5("伺服器無回傳值")
                                                           : B5("主機回覆無法辨識");
                    status.Timed(head + why + B5("。") + B5(kMayHaveArrived));
                    tally.noReceipt.push_back(ban);
                }
                continue;
            }
            if (a.id != "0") {
                std::string why;
                if (aid < 0) {
                    why = B5("資料上傳失敗原因：") + WriteUpLoadError(aid);
                    const RefusalData rf = ReadRefusal(a.data);
                    // Detail codes are added only for -5. The BAN in the refusal is named when it
                    // was decoded and is not this client's, so that a mixed-up answer can be seen.
                    if (aid == -5 && !rf.codes.empty()) {
                        why += B5("：") + RefusalTexts(rf.codes, B5("、"));
                        if (rf.decoded && rf.ban != ban) why += B5("（回傳統編【") + rf.ban + B5("】）");
                    }
                    tally.refused.push_back(ban + " " + why);
                } else if (aid == 1) {
                    why = B5(kNotRecorded);
                    tally.refused.push_back(ban + " " + why);
                } else {
                    // An answer this program does not know: no receipt, and
                    // the filing may be on record.
                    why = B5("主機回覆代碼：") + a.id + B5("，未製作收執聯。") + B5(kMayHaveArrived);
                    tally.noReceipt.push_back(ban);
                }
                // A refused filing is not on record: no re-issue for it.
                if (aid < 0 || aid == 1) PutBackSen(ban);
                status.Timed(head + why);
                continue;
            }
            if (!WriteWhole(ben64, a.data)) {
                status.Timed(head + B5("無法產生回傳檔案！") + B5(kMayHaveArrived));
                tally.noReceipt.push_back(ban);
                ended = true;
                break;
            }
            std::string decoded;
            if (!DecodeReply(a.data, WorkFile(ban, ".De64"), decoded)) {
                status.Timed(head + B5("回傳資料解碼失敗 (Base64)。") + B5(kMayHaveArrived));
                tally.noReceipt.push_back(ban);
                continue;
            }
            std::string packet;
            ReadBytes(WorkFile(ban, ".PKT"), packet);
            ReceiptInput in = Input(Who::B, ban, a, decoded);
            in.packet = packet;
            const std::string replyBan = decoded.substr(0, 8);
            ReceiptResult rr = WriteReceipt(in);
            if (rr == ReceiptResult::BanMismatch) {
                status.Timed(head + B5("申報失敗。回傳統編【") + replyBan +
                             B5("】異常。收執聯資料編碼失敗。") + B5(kMayHaveArrived));
                tally.noReceipt.push_back(ban);
                ended = true;
                break;
            }
            // The filing was accepted but its receipt was not made, so it is not counted as a
            // success and goes into noReceipt, the group that gets the re-issue hint.
            if (rr == ReceiptResult::ReceiptFailed) {
                status.Timed(head + B5("申報成功。收執聯資料編碼失敗。") + B5(kMayHaveArrived));
                tally.noReceipt.push_back(ban);
                ended = true;
                break;
            }
            // SlipFailed counts as filed too, because the receipt itself exists; the batch is
            // broken off only after that.
            ++successes;
            tally.filed.push_back(ban);
            status.Timed(head + B5("申報成功。收執聯製作成功。"));
            if (rr == ReceiptResult::SlipFailed) {
                ended = true;
                break;
            }
            if (!gDebug) {
                DeleteWorkFiles(ban, true, false);
                DeleteTempFile(en64);
                DeleteTempFile(WorkFile(agent, ".lst"));
                DeleteTempFile(WorkFile(agent, ".TAC"));
            }
        }
        // The clients after a stop are named: they were never sent.
        for (std::size_t i = next < list.size() ? next + (stopped ? 0 : 1) : list.size(); i < list.size();
             ++i) {
            // With five clients, a stop at index 2 names 2, 3 and 4; a break at index 2 names 3
            // and 4, because client 2 has its line already. After a full run the loop starts at
            // the end and does nothing.
            status.Timed(B5("申報單位：【") + list[i].ban + B5("】異動序號：【") + list[i].seq +
                         B5("】未傳送。"));
            tally.notSent.push_back(list[i].ban);
        }
        // After a broken-off batch this cleaning is left out. lastBan comes from the reply and may
        // be one that was refused above, so it is tested again before it names files.
        if (!gDebug && !ended) {
            if (!lastBan.empty() && SafeJobId(lastBan)) DeleteWorkFiles(lastBan, false, false);
            for (const char* ext : {".En64", ".lst", ".TAC", ".PAY"})
                DeleteTempFile(WorkFile(agent, ext));
        }
        const std::string title = ended ? B5("整批申報中止！") : B5("整批申報完成！");
        const std::string counts = gBHCnt + "\r\n" + B5("主機端核對代理資料與繳稅資料失敗件數：") +
                                   std::to_string(refused) + "\r\n" + B5("大包上傳成功件數：") +
                                   std::to_string(successes) + "\r\n\r\n";
        status.Line("\r\n" + title + RunTimeStamp() + "\r\n" + B5("本次申報審核成功可上傳件數：") + counts +
                    tally.Text() + B5("申報收執聯製作成功者，請執行申報書收執聯列印作業並保留收執聯。"));
        status.Close();
        if (MessageDlg(title + "\r\n\r\n" + B5("本次申報審核成功可上傳件數：") + counts + tally.Text() +
                           B5("上傳失敗原因請參考【整批申報訊息檔】，檔名：") + status.Path() + "\r\n" +
                           B5("是否開啟檔案？"),
                       mtConfirmation, mbOKCancel, 0) == mrOk)
            vkr::StartFile(status.Path(), "");
        vkr::BringWindowClassToFront("TVKRMainForm");
        // The list must not be empty and each entry must have its receipt; one refusal or one
        // client left out beforehand makes the whole batch false, even when all the archives sent
        // were accepted.
        return !ended && !stopped && !list.empty() && successes == list.size() && refused == 0 &&
               tally.leftOut.empty();
    }
    if (id < 0) {
        // With -555 the refused clients come in errData and are listed in the same 12-character
        // steps, but no archive is sent; other negative results are shown as a plain error.
        if (r.id == "-555") {
            status.Line(B5("整批申報代理關係資料檢核錯誤！"));
            status.Line(B5("【錯誤原因】"));
            for (std::size_t i = 0; i + 12 <= r.errData.size(); i += 12)
                status.Line(B5("統一編號：") + r.errData.substr(i, 8) + " --> " +
                            GetError("ERR" + r.errData.substr(i + 8, 4)));
            ShowMessage(B5("整批申報代理關係資料檢核全部錯誤！\r\n\r\n本次申報審核成功可上傳件數：") +
                        gBHCnt + "\r\n" + B5("server端核對代理資料與繳稅資料失敗件數：") +
                        std::to_string(refused) + "\r\n\r\n" + tally.Text() +
                        B5("上傳失敗原因請參考【整批申報訊息檔】，檔名：") + status.Path());
        } else {
            ShowUpLoadError(id, r.data);
        }
    }
    status.Close();
    return false;
}

// ---- receipt re-issue -------------------------------------------------------------------------

bool TDMVKRWD240::LastUpload(const std::string& BAN) {
    // Asks for the receipt of a filing already made, in one post. The period comes from the .RGD
    // record and must be set before the row is looked up. The counts that an upload takes from its
    // packet come here from that row; if it is missing the job ends before posting, because the
    // receipt line could not be built.
    const std::string kind = gCAMK;
    if (!JobStart(BAN, "找不到上傳統編")) return false;
    JobPin pin;
    const std::string rgd = WorkFile(BAN, ".RGD"), en64 = WorkFile(BAN, ".En64");
    std::string record;
    ReadBytes(rgd, record);
    DATAYM = vkr::FilingField(vkr::TFilingLayout::RGD, record, "DATA_YYMM_X5");
    Log("Upload: fpLastUpload.FileName=" + rgd);
    DeleteTempFile(en64);
    BodyValues v = JobValues(BAN);
    std::string prefix;
    std::string err = PrepareBody(kind, MakeBodyFields(Post::Reissue, v), rgd, en64, prefix);
    if (!err.empty()) {
        ShowMessage(err);
        return false;
    }
    // Without a stored row of the filing there are no counts for the receipt.
    StoredCounts counts;
    {
        std::string hsn;
        bool found = false;
        try {
            if (ApplyerHsn(BAN, hsn) && !PeriodFolder().empty()) {
                TQuery q;
                q.DatabaseName = PeriodFolder();
                q.SQL.Add("SELECT * FROM VKRDB1_LAST_UPLOAD WHERE BAN = :BAN AND HSN_CD = :HSN_CD");
                q.ParamByName("BAN").SetAsString(BAN);
                q.ParamByName("HSN_CD").SetAsString(hsn);
                q.Open();
                if (!q.Eof()) {
                    found = true;
                    auto f = [&](const char* n) { return q.FieldByName(n)->AsString(); };
                    // The values are placed by position, so their order must be that of the fields
                    // in StoredCounts.
                    counts = StoredCounts{f("P_S_ITEM_NUMS"),   f("DCRD_NUMS"),     f("ZTX_S_ITEM_NUM"),
                                          f("MOTO_PS_NUMS"),    f("REFUND_NUMS"),   f("REFUND_DEBIT_NUMS"),
                                          f("REFUND_PAY_NUMS"), f("ADJU_TAX_NUMS"), f("FAR_APLY_NUMS"),
                                          f("AUC_APLY_NUMS"),   f("T02_CRC"),       f("T08_CRC")};
                }
                q.Close();
            }
        } catch (const std::exception& e) {
            Log("LastUpload: " + vkr::ExceptionMessage(e));
        }
        if (!found) {
            ShowMessage(B5("找不到此申報資料之上傳紀錄，無法補發收執聯。"));
            return false;
        }
    }
    const std::string url = ServiceUrl(kReissue);
    Log("Upload: Post URL=" + url);
    std::string text;
    if (!FirstPost(v, url, en64, prefix, text, "Post Exception 1 ")) return false;
    const Reply r = ParsingString(text);
    Log(B5("補發資料回傳資料部份 --> "));
    LogReply(r);
    if (NoReply(r.id)) return false;
    const int id = ResultNumber(r.id);
    // A refusal's data in its Base64 form is shown decoded: the BAN it
    // names, then each detail code with its message.
    const RefusalData refusal = id < 0 ? ReadRefusal(r.data) : RefusalData{};
    if (id < 0) ShowUpLoadError(id, refusal.shown);
    if (r.id != "0") {
        // Unlike the single upload, 100 with a URL shows the text about unpaid tax and does not
        // open the page. Detail codes follow for any negative result whose data could be decoded,
        // not for -5 alone.
        if (id == 100 && !r.url.empty())
            ShowMessage(B5(kUnpaid));
        else if (id >= 0)
            OpenPortalPage();
        else if (refusal.decoded)
            ParsingResultNo5Code(refusal.codes);
        return false;
    }
    std::string decoded;
    if (!StoreAndDecode(BAN, r, true, decoded)) return false;
    ReceiptInput in = Input(Who::R, BAN, r, decoded);
    in.counts = counts;
    if (WriteReceipt(in) != ReceiptResult::Written) return false;
    if (!gDebug) DeleteWorkFiles(BAN, true, true);
    if (!r.url.empty()) OpenPortalPage();
    return true;
}

} // namespace upl
