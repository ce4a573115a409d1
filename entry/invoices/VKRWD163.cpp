/*
 * Copies one taxpayer's zero-rate rows from VKRDB1_ZTX_S_AMT to a fixed-length file and back. A
 * run sets bIsSuccess to true and handles one BAN after another; a file that fails reports itself
 * and sets the flag to false, the run goes on, and the closing message depends on the flag. Both
 * directions go through a MediaRecord of kind D02, so they must agree on its field names. ITEM_NO
 * is not written: the export follows its order and the import counts from 1 again, so the order of
 * the records carries the order of the list.
 */
#include "entry/invoices/VKRWD163.h"

#include "Comm/VkrCommon.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/invoices/PeriodRows.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <fstream>
#include <iterator>

using vkr::B5;

namespace {

constexpr const char* kPeriodDb = "VKRWIN";
// Bytes one record takes in the file. The import checks the file size and cuts the records with
// it, so a change to the D02 layout has to be matched here.
constexpr std::size_t kRecord = 226;

// Columns whose D02 field has the same name as the table column. The export copies them and the
// import builds its INSERT from them, so a name added here must exist in both the table and the
// layout.
const char* const kTextColumns[] = {"VAT_LOSN_X9",  "INVO_YM",          "BUYER_BAN",        "EXPORT_MODE",
                                    "PCTS_MODE",    "BILL_OF_SIGHT_TP", "BILL_OF_SIGHT_NO", "FGN_EXCH_DATE",
                                    "FORMAT_CD",    "BUYER_NM",         "GDSV_NM",          "GDSV_QTY",
                                    "CERT_DOCU_NM", "CERT_DOCU_NO",     "REMARK",           "CREATE_DATE"};

} // namespace

// Opening with trunc is all the work: the stream closes on return and leaves a file of 0 bytes.
void TDMVKRWD163::ClearTFile(const std::string& Fname) {
    std::ofstream out(Fname, std::ios::binary | std::ios::trunc);
    if (!out) throw Exception(B5("無法開啟指定的檔案") + " " + Fname);
}

bool TDMVKRWD163::SaveZTX(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".D02");
    try {
        if (!vkr::ExistingFile(file).empty()) {
            const int answer = MessageDlgCaption(B5("零稅率 DB資料轉出之文字檔") + ABan + ".D02" +
                                                     B5("已存在，是否覆蓋原資料？"),
                                                 B5("警告訊息"), mtWarning, mbYesNo);
            if (answer != mrYes) {
                // Taken once, so that the name on disk and the name in the message are the same
                // even if the second changes in between.
                const std::string stamp = vkr::FileStamp();
                if (!vkr::MoveOver(file, file + stamp)) {
                    // the earlier file is never written over
                    ShowMessage(B5("原檔案無法更名，未轉出:") + ABan + ".D02");
                    bIsSuccess = false;
                    return false;
                }
                ShowMessage(B5("原檔案已更名為:") + ABan + ".D02" + stamp);
            }
        }
        // The select is opened before the file, so a query that fails raises before out.Open is
        // reached.
        TQuery q;
        q.DatabaseName = kPeriodDb;
        q.SQL.Add("SELECT * FROM VKRDB1_ZTX_S_AMT WHERE BAN = :PBAN ORDER BY BAN, ITEM_NO");
        q.ParamByName("PBAN").SetAsString(ABan);
        q.Open();
        vkr::MediaRecord rec(vkr::MediaKind::D02);
        vkr::MediaFileWriter out;
        out.Open(file);
        for (; !q.Eof(); q.Next()) {
            rec.Reset();
            rec.Put("BAN", q.FieldByName("BAN")->AsString());
            rec.Put("VAT_LOSN_X9", q.FieldByName("VAT_LOSN_X9")->AsString());
            rec.Put("DATA_YYMM_X5", q.FieldByName("BL_YM")->AsString());
            // Track and number share one field, "AB" and "12345678" giving "AB12345678"; the
            // import splits it again after two characters.
            rec.Put("INVO_TRACK",
                    q.FieldByName("INVO_TRACK")->AsString() + q.FieldByName("INVO_NO")->AsString());
            TField* amt = q.FieldByName("ZTX_S_AMT");
            // NULL is written as blanks, not as 0, so the import can restore it as NULL.
            rec.Put("ZTX_S_AMT", amt->IsNull() ? std::string() : vkr::FloatText15(amt->AsFloat()));
            // VAT_LOSN_X9 was already put above; it stays in the list because the import binds it
            // from there.
            for (const char* c : kTextColumns)
                if (std::string(c) != "VAT_LOSN_X9") rec.Put(c, q.FieldByName(c)->AsString());
            out.Write(rec.PlainText());
        }
        out.Commit();
        return true;
    } catch (const EVkrCancel&) {
        // A cancel is no file failure: it passes the handler below without a message and ends the
        // whole run.
        throw;
    } catch (const std::exception& e) {
        MessageDlg(B5("零稅率DB資料轉出文字檔，發生不明原因錯誤\r") + "0: " + e.what(), mtError, mbOK, 0);
        bIsSuccess = false;
        return false;
    }
}

bool TDMVKRWD163::InsertDbZTX(const std::string& APath, const std::string& ABan) {
    const std::string file = vkr::JoinPath(APath, ABan + ".D02");
    try {
        // Remembered for the delete further down, which is needed only when the BAN already has
        // rows.
        const bool existing = vkr::CountBanRows("VKRDB1_ZTX_S_AMT", ABan) > 0;
        // Answering No counts as handled, so true is returned and bIsSuccess keeps its value.
        if (existing && MessageDlg(B5("統一編號：") + ABan + B5("資料重複，是否覆蓋資料？"), mtCustom,
                                   mbYesNo, 0) != mrYes)
            return true;

        const std::string found = vkr::ExistingFile(file);
        if (found.empty()) throw Exception(B5("無法開啟指定的檔案") + " " + file);
        std::ifstream in(found, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Checked before the transaction starts, so a file of wrong length changes no row. With
        // 500 bytes, 500 / 226 is 2 with 48 left over, and the message names record 3. A file of 0
        // bytes passes and holds no records.
        if (data.size() % kRecord != 0)
            throw Exception(B5("檔案 [ ") + file + B5(" ] 資料長度不符\r檔案中第 < ") +
                            std::to_string(data.size() / kRecord + 1) + B5(" > 筆有誤"));

        // The delete and the inserts belong to one transaction, committed only after the last
        // record went in.
        vkr::PeriodTransaction tx;
        if (existing) vkr::DeleteBanRows("VKRDB1_ZTX_S_AMT", ABan);
        TQuery ins;
        ins.DatabaseName = kPeriodDb;
        std::string cols = "BAN, ITEM_NO, BL_YM, INVO_TRACK, INVO_NO, ZTX_S_AMT";
        std::string vals = ":BAN, :ITEM_NO, :BL_YM, :INVO_TRACK, :INVO_NO, :ZTX_S_AMT";
        for (const char* c : kTextColumns) {
            cols += std::string(", ") + c;
            vals += std::string(", :") + c;
        }
        ins.SQL.Add("INSERT INTO VKRDB1_ZTX_S_AMT (" + cols + ") VALUES (" + vals + ")");
        vkr::MediaRecord rec(vkr::MediaKind::D02);
        int item = 0;
        for (std::size_t pos = 0; pos < data.size(); pos += kRecord) {
            rec.SetPlainText(data.substr(pos, kRecord));
            vkr::SetTrimmedText(ins, "BAN", rec.Raw("BAN"));
            ins.ParamByName("ITEM_NO").SetAsInteger(++item);
            vkr::SetTrimmedText(ins, "BL_YM", rec.Text("DATA_YYMM_X5"));
            // The first two characters are the track, the next eight the number. The size test
            // keeps substr from starting past the end of a short text, which would throw.
            const std::string track = rec.Text("INVO_TRACK");
            vkr::SetTrimmedText(ins, "INVO_TRACK", track.substr(0, 2));
            vkr::SetTrimmedText(ins, "INVO_NO", track.size() > 2 ? track.substr(2, 8) : std::string());
            const std::string amt = vkr::TrimBlanks(rec.Raw("ZTX_S_AMT"));
            if (amt.empty())
                ins.ParamByName("ZTX_S_AMT").Clear();
            else
                ins.ParamByName("ZTX_S_AMT").SetAsFloat(vkr::StrToFloat(amt));
            for (const char* c : kTextColumns)
                vkr::SetTrimmedText(ins, c, rec.Raw(c));
            ins.ExecSQL();
        }
        tx.Commit();
        return true;
    } catch (const EVkrCancel&) {
        throw;
    } catch (const std::exception& e) {
        MessageDlg(B5("轉檔發生不明原因錯誤\r") + "0: " + e.what(), mtError, mbOK, 0);
        bIsSuccess = false;
        return false;
    }
}

void TDMVKRWD163::RunExpZTX(const std::string& folder, const TArrayString& bans) {
    if (bans.empty()) return;
    bIsSuccess = true;
    // The results are not looked at here; a failure stays in bIsSuccess, which later files do not
    // set back to true.
    for (const std::string& ban : bans)
        SaveZTX(folder, ban);
    if (bIsSuccess) ShowMessage(B5("零稅率 DB 資料轉出完成."));
}

void TDMVKRWD163::RunImpZTX(const TArrayString& picked) {
    // The first element is the folder, so fewer than two means that no BAN was chosen.
    if (picked.size() < 2) return;
    bIsSuccess = true;
    for (std::size_t i = 1; i < picked.size(); ++i)
        InsertDbZTX(picked[0], picked[i]);
    if (bIsSuccess) ShowMessage(B5("零稅率DB文字檔資料，轉入資料庫作業完成."));
}
