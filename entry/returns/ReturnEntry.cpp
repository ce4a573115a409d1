/*
 * Runs one tax return of kind 401, 403 or 404 from the entry of a BAN to its saving, deletion or
 * printing. EnterBan checks the taxpayer, settles whether a head office files the consolidated or
 * its own return, and hands over to GetData, which fills the Box vector from the stored row or
 * from statistics. The form then calls LeaveBox, DataChange and CheckField as boxes are edited,
 * and Save repeats the checks before WriteRow stores the row. The marks Consolidated, OwnReturn
 * and PaidMk, the load state RTNisLoad and the flag ReloadPending carry decisions between these
 * steps. Several values also sit in globals such as GsTPMK and gBranchBan, so a session is not
 * isolated from the rest of the program.
 */
#include "entry/returns/ReturnEntry.h"

#include "Comm/VKRU202.h"
#include "Comm/VkrCommonReturnFields.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "entry/invoices/PeriodRows.h"
#include "entry/invoices/ReturnLists.h"
#include "entry/shell/ReturnFormLayout.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMChecks.h"
#include "entry/shell/vkrDMLookups.h"
#include "entry/shell/vkrDMStat.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Process.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vkr {

namespace {

constexpr const char* kWin = "VKRWIN";
// These three values select a return wherever it is read, written or deleted. All columns are
// fetched because the boxes are later found by column name.
constexpr const char* kReturnSql = "SELECT * FROM VKRDB1_TAX_RTN WHERE TRIM(BAN) = :pBAN AND FLG_TMS = :pTMS"
                                   " AND DATA_TP = :pTP";

std::string Trim(const std::string& s) {
    return std::string(TrimChars(s, " \t\r\n"));
}

int Ask(const std::string& utf8OrBig5, TMsgDlgType type = mtConfirmation, TMsgDlgButtons b = mbYesNo) {
    return MessageDlg(utf8OrBig5, type, b, 0);
}

void Tell(const std::string& big5, TMsgDlgType type = mtInformation) {
    MessageDlg(big5, type, mbOK, 0);
}

void Warn(const std::string& big5, const char* captionUtf8) {
    MessageDlgCaption(big5, B5(captionUtf8), mtWarning, mbOK);
}

std::string KindText(int kind) {
    return std::to_string(kind);
}

// Closes the query first, so a query that was already open can be reused. A caller that wants to
// edit the row must set RequestLive before this call, as WriteRow does.
void OpenReturn(TQuery& q, const std::string& ban, int tms, int kind) {
    q.Close();
    q.DatabaseName = kWin;
    q.SQL.Clear();
    q.SQL.Add(kReturnSql);
    q.ParamByName("pBAN").SetAsString(Trim(ban));
    q.ParamByName("pTMS").SetAsInteger(tms);
    q.ParamByName("pTP").SetAsString(KindText(kind));
    q.Open();
}

// A column that does not exist and a NULL value both read as "", so callers need no separate test
// for either.
std::string FieldText(TDataSet& d, const std::string& name) {
    TField* f = d.FindField(name);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

std::string Num(Box v) {
    return std::to_string(v);
}

const std::map<int, const char*>& Hints401() {
    static const std::map<int, const char*> h = {
        {21, "公式:21=1+5+9+13-17"},
        {22, "公式:22=2+6+10+14-18"},
        {23, "公式:23=7+15-19"},
        {25, "公式:25=21+23 -> (7)=(1)+(3)"},
        {44, "公式:44=28+32+36+78-40"},
        {46, "公式:46=30+34+38+80-42"},
        {48, "公式:48>=44 "},
        {49, "公式:49>=46 "},
        {101, "公式:101=22"},
        {107, "公式:107=45+47"},
        {110, "公式:110=107+108"},
        {111, "公式:111=101-110 且不為負值"},
        {112, "當112為零時，113，114，115應均為零，當112不為零時，公式:112=110-101且不為負值"},
        {113, "公式:113=23*5%+47 "},
        {114, "稅額欄:112 欄<113 欄時，114 欄應<=112 欄，112欄>113 欄時，114 欄應<=113 欄"},
        {115, "公式:115=112-114"},
    };
    return h;
}

// Starts from the 401 hints and overwrites those that differ: 107 changes from 45+47 to 51, while
// 21 to 23 keep the 401 text. A change to a 401 hint therefore reaches the 403 too, unless it is
// listed here.
const std::map<int, const char*>& Hints403() {
    static const std::map<int, const char*> h = [] {
        std::map<int, const char*> m = Hints401();
        const std::map<int, const char*> own = {
            {24, "公式:24=4+8+12+16-20 "},
            {45, "公式:45=29+33+37+79-41 "},
            {47, "公式:47=31+35+39+81-43 "},
            {65, "公式:65=52+54+56+58+60+62-63 "},
            {66, "公式:66=53+55+57+59+61-64 "},
            {25, "公式:25=21+23+24+65 "},
            {50, "50.=(24.+65.-26.)/(25.-26.)"},
            {51, "51.= ( 45.+47. ) * ( 1-50. )"},
            {76, "公式:76=75*50<->(15)=(14)*(11)"},
            {103, "公式:103=76 "},
            {104, "公式:104=66 "},
            {106, "公式:106=101+103+104+105"},
            {107, "公式:107=51 "},
            {110, "公式:110=107+108+109 "},
            {111, "公式:111=106-110"},
            {112, "當112為零時，113，114，115應均為零，當112不為零時，公式:112=110-106"},
            {115, "公式:115=112-114 "},
        };
        for (const auto& [k, v] : own)
            m[k] = v;
        return m;
    }();
    return h;
}

const std::map<int, const char*>& Hints404() {
    static const std::map<int, const char*> h = {
        {65, "公式:65=52+54+56+58+60+62-63 "},
        {66, "公式 : 66=53+55+57+59+61-64"},
    };
    return h;
}

} // namespace

// Keys are stored in upper case by ReadApplicant, so the lookup ignores the case of the name asked
// for. An unknown column gives "" and adds nothing to the map.
std::string ApplicantRow::operator()(const std::string& column) const {
    auto it = Fields.find(UpperAscii(column));
    return it == Fields.end() ? std::string() : it->second;
}

// Copies every field into the row, so the result does not depend on where the table's cursor moves
// later. Found stays false when there is no table or no record.
ApplicantRow ReadApplicant(const std::string& ban) {
    ApplicantRow r;
    TTable* t = GetApplyer(ban);
    if (!t || t->IsEmpty()) return r;
    r.Found = true;
    for (TField* f : t->Fields())
        r.Fields[UpperAscii(f->FieldName())] = f->IsNull() ? std::string() : f->AsString();
    return r;
}

// The hints are held as UTF-8 and turned into Big5 only here; a box without a hint gives "".
std::string BoxHint(int kind, int box) {
    const auto& h = kind == 3 ? Hints403() : kind == 4 ? Hints404() : Hints401();
    auto it = h.find(box);
    return it == h.end() ? std::string() : B5(it->second);
}

std::string RightsNoteText() {
    return B5(ReturnRightsNote());
}

std::string StatementFormAddress() {
    const std::string url(TrimSpaces(ProgramConstant("STATEMENT_FORM_URL")));
    return url.rfind("https://", 0) == 0 && url.size() > 8 ? url : std::string();
}

// False can mean that no address is configured, that the user cancelled, or that the desktop could
// not open it.
bool OpenStatementForm() {
    const std::string url = StatementFormAddress();
    if (url.empty()) return false;
    if (MessageDlg(B5("將開啟網頁瀏覽器(連結至Velmora稅務入口網)，請確認網路連外線路正常。"), mtInformation,
                   mbOKCancel, 0) != mrOk)
        return false;
    return OpenWithDesktop(url);
}

// Box 82 lives at index 116 of the Box vector. GetData and WriteRow both go through this mapping;
// using it on one side only would load and save different values.
int BoxElement(int box) {
    return box == 82 ? 116 : box;
}

// Each list is built once, with its group names already in Big5, and lives until the program ends,
// so callers may keep the reference. The order of the list is also the order in which Save checks
// the boxes.
const std::vector<FormBox>& FormBoxes(int kind) {
    static const auto make = [](const std::vector<ReturnBox>& src) {
        std::vector<FormBox> out;
        for (const ReturnBox& b : src)
            out.push_back({b.Box, b.Column, B5(b.Group)});
        return out;
    };
    static const std::vector<FormBox> b401 = make(ReturnBoxes401());
    static const std::vector<FormBox> b403 = make(ReturnBoxes403());
    static const std::vector<FormBox> b404 = make(ReturnBoxes404());
    return kind == 3 ? b403 : kind == 4 ? b404 : b401;
}

// These are the boxes CheckField passes to CheckTaxRtnDatas. The 403 set extends the 401 set, so a
// box added to the 401 becomes a rule box of the 403 as well. Boxes 10 and 105 are absent because
// CheckField handles them separately.
bool IsRuleBox(int kind, int box) {
    static const std::set<int> r401 = {2,  6,  14,  18,  21,  22,  23,  25,  29,  31, 33,
                                       35, 37, 39,  79,  81,  41,  43,  44,  45,  46, 47,
                                       48, 49, 101, 107, 110, 111, 112, 113, 114, 115};
    static const std::set<int> r403 = [] {
        std::set<int> s = r401;
        for (int b : {24, 53, 55, 85, 57, 61, 64, 65, 66, 76, 103, 104, 106, 109})
            s.insert(b);
        return s;
    }();
    static const std::set<int> r404 = {53, 55, 85, 57, 59, 61, 64, 65, 66,
                                       67, 68, 69, 70, 71, 72, 74, 76, 111};
    const std::set<int>& s = kind == 3 ? r403 : kind == 4 ? r404 : r401;
    return s.count(box) > 0;
}

bool IsCheckedOnLeave(int kind, int box, bool directDeduction) {
    if (kind == 4) return IsRuleBox(4, box);
    static const std::set<int> l401 = {2,  6,  10, 14, 18, 21, 22, 23, 25, 29, 31, 33, 35,
                                       37, 39, 41, 43, 44, 45, 46, 47, 48, 49, 79, 81};
    static const std::set<int> l403 = [] {
        std::set<int> s = l401;
        for (int b : {24, 53, 55, 57, 61, 65, 66, 75, 76, 85})
            s.insert(b);
        return s;
    }();
    // Box 51 follows the ratio formula only without direct deduction, so with it the box is not
    // checked on leaving.
    if (kind == 3) return l403.count(box) > 0 || (box == 51 && !directDeduction);
    return l401.count(box) > 0;
}

// Expects a query just opened, where Eof means that no row matched. NULL numbers become 0 so that
// columns no box writes are not left NULL; in an existing row the other values stay.
void EditOrAppendZeroed(TQuery& q) {
    if (q.Eof())
        q.Append();
    else
        q.Edit();
    for (TField* f : q.Fields())
        if (f->IsNumeric() && f->IsNull()) f->SetAsInteger(0);
}

// ---------------------------------------------------------------------------

TReturnSession::TReturnSession(int kind) : Kind(kind), Box(kReturnBoxes, 0) {}

// At most one of the two flags is set, and any mark other than 1 or 2 clears both. PaidMark is the
// reverse mapping, so the two must change together.
void TReturnSession::SetTotHead(int mark) {
    Consolidated = mark == 1;
    OwnReturn = mark == 2;
    vbTotPaidMK = mark == 1;
}

std::string TReturnSession::PaidMark() const {
    return Consolidated ? "1" : OwnReturn ? "2" : "0";
}

bool TReturnSession::NoDeduCredit() const {
    return Kind != 3 || !DirectDeduction();
}

// Runs on each change of the BAN text and waits until it has 8 characters. Applicant is emptied
// first and filled again only after the basic checks pass, so a refused BAN leaves no taxpayer
// behind. The order matters: the marks set by SetTotHead decide which stored return is looked for
// further down.
TReturnSession::Step TReturnSession::EnterBan(const std::string& ban) {
    RTNisLoad = 0;
    Applicant = {};
    Declnt = {};
    Ban = ban;
    if (ban.size() != 8) return Step::Waiting;
    gBranchBan = GetChildBan(ban);
    ApplicantRow app = ReadApplicant(ban);
    // The stored return of the marks as they stand, for the declaration mark.
    std::string storedDecl;
    {
        TQuery q;
        if (!OpenOrReportOld(q)) return Step::Close;
        if (!q.Eof()) storedDecl = Trim(FieldText(q, "DECL_MK"));
    }
    IniBan = ban;
    if (!app.Found) {
        Warn(GetError("ERR2003"), "錯誤訊息");
        return Step::Refused;
    }
    const bool direct = app("DCRD_MK") == "Y";
    if (Kind != 3 && direct) {
        Warn(GetError("ERR2007"), "錯誤訊息");
        return Step::Refused;
    }
    // One declaration mark is enough, either in the basic data or in the stored return. The
    // taxpayer is refused only when both are blank.
    if (Trim(app("DECL_MK")).empty() && storedDecl.empty()) {
        Warn(B5("營業人基本資料中的申辦情形欄項尚未填寫！\r\n請填寫後再重新登錄申報書資料。"), "錯誤訊息");
        return Step::Refused;
    }
    // The 404 takes only taxpayers whose total-paid mark is "0" and whose filing mode is not "2",
    // and who have no statistics row with format code 99.
    if (Kind == 4) {
        if (app("TOTAL_PAID_MK") != "0") {
            Warn(B5("此營業人係核准合併報繳，請至403申報書登錄"), "警告訊息");
            return Step::Refused;
        }
        if (app("VAT_FLG_MODE") == "2") {
            Warn(B5("404申報書僅限按期申報之營業人使用。\r請釐正營業人基本資料！"), "警告訊息");
            return Step::Refused;
        }
        TQuery q;
        q.DatabaseName = kWin;
        q.SQL.Add("SELECT BAN FROM VKRDB2_STAT WHERE TRIM(BAN) = :pBAN AND FORMAT_CD = '99'");
        q.ParamByName("pBAN").SetAsString(ban);
        q.Open();
        if (!q.Eof()) {
            Warn(B5("404申報書不可使用T03資料。\r請釐正營業人基本資料！"), "警告訊息");
            return Step::Refused;
        }
    }
    Applicant = app;
    Declnt = {app("DECL_MK"),          app("DECLNT_IDN"),         app("DECLNT"),
              app("DECLNT_CER"),       app("DECLNT_TEL_AREA_NO"), app("DECLNT_TEL_NO"),
              app("DECLNT_TEL_EXT_NO")};
    // GsTPMK keeps the mark of the basic data, while PaidMk follows the choice made below. A head
    // office that picks its own return has GsTPMK "1" and PaidMk "2".
    GsTPMK = PaidMk = app("TOTAL_PAID_MK");
    if (Kind == 4) {
        SetTotHead(0);
    } else if (Trim(GsTPMK) == "1") {
        ItemRequest req;
        req.Caption = B5("總機構之");
        req.Prompt = B5("總機構之");
        req.Items = {B5("彙總報繳"), B5("各單位分別報繳")};
        req.Current = 0;
        std::optional<int> pick = UI().PickItem(req);
        // Closing the list without a choice counts as item 0, the consolidated filing.
        if (pick.value_or(0) == 1) {
            SetTotHead(2);
            PaidMk = "2";
        } else {
            SetTotHead(1);
            // The added "1" gives the consolidated return its own entry in the ini file, separate
            // from that of the head office's own return.
            IniBan = ban + "1";
            PaidMk = "1";
        }
    } else {
        SetTotHead(static_cast<int>(BoxValue(GsTPMK)));
    }
    // The result is the last digit of the other form, so "3" completes the message to 403. Only
    // one kind of return may exist for a taxpayer.
    const std::string other = ChkExistOtherSubTax(ban, KindText(Kind));
    if (!other.empty()) {
        Warn(B5("申報資料重複，欲修正細稅目請至 40") + other + B5(" 申報書登錄作業刪除原資料後再行新增"),
             "警告訊息");
        Applicant = {};
        return Step::Refused;
    }
    if (ChkExistRtn(ban) > 0) {
        bool changed;
        if (Kind == 4) {
            changed = SameTotalPaid(ban, "0", "4") == 0;
        } else {
            // For a mark of 0 or 2 the stored returns must carry the same mark. For mark 1 they
            // may carry 1 or 2, since a head office can file both ways, and only a stored 0 shows
            // that the mark was changed.
            const bool zeroOrTwo = GsTPMK.rfind('0', 0) == 0 || GsTPMK.rfind('2', 0) == 0;
            changed = (zeroOrTwo && SameTotalPaid(ban, GsTPMK, KindText(Kind)) == 0) ||
                      (GsTPMK == "1" && SameTotalPaid(ban, "0", KindText(Kind)) > 0);
        }
        if (changed) {
            Warn(B5("營業人基本資料檔之總繳代號已變更與原登錄之申報書資料不符！！\r\n請先至營業人基本資料登錄"
                    "作業，"
                    "將總繳代號改回原設定值，\r\n再進入申報書建檔作業將原登錄之申報書資料刪除，\r\n刪除後再設"
                    "定總繳"
                    "代號為正確值並重新登錄申報書資料。"),
                 "警告訊息");
            Applicant = {};
            return Step::Refused;
        }
    }
    bool exists;
    {
        TQuery q;
        OpenReturn(q, ban, FlgTms(), Kind);
        exists = !q.Eof();
    }
    ReloadPending = false;
    const std::string ini = "BIN\\TmpBAN.ini";
    // The ini entry is "Y" when a stored return should be offered for reloading from statistics.
    // Without it the stored return opens with no question.
    if (exists && SGINIFile(ini, "210BAN", IniBan, "", "Get") == "Y") {
        int a = Ask(B5(
            "是否由進銷資料統計帶回？\r(若選擇由進銷資料統計帶回，則將刪除舊資料。\r若選擇不更新申報書資料，"
            "則保留舊資料。\r申辦情形欄項資料將由營業人基本資料帶入。\r此資料僅供參考，尚需核對原始憑證修正"
            "相關欄位後存檔)"));
        if (a == mrYes) {
            // The stored return and schedule go only when the new return is
            // saved; leaving without saving keeps them.
            RTNisLoad = 1;
            ReloadPending = true;
        } else {
            RTNisLoad = 2;
        }
    }
    try {
        // Cleared whatever the answer was, so the same question does not come back at the next
        // entry of this BAN.
        SGINIFile(ini, "210BAN", IniBan, "N", "Set");
    } catch (const std::exception&) {
        // A missing BIN folder only means there is no flag to reset.
    }
    return GetData();
}

void TReturnSession::PrepareNew() {
    const bool haveStat = CheckTOHEAD_MK(Ban);
    // Asks only when EnterBan has not already settled the source. RTNisLoad is 0 while undecided,
    // 1 for statistics and 2 for no reload; with 2 the new return starts with all boxes at zero.
    if (haveStat && RTNisLoad == 0)
        RTNisLoad =
            Ask(B5("是否由進銷資料統計帶回？\r申辦情形欄項資料將由營業人基本資料帶入。\r(此資料僅供參考，"
                   "尚需核對原始憑證修正相關欄位後存檔)")) == mrYes
                ? 1
                : 2;
    TRtn b(kReturnBoxes, 0);
    if (haveStat && RTNisLoad == 1) {
        b = GetStat(Kind, gBranchBan, Consolidated);
        // The later code indexes boxes up to the full size, so a shorter vector from the
        // statistics is filled up with zeros.
        b.resize(kReturnBoxes, 0);
        // Totals the 401 derives from its own boxes: 21 = 1000 and 23 = 200 give 25 = 1200.
        if (Kind == 1) {
            b[25] = b[21] + b[23];
            b[107] = b[45] + b[47];
        }
        b[3] = b[11] = 0;
        if (Kind == 4)
            for (int i : {7, 15, 25, 50, 51, 104})
                b[i] = 0;
    }
    Box = b;
}

bool TReturnSession::OpenOrReportOld(TQuery& q) {
    try {
        OpenReturn(q, Ban, FlgTms(), Kind);
        return true;
    } catch (const std::exception&) {
        // On the 403 a failure to open the row is reported as a data file of an older layout.
        // Clearing Prepared lets ConfirmLeave close the form without a question. The other kinds
        // pass the exception on.
        if (Kind != 3) throw;
        Prepared = false;
        Tell(B5("所屬年月[") + gDATAYM + B5("]目錄下之資料檔檢查出為舊版本之資料檔，") + "\r" +
                 B5("請先將此所屬年月之資料檔轉換為新版本後再開啟！"),
             mtError);
        return false;
    }
}

TReturnSession::Step TReturnSession::GetData() {
    TQuery q;
    if (Kind == 3) Prepared = true;
    if (!OpenOrReportOld(q)) return Step::Close;
    Stored = !q.Eof();
    // A pending reload is treated as a new return although the old row still exists; Stored stays
    // true in that case.
    const bool fresh = !Stored || ReloadPending;
    if (fresh) {
        try {
            PrepareNew();
            // Each kind turns away statistics that belong on another form: the 401 special tax,
            // exempt sales or direct deduction, the 403 boxes 58 and 59, and the 404 any general
            // tax data. Close ends the form, while Refused only rejects this BAN.
            if (Kind == 1) {
                if (Box[65] + Box[66] != 0) {
                    Tell(B5("資料中含有特種稅額，請使用404或403申報書登入！\r或者，請至進銷資料登錄作業中釐正"
                            "進銷項資料"
                            "，\r並重新錄製媒體檔且經審核成功後再行登錄此申報書"));
                    return Step::Close;
                }
                if (Box[24] + Box[76] != 0) {
                    Tell(B5("資料中含有免稅或直接扣抵資料，請使用403申報書登入！"));
                    return Step::Refused;
                }
                Box[50] = Box[51] = 0;
            } else if (Kind == 3) {
                if (Box[58] + Box[59] > 0) {
                    Tell(B5("資料中含有非專屬本業收入之特種稅額，請使用404申報書登入！\r或者，若是您的資料中"
                            "含有一般稅額"
                            "者，請至進銷資料登錄作業中釐正進銷項資料，\r並重新錄製媒體檔且經審核成功後再行登"
                            "錄此申報書"));
                    return Step::Close;
                }
            } else if (Box[22] + Box[23] + Box[24] + Box[45] + Box[47] + Box[76] != 0) {
                Tell(B5("資料中含有非特種稅額資料，請使用401或403申報書登入！\r或者，請至進銷資料登錄作業中釐"
                        "正進銷項資料"
                        "，\r並重新錄製媒體檔且經審核成功後再行登錄此申報書"));
                return Step::Close;
            }
            // The head office's own return is filed without the tax computation, so boxes 101 to
            // 115 start at zero even when the statistics filled them.
            if (OwnReturn)
                for (int i = 101; i <= 115; ++i)
                    Box[i] = 0;
        } catch (const std::exception&) {
            // The preparation ends; the return opens with what it has.
        }
    } else {
        Box.assign(kReturnBoxes, 0);
        for (const FormBox& fb : FormBoxes(Kind))
            Box[BoxElement(fb.Box)] = BoxValue(FieldText(q, fb.Column));
    }
    // A return prepared again takes the declarant from the basic data.
    const std::string decl = Stored && !ReloadPending ? Trim(FieldText(q, "DECL_MK")) : std::string();
    // With no stored mark, Declnt keeps the basic data that EnterBan put there.
    if (decl.empty()) {
        Tell(B5("請按新增或修改，以更新申辦情形欄項資料。"));
    } else {
        const std::string tel = FieldText(q, "DECLNT_TEL");
        // The telephone column has fixed widths: area in positions 1 to 4, number in 5 to 15 and
        // extension in 16 to 20. DeclarantTel pads its parts to the same widths when saving, so
        // both must change together.
        Declnt = {decl,
                  Trim(FieldText(q, "DECLNT_IDN")),
                  Trim(FieldText(q, "DECLNT")),
                  Trim(FieldText(q, "DECLNT_CER")),
                  Trim(SubStr(tel, 1, 4)),
                  Trim(SubStr(tel, 5, 11)),
                  Trim(SubStr(tel, 16, 5))};
    }
    {
        TQuery s;
        s.DatabaseName = kWin;
        // COALESCE keeps rows without a levy type in the sum; a NULL compared with NOT IN would
        // drop them. With no matching rows the sum itself is NULL, which is read below as 0
        // invoices.
        s.SQL.Add("SELECT SUM(INVO_NUMS) AS N FROM VKRDB2_STAT WHERE TRIM(BAN) = :pBAN AND FORMAT_CD IN "
                  "('31', '32',"
                  " '35', '37') AND COALESCE(LEVY_TP, '') NOT IN ('D', 'F')");
        s.ParamByName("pBAN").SetAsString(Trim(Ban));
        s.Open();
        TField* f = s.FieldByName("N");
        InvoiceCount = f->IsNull() ? 0 : static_cast<std::int64_t>(std::llround(f->AsFloat()));
    }
    Tell(B5("目前使用的發票份數為 ") + std::to_string(InvoiceCount) + B5(" 份。請依實際") + "\r\n" +
         B5("使用份數填入申報書的發票份數欄位。") + "\r\n");
    return Step::Opened;
}

std::string TReturnSession::DeclarantTel() const {
    return RPad(Declnt[4], 4, " ") + RPad(Declnt[5], 11, " ") + RPad(Declnt[6], 5, " ");
}

std::string TReturnSession::DeclarantMarkText() const {
    if (Trim(Declnt[0]) == "1") return B5("自行申報");
    if (Trim(Declnt[0]) == "2") return B5("委託申報");
    return {};
}

// Area 02, number 1234 and extension 5 give "02-1234#5". An extension alone shows nothing.
std::string TReturnSession::DeclarantPhoneText() const {
    if (Trim(Declnt[4]).empty() && Trim(Declnt[5]).empty()) return {};
    std::string t = Trim(Declnt[4]) + "-" + Trim(Declnt[5]);
    if (!Trim(Declnt[6]).empty()) t += "#" + Trim(Declnt[6]);
    return t;
}

// ---------------------------------------------------------------------------

TRtn TReturnSession::CheckAll() {
    TRtn copy = Box;
    return CheckTaxRtnDatas(Ban, Kind, 0, copy, !OwnReturn, NoDeduCredit(), Consolidated);
}

// Checked tells that a rule applied, Error that it failed, Focus where to go back to, and Abort
// that Save must stop. A user who answers No keeps the value: Error remains set but Abort does
// not.
TReturnSession::FieldResult TReturnSession::CheckField(int box) {
    FieldResult r;
    if (box == 0) {
        r.Checked = true;
        r.Colour = {0};
        r.Error = !CheckCopies();
        if (r.Error) {
            r.Focus = 0;
            r.Abort = true;
        }
        return r;
    }
    if (box == 10 && Kind != 4) {
        r.Checked = true;
        if (!Check_SPtax(static_cast<double>(Box[9]), static_cast<double>(Box[10]), gTax[0],
                         Box10Tolerance(Consolidated))) {
            // Yes moves the focus but leaves Abort unset, so this question alone does not stop
            // Save.
            if (Ask(B5("欄") + "10" + B5(".稅額值輸入錯誤 ") + GetError("WRM1100")) == mrYes) r.Focus = 10;
        }
        return r;
    }
    if (box == 105 && Kind == 3) {
        r.Checked = true;
        std::unique_ptr<TBanRec> rec = GetBanRec(Ban);
        if (!rec) return r;
        const std::string adj = DirectDeduction() ? GetAdjuTaxA(Ban)->sAdjTax : GetAdjuTaxB(Ban)->sAdjTax;
        // The adjustment is compared only for paid marks 0 and 1. A message here sets Abort
        // without asking, so the value cannot be forced through.
        if (rec->PAID_MK == "0" || rec->PAID_MK == "1") {
            std::string msg = Check109And105WithAdjuTaxAndRefundTotal(*rec, static_cast<double>(Box[105]),
                                                                      static_cast<double>(Box[109]),
                                                                      static_cast<double>(BoxValue(adj)));
            if (!msg.empty()) {
                r.Error = true;
                r.Abort = true;
                r.Focus = 105;
                MessageDlg(msg, mtError, mbOK, 0);
            }
        }
        return r;
    }
    if (!IsRuleBox(Kind, box)) return r;
    r.Checked = true;
    TRtn copy = Box;
    TRtn errs = CheckTaxRtnDatas(Ban, Kind, box, copy, !OwnReturn, NoDeduCredit(), Consolidated);
    // The first element holds the number of the first box in error; an empty list or a leading 0
    // means that the rule holds.
    r.Error = !errs.empty() && errs[0] != 0;
    r.Colour = ColourGroup(Kind, box);
    if (r.Error && Ask(BoxHint(Kind, box) + GetError("WRM1100")) == mrYes) {
        r.Focus = box;
        // The check can report 111 or 112 while another box was asked for. The focus then goes to
        // the reported box, where the wrong amount stands.
        if (Kind != 4 && errs[0] == 111) r.Focus = 111;
        if (Kind != 4 && errs[0] == 112) r.Focus = 112;
        r.Abort = true;
    }
    return r;
}

bool TReturnSession::CheckCopies() {
    // The type is written vkr::Box because the member Box hides it inside the class. The 403 adds
    // boxes 52 and 54 to the general sales, and the 404 counts only those two.
    vkr::Box sales = Box[1] + Box[5] + Box[9];
    if (Kind == 3) sales += Box[52] + Box[54];
    if (Kind == 4) sales = Box[52] + Box[54];
    if (sales > 0 && (CopiesBlank || Box[0] == 0)) {
        // A consolidated return without statistics of its own may have sales and no invoice
        // copies.
        if (Consolidated && !hasStat(Ban)) return true;
        Tell(B5("有開立發票銷售額，但發票份數為0，\r請回原欄位修改。"), mtError);
        return false;
    }
    return true;
}

// True means that saving may go on, either because there are no errors or because the user forces
// it. Zeros after the first entry are skipped, so {25, 0, 110} names boxes 25 and 110.
bool TReturnSession::ConfirmForced(const TRtn& errors) {
    if (errors.empty() || errors[0] == 0) return true;
    std::string msg = GetError("ERR2109") + B5("是否強迫存檔？") + "\r" + B5("錯誤欄位-->");
    for (std::int64_t e : errors)
        if (e != 0) msg += B5(" 欄 ") + std::to_string(e) + ".";
    return Ask(msg) == mrYes;
}

void TReturnSession::ShowInvoiceReminder(bool) {
    if (Kind == 4) return;
    // Covers a case CheckCopies lets pass: sales only in box 23, which is built from 7, 15 and 19
    // and is not in its sum. It only informs and does not stop the save.
    if (InvoiceCount > 0 && Box[0] == 0 && Box[22] == 0 && Box[23] > 0)
        Tell(B5("提醒您，目前使用的發票份數為 ") + std::to_string(InvoiceCount) + B5(" 份。請依實際") +
             "\r\n" + B5("使用份數填入申報書的發票份數欄位。") + "\r\n");
}

// Goes from single boxes to the whole return, then the confirmation, and writes last, so a No on
// the way leaves the table untouched. The loop stops at the first box whose result has Abort set.
bool TReturnSession::Save(bool add) {
    if (!Found()) return false;
    // The field checks of the boxes, in the order of the form.
    for (const FormBox& fb : FormBoxes(Kind)) {
        // The invoice copies are left to CheckCopies below, so the user is not told twice.
        if (fb.Box == 0) continue;
        FieldResult r = CheckField(fb.Box);
        if (r.Abort) return false;
    }
    if (Kind == 4 && CopiesBlank) {
        // A box that must not be blank is never saved blank.
        MessageDlg(B5("[發票份數]不可為空白, 請重新輸入！"), mtError, mbOK, 0);
        return false;
    }
    if (!CheckCopies()) return false;
    // A new return is checked as a whole before the confirmation as well as after it; an update
    // only after it.
    if (add && !ConfirmForced(CheckAll())) return false;
    if (Ask(add ? B5("您確定要新增資料嗎?") : B5("您確定要修改資料嗎?")) != mrYes) return false;
    const bool forced = ConfirmForced(CheckAll());
    ShowInvoiceReminder(forced);
    if (!forced) return false;
    // WriteRow stores PaidMk and also deletes by it, so it is brought in line with the flags
    // first.
    PaidMk = PaidMark();
    if (Kind != 4 && SmallRefund(Box[114])) {
        if (Ask(B5("因本期申報應退金額在200元（含）以下，如欲將\r退稅金額申報至本期(月)"
                   "累積留抵稅額（115）欄請按「Yes(確定)"
                   "」\r，欲直接退稅者，請按「No(取消)」將退稅金額填入本期(月)應退稅額\r(114)欄。")) ==
            mrYes) {
            // Yes carries the refund forward: with 112 and 114 both at 150, 115 becomes 150 and
            // 114 becomes 0. No leaves the boxes as entered.
            Box[115] = Box[112];
            Box[114] = 0;
        }
    }
    if (!WriteRow()) return false;
    Tell(B5("存檔成功!!"));
    return true;
}

bool TReturnSession::WriteRow() {
    try {
        PeriodTransaction tx;
        // The old schedule and return are removed in the same transaction that writes the new row.
        // They must go before the query opens, or it would find the old row and edit it instead of
        // appending.
        if (ReloadPending) {
            delDedu(Ban, FlgTms());
            delRtnMK(Ban, PaidMk);
        }
        TQuery q;
        q.RequestLive = true;
        OpenReturn(q, Ban, FlgTms(), Kind);
        EditOrAppendZeroed(q);
        // The box values go in first and the key and taxpayer columns after them, so the fixed
        // values set later take precedence.
        for (const FormBox& fb : FormBoxes(Kind))
            q.FieldByName(fb.Column)->SetAsInteger(Box[BoxElement(fb.Box)]);
        q.FieldByName("BAN")->SetAsString(Ban);
        q.FieldByName("DATA_YYMM_X5")->SetAsString(gDATAYM);
        q.FieldByName("DATA_TP")->SetAsString(KindText(Kind));
        q.FieldByName("TOTAL_PAID_MK")->SetAsString(PaidMk);
        q.FieldByName("FLG_TMS")->SetAsInteger(FlgTms());
        q.FieldByName("VAT_LOSN_X9")->SetAsString(Applicant("VAT_LOSN_X9"));
        q.FieldByName("VAT_FLG_MODE")->SetAsString(Applicant("VAT_FLG_MODE"));
        q.FieldByName("HSN_CD")->SetAsString(Applicant("HSN_CD"));
        q.FieldByName("DECL_MK")->SetAsString(Declnt[0]);
        q.FieldByName("DECLNT_IDN")->SetAsString(Declnt[1]);
        q.FieldByName("DECLNT")->SetAsString(Declnt[2]);
        q.FieldByName("DECLNT_CER")->SetAsString(Declnt[3]);
        q.FieldByName("DECLNT_TEL")->SetAsString(DeclarantTel());
        // Comes after the box loop on purpose, because it replaces what the loop may have put in
        // these columns.
        if (Kind == 4 && PaidMk == "0") {
            q.FieldByName("SP_TAX_TOT1")->SetAsInteger(0);
            q.FieldByName("TOT_S10")->SetAsInteger(0);
        }
        q.Post();
        tx.Commit();
    } catch (const std::exception& e) {
        std::string m = ExceptionMessage(e);
        // A duplicate key gets its own message, which tells the user to update the existing
        // return; other errors show their own text.
        if (m.find("Key violation") != std::string::npos)
            MessageDlg(B5("鍵值重複.\r此筆資料可能已經存在,\r請用修改方式異動資料"), mtError, mbOK, 0);
        else
            MessageDlg(m, mtError, mbOK, 0);
        return false;
    }
    // Set only after the commit. A failed write keeps ReloadPending, so the next attempt still
    // removes the old rows.
    Stored = true;
    ReloadPending = false;
    return true;
}

// A head office can have two returns, the consolidated one and its own. After one is saved this
// switches to the other, and it stops offering once two exist.
bool TReturnSession::OfferSecondReturn() {
    if (Kind == 4 || !Valid_Paid(Ban) || ChkExistRtn(Ban) >= 2) return false;
    if (Ask(B5("營業人總機構申報書已登錄一份完竣，是否繼續新增另一份申報書？")) != mrYes) return false;
    SetTotHead(PaidMk == "1" ? 2 : 1);
    PaidMk = PaidMark();
    // Resets the earlier answer, so PrepareNew asks again about the statistics for the second
    // return.
    RTNisLoad = 0;
    GetData();
    return true;
}

// Removes only the row with the current filing-times code and kind, so a head office's other
// return stays. The boxes are cleared afterwards because the form remains open.
bool TReturnSession::Delete() {
    if (!Found() || !Stored) return false;
    if (Ask(B5("您確定要刪除資料嗎?")) != mrYes) return false;
    TQuery q;
    q.DatabaseName = kWin;
    q.SQL.Add("DELETE FROM VKRDB1_TAX_RTN WHERE TRIM(BAN) = :pBAN AND FLG_TMS = :pTMS AND DATA_TP = :pTP");
    q.ParamByName("pBAN").SetAsString(Trim(Ban));
    q.ParamByName("pTMS").SetAsInteger(FlgTms());
    q.ParamByName("pTP").SetAsString(KindText(Kind));
    q.ExecSQL();
    Stored = false;
    Tell(B5("資料已經刪除!"));
    // A result of -1 means that there is no schedule. The question comes after the return is gone,
    // so declining it keeps the schedule on its own.
    if (Kind == 3 && ChkExistDedu(Ban, FlgTms()) != -1 &&
        Ask(B5("是否一併刪除直接扣抵附表檔？"), mtConfirmation, mbYes | mbCancel) == mrYes)
        delDedu(Ban, FlgTms());
    Box.assign(kReturnBoxes, 0);
    return true;
}

// True lets the form close. A 403 with direct deduction but no schedule gets only the question
// about the schedule, which takes the place of the checks for missing returns.
bool TReturnSession::ConfirmLeave() {
    if (Kind == 3 && !Prepared) return true;
    if (Kind == 3 && Found() && DirectDeduction() && ChkExistDedu(Ban, FlgTms()) < 0)
        return Ask(B5("附表檔尚未建立，是否確定離開？")) == mrYes;
    std::string r = Found() ? FnChkVKRDB1_TAX_RTN(Ban, KindText(Kind), GsTPMK, OwnReturn, Consolidated) : "";
    const std::string tail = B5("\r資料尚未存檔, 請先按新增或修改鍵存檔後再離開!");
    std::string text;
    if (r == "1")
        text = (Kind == 3 ? B5("總機構彙總報繳之申報書尚未新增, 是否要離開？")
                          : B5("總機構彙總報繳案之申報書尚未新增, 是否要離開？")) +
               tail;
    else if (r == "2")
        text = B5("總機構本身之申報書尚未新增, 是否要離開？") + tail;
    else
        text = B5("是否確認離開？") + tail;
    return Ask(text, mtConfirmation, mbYes | mbCancel) == mrYes;
}

bool TReturnSession::HasPrintRows() {
    TQuery q;
    q.DatabaseName = kWin;
    // The filing-times code is left out, so either return of a head office is enough to print.
    q.SQL.Add("SELECT BAN FROM VKRDB1_TAX_RTN WHERE DATA_TP = :pTP AND TRIM(BAN) = :pBAN");
    q.ParamByName("pTP").SetAsString(KindText(Kind));
    q.ParamByName("pBAN").SetAsString(Trim(Ban));
    q.Open();
    if (q.Eof()) {
        Tell(B5("查無列印資料"));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

TReturnSession::FieldResult TReturnSession::LeaveBox(int box) {
    FieldResult r;
    if (Kind == 4) return r;
    if (box == 108) {
        if (Ask(B5("修改上期(月)累積留抵稅額值，系統將重新計算欄位編號110,111,112,114,115值。")) == mrYes) {
            // The calculation routines work on text cells, so the boxes they use are copied into a
            // map and all copied back afterwards. A box they need must be listed here, or it would
            // reach them empty.
            std::map<int, TBoxValue> t;
            for (int i : {23, 47, 101, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115})
                t[i].SetText(Num(Box[i]));
            if (Kind == 1)
                CalcFieldFor401(t[101], t[107], t[108], t[110], t[111], t[112], t[113], t[114], t[115], t[23],
                                t[47]);
            else
                CalcFieldFor403(t[106], t[107], t[108], t[109], t[110], t[111], t[112], t[113], t[114],
                                t[115], t[23], t[47]);
            for (auto& [i, v] : t)
                Box[i] = BoxValue(v.Text());
        }
        Tell(B5("請記得按『修改』或『新增』鍵，才能更改成功"));
        return r;
    }
    if (box == 110) {
        // The 401 has no box 106, so its payable tax is taken directly from 101.
        Leave110(Box, Kind == 1 ? 101 : 106);
        return r;
    }
    if (box == 112 || box == 113) {
        Leave112Or113(Box, box, gTax[5]);
        return r;
    }
    if (Kind != 3) return r;
    if (box == 26) {
        Tell(B5("修改土地銷售額欄位，系統將重新計算\r\n欄位編號50、51、107、110、112、113、114及115值"));
        Box[50] = NonCreditRate(Box[24], Box[65], Box[26], Box[25]);
        // For box 50 this call only refreshes 106. The call for 51 then compares that current 106
        // with the new 110, so the order of these four lines must stay.
        DataChange(50);
        Box[51] = DeductibleInputTax(Box[45], Box[47], Box[50]);
        DataChange(51);
        return r;
    }
    if (box == 50) {
        r.Checked = true;
        TRtn copy = Box;
        TRtn errs = CheckTaxRtnDatas(Ban, Kind, 50, copy, !OwnReturn, NoDeduCredit(), Consolidated);
        if (!errs.empty() && errs[0] != 0) {
            r.Error = true;
            r.Colour = ColourGroup(3, 50);
            if (Ask(B5("公式:50=( (4)+(5)-(8) )/( (7)-(8) ) ") + GetError("WRM1100")) == mrYes) r.Focus = 50;
        }
        return r;
    }
    if (box == 51) {
        Tell(B5("修改得扣抵之進項稅額，系統將重新計算\r\n欄位編號107、110、112、113、114及115值"));
        // With direct deduction box 51 does not follow the ratio of box 50, so the formula below
        // is not applied.
        if (DirectDeduction()) return r;
        r.Checked = true;
        r.Colour = ColourGroup(3, 51);
        r.Error = Box[51] != DeductibleInputTax(Box[45], Box[47], Box[50]);
        if (r.Error && Ask(B5("公式:51=( (9)+(10) X (1- (11)) ) ") + GetError("WRM1100")) == mrYes)
            r.Focus = 51;
        return r;
    }
    if (box == 75 && !DirectDeduction()) {
        r.Checked = true;
        if (!ForeignServiceTaxInRange(Box[74], Box[75], gTax[4], gTax[5]) &&
            Ask(B5("欄 ") + "75" + B5(".稅額值輸入錯誤，") + B5("是否回原欄位修改?")) == mrYes)
            r.Focus = 75;
        return r;
    }
    return r;
}

void TReturnSession::DataChange(int box) {
    // DataChange403 skips its work when OwnReturn is set, since that return has no tax
    // computation.
    if (Kind != 3) return;
    DataChange403(Box, box, OwnReturn, gTax[5]);
}

// ---------------------------------------------------------------------------

void TReturnSession::PrepareSchedule1() {
    // A row that already exists is never replaced here, which also keeps the insert from adding a
    // second row for the same key.
    if (ChkExistDedu(Ban, FlgTms()) >= 0) return;
    if (MessageDlgCaption(B5("是否將直接扣抵資料帶入附表檔?"), B5("確認訊息"), mtInformation, mbYesNo) !=
        mrYes)
        return;
    TQuery q;
    q.DatabaseName = kWin;
    q.SQL.Add(
        "INSERT INTO VKRDB1_DEDUCT (BAN, FLG_TMS, DATA_YYMM_X5, VAT_LOSN_X9, NO_CREDIT_RATE, INVO_PE_TAX,"
        " INVO_FA_TAX, CV3_PE_TAX, CV3_FA_TAX, OTH_PE_TAX, OTH_FA_TAX, CS_COLL_PE_TAX, CS_COLL_FA_TAX,"
        " RTN_PE_TAX, RTN_FA_TAX, PE_TAX_TOT, FA_TAX_TOT) VALUES (:b, :t, :ym, :losn, :r, :b29, :b31, :b33,"
        " :b35, :b37, :b39, :b79, :b81, :b41, :b43, :b45, :b47)");
    q.ParamByName("b").SetAsString(Ban);
    q.ParamByName("t").SetAsInteger(FlgTms());
    q.ParamByName("ym").SetAsString(gDATAYM);
    q.ParamByName("losn").SetAsString(Applicant("VAT_LOSN_X9"));
    q.ParamByName("r").SetAsInteger(Box[50]);
    // The parameter names are built from the box numbers, so this list and the VALUES part of the
    // statement must name the same boxes. Box 50 is stored as the ratio.
    for (int b : {29, 31, 33, 35, 37, 39, 79, 81, 41, 43, 45, 47})
        q.ParamByName("b" + std::to_string(b)).SetAsInteger(Box[b]);
    q.ExecSQL();
}

// Overwrites boxes 74 to 76 from the schedule row. The tax in 75 is not read but computed from the
// amount at gTax[0]; 76 is the payable tax as stored.
void TReturnSession::BringBackSchedule2() {
    if (MessageDlgCaption(B5("是否帶回直接扣抵資料?"), B5("確認訊息"), mtConfirmation, mbYesNo) != mrYes)
        return;
    TQuery q;
    q.DatabaseName = kWin;
    q.SQL.Add("SELECT IM_SERV_PRS_AMT, IM_SRV_PYBL_TAX FROM VKRDB1_DEDUCT WHERE TRIM(BAN) = :BAN AND FLG_TMS "
              "= :TMS");
    q.ParamByName("BAN").SetAsString(Trim(Ban));
    q.ParamByName("TMS").SetAsInteger(FlgTms());
    q.Open();
    if (q.Eof()) {
        Tell(B5("無符合資料"));
        return;
    }
    const double amt = q.FieldByName("IM_SERV_PRS_AMT")->AsFloat();
    Box[74] = static_cast<vkr::Box>(amt);
    Box[75] = NewRound(amt * gTax[0]);
    Box[76] = static_cast<vkr::Box>(q.FieldByName("IM_SRV_PYBL_TAX")->AsFloat());
}

// Gives 'A' with direct deduction, 'B' without, and 0 when the taxpayer or the mark is missing.
// TransferAdjustment does nothing on 0.
char TReturnSession::AdjustmentKind() const {
    std::unique_ptr<TBanRec> rec = GetBanRec(Ban);
    if (!rec) return 0;
    if (rec->DCRD_MK == "N") return 'B';
    if (rec->DCRD_MK == "Y") return 'A';
    return 0;
}

double TReturnSession::RefundTotal() const {
    TQuery q;
    q.DatabaseName = kWin;
    q.SQL.Add("SELECT REFUND_TOTAL FROM VKRDB2_STAT WHERE TRIM(BAN) = :pBAN AND FORMAT_CD = '98' AND LEVY_TP "
              "= '1'");
    q.ParamByName("pBAN").SetAsString(Trim(Ban));
    q.Open();
    if (q.Eof() || q.FieldByName("REFUND_TOTAL")->IsNull()) return 0;
    return q.FieldByName("REFUND_TOTAL")->AsFloat();
}

// Moves the stored adjustment into box 105 when it is 0 or more, and into 109 when it is negative.
// The old texts are the values before the transfer; if the box ends up the same, there is no
// question and no recomputation.
void TReturnSession::TransferAdjustment(const std::string& old105, const std::string& old109) {
    const char kind = AdjustmentKind();
    if (!kind) return;
    const double refund = RefundTotal();
    const std::string sAdj = kind == 'B' ? GetAdjuTaxB(Ban)->sAdjTax : GetAdjuTaxA(Ban)->sAdjTax;
    const vkr::Box adj = BoxValue(sAdj);
    // The Calc functions add up 107 to 109 themselves and do not read box 110. Without with110
    // that box therefore keeps its value while 111, 112, 114 and 115 are still renewed.
    auto recompute = [this](bool with110) {
        Box[106] = FnPlus101And103And104And105(Box);
        if (with110) Box[110] = Calc110(Box);
        const vkr::Box c111 = Calc111(Box), c112 = Calc112(Box), c114 = Calc114(Box), c115 = Calc115(Box);
        Box[111] = c111;
        Box[112] = c112;
        Box[114] = c114;
        Box[115] = c115;
    };
    if (adj >= 0) {
        if (Ask(B5("調整稅額為正值，是否帶至申報書105欄？")) != mrYes) return;
        Box[105] = adj;
        Box[109] = static_cast<vkr::Box>(refund);
        if (Num(Box[105]) == Trim(old105)) return;
        const std::string q = kind == 'B'
                                  ? B5("修改 中途歇業 / 年底調整補徵應繳稅額，是否需要\r\n自動計算欄位編號 "
                                       "106, 110, 111, 112, 114, "
                                       "115 值。")
                                  : B5("修改 中途歇業 / 年底調整補徵應繳稅額，是否需要\r\n自動計算欄位編號 "
                                       "106, 111, 112, 114, 115 值。");
        if (Ask(q) == mrYes) recompute(kind == 'B');
    } else {
        if (Ask(B5("調整稅額為負值，是否帶至申報書109欄？")) != mrYes) return;
        Box[105] = 0;
        // The amount is stored as a positive credit together with the refund total: an adjustment
        // of -300 and a refund of 100 give 109 = 400. Box 105 is cleared so that the adjustment
        // does not count on both sides.
        Box[109] = static_cast<vkr::Box>(std::llabs(adj) + refund);
        if (Num(Box[109]) == Trim(old109)) return;
        const std::string q = kind == 'B'
                                  ? B5("修改中途歇業或年底調整補徵應退稅額，是否\r\n需要自動計算欄位編號 "
                                       "110, 111, 112, 114,\r\n "
                                       "115 值。")
                                  : B5("修改 中途歇業或年底調整補徵應退稅額，是否\r\n需要自動計算欄位編號 "
                                       "110, 111, 112, 114,\r\n115 "
                                       "值。");
        if (Ask(q) == mrYes) recompute(true);
    }
}

} // namespace vkr
