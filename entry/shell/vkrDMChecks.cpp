/*
 * Checks keyed tax records against the stored data: whether an invoice track exists for a month,
 * whether a number range, voucher or return is already on file, whether a tax office code is
 * valid. Two routines also delete a stored row. Most checks borrow a query or table of the shared
 * data module, so the module must exist first, and each sets its own parameters or filter because
 * the last user's stay behind. CopyINVO2mem loads the invoice tracks around gDATAYM into memory;
 * Verify_INVOWORD answers from those copies, or from the stored table until they exist. A new
 * filing month therefore needs CopyINVO2mem to run again.
 */
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"

#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "Comm/VkrPeriod.h"

#include <cstdlib>
#include <unordered_map>

namespace {

// Puts a new statement into a shared query. Parameters belong to the statement, so callers bind
// them after this call and before Open.
void SetSql(TQuery& q, const std::string& sql) {
    q.Close();
    q.SQL.Clear();
    q.SQL.Add(sql);
}

// Counts by walking the whole result of a query the caller has opened, and leaves the cursor past
// the last row.
int CountRows(TQuery& q) {
    int n = 0;
    for (q.First(); !q.Eof(); q.Next())
        ++n;
    return n;
}

// The name of one of the program's own tables, as it may be put into a
// statement.
std::string CheckedTableName(const std::string& name) {
    // A table name cannot be bound as a parameter and has to be joined into the SQL text, so
    // anything but letters, digits and underscores raises EDatabaseError.
    std::string bare = vkr::BareTableName(name);
    if (bare.empty()) throw EDatabaseError("Invalid table name: " + name);
    for (char c : bare)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            throw EDatabaseError("Invalid table name: " + name);
    return bare;
}

// The overlap of a stored range with [b, e] (both padded to 8 digits).
const char* kOverlap =
    "((INVO_B_NO <= :OB1 AND INVO_E_NO >= :OB2) OR INVO_B_NO = :OB3"
    " OR (INVO_B_NO >= :OB4 AND INVO_B_NO <= :OE1) OR (INVO_E_NO >= :OB5 AND INVO_E_NO <= :OE2))";

// Binds each use of the start and end number in kOverlap under its own name. The comparison is on
// text, which matches number order only because both sides have the same width. Asked for 00000120
// to 00000150, a stored 00000140 to 00000160 matches because its start lies inside the asked
// range.
void SetOverlap(TQuery& q, const std::string& b, const std::string& e) {
    for (const char* n : {"OB1", "OB2", "OB3", "OB4", "OB5"})
        q.ParamByName(n).SetAsString(b);
    q.ParamByName("OE1").SetAsString(e);
    q.ParamByName("OE2").SetAsString(e);
}

// Gives the first clashing range as text for a message, such as AB00000100~00000149, or an empty
// string when the query found nothing.
std::string FirstRange(TQuery& q) {
    q.First();
    if (q.Eof()) return {};
    return q.FieldByName("INVO_TRACK")->AsString() + q.FieldByName("INVO_B_NO")->AsString() + "~" +
           q.FieldByName("INVO_E_NO")->AsString();
}

// Accepts the format only if the whole trimmed text is a number. Blank text or something like 2x
// raises EConvertError. The pointer end is set only for non-blank text, so the blank test has to
// stand first in the condition.
int FormatNumber(const std::string& f) {
    std::string t = vkr::TrimSpaces(f);
    char* end = nullptr;
    long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0') throw vkr::EConvertError("'" + f + "' is not a valid integer value");
    return static_cast<int>(v);
}

// Both month bounds are inclusive and compared as text, so months must be written with the same
// number of digits. An empty format matches rows of all formats.
bool Matches(const vkr::InvoWordWindow::Row& r, const std::string& track, const std::string& fmt,
             const std::string& lo, const std::string& hi) {
    return r.INVO_TRACK == track && (fmt.empty() || r.FORMAT_CD == fmt) && r.INVO_YYMM >= lo &&
           r.INVO_YYMM <= hi;
}

} // namespace

namespace vkr {

// Works out the months in which a track may lie for an invoice month and format. Formats 23, 24,
// 33, 34 and 38 reach back 48 from the upper end; 33, 34 and 38 also give up the 2 that is added
// at the end. With an upper end of 1000, format 33 gives 952 to 1000, format 23 gives 952 to 1002,
// and other formats keep their lower end and stop at 1002.
void InvoWordWindowFor(const std::string& inpInvoYM, const std::string& inpFormat, std::string& low,
                       std::string& high) {
    auto lh = YMLowHigh(inpInvoYM);
    int lo = YMToInt(lh.first);
    int hi = YMToInt(lh.second);
    if (!inpFormat.empty()) {
        int f = FormatNumber(inpFormat);
        // The lower bound must be taken before the next line moves hi, otherwise formats 33, 34
        // and 38 would reach back 50 instead of 48.
        if (f == 23 || f == 24 || f == 33 || f == 34 || f == 38) lo = hi - 48;
        if (f == 33 || f == 34 || f == 38) hi = hi - 2;
    }
    low = IntToYM(lo);
    high = IntToYM(hi + 2);
}

} // namespace vkr

// Checks a nine-character number against the office codes: pHSN plus its first two characters must
// be a stored code of kind OR, and its fifth character must be 0 to 4. For pHSN A and 011230000
// the code looked up is A01 and the fifth character is 3, so it passes if A01 is stored. Five
// codes are refused even when stored. Once past those, tbCode is left open under this filter.
bool Verify_LOSN(const std::string& pHSN, const std::string& plosn) {
    std::string key = pHSN + plosn.substr(0, 2);
    for (const char* k : {"A05", "B01", "D01", "E01", "H01"})
        if (key == k) return false;
    TTable& t = vkr::CreatedDM().tbCode;
    t.Close();
    t.SetFilter(vkr::FilterEquals("KIND", "OR") + " AND " + vkr::FilterEquals("ID", key));
    t.SetFiltered(true);
    t.Open();
    // The length test has to come before plosn[4] is read below, since a shorter text may have no
    // fifth character.
    if (plosn.size() != 9) return false;
    t.First();
    if (t.Eof()) return false;
    return plosn[4] >= '0' && plosn[4] <= '4';
}

namespace {

// True when the code-data query finds a row; value, when given, is bound to :V.
bool AnyCodeRow(const std::string& sql, const std::string* value = nullptr) {
    // A query of its own leaves the module's shared queries, their parameters and their cursors
    // untouched.
    TQuery q;
    q.DatabaseName = "VKRCODE";
    q.SQL.Add(sql);
    if (value) q.ParamByName("V").SetAsString(*value);
    q.Open();
    const bool any = !q.Eof();
    q.Close();
    return any;
}

// TracksLoadedFor of a format already trimmed.
bool TracksLoadedForTrimmed(const std::string& f) {
    // A blank format asks whether there is any track at all, not whether there are tracks with a
    // blank format.
    if (f.empty()) return AnyCodeRow("SELECT INVO_TRACK FROM VKRDB1_INVOWORD LIMIT 1");
    return AnyCodeRow("SELECT INVO_TRACK FROM VKRDB1_INVOWORD WHERE FORMAT_CD = :V LIMIT 1", &f);
}

} // namespace

// Tells whether the code data holds any office under the first character of pHSN. A caller can
// thus tell an office code that was keyed wrongly from one that Verify_LOSN cannot find because
// the data was never loaded.
bool TaxOfficesLoadedFor(const std::string& pHSN) {
    if (pHSN.empty()) return false;
    const std::string first = pHSN.substr(0, 1);
    return AnyCodeRow("SELECT ID FROM VKRDB1_CODE WHERE KIND = 'OR' AND substr(ID, 1, 1) = :V LIMIT 1", &first);
}

bool TracksLoadedFor(const std::string& format) {
    return TracksLoadedForTrimmed(vkr::TrimSpaces(format));
}

// An empty result means that tracks for the format are loaded, so a failed track check is then a
// matter of the input and not of absent code data.
std::string MissingTracksMessage(const std::string& format) {
    const std::string f = vkr::TrimSpaces(format);
    if (TracksLoadedForTrimmed(f)) return {};
    return CodeDataLacksMessage(f.empty() ? vkr::B5("發票字軌")
                                          : vkr::B5("格式") + f + vkr::B5("的發票字軌"));
}

// Builds the notice that the code data lacks something and that the input is not at fault. The
// folder name is converted from UTF-8 so that the whole text is in Big5; what must already be Big5
// when it is passed in.
std::string CodeDataLacksMessage(const std::string& what) {
    // The folder named is the one the program reads its code data from.
    const std::string folder = vkr::Utf8ToBig5(vkr::CodeDataFolder());
    return vkr::B5("代碼資料中沒有") + what + vkr::B5("，無法檢查，並非輸入錯誤。\r\n") +
           vkr::B5("請以更新程式的代碼資料更新載入，或將公告的資料列加入代碼資料夾 ") + folder +
           vkr::B5(" 中的代碼檔（稽徵機關：VKRDB1_CODE.csv，發票字軌：VKRDB1_INVOWORD.csv），調高 ") + folder +
           vkr::B5("VERSION 的數字後重新啟動程式。");
}

// Looks for a taxpayer row with TOTAL_PAID_MK 1 through the shared tbApplyer. The table ends up
// closed with this filter still set, so its next user must set a filter and open it again.
bool Valid_Paid(const std::string& inpBan) {
    TTable& t = vkr::CreatedDM().tbApplyer;
    t.Close();
    t.SetFilter(vkr::FilterEquals("BAN", inpBan) + " AND " + vkr::FilterEquals("TOTAL_PAID_MK", "1"));
    t.SetFiltered(true);
    t.Open();
    bool found = t.RecordCount() > 0;
    t.Close();
    return found;
}

// Accepts the filing month itself, and for a taxpayer with VAT_FLG_MODE 1 also the odd month just
// before an even filing month. With gDATAYM 11304 such a taxpayer may use 11303 as well. A
// taxpayer number that is not on file passes, so its absence has to be reported elsewhere.
bool TdmVKR::Check_YYY_MM(const std::string& YYYMM, const std::string& BAN) {
    if (YYYMM == gDATAYM) return true;
    qrApplyer.Close();
    qrApplyer.ParamByName("Ban").SetAsString(BAN);
    qrApplyer.Open();
    // Closes qrApplyer on each way out below, the early returns and exceptions included.
    struct Closer {
        TQuery& q;
        ~Closer() { q.Close(); }
    } closer{qrApplyer};
    qrApplyer.First();
    if (qrApplyer.Eof()) return true;
    if (qrApplyer.FieldByName("VAT_FLG_MODE")->AsString() != "1") return false;
    if (gDATAYM.size() != 5) return false;
    int month = std::atoi(gDATAYM.substr(3, 2).c_str());
    // An odd filing month has no partner before it. Stopping here also means month 1 never reaches
    // the subtraction below, which would give month 00.
    if (month % 2 == 1) return false;
    char mm[16];
    std::snprintf(mm, sizeof mm, "%02d", month - 1);
    return YYYMM == gDATAYM.substr(0, 3) + mm;
}

// Rebuilds both in-memory track lists for the current gDATAYM and makes Check5YearINVO_TRACK read
// its pairs afresh on its next call. Run it after the filing month or the track table changes.
void TdmVKR::CopyINVO2mem() {
    trackFormatsRead_ = false;
    if (imtbINVO_New && imtbINVO_New->Active()) imtbINVO_New->Close();
    if (imtbINVO_Old && imtbINVO_Old->Active()) imtbINVO_Old->Close();
    int base = YMToInt(gDATAYM);
    // The two windows overlap on purpose of no lookup: with a base of 1000 the new one holds 997
    // to 1002 and the old one 878 to 998, so rows of 997 and 998 are in both.
    struct Window {
        const char* name;
        int from, to;
        std::unique_ptr<vkr::InvoWordWindow>* target;
    } windows[] = {{"INVO_NEW", base - 3, base + 2, &imtbINVO_New},
                 {"INVO_OLD", base - 122, base - 2, &imtbINVO_Old}};
    for (auto& s : windows) {
        auto w = std::make_unique<vkr::InvoWordWindow>(s.name);
        w->Low = IntToYM(s.from);
        w->High = IntToYM(s.to);
        tbINVO_WORD.Close();
        // The index puts the rows in month order, and they are copied in that order.
        // Verify_INVOWORD relies on it when it reads the old list backwards to meet the latest
        // months first.
        tbINVO_WORD.IndexFieldNames = "INVO_YYMM;INVO_TRACK;INVO_KIND;INVO_TYPE";
        tbINVO_WORD.SetFilter("INVO_YYMM >= '" + w->Low + "' AND INVO_YYMM <= '" + w->High + "'");
        tbINVO_WORD.SetFiltered(true);
        tbINVO_WORD.Open();
        for (tbINVO_WORD.First(); !tbINVO_WORD.Eof(); tbINVO_WORD.Next())
            w->Rows.push_back({tbINVO_WORD.FieldByName("INVO_YYMM")->AsString(),
                               tbINVO_WORD.FieldByName("INVO_TRACK")->AsString(),
                               tbINVO_WORD.FieldByName("INVO_KIND")->AsString(),
                               tbINVO_WORD.FieldByName("FORMAT_CD")->AsString()});
        // The finished copy replaces the earlier one only after all rows have been read, so an
        // error during the read leaves the earlier copy in place, though closed.
        w->Open();
        tbINVO_WORD.Close();
        *s.target = std::move(w);
    }
}

// Tells whether a track is stored for a month window and format. A match moves the cursor of the
// list it was found in, so the call changes shared state as well as answering.
bool TdmVKR::Verify_INVOWORD(const std::string& track, const std::string& yearMonth,
                             const std::string& formatCode) {
    // The comparison is on text: tracks starting with a digit sort before A, and lower-case ones
    // or ZZZ sort after ZZ, so they are refused without a search.
    if (track.empty() || track < "A" || track > "ZZ") return false;
    // The window depends only on the month and the format, which a file
    // repeats on every record: each pair is worked out once.
    thread_local std::unordered_map<std::string, std::pair<std::string, std::string>> windows;
    // (a blank month stands for the filing month, which the user can change)
    const std::string key = (yearMonth.empty() ? gDATAYM : yearMonth) + '\x1F' + formatCode;
    auto known = windows.find(key);
    if (known == windows.end()) {
        std::string low, high;
        vkr::InvoWordWindowFor(yearMonth, formatCode, low, high);
        // Caps the cache at 4096 pairs. The clearing must come before the insertion, because lo
        // and hi below refer to strings held inside the map.
        if (windows.size() >= 4096) windows.clear();
        known = windows.emplace(key, std::make_pair(std::move(low), std::move(high))).first;
    }
    const std::string& lo = known->second.first;
    const std::string& hi = known->second.second;

    if (imtbINVO_New && imtbINVO_Old) {
        auto& n = *imtbINVO_New;
        if (!n.Active()) n.Open();
        // Starts at the last match, so a run of records with the same track is answered at once.
        // The cursor may equal Rows.size(), in which case this loop does nothing.
        for (size_t i = n.Cursor; i < n.Rows.size(); ++i)
            if (Matches(n.Rows[i], track, formatCode, lo, hi)) {
                n.Cursor = i;
                return true;
            }
        // The match may lie before the cursor, so the list is searched again from its first row.
        for (size_t i = 0; i < n.Rows.size(); ++i)
            if (Matches(n.Rows[i], track, formatCode, lo, hi)) {
                n.Cursor = i;
                return true;
            }
        auto& o = *imtbINVO_Old;
        if (!o.Active()) o.Open();
        for (size_t i = o.Rows.size(); i-- > 0;)
            if (Matches(o.Rows[i], track, formatCode, lo, hi)) {
                o.Cursor = i;
                return true;
            }
        // Once both copies exist, a miss in them is final and the stored table is not asked.
        return false;
    }

    // Without the in-memory copies the stored table answers.
    tbINVO_WORD.Close();
    std::string f = vkr::FilterEquals("INVO_TRACK", track) + " AND INVO_YYMM >= '" + lo +
                    "' AND INVO_YYMM <= '" + hi + "'";
    if (!formatCode.empty()) f += " AND " + vkr::FilterEquals("FORMAT_CD", formatCode);
    tbINVO_WORD.SetFilter(f);
    tbINVO_WORD.SetFiltered(true);
    tbINVO_WORD.Open();
    tbINVO_WORD.First();
    // The table stays open under this filter. Other users, CopyINVO2mem among them, close it and
    // set their own.
    return !tbINVO_WORD.Eof();
}

bool Verify_INVOWORD(const std::string& inpInvoword, const std::string& inpInvoYM,
                     const std::string& inpFormat) {
    return vkr::CreatedDM().Verify_INVOWORD(inpInvoword, inpInvoYM, inpFormat);
}

// Tells whether the track is stored with at least one format of a comma-separated list. The month
// plays no part: the whole stored table counts. The track is compared as given, while the formats
// from the list are trimmed.
bool TdmVKR::Check5YearINVO_TRACK(const std::string& track, const std::string& formatList) {
    // The stored table's pairs are read in one pass; each call is then a few
    // look-ups (the validators ask once per allowance or return record).
    if (!trackFormatsRead_) {
        // A read that broke off leaves the flag false and may leave some pairs behind, so the next
        // attempt starts from an empty set.
        trackFormats_.clear();
        TQuery q;
        q.DatabaseName = VKR_CODE;
        // Each value with a mark behind it, so that it comes back as stored,
        // trailing blanks and all, as the statement compared it.
        q.SQL.Add("SELECT DISTINCT INVO_TRACK || '.' AS T, FORMAT_CD || '.' AS F FROM VKRDB1_INVOWORD"
                  " WHERE INVO_TRACK IS NOT NULL AND FORMAT_CD IS NOT NULL");
        q.Open();
        const auto stored = [&q](const char* name) {
            std::string v = q.FieldByName(name)->AsString();
            // Takes off the mark added in the statement. The text cannot be empty here, because
            // the mark is always there once nulls are left out; without that condition pop_back
            // could meet an empty string.
            v.pop_back();
            return v;
        };
        for (q.First(); !q.Eof(); q.Next())
            trackFormats_.insert(stored("T") + '\x1F' + stored("F"));
        q.Close();
        trackFormatsRead_ = true;
    }
    std::string cur;
    // The added comma makes the last entry be looked up like the others. Quotes are dropped, so
    // '33','34' is tried as 33 and then 34, and empty entries are skipped.
    for (char c : formatList + ",") {
        if (c == ',') {
            std::string t = vkr::TrimSpaces(cur);
            if (!t.empty() && trackFormats_.count(track + '\x1F' + t)) return true;
            cur.clear();
        } else if (c != '"' && c != '\'') {
            cur += c;
        }
    }
    return false;
}

bool Check5YearINVO_TRACK(const std::string& ChkINVO_TRACK, const std::string& ChkFORMAT_CD) {
    return vkr::CreatedDM().Check5YearINVO_TRACK(ChkINVO_TRACK, ChkFORMAT_CD);
}

bool INVOisBuied(const std::string& iBan, const std::string& iFormat, const std::string& iTrack,
                 const std::string& iNoB, const std::string& iNoE) {
    TQuery& q = vkr::CreatedDM().qyInvoInBuied;
    q.Close();
    q.ParamByName("iBAN").SetAsString(iBan);
    q.ParamByName("iFORMAT").SetAsString(iFormat);
    q.ParamByName("iTRACK").SetAsString(iTrack);
    q.ParamByName("NO_B").SetAsString(iNoB);
    // A blank end number stands for a single invoice, so the start number serves as both ends.
    q.ParamByName("NO_E").SetAsString(vkr::TrimSpaces(iNoE).empty() ? iNoB : iNoE);
    q.Open();
    q.First();
    return !q.Eof();
}

// Finds a stored number range of the same taxpayer and track that overlaps the given one, and
// returns the first by serial number as text, or an empty string. Formats are compared by their
// first digit, so a new 21 clashes with a stored 25. With sType upd the row being edited is left
// out, otherwise it would clash with itself.
std::string ChkExistInvo(const std::string& inpBan, const std::string& inpTrack,
                         const std::string& inpInvoNoB, const std::string& inpInvoNoE,
                         const std::string& FormatCD, const std::string& sType, double iSerialNo) {
    std::string b = inpInvoNoB;
    std::string e = inpInvoNoE;
    // A purchase carries a count in place of the end number.
    if (!FormatCD.empty() && FormatCD[0] == '2' && !vkr::TrimSpaces(e).empty())
        e = std::to_string(vkr::StrToInt(vkr::TrimSpaces(b)) + vkr::StrToInt(vkr::TrimSpaces(e)));
    // These four formats are never reported as duplicates, whatever is stored.
    if (FormatCD == "23" || FormatCD == "24" || FormatCD == "33" || FormatCD == "34") return {};
    std::string b8 = LPad(b, 8, "0");
    std::string e8 = LPad(e, 8, "0");

    TQuery& q = vkr::CreatedDM().qyBuySaleMulti;
    std::string sql = "SELECT INVO_TRACK, INVO_B_NO, INVO_E_NO FROM VKRDB1_BUYSALE WHERE BAN = :P_BAN"
                      " AND INVO_TRACK = :P_TRACK AND FORMAT_CD LIKE :P_FORMAT AND " +
                      std::string(kOverlap);
    if (sType == "upd") sql += " AND SERIAL_NO_N7 <> :P_SERIAL";
    // Formats 37 and 38 may carry the same numbers as each other, so each leaves the other out but
    // still clashes with the remaining formats starting with 3.
    if (FormatCD == "37" || FormatCD == "38") sql += " AND FORMAT_CD <> :P_OTHER";
    sql += " ORDER BY BAN, SERIAL_NO_N7";
    SetSql(q, sql);
    q.ParamByName("P_BAN").SetAsString(inpBan);
    q.ParamByName("P_TRACK").SetAsString(inpTrack);
    q.ParamByName("P_FORMAT").SetAsString(FormatCD.substr(0, 1) + "%");
    SetOverlap(q, b8, e8);
    // The optional parameters must be bound under the same conditions that added their clauses
    // above; change both places together.
    if (sType == "upd") q.ParamByName("P_SERIAL").SetAsFloat(iSerialNo);
    if (FormatCD == "37")
        q.ParamByName("P_OTHER").SetAsString("38");
    else if (FormatCD == "38")
        q.ParamByName("P_OTHER").SetAsString("37");
    q.Open();
    std::string r = FirstRange(q);
    q.Close();
    return r;
}

// Finds an overlapping range in the named table, where LEVY_TP decides which stored rows count as
// a clash. An iSerialNo above -1 leaves that row out, for editing; pass -1 for a new row. The
// result is the first clashing range as text, or an empty string.
std::string ChkExistLevyTP(const std::string& inpDBName, const std::string& inpBan,
                           const std::string& inpTrack, const std::string& inpInvoNoB,
                           const std::string& inpInvoNoE, const std::string& inpLevyTP, double iSerialNo) {
    std::string table = CheckedTableName(inpDBName);
    std::string e = vkr::TrimSpaces(inpInvoNoE).empty() ? inpInvoNoB : inpInvoNoE;
    std::string b8 = LPad(inpInvoNoB, 8, "0");
    std::string e8 = LPad(e, 8, "0");
    // Compared after padding, so 100 and 00000100 count as one and the same number.
    bool single = b8 == e8;
    char kind = inpLevyTP.empty() ? ' ' : inpLevyTP[0];

    std::string levy;
    const char* singleRows =
        "((LEVY_TP = 'D' OR LEVY_TP = 'F') OR ((LEVY_TP = '1' OR LEVY_TP = '2' OR LEVY_TP = '3')"
        " AND (INVO_E_NO IS NULL OR TRIM(INVO_E_NO) = '' OR INVO_E_NO = INVO_B_NO)))";
    // Types 1 to 3 clash with D, and as a single number also with F. Type F clashes with D, F and
    // single-number rows of types 1 to 3. For other types no condition is added and any
    // overlapping row clashes. So type 1 for 00000100 to 00000149 ignores a stored F at 00000120,
    // while type 1 for 00000120 alone reports it.
    if (kind == '1' || kind == '2' || kind == '3')
        levy = single ? " AND (LEVY_TP = 'D' OR LEVY_TP = 'F')" : " AND LEVY_TP = 'D'";
    else if (kind == 'F')
        levy = std::string(" AND ") + singleRows;

    TQuery& q = vkr::CreatedDM().qyBuySaleMulti;
    std::string sql = "SELECT INVO_TRACK, INVO_B_NO, INVO_E_NO FROM " + table +
                      " WHERE BAN = :P_BAN AND INVO_TRACK = :P_TRACK AND " + kOverlap;
    if (iSerialNo > -1) sql += " AND SERIAL_NO_N7 <> :P_SERIAL";
    sql += levy + " ORDER BY BAN, SERIAL_NO_N7";
    SetSql(q, sql);
    q.ParamByName("P_BAN").SetAsString(inpBan);
    q.ParamByName("P_TRACK").SetAsString(inpTrack);
    SetOverlap(q, b8, e8);
    if (iSerialNo > -1) q.ParamByName("P_SERIAL").SetAsFloat(iSerialNo);
    q.Open();
    std::string r = FirstRange(q);
    q.Close();
    return r;
}

bool ChkExistCSCOLL(const std::string& inpBan, const std::string& inpCSCOLL, const std::string& FormatCD,
                    double iSerialNo) {
    TQuery& q = vkr::CreatedDM().qrBuySaleCSCOLL;
    q.Close();
    q.ParamByName("P_BAN").SetAsString(inpBan);
    q.ParamByName("P_CSCOLL").SetAsString(inpCSCOLL);
    q.ParamByName("P_FORMAT").SetAsString(FormatCD);
    q.ParamByName("P_Serial").SetAsFloat(iSerialNo);
    q.Open();
    q.First();
    bool found = !q.Eof();
    q.Close();
    return found;
}

// Looks for the same OTH_VOUCH_NO on another row of the taxpayer. FormatCD goes into LIKE
// unchanged, so the caller sets the reach: 22 finds just that format, 2% finds all that start with
// 2.
bool ChkExistUtilVehSerNum(const std::string& inpBan, const std::string& inpUtilVehSerNum,
                           const std::string& FormatCD, const std::string& sType, double iSerialNo) {
    TQuery& q = vkr::CreatedDM().qryTemp;
    std::string sql = "SELECT BAN FROM VKRDB1_BUYSALE WHERE BAN = :P_BAN AND OTH_VOUCH_NO = :P_NO"
                      " AND FORMAT_CD LIKE :P_FORMAT";
    if (sType == "upd") sql += " AND SERIAL_NO_N7 <> :P_SERIAL";
    SetSql(q, sql);
    q.ParamByName("P_BAN").SetAsString(inpBan);
    q.ParamByName("P_NO").SetAsString(inpUtilVehSerNum);
    q.ParamByName("P_FORMAT").SetAsString(FormatCD);
    if (sType == "upd") q.ParamByName("P_SERIAL").SetAsFloat(iSerialNo);
    q.Open();
    q.First();
    bool found = !q.Eof();
    q.Close();
    return found;
}

std::string ChkExistOtherSubTax(const std::string& inpBan, const std::string& inpSubTax) {
    TQuery& q = vkr::CreatedDM().qrExistSubTax;
    q.Close();
    q.ParamByName("pBAN").SetAsString(inpBan);
    q.ParamByName("pDATA_TP").SetAsString(inpSubTax);
    q.Open();
    q.First();
    // Returns the DATA_TP of the first row found, or an empty string when there is none. The query
    // stays open until the next call closes it.
    return q.Eof() ? std::string() : q.FieldByName("DATA_TP")->AsString();
}

int ChkExistRtn(const std::string& inpBan) {
    TQuery& q = vkr::CreatedDM().qyRtnTax;
    q.Close();
    q.ParamByName("pBAN").SetAsString(inpBan);
    q.Open();
    int n = CountRows(q);
    q.Close();
    return n;
}

int SameTotalPaid(const std::string& pBAN, const std::string& pTOTAL_PAID, const std::string& pDATA_TP) {
    TQuery& q = vkr::CreatedDM().qrTotalPaid;
    q.Close();
    q.ParamByName("pBAN").SetAsString(pBAN);
    q.ParamByName("pTOTAL_PAID").SetAsString(pTOTAL_PAID);
    q.ParamByName("pDATA_TP").SetAsString(pDATA_TP);
    q.Open();
    int n = CountRows(q);
    q.Close();
    return n;
}

// Deletes the first matching row and does nothing when there is none. Further matching rows would
// stay, so one call does not promise an empty result.
void delRtnMK(const std::string& inpBan, const std::string& inpTPMK) {
    TQuery& q = vkr::CreatedDM().qyRtnTaxMK;
    q.Close();
    q.ParamByName("pBAN").SetAsString(inpBan);
    q.ParamByName("pTPMK").SetAsString(inpTPMK);
    q.Open();
    q.First();
    if (!q.Eof()) q.Delete();
    q.Close();
}

// Returns the stored rate with its fraction cut off, so 12.9 gives 12, or -1 when there is no row.
// A rate of 0 is a real answer; test for -1 to learn that the row is absent.
int ChkExistDedu(const std::string& inpBan, int inpTms) {
    TQuery& q = vkr::CreatedDM().qyDedu;
    q.Close();
    q.ParamByName("BAN").SetAsString(inpBan);
    q.ParamByName("tms").SetAsSmallInt(inpTms);
    q.Open();
    q.First();
    int r = q.Eof() ? -1 : static_cast<int>(q.FieldByName("NO_CREDIT_RATE")->AsFloat());
    q.Close();
    return r;
}

// Uses the same query and key as ChkExistDedu, so it deletes the row whose rate that function
// reports.
void delDedu(const std::string& inpBan, int inpTms) {
    TQuery& q = vkr::CreatedDM().qyDedu;
    q.Close();
    q.ParamByName("BAN").SetAsString(inpBan);
    q.ParamByName("tms").SetAsSmallInt(inpTms);
    q.Open();
    q.First();
    if (!q.Eof()) q.Delete();
    q.Close();
}

namespace {

// Looks for the consolidated return ("1" with FLG_TMS 5) or the head office's
// own return ("2" with FLG_TMS 1) of a return type.
bool ReturnExists(const std::string& ban, const std::string& dataTp, bool consolidated) {
    // Replaces the statement of the shared tblTAX_RTN_T and leaves it open, so code that wants
    // another statement there must set it again.
    TQuery& q = vkr::CreatedDM().tblTAX_RTN_T;
    SetSql(q, "SELECT BAN FROM VKRDB1_TAX_RTN WHERE BAN = :pBAN AND DATA_TP = :pDATA_TP"
              " AND TOTAL_PAID_MK = :pMK AND FLG_TMS = :pTMS");
    q.ParamByName("pBAN").SetAsString(ban);
    q.ParamByName("pDATA_TP").SetAsString(dataTp);
    q.ParamByName("pMK").SetAsString(consolidated ? "1" : "2");
    q.ParamByName("pTMS").SetAsInteger(consolidated ? 5 : 1);
    q.Open();
    q.First();
    return !q.Eof();
}

} // namespace

// Names the return that is still absent: 1 for the consolidated one, 2 for the head office's own,
// or an empty string when nothing is lacking or neither flag is set. The kind given by the flag is
// looked for first. The other kind is looked for only when the first exists and the taxpayer's
// mark is 1.
std::string FnChkVKRDB1_TAX_RTN(const std::string& PsBan, const std::string& PsDATA_TP,
                                const std::string& PsApplyerTotal_Paid_Mk, bool PblTOTAL_PAID_MK_1,
                                bool PblTOTAL_PAID_MK_2) {
    if (!PblTOTAL_PAID_MK_1 && !PblTOTAL_PAID_MK_2) return {};
    bool firstConsolidated = !PblTOTAL_PAID_MK_2;
    if (!ReturnExists(PsBan, PsDATA_TP, firstConsolidated)) {
        std::string r;
        if (PblTOTAL_PAID_MK_1) r = "1";
        // When both flags are set, this later assignment wins, in step with firstConsolidated,
        // which is then false.
        if (PblTOTAL_PAID_MK_2) r = "2";
        return r;
    }
    // Here the first kind is on file, so the answers are swapped: with only the first flag set,
    // the consolidated return exists and an absent own return gives 2.
    if (PsApplyerTotal_Paid_Mk == "1" && !ReturnExists(PsBan, PsDATA_TP, !firstConsolidated)) {
        std::string r;
        if (PblTOTAL_PAID_MK_1) r = "2";
        if (PblTOTAL_PAID_MK_2) r = "1";
        return r;
    }
    return {};
}
