/*
 * Writes a taxpayer's rows from the period tables to media files named after the BAN, one
 * extension per kind of data. RunMediaExport chooses the taxpayers and calls the Tran methods,
 * which read the rows with OpenRows, fill a MediaRecord per row, pass its text to a
 * MediaFileWriter and end in Finish. An earlier file is either replaced or moved to <BAN>old plus
 * extension, and renameNote_ carries that news into the closing status. TranData must run before
 * TranMotoData and TranAUCData for the same BAN, because its answer about overwriting, YOrN,
 * decides for them as well.
 */
#include "entry/invoices/VKRWS141.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMLookups.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"

#include <filesystem>
#include <fstream>

namespace vkr {

namespace {

constexpr const char* kPeriodDb = "VKRWIN";

// A query on the period tables selecting one BAN's rows, read once front to
// back: it holds one row at a time, however many the taxpayer has.
void OpenRows(TQuery& q, const std::string& sql, const std::string& ban) {
    // The same query object is opened again for each branch, so the previous result is closed
    // before its settings and SQL change.
    q.Close();
    q.UniDirectional = true;
    q.DatabaseName = kPeriodDb;
    q.SQL.Clear();
    q.SQL.Add(sql);
    q.ParamByName("PBAN").SetAsString(ban);
    q.Open();
}

std::string Str(const TDataSet& q, const char* name) {
    return q.FieldByName(name)->AsString();
}

// NULL counts as 0, so an amount without a value is written as a number and not left out.
double Num(const TDataSet& q, const char* name) {
    TField* f = q.FieldByName(name);
    return f->IsNull() ? 0.0 : f->AsFloat();
}

// The integer of a zoned amount column: its edit text read as a whole number;
// a fraction is rounded rather than written as 0.
std::int64_t ZonedValue(const TDataSet& q, const char* name) {
    TField* f = q.FieldByName(name);
    if (f->IsNull()) return 0;
    return NewRound(f->AsFloat());
}

void Info(const std::string& text) {
    MessageDlgCaption(text, B5("錯誤訊息"), mtInformation, mbOK);
}

std::vector<std::string> DistinctBans(const char* table) {
    TQuery q;
    q.DatabaseName = kPeriodDb;
    q.SQL.Add(std::string("SELECT DISTINCT BAN FROM ") + table + " ORDER BY BAN");
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next())
        out.push_back(Str(q, "BAN"));
    return out;
}

} // namespace

std::vector<std::string> TMediaExport::BuySaleBans() {
    return DistinctBans("VKRDB1_BUYSALE");
}

std::vector<std::string> TMediaExport::ZtxBans() {
    return DistinctBans("VKRDB1_ZTX_S_AMT");
}

std::string TMediaExport::FilePath(const std::string& BAN, const std::string& ext) const {
    return JoinPath(Dir, BAN + ext);
}

// The BANs whose rows go into one file. With MergeBranches on, a BAN whose master record has
// TOHEAD_MK "Y" gives the list from GetChildBan; a BAN without a master record, or with another
// mark, stands alone.
std::vector<std::string> TMediaExport::BranchList(const std::string& BAN) const {
    if (MergeBranches) {
        std::unique_ptr<TBanRec> rec = GetBanRec(BAN);
        if (rec && rec->TOHEAD_MK == "Y") return GetChildBan(BAN);
    }
    return {BAN};
}

void TMediaExport::Status(const std::string& text) {
    if (OnStatus) OnStatus(1, text);
}

// The rename note is added here, so each export has to clear it at its start or the note of the
// previous file would show again.
void TMediaExport::Finish(const std::string& BAN) {
    LastMessage = "[" + BAN + "]" + GetError("INF0101") + renameNote_;
    Status(LastMessage);
}

bool TMediaExport::AskOverwrite(const std::string& path) {
    return MessageDlgCaption(path + "\r" + GetError("WRM2004"), B5("警告訊息"), mtWarning, mbYesNo) == mrYes;
}

// Makes room before a file is opened for writing. Nothing is done when there is no earlier file or
// it may be replaced; the note is set only when the move succeeded.
void TMediaExport::PrepareTarget(const std::string& path, const std::string& oldPath, const std::string& BAN,
                                 const std::string& ext, bool overwrite) {
    if (ExistingFile(path).empty() || overwrite) return;
    if (MoveOver(path, oldPath)) renameNote_ = B5("原檔案已更名為:") + BAN + "old" + ext;
}

// Returns null after telling the user. The callers then leave before they touch a file, and
// without the closing status of Finish.
std::unique_ptr<TBanRec> TMediaExport::MasterOrSay(const std::string& BAN) {
    std::unique_ptr<TBanRec> master = GetBanRec(BAN);
    if (!master) {
        const std::string text = B5("找不到") + BAN + B5("營業人基本資料");
        Status(text);
        ShowMessage(text);
    }
    return master;
}

// Expects q open on its first row and moves it to the end. The callback only fills the record from
// the current row; resetting, writing and stepping on happen here.
void TMediaExport::WriteRows(TQuery& q, const std::string& path, const std::string& oldPath,
                             const std::string& BAN, const std::string& ext, MediaKind kind,
                             const std::function<void(MediaRecord&)>& fill) {
    // The question appears only when there is a file to lose. It is settled, and the earlier file
    // moved, before Open starts the new one.
    const bool overwrite = ExistingFile(path).empty() || AskOverwrite(path);
    PrepareTarget(path, oldPath, BAN, ext, overwrite);
    MediaFileWriter out;
    out.Open(path);
    MediaRecord rec(kind);
    for (; !q.Eof(); q.Next()) {
        rec.Reset();
        fill(rec);
        out.Write(rec.PlainText());
    }
    out.Commit();
}

void TMediaExport::ClearTFile(const std::string& FileName) {
    // A file that is already there is emptied under the path ExistingFile reports; the name as
    // given is used only when none is found.
    std::string target = ExistingFile(FileName);
    std::ofstream out(target.empty() ? FileName : target, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception(B5("無法開啟指定的檔案") + " " + FileName);
}

// Moves a file aside when it has no lines, or when its first line has neither the expected length
// nor more than 72 characters without its blanks. With iLength 81, a first line of 60 characters
// moves the file, while one of 81, or one of 80 without blanks, leaves it in place.
void TMediaExport::CheckDataLength(const std::string& sFilePath, const std::string& sOldFilePath,
                                   int iLength) {
    if (ExistingFile(sFilePath).empty()) return;
    std::vector<std::string> lines = ReadMediaLines(sFilePath);
    bool move = lines.empty();
    if (!move && static_cast<int>(lines[0].size()) != iLength && TrimBlanks(lines[0]).size() <= 72)
        move = true;
    if (move) MoveOver(sFilePath, sOldFilePath);
}

// Writes the purchase and sale rows of the BAN and its branches to one .TXT file. The file is
// opened at the first branch that has rows; branches before it leave an empty file, and branches
// after it without rows add nothing.
void TMediaExport::TranData(const std::string& BAN) {
    renameNote_.clear();
    YOrN = false;
    const std::vector<std::string> bans = BranchList(BAN);
    const std::string path = FilePath(BAN, ".TXT");
    const std::string oldPath = FilePath(BAN, "old.TXT");

    bool asked = false;
    // A .T03 file alone also raises the question, since the answer is used for the secondary files
    // too.
    if (!ExistingFile(path).empty() || !ExistingFile(FilePath(BAN, ".T03")).empty()) {
        YOrN = AskOverwrite(path);
        asked = true;
    }

    MediaRecord rec(MediaKind::TXT);
    MediaFileWriter out;
    bool emptied = false; // the file now on disk is the empty one written here
    // Runs on across the branches, so the serial numbers in a merged file are consecutive and do
    // not follow SERIAL_NO_N7 of the table.
    int counter = 0;
    TQuery q;
    for (const std::string& b : bans) {
        OpenRows(q,
                 "SELECT * FROM VKRDB1_BUYSALE WHERE BAN = :PBAN"
                 " ORDER BY BAN, FORMAT_CD, INVO_TRACK, INVO_B_NO, SERIAL_NO_N7",
                 b);
        if (!q.Eof() && !out.IsOpen()) {
            // When an earlier branch had no rows, the file on disk is the empty one from below.
            // Preparing the target again after a No would move that empty file over the old copy.
            if (!emptied) PrepareTarget(path, oldPath, BAN, ".TXT", YOrN);
            out.Open(path);
        }
        if (out.IsOpen()) {
            for (; !q.Eof(); q.Next()) {
                rec.Reset();
                const std::string format = Str(q, "FORMAT_CD");
                rec.Put("FORMAT_CD", format);
                rec.Put("VAT_LOSN_X9", Str(q, "VAT_LOSN_X9"));
                rec.Put("SERIAL_NO_N7", std::to_string(++counter));
                rec.Put("DATA_YYMM_X5", Str(q, "DATA_YYMM_X5").substr(0, 5));
                const std::string buyer = Str(q, "BUYER_BAN");
                const std::string seller = Str(q, "SELLER_BAN");
                // These two formats carry CS_COLL_VAT_NO instead of seller and invoice number. It
                // is split after four characters: "ABCD1234567890" puts "ABCD" behind four blanks
                // in P_FIELD2 and "1234567890" in P_FIELD3.
                if (format == "28" || format == "29") {
                    const std::string cs = Str(q, "CS_COLL_VAT_NO");
                    std::string head = cs.substr(0, 4);
                    // A shorter number is filled with blanks, so P_FIELD2 gets eight characters in
                    // each case.
                    head.resize(4, ' ');
                    rec.Put("P_FIELD1", buyer);
                    rec.Put("P_FIELD2", "    " + head);
                    rec.Put("P_FIELD3", cs.size() > 4 ? cs.substr(4, 10) : std::string());
                } else {
                    // Without a buyer the field takes the end number of the invoice range, as in
                    // blank rows that cover several numbers. Format 36 is left out of this, and
                    // its field stays as Reset left it.
                    if (!buyer.empty())
                        rec.Put("P_FIELD1", buyer);
                    else if (format != "36")
                        rec.Put("P_FIELD1", Str(q, "INVO_E_NO"));
                    const bool summary = vkr::UpperAscii(Str(q, "SUMY_MK")) == "A";
                    // Only summary rows of formats beginning with '2' give the number of copies in
                    // place of the seller: 12 becomes "0012" and NULL becomes "0000".
                    if (summary && !format.empty() && format[0] == '2') {
                        TField* copies = q.FieldByName("SUMY_COPY");
                        std::string n = copies->IsNull() ? std::string("0") : copies->AsString();
                        rec.Put("P_FIELD2", LPad(n, 4, "0"));
                    } else {
                        rec.Put("P_FIELD2", seller);
                    }
                    const std::string other = Str(q, "OTH_VOUCH_NO");
                    // Another voucher number takes precedence over the invoice track and number.
                    rec.Put("P_FIELD3", other.empty() ? Str(q, "INVO_TRACK") + Str(q, "INVO_B_NO") : other);
                }
                rec.PutNumber("SALE_AMT_N12", Num(q, "SALE_AMT_N12"));
                rec.Put("LEVY_TP", Str(q, "LEVY_TP"));
                rec.PutNumber("BUSI_TAX_N10", Num(q, "BUSI_TAX_N10"));
                rec.Put("CREDIT_DED_CD", Str(q, "CREDIT_DED_CD"));
                rec.Put("SP_TAX_RATE", Str(q, "SP_TAX_RATE"));
                rec.Put("SUMY_MK", Str(q, "SUMY_MK"));
                rec.Put("PCTS_MODE", Str(q, "PCTS_MODE"));
                out.Write(rec.PlainText());
            }
        } else {
            // No rows for this BAN yet. An answer of No keeps the earlier
            // file as <BAN>old.TXT before the empty one replaces it.
            if (asked && !YOrN && !emptied) PrepareTarget(path, oldPath, BAN, ".TXT", false);
            // Has to come before ClearTFile, which would destroy the content it looks at.
            CheckDataLength(path, oldPath, 81);
            ClearTFile(path);
            emptied = true;
            Info(B5("統一編號[") + b + "]\r" + GetError("ERR2205"));
        }
    }
    q.Close();
    out.Commit();
    Finish(BAN);
}

void TMediaExport::TranMotoData(const std::string& BAN) {
    TranSecondary(BAN, true);
}

void TMediaExport::TranAUCData(const std::string& BAN) {
    TranSecondary(BAN, false);
}

// Common path for .T03 and .T09. Unlike TranData it does not create an empty file when there are
// no rows; it only deals with a file that is already there.
void TMediaExport::TranSecondary(const std::string& BAN, bool moto) {
    renameNote_.clear();
    const std::string ext = moto ? ".T03" : ".T09";
    const std::vector<std::string> bans = BranchList(BAN);
    const std::string path = FilePath(BAN, ext);
    const std::string oldPath = FilePath(BAN, "old" + ext);
    MediaRecord rec(moto ? MediaKind::T03 : MediaKind::T09);
    MediaFileWriter out;
    int counter = 0;
    TQuery q;
    for (const std::string& b : bans) {
        OpenRows(q,
                 moto ? "SELECT * FROM VKRDB1_MOTOPRS WHERE BAN = :PBAN ORDER BY BAN, INVO_TRACK, INVO_NO, "
                        "SERIAL_NO_N7"
                      : "SELECT * FROM VKRDB1_AUC_EVIDENCE WHERE BAN = :PBAN ORDER BY BAN, ITEM_NO",
                 b);
        if (!q.Eof() && !out.IsOpen()) {
            // No question is asked here: YOrN is the answer TranData got. It is also false when
            // TranData had nothing to ask about, and an existing .T09 is then moved to the old
            // name.
            PrepareTarget(path, oldPath, BAN, ext, YOrN);
            out.Open(path);
        }
        if (out.IsOpen()) {
            for (; !q.Eof(); q.Next()) {
                rec.Reset();
                if (moto) {
                    rec.Put("HSN_CD", Str(q, "HSN_CD"));
                    rec.Put("VAT_LOSN", Str(q, "VAT_LOSN"));
                    // Counted over all branches of the file, as in TranData; the .T09 record gets
                    // no such number.
                    rec.Put("SEQ_NO", std::to_string(++counter));
                    rec.Put("DATA_YM", Str(q, "DATA_YYMM_X5"));
                    rec.Put("SELLER_BAN", Str(q, "BAN"));
                    rec.Put("INVO_TRACK_NO", Str(q, "INVO_TRACK") + Str(q, "INVO_NO"));
                    rec.Put("CAR_NO", Str(q, "CAR_NO"));
                    rec.Put("INVO_DATE", Str(q, "INVO_DATE"));
                    rec.PutNumber("SALE_AMT", Num(q, "SALE_AMT"));
                    rec.PutNumber("S_ITEM_TAX", Num(q, "S_ITEM_TAX"));
                    rec.Put("O_C_OWNER_BAN", Str(q, "O_C_OWNER_BAN"));
                    rec.Put("BUY_DATE", Str(q, "BUY_DATE"));
                    rec.PutNumber("BUYER_AMT", Num(q, "BUYER_AMT"));
                    rec.PutNumber("PRS_AMT", Num(q, "PRS_AMT"));
                    rec.PutNumber("PRS_TAX", Num(q, "PRS_TAX"));
                    rec.PutNumber("PT_CRD_PURCHS", Num(q, "PT_CRD_PURCHS"));
                    rec.Put("VOUCH_TP", Str(q, "VOUCH_TP"));
                    rec.Put("OTH_VOUCH_NM", Str(q, "OTH_VOUCH_NM"));
                    rec.Put("CAR_TYPE", Str(q, "CAR_TYPE"));
                } else {
                    // Here the record fields have the names of the table columns, so one list
                    // serves for both; the amounts are separate because they go through PutNumber.
                    for (const char* f :
                         {"HSN_CD", "BL_YM", "BAN", "VAT_LOSN_X9", "CB_NO_1", "CB_NO_2", "CB_NO_3", "CB_NO_4",
                          "GOODS_NAME", "OWNER_BAN", "OWNER_NAME", "AUC_DATE", "CERT_DATE", "CREDIT_DED_CD"})
                        rec.Put(f, Str(q, f));
                    for (const char* f : {"AUC_AMT", "PRS_AMT", "PRS_TAX"})
                        rec.PutNumber(f, Num(q, f));
                }
                out.Write(rec.PlainText());
            }
        } else if (!ExistingFile(path).empty()) {
            CheckDataLength(path, oldPath, moto ? 168 : 341);
            // Looked up a second time because CheckDataLength may just have moved the file away,
            // and then there is nothing left to ask about.
            if (!ExistingFile(path).empty()) {
                if (AskOverwrite(path))
                    ClearTFile(path);
                else if (MoveOver(path, oldPath))
                    renameNote_ = B5("原檔案已更名為:") + BAN + "old" + ext;
            }
            Info(moto ? B5("統一編號[ ") + BAN + " ]\r" + GetError("ERR2215")
                      : B5("統一編號[ ") + BAN +
                            B5(" ]\r找不到相關之法院或行政執行機關拍定或承受貨物申報進項憑證資料"));
        }
    }
    q.Close();
    out.Commit();
    Finish(BAN);
}

// Writes the zero-rate rows of this BAN alone; branches are not merged here.
void TMediaExport::TranZtxData(const std::string& BAN) {
    renameNote_.clear();
    const std::string path = FilePath(BAN, ".T02");
    const std::string oldPath = FilePath(BAN, "old.T02");
    // The master record supplies HSN_CD and the tax registration number for each line, so it is
    // fetched before anything is opened.
    std::unique_ptr<TBanRec> master = MasterOrSay(BAN);
    if (!master) return;
    TQuery q;
    OpenRows(q,
             "SELECT * FROM VKRDB1_ZTX_S_AMT WHERE BAN = :PBAN"
             " ORDER BY BAN, PCTS_MODE, EXPORT_MODE, FGN_EXCH_DATE, BILL_OF_SIGHT_TP, ITEM_NO",
             BAN);
    if (!q.Eof()) {
        // The callback reads q by reference, and WriteRows advances that same query, so each call
        // sees the next row.
        WriteRows(q, path, oldPath, BAN, ".T02", MediaKind::T02, [&](MediaRecord& rec) {
            rec.Put("BAN", Str(q, "BAN"));
            rec.Put("HSN_CD", master->HSN_CD);
            rec.Put("VAT_LOSN_X9", master->LOSN);
            rec.Put("DATA_YYMM_X5", Str(q, "BL_YM"));
            rec.Put("INVO_YM", Str(q, "INVO_YM"));
            rec.Put("INVO_TRACK", Str(q, "INVO_TRACK") + Str(q, "INVO_NO"));
            for (const char* f : {"BUYER_BAN", "EXPORT_MODE", "PCTS_MODE", "BILL_OF_SIGHT_TP",
                                  "BILL_OF_SIGHT_NO", "FGN_EXCH_DATE"})
                rec.Put(f, Str(q, f));
            rec.PutNumber("ZTX_S_AMT", Num(q, "ZTX_S_AMT"));
        });
    } else {
        // With no rows the file ends up empty without a question; only content that
        // CheckDataLength picks out is kept under the old name.
        CheckDataLength(path, oldPath, 83);
        ClearTFile(path);
        Info(B5("統一編號[ ") + BAN + " ]\r" + GetError("ERR2214"));
    }
    Finish(BAN);
}

void TMediaExport::TranFixedAssetsData(const std::string& BAN) {
    renameNote_.clear();
    const std::string path = FilePath(BAN, ".T08");
    const std::string oldPath = FilePath(BAN, "old.T08");
    std::unique_ptr<TBanRec> master = MasterOrSay(BAN);
    if (!master) return;
    TQuery q;
    OpenRows(q,
             "SELECT * FROM VKRDB1_FIXED_ASSETS_REFUND WHERE BAN = :PBAN"
             " ORDER BY BAN, INVO_YMD, INVO_TRACK, INVO_NO, ITEM_NO",
             BAN);
    if (!q.Eof()) {
        WriteRows(q, path, oldPath, BAN, ".T08", MediaKind::T08, [&](MediaRecord& rec) {
            const std::string ym = Str(q, "BL_YM");
            // The month text is cut after three characters, "11305" giving year "113" and month
            // "05". The size test keeps substr from throwing on a text shorter than three.
            rec.Put("BL_YR", ym.substr(0, 3));
            rec.Put("BL_MM", ym.size() > 3 ? ym.substr(3, 2) : std::string());
            rec.Put("HSN_CD", master->HSN_CD);
            rec.Put("BAN", Str(q, "BAN"));
            rec.Put("VAT_LOSN_X9", master->LOSN);
            rec.Put("INVO_DATE", Str(q, "INVO_YMD"));
            // The first of three sources that is not blank is used: invoice track and number, then
            // OTH_VOUCH_NO, then CS_COLL_VAT_NO. A text of blanks alone counts as missing, and if
            // all three are, the field is given an empty text.
            std::string voucher = Str(q, "INVO_TRACK") + Str(q, "INVO_NO");
            if (TrimBlanks(voucher).empty()) voucher = Str(q, "OTH_VOUCH_NO");
            if (TrimBlanks(voucher).empty()) voucher = Str(q, "CS_COLL_VAT_NO");
            if (TrimBlanks(voucher).empty()) voucher.clear();
            rec.Put("INVO_TRACK_NO", voucher);
            rec.Put("FA_REF_NM", Str(q, "FIXED_ASSETS_NM"));
            rec.PutNumber("FA_REF_QTY", Num(q, "FIXED_ASSETS_QTY"));
            rec.PutZoned("FA_REF_AMT", ZonedValue(q, "FIXED_ASSETS_AMT"));
            rec.PutZoned("FA_REF_TAX", ZonedValue(q, "FIXED_ASSETS_TAX"));
            // The use text is stored in its field first (cut to the field's
            // width), then read back without blanks and cleared of CR LF pairs.
            rec.Put("USE_NM", TrimBlanks(Str(q, "FIXED_ASSETS_USE")));
            const std::string use = rec.Text("USE_NM");
            std::string packed;
            // Drops CR and LF where they stand together, so "A", CR LF, "B" becomes "AB"; the
            // extra step of i passes over the LF.
            for (std::size_t i = 0; i < use.size(); ++i) {
                if (use[i] == '\r' && i + 1 < use.size() && use[i + 1] == '\n') {
                    ++i;
                    continue;
                }
                packed += use[i];
            }
            rec.Put("USE_NM", packed);
        });
    } else {
        // With no rows an existing file is moved to the old name without a question, and no empty
        // .T08 takes its place.
        if (MoveOver(path, oldPath)) renameNote_ = B5("原檔案已更名為:") + BAN + "old.T08";
        Info(B5("統一編號[ ") + BAN + B5(" ]\r於建檔資料中，查無固定資產退稅資料!"));
    }
    Finish(BAN);
}

// A BAN of eight characters exports that taxpayer with its branches merged. With any other length,
// each BAN found in the tables gets its own files and nothing is merged.
void RunMediaExport(TMediaExport& exporter, const std::string& BAN, bool buySale, bool ztx,
                    bool fixedAssets) {
    // The message sits in a destructor so that it appears on each way out, also when an export
    // throws.
    struct EndMessage {
        ~EndMessage() { ShowMessage(B5("轉檔作業結束")); }
    } end;
    const bool one = BAN.size() == 8;
    exporter.MergeBranches = one;
    if (buySale) {
        for (const std::string& b : one ? std::vector<std::string>{BAN} : TMediaExport::BuySaleBans()) {
            // This order matters: TranData sets YOrN for the two calls after it.
            exporter.TranData(b);
            exporter.TranMotoData(b);
            exporter.TranAUCData(b);
        }
    }
    if (ztx)
        for (const std::string& b : one ? std::vector<std::string>{BAN} : TMediaExport::ZtxBans())
            exporter.TranZtxData(b);
    // For a run over all taxpayers the list comes from the purchase and sale table, as in the
    // first block.
    if (fixedAssets)
        for (const std::string& b : one ? std::vector<std::string>{BAN} : TMediaExport::BuySaleBans())
            exporter.TranFixedAssetsData(b);
}

} // namespace vkr
