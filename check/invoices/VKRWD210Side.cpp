// The side files of the purchase and sale check: the used-car vouchers
// (.T03), tied to the sales of the .TXT, and the court-auction vouchers
// (.T09), each with its own error list.

#include "check/invoices/CheckFiles.h"
#include "check/invoices/VKRWD210.h"

#include "Comm/VKRWU201.h"
#include "Comm/VkrCommon.h"
#include "check/shell/VKRWSWait.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"

#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace chk {

namespace {

// Forces a field to exactly w bytes: longer text loses its tail, shorter text is filled with
// blanks. Cut("ABC", 5) gives "ABC" and two blanks. The lists depend on this for their columns and
// fixed record lengths, and the width counts bytes, so a Big5 character takes two.
std::string Cut(std::string s, size_t w) {
    s = s.substr(0, w);
    s.resize(w, ' ');
    return s;
}

// Text that does not parse as a plain number, a blank field included, counts as zero, so one bad
// amount cannot stop the totals. Telling a bad amount from a real zero is left to the error codes.
double Num(const std::string& s) {
    double v = 0;
    return vkr::ReadPlainNumber(vkr::TrimBlanks(s), v) ? v : 0.0;
}

// Turns a comma list of error codes back into numbers. Blank items are skipped, so the trailing
// comma in "-28,-3," adds nothing and the result is -28 and -3. An item that is no number becomes
// 0, which the weight functions treat as no error.
std::vector<std::int64_t> Codes(const std::string& list) {
    std::vector<std::int64_t> out;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        const std::string t = vkr::TrimBlanks(list.substr(pos, end - pos));
        if (!t.empty()) {
            try {
                out.push_back(std::stoll(t));
            } catch (...) {
                out.push_back(0);
            }
        }
        pos = end + 1;
    }
    return out;
}

// The county-code question of a side file, asked once; true when the
// records are to be updated.
struct CountyQuestion {
    // The answer lives in the object, so a check declares one instance before its record loop.
    // Declared inside the loop it would ask again for each old record.
    enum { NotAsked, Yes, No } state = NotAsked;
    bool Update(const std::string& question) {
        // Any reply but Yes, closing the box included, is kept as No, and the remaining records
        // then stay as they are without another question.
        if (state == NotAsked)
            state = MessageDlgCaption(question, vkr::B5("資料更新"), mtWarning, mbYesNo) == mrYes ? Yes : No;
        return state == Yes;
    }
};

// Looks at the first byte alone, the county code of both record layouts. An empty line is refused
// first, since line[0] is read next and the callers overwrite that byte.
bool OldCounty(const std::string& line) {
    return !line.empty() && (line[0] == 'L' || line[0] == 'R' || line[0] == 'S');
}

// Returns area number, number and extension as one string, with the "#" present even when the
// extension is blank. The company name comes back through the name parameter, which is left
// untouched when the BAN has no row.
std::string Phone(const std::string& ban, std::string& name) {
    vkr::PrintRows rows = vkr::SelectRows("VKRCODE",
                                          "SELECT AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO, "
                                          "BAN_NM_X30 FROM VKRDB1_APPLYER WHERE BAN = :p0",
                                          {ban});
    if (rows.empty()) return {};
    name = rows.Get(0, "BAN_NM_X30");
    return rows.Get(0, "AGENT_TEL_AREA_NO") + rows.Get(0, "AGENT_TEL_NO") + "#" +
           rows.Get(0, "AGENT_TEL_EXT_NO");
}

// ---- the used-car list ---------------------------------------------------------

enum T03Col {
    mcHSN_CD,
    mcVAT_LOSN,
    mcSEQ_NO,
    mcDATA_YM,
    mcINVO_TRACK_NO,
    mcINVO_DATE,
    mcSALE_AMT,
    mcO_C_OWNER_BAN,
    mcBUY_DATE,
    mcBUYER_AMT,
    mcPRS_AMT,
    mcPT_CRD_PURCHS,
    mcVOUCH_TP,
    mcCAR_TYPE,
    mcPLACE_NO_N4,
    mcSPACE,
    kT03Cols
};
// The widths add up to 183, which is kT03Text. Free text lines are padded to that constant, so
// changing a width means changing it too, or the two kinds of line differ in length.
constexpr size_t kT03Width[kT03Cols] = {6, 12, 9, 8, 14, 9, 14, 14, 9, 14, 14, 14, 22, 6, 8, 10};
constexpr size_t kT03Text = 183;

// The record's slices (0-based offset, width).
struct S {
    size_t p, n;
};
// The slices follow each other without a gap: kHSN takes byte 0, kLOSN bytes 1 to 9, kSEQ starts
// at 10, and kCTYPE ends the record at 168, the length CheckMOTOFile asks ChkFileLength for.
// Moving one field shifts all those after it.
constexpr S kHSN{0, 1}, kLOSN{1, 9}, kSEQ{10, 7}, kYM{17, 5}, kSELLER{22, 8}, kTRACKNO{30, 10}, kCAR{40, 10},
    kIDATE{50, 7}, kSAMT{57, 12}, kSTAX{69, 12}, kOWNER{81, 10}, kBDATE{91, 7}, kBAMT{98, 12}, kPAMT{110, 12},
    kPTAX{122, 12}, kPTCRD{134, 12}, kVTP{146, 1}, kVNM{147, 20}, kCTYPE{167, 1};

std::string F(const std::string& l, S s) {
    return Slice(l, s.p, s.n);
}

// One print line held as separate columns, so that marks can be added to a column before Record
// fixes the widths.
struct MotoLine {
    std::array<std::string, kT03Cols> c;
    std::string enter = "\r\n";
    // Joins the columns at their set widths and adds a two-byte ending, 183 + 2 = 185 bytes,
    // whatever the columns hold. Text too long for its column is cut here without notice.
    std::string Record() const {
        std::string out;
        for (int i = 0; i < kT03Cols; ++i)
            out += Cut(c[static_cast<size_t>(i)], kT03Width[i]);
        return out + Cut(enter, 2);
    }
    // Puts the mark in front of the column text and shifts the text right by one. Several codes
    // can point at one column, such as -9 and -10 on the invoice number, so a column that already
    // starts with this mark is left alone. Record fields are narrower than their columns, a
    // 12-byte amount in 14 for example, so the mark does not push out their last byte.
    void Mark(int col, char m = '*') {
        std::string& t = c[static_cast<size_t>(col)];
        const std::string trimmed = vkr::TrimBlanks(t);
        if (!trimmed.empty() && trimmed[0] == m) return;
        t = std::string(1, m) + t;
    }
};

// Gives free text the same 185 bytes as MotoLine::Record, so headings and data lines share one
// record length.
std::string WholeT03(const std::string& text, const std::string& enter) {
    return Cut(text, kT03Text) + Cut(enter, 2);
}

// The weight of a used-car code and its marks on line 1 or 2.
std::int64_t MotoWeight(std::int64_t code, int line, MotoLine& l) {
    struct W {
        int code;
        int c1a, c1b, c2;
        std::int64_t w;
    };
    // Most weights are the code times 100, so one error outweighs several warnings: -28 gives
    // -2800, while the warning -55 gives only +55. The sign decides whether CheckMOTOFile keeps
    // the statistics, so turning an error into a warning means changing w and not just the mark.
    static const W kTable[] = {
        {-2, mcVAT_LOSN, -1, -1, -200},
        {-3, mcSEQ_NO, -1, -1, -300},
        {-4, mcDATA_YM, -1, -1, -400},
        {-5, -1, -1, mcVAT_LOSN, -500},
        {-9, mcINVO_TRACK_NO, -1, -1, -900},
        {-10, mcINVO_TRACK_NO, -1, -1, -1000},
        {-28, mcSALE_AMT, -1, -1, -2800},
        {-29, -1, -1, mcSALE_AMT, -2900},
        {-36, mcINVO_DATE, mcBUY_DATE, -1, -3600},
        {-37, -1, -1, mcINVO_TRACK_NO, -3700},
        {-38, mcINVO_DATE, -1, -1, -3800},
        {-39, mcO_C_OWNER_BAN, -1, -1, -3900},
        {-41, mcBUY_DATE, -1, -1, -4100},
        {-42, mcBUYER_AMT, -1, -1, -4200},
        {-43, mcPRS_AMT, -1, -1, -4300},
        {-44, -1, -1, mcPRS_AMT, -4400},
        {-45, mcPT_CRD_PURCHS, -1, -1, -4500},
        {-46, mcVOUCH_TP, -1, -1, -4600},
        {-47, -1, -1, mcVOUCH_TP, -4700},
        {-48, mcHSN_CD, -1, -1, -4800},
        {-49, -1, -1, mcSALE_AMT, 49},
        {-50, mcPRS_AMT, -1, -1, 50},
        {-51, -1, -1, mcPRS_AMT, 51},
        {-52, mcPT_CRD_PURCHS, -1, -1, 52},
        {-53, mcSPACE, -1, -1, -5300},
        {-54, mcSPACE, -1, -1, 54},
        {-55, mcSPACE, -1, -1, 55},
        {-56, -1, -1, mcINVO_TRACK_NO, 56},
        {-57, mcO_C_OWNER_BAN, -1, -1, 57},
        {-58, mcCAR_TYPE, -1, mcCAR_TYPE, -5800},
    };
    if (code == 0) return 0;
    for (const W& w : kTable) {
        if (w.code != code) continue;
        // The last column carries '+' instead of '*': it stands for a mismatch with the sales, not
        // for a wrong field, and the notes at the foot of the list explain both signs.
        auto mark = [&](int col) {
            if (col >= 0) l.Mark(col, col == mcSPACE ? '+' : '*');
        };
        if (line == 1) {
            mark(w.c1a);
            mark(w.c1b);
        } else {
            mark(w.c2);
        }
        return w.w;
    }
    // An unlisted code weighs its own value and marks no column. A negative one therefore still
    // puts the record on the list and counts as an error.
    return code;
}

// Names the codes whose c2 column is set in MotoWeight's table. The two must be kept in step: a
// code with a c2 missing here would never get its mark on the second print line.
bool SecondLineCode(std::int64_t c) {
    return c == -5 || c == -47 || c == -29 || c == -44 || c == -51 || c == -49 || c == -37 || c == -56 ||
           c == -58;
}

} // namespace

// ---- used-car vouchers ------------------------------------------------------------

bool TDMVKRWD210::CheckMOTOFile(const std::string& APath, const std::string& ABan, TBanRec& aBanSet) {
    const std::string file = vkr::ResolveNoCase(vkr::PathJoin(APath, ABan + ".T03"));
    bool result = false;
    long double allErr = 0;
    int ErrCount = 0, PrintCount = 0, Page_No = 0;
    CanInsertDB = true;
    // Set to the company's own number on each call, so a list left by an earlier check is not
    // carried over. A head office then gets the list from GetChildBanLosn.
    gBranchBan = {ABan};
    TArrayString BranchLosn{aBanSet.LOSN};
    gApplyByMonth = aBanSet.APPY_MK == "2";
    if (aBanSet.TOHEAD_MK == "Y") gBranchBan = GetChildBanLosn(ABan, BranchLosn);
    // A wrong record length ends the check before the earlier error list is deleted. The fixed
    // slices would read the wrong bytes from such a file, so no record is looked at, and the
    // stored statistics are dropped.
    if (!ChkFileLength(file, 168)) {
        deleteDB_STAT();
        return false;
    }
    const std::string stem = gDefault + ABan + "_T03";
    deleteErrLog(stem);
    std::ofstream out;
    try {
        std::vector<std::string> lines = ReadRecordLines(file);
        out.open(stem + ".ERR", std::ios::binary | std::ios::trunc);
        if (!out) throw Exception(vkr::B5("無法開啟指定的檔案"));

        // The sales of the .TXT the vouchers belong to, by seller and track.
        struct Sale {
            // b and e are the first and last invoice number of the sale. An empty e means a single
            // invoice.
            std::string ban, track, b, e;
            double amt = 0, tax = 0;
        };
        std::vector<Sale> sales;
        {
            vkr::PrintRows rows = vkr::SelectRows(
                "VKRWIN",
                "SELECT BAN, INVO_TRACK, INVO_B_NO, INVO_E_NO, SALE_AMT, BUSI_TAX_N10 FROM VKRDB1_TXTTP", {});
            for (size_t i = 0; i < rows.size(); ++i)
                sales.push_back({rows.Get(i, "BAN"), rows.Get(i, "INVO_TRACK"), rows.Get(i, "INVO_B_NO"),
                                 rows.Get(i, "INVO_E_NO"), rows.Num(i, "SALE_AMT"),
                                 rows.Num(i, "BUSI_TAX_N10")});
        }
        // Two indexes over sales: exact is keyed by seller, track and first number, ranges by
        // seller and track for the sales that have an end number. Both hold positions in sales,
        // which therefore must not be reordered or shortened afterwards.
        std::unordered_map<std::string, std::vector<size_t>> exact, ranges;
        for (size_t i = 0; i < sales.size(); ++i) {
            const std::string k = sales[i].ban + "|" + sales[i].track;
            exact[k + "|" + sales[i].b].push_back(i);
            if (!sales[i].e.empty()) ranges[k].push_back(i);
        }
        // Finds the sales an invoice number belongs to. For a sale from 00000001 to 00000050,
        // number 00000001 comes from the exact index and 00000020 from the range. The range test
        // skips a sale whose first number equals the one sought, or it would be returned twice.
        // Numbers are compared as text, which gives numeric order as long as they have the same
        // count of digits.
        auto matches = [&](const std::string& ban, const std::string& track, const std::string& no) {
            std::vector<size_t> m;
            const std::string k = ban + "|" + track;
            if (auto it = exact.find(k + "|" + no); it != exact.end()) m = it->second;
            if (auto it = ranges.find(k); it != ranges.end())
                for (size_t i : it->second)
                    if (sales[i].b != no && sales[i].b <= no && no <= sales[i].e) m.push_back(i);
            return m;
        };

        // The blank and void invoices of the .TXT (levy type D or F).
        std::unordered_set<std::string> voided;
        const std::string txt = vkr::FindFileNoCase(vkr::PathJoin(APath, ABan + ".txt"));
        if (!txt.empty()) {
            std::string t;
            if (ReadBytes(txt, t))
                for (const std::string& l : vkr::SplitTextLines(t)) {
                    const std::string levy = vkr::TrimBlanks(Slice(l, 61, 1));
                    if (levy == "D" || levy == "F") voided.insert(Slice(l, 39, 10) + levy);
                }
        }

        // What the later passes need of a record. errnum collects its codes, each followed by a
        // comma, and sales holds positions in the sales list above, empty when the voucher matches
        // none.
        struct Row {
            std::string ban, ym, track, no, errnum;
            double samt = 0, stax = 0, pamt = 0, ptcrd = 0;
            std::vector<size_t> sales;
        };
        std::vector<Row> rows;
        CountyQuestion county;
        bool changed = false;
        // Seller records are looked up once and kept, since many vouchers share a seller. The map
        // owns them through pointers, so sellerRec stays valid when the map grows.
        std::unordered_map<std::string, std::unique_ptr<TBanRec>> sellers;
        const std::string question =
            vkr::B5("中古車申報檔的『縣市別』代碼尚未配合縣市改制更新，是否執行『縣市別』代碼更新？");
        for (size_t n = 0; n < lines.size(); ++n) {
            std::string& l = lines[n];
            // The order of the test matters: the question appears only once a record with an old
            // code is met. The code is replaced in the line itself before the fields are taken, so
            // the check, the printed list and the file written back all see the new one.
            if (OldCounty(l) && county.Update(question)) {
                l[0] = ChangeHSN_CD(l.substr(0, 1))[0];
                changed = true;
            }
            const std::string seller = F(l, kSELLER);
            TBanRec* sellerRec = &aBanSet;
            if (seller != aBanSet.BAN) {
                auto it = sellers.find(seller);
                if (it == sellers.end()) it = sellers.emplace(seller, GetBanRec(seller)).first;
                // An unknown seller ends the whole check, not just this record, because Format39
                // needs the seller's data. The number in the message counts records from 1.
                if (!it->second)
                    throw Exception(vkr::B5("第 ") + std::to_string(n + 1) +
                                    vkr::B5(" 筆資料的銷售人統編：") + seller +
                                    vkr::B5(" 未在營業人基本資料中"));
                sellerRec = it->second.get();
            }
            TUsedCarRecord rec;
            rec.HSN_CD = F(l, kHSN);
            rec.BAN = seller;
            rec.VAT_LOSN = F(l, kLOSN);
            rec.DATA_YYMM_X5 = F(l, kYM);
            rec.INVO_TRACK = Slice(F(l, kTRACKNO), 0, 2);
            rec.INVO_NO = Slice(F(l, kTRACKNO), 2, 8);
            rec.CAR_NO = F(l, kCAR);
            rec.INVO_DATE = F(l, kIDATE);
            rec.SALE_AMT = F(l, kSAMT);
            rec.S_ITEM_TAX = F(l, kSTAX);
            rec.O_C_OWNER_BAN = F(l, kOWNER);
            rec.O_C_OWNER_NAME = F(l, kOWNER);
            rec.BUY_DATE = F(l, kBDATE);
            rec.BUYER_AMT = F(l, kBAMT);
            rec.PRS_AMT = F(l, kPAMT);
            rec.PRS_TAX = F(l, kPTAX);
            rec.PT_CRD_PURCHS = F(l, kPTCRD);
            rec.VOUCH_TP = F(l, kVTP);
            rec.OTH_VOUCH_NM = F(l, kVNM);
            rec.CAR_TYPE = F(l, kCTYPE);
            TRtn codes;
            Format39(codes, rec, *sellerRec, BranchLosn);
            const std::string trackNo = F(l, kTRACKNO);
            // Code -9 is given when the invoice is blank or void in the .TXT. Without a .TXT it is
            // given to every voucher, as there is then nothing to tie them to.
            if (txt.empty() || voided.count(trackNo + "D") || voided.count(trackNo + "F"))
                codes.push_back(-9);
            char buf[160];
            std::snprintf(buf, sizeof buf, "%zu", n + 1);
            WaitCheck(vkr::B5("T03資料與進銷項資料比對中...\r已核對筆數：") + buf + vkr::B5("\r總筆數：") +
                      std::to_string(lines.size()));
            Row row;
            row.ban = seller;
            row.ym = F(l, kYM);
            row.track = vkr::TrimBlanks(Slice(trackNo, 0, 2));
            row.no = vkr::TrimBlanks(Slice(trackNo, 2, 8));
            bool c28 = false, c29 = false;
            for (auto c : codes) {
                row.errnum += std::to_string(c) + ",";
                c28 = c28 || c == -28;
                c29 = c29 || c == -29;
            }
            // An amount rejected with -28 or -29 is stored as -1, which keeps it apart from a real
            // zero in the work table.
            row.samt = c28 ? -1 : Num(F(l, kSAMT));
            row.stax = c29 ? -1 : Num(F(l, kSTAX));
            row.pamt = Num(F(l, kPAMT));
            row.ptcrd = Num(F(l, kPTCRD));
            const std::string seq = vkr::TrimBlanks(F(l, kSEQ));
            // The serial number must be exactly seven digits; "123" or "12A4567" earns -3. The
            // code may already be in the list, which Mark allows for.
            if (seq.size() != 7 || !All_Number(seq)) row.errnum += "-3,";
            row.sales = matches(seller, row.track, row.no);
            // No matching sale gives -53, an error by its weight. A voucher that has sales can
            // still get the warning -55 in the amount comparison below.
            if (row.sales.empty()) row.errnum += "-53,";
            rows.push_back(std::move(row));
        }
        // The county codes are written back only after a whole pass.
        if (changed) {
            const std::string text = JoinLines(lines);
            vkr::WriteMediaFile(file, text);
        }

        // The ties: totals and per-sale amounts.
        WaitCheck(vkr::B5("進銷TXT和T03的總金額審核..."));
        // The TXT totals take in only the sales that have at least one voucher, so sales unrelated
        // to used cars do not distort the comparison. Vouchers without a sale count on the T03
        // side alone.
        long double txtAmt = 0, txtTax = 0, t03Amt = 0, t03Tax = 0;
        std::map<size_t, std::pair<double, double>> perSale; // sale -> (amt, tax) of its vouchers
        for (const Row& r : rows) {
            if (r.sales.empty()) {
                t03Amt += r.samt;
                t03Tax += r.stax;
            }
            for (size_t s : r.sales) {
                // Several vouchers may belong to one sale, so their amounts gather under it. A
                // voucher that matches two sales is added to both.
                auto& p = perSale[s];
                p.first += r.samt;
                p.second += r.stax;
            }
        }
        for (const auto& [s, p] : perSale) {
            txtAmt += sales[s].amt;
            txtTax += sales[s].tax;
            t03Amt += p.first;
            t03Tax += p.second;
        }
        // The "+" after the currency unit shows at the foot of the list that the vouchers add up
        // to more than their sales, amount and tax together.
        const std::string unit = t03Amt + t03Tax > txtAmt + txtTax ? vkr::B5("元+") : vkr::B5("元");
        WaitCheck(vkr::B5("進銷TXT和T03的部分金額審核..."));
        // Flags all vouchers of a sale that is smaller than their sum. With a sale of 1000 + 50
        // and vouchers of 600 + 30 and 500 + 25, 1155 exceeds 1050 and both vouchers get -55. This
        // has to run before the work table and the list, which both read errnum.
        for (const auto& [s, p] : perSale)
            if (sales[s].amt + sales[s].tax < p.first + p.second)
                for (Row& r : rows)
                    if (std::find(r.sales.begin(), r.sales.end(), s) != r.sales.end()) r.errnum += "-55,";

        // The work table the used-car additions read.
        {
            TDatabase* win = TDatabase::Find("VKRWIN");
            // One transaction covers all rows, so a failure part way leaves none of them behind.
            // If the database object is not found, the inserts run without it.
            if (win) win->StartTransaction();
            try {
                TQuery q;
                q.DatabaseName = "VKRWIN";
                q.SQL.Add("INSERT INTO VKRDB1_T03TP (BAN, SERIAL_NO_N7, DATA_YYMM_X5, INVO_TRACK, INVO_NO, "
                          "SALE_AMT, "
                          "S_ITEM_TAX, PRS_AMT, PT_CRD_PURCHS, ERRNUM) VALUES (:p0, :p1, :p2, :p3, :p4, :p5, "
                          ":p6, :p7, "
                          ":p8, :p9)");
                for (size_t i = 0; i < rows.size(); ++i) {
                    const Row& r = rows[i];
                    q.ParamByName("p0").SetAsString(r.ban);
                    // The serial is the record's place in the file counted from 1, not the serial
                    // number field of the voucher.
                    q.ParamByName("p1").SetAsFloat(static_cast<double>(i + 1));
                    q.ParamByName("p2").SetAsString(r.ym);
                    q.ParamByName("p3").SetAsString(r.track);
                    q.ParamByName("p4").SetAsString(r.no);
                    q.ParamByName("p5").SetAsFloat(r.samt);
                    q.ParamByName("p6").SetAsFloat(r.stax);
                    q.ParamByName("p7").SetAsFloat(r.pamt);
                    q.ParamByName("p8").SetAsFloat(r.ptcrd);
                    // The stored list is cut to 128 characters. The printed list reads the full
                    // string from rows.
                    q.ParamByName("p9").SetAsString(r.errnum.substr(0, 128));
                    q.ExecSQL();
                }
                if (win) win->Commit();
            } catch (...) {
                if (win) win->Rollback();
                throw;
            }
        }

        // The error list.
        WaitCheck(vkr::B5("整理錯誤資料清單..."));
        std::string name;
        const std::string phone = Phone(ABan, name);
        // Starts a new page. It raises Page_No first, and the paging test in the record loop
        // relies on that: without the step, the heading would be repeated for the next record.
        auto head = [&]() {
            ++Page_No;
            auto w = [&](const std::string& rec) {
                out.write(rec.data(), static_cast<std::streamsize>(rec.size()));
            };
            // From the second page on, a blank line and a form feed come first. Both are full
            // 185-byte records.
            if (Page_No > 1) {
                w(WholeT03("", "\r\n"));
                w(WholeT03("", "\f "));
            }
            // The text holds a line break of its own, so this single record prints as two lines.
            w(WholeT03(vkr::B5("版本 ") + ListVersionText() + DATE_TIME + std::string(20, ' ') +
                           vkr::B5("***  舊乘人小汽車及機車進項憑證明細資料檔審核錯誤清單  ***") + "\r\n" +
                           "[VKRWR210] *** Kelvaro ***            ",
                       "\r\n"));
            MotoLine h;
            h.c[mcHSN_CD] = vkr::B5("統一編");
            h.c[mcVAT_LOSN] = vkr::B5("號: ") + ABan;
            h.c[mcSEQ_NO] = " (" + gDATAYM + ") ";
            h.c[mcDATA_YM] = vkr::B5("    聯絡");
            // The phone number is spread over three columns because Record cuts each one to its
            // width. The label takes 7 Big5 bytes of this 14-byte column, leaving 7 for the
            // number; the next 9 and 14 bytes fill the following two columns.
            h.c[mcINVO_TRACK_NO] = vkr::B5("人電話:") + Slice(phone, 0, 7);
            h.c[mcINVO_DATE] = Slice(phone, 7, 9);
            h.c[mcSALE_AMT] = Slice(phone, 16, 14);
            h.c[mcPT_CRD_PURCHS] = vkr::B5("　　　　　　製");
            h.c[mcVOUCH_TP] = vkr::B5("表日期：") + GetSysDateStr();
            h.c[mcPLACE_NO_N4] = "PAGE:" + std::to_string(Page_No);
            w(h.Record());
            h = MotoLine();
            h.c[mcHSN_CD] = vkr::B5("公司名");
            // The name is split the same way: 8 bytes after the 4-byte label, then 9, 8, 14, 9 and
            // 12, up to 60 in all. The slices join without a gap, so the printed name reads on
            // across the columns.
            h.c[mcVAT_LOSN] = vkr::B5("稱: ") + Slice(name, 0, 8);
            h.c[mcSEQ_NO] = Slice(name, 8, 9);
            h.c[mcDATA_YM] = Slice(name, 17, 8);
            h.c[mcINVO_TRACK_NO] = Slice(name, 25, 14);
            h.c[mcINVO_DATE] = Slice(name, 39, 9);
            h.c[mcSALE_AMT] = Slice(name, 48, 12);
            w(h.Record());
            static const char* const t4[kT03Cols] = {"縣市  ",
                                                     "申報營業人  ",
                                                     "流水號   ",
                                                     "資料所  ",
                                                     "發票字軌號碼 ",
                                                     "銷售日期 ",
                                                     "  銷售額      ",
                                                     "前手車主身分  ",
                                                     "購入日期 ",
                                                     "  購入金額    ",
                                                     "  進項金額    ",
                                                     "   得扣抵     ",
                                                     "    憑證別                  ",
                                                     " 車種 ",
                                                     "在  檔  ",
                                                     ""};
            static const char* const t5[kT03Cols] = {"代號  ",
                                                     " 稅籍編號   ",
                                                     "",
                                                     "屬年月  ",
                                                     "  車號號碼   ",
                                                     "",
                                                     "  銷項稅額    ",
                                                     "證字號或統一  ",
                                                     "",
                                                     "",
                                                     "  進項稅額    ",
                                                     "  進項稅額    ",
                                                     "    其他憑證名稱      ",
                                                     " 代號 ",
                                                     "位  置  ",
                                                     ""};
            // Two heading lines, matching the two lines printed for a record.
            for (const auto* t : {t4, t5}) {
                h = MotoLine();
                for (int i = 0; i < kT03Cols; ++i)
                    h.c[static_cast<size_t>(i)] = vkr::B5(t[i]);
                w(h.Record());
            }
            h = MotoLine();
            h.c[mcHSN_CD] = "      ";
            h.c[mcVAT_LOSN] = vkr::B5("銷售人統編  ");
            h.c[mcO_C_OWNER_BAN] = vkr::B5("  　編號　    ");
            w(h.Record());
            w(WholeT03("", "\r\n"));
            w(WholeT03(std::string(30, ' ') +
                           vkr::B5("備註: 加註[*]者, 表示該欄項資料有誤, 請核對原始憑證，釐正「登錄」") +
                           vkr::B5("錯誤資料,經核對無誤者仍可上傳網路申報。"),
                       "\r\n"));
        };
        for (size_t n = 0; n < lines.size(); ++n) {
            const std::string& l = lines[n];
            // Page_No starts at 0, so the first record brings the first heading even if no error
            // follows. After that a page is full at 38 listed records, each taking two lines: at
            // PrintCount 38 and page 1, the next record opens page 2.
            if (PrintCount == Page_No * 38) head();
            MotoLine one;
            // The values must stand in T03Col order. The place in the file goes after three
            // blanks, and the last column starts empty to take a '+'.
            one.c = {F(l, kHSN),  F(l, kLOSN),    F(l, kSEQ),
                     F(l, kYM),   F(l, kTRACKNO), F(l, kIDATE),
                     F(l, kSAMT), F(l, kOWNER),   F(l, kBDATE),
                     F(l, kBAMT), F(l, kPAMT),    F(l, kPTCRD),
                     F(l, kVTP),  F(l, kCTYPE),   "   " + std::to_string(n + 1),
                     ""};
            std::int64_t errType = 0;
            const auto codes = Codes(rows[n].errnum);
            for (auto c : codes) {
                errType += MotoWeight(c, 1, one);
                allErr += errType;
            }
            // Warnings have a weight too, so they are printed and counted like errors. Records
            // with no codes weigh 0 and are left out.
            if (errType != 0) {
                MotoLine two;
                two.c[mcVAT_LOSN] = F(l, kSELLER);
                two.c[mcINVO_TRACK_NO] = F(l, kCAR);
                two.c[mcSALE_AMT] = F(l, kSTAX);
                two.c[mcPRS_AMT] = F(l, kPTAX);
                two.c[mcVOUCH_TP] = F(l, kVNM);
                // This pass is for the marks on the second line. allErr has been summed already,
                // so these codes do not weigh twice in the verdict on the file.
                for (auto c : codes)
                    if (SecondLineCode(c)) errType += MotoWeight(c, 2, two);
                const std::string a = one.Record(), b = two.Record();
                out.write(a.data(), static_cast<std::streamsize>(a.size()));
                out.write(b.data(), static_cast<std::streamsize>(b.size()));
                ++ErrCount;
                ++PrintCount;
            }
        }
        auto money = [](long double v) { return LPad(vkr::Amount(static_cast<double>(v)), 15, " "); };
        // Foot lines begin with their line break instead of ending with it, and the loop below
        // pads each to 185 bytes like the rest of the list.
        const std::string foot[] = {
            "\r\n" + std::string(168, '='),
            "\r\n" + std::string(168, '-'),
            vkr::B5("\r\n  舊乘人小汽車及機車進項憑證明細資料檔銷售額合計(T03)  ") + money(t03Amt) + " " +
                unit,
            vkr::B5("\r\n舊乘人小汽車及機車進項憑證明細資料檔銷項稅額合計(T03)  ") + money(t03Tax) + " " +
                unit + "\r\n",
            vkr::B5("\r\n        銷售舊乘人小汽車及機車進銷項檔銷售額合計(TXT)  ") + money(txtAmt) + " " +
                unit,
            vkr::B5("\r\n      銷售舊乘人小汽車及機車進銷項檔銷項稅額合計(TXT)  ") + money(txtTax) + " " +
                unit + "\r\n",
            vkr::B5("\r\n      "
                    "備註：(1)加註[*]"
                    "者，表示該欄項資料有誤，請核對原始憑證，釐正「登錄」錯誤資料，經核對無誤者仍可上傳網路申"
                    "報。"),
            vkr::B5(
                "\r\n　　　　　　(2)項次加註[+]"
                "者，表示舊乘人小汽車及機車進項憑證資料與進銷項明細資料有不一致，請核對銷項明細資料與舊乘人"),
            vkr::B5("\r\n               小汽車及機車進項憑證資料內容。\r\n"),
            vkr::B5("\r\n【*****錯誤總筆數*****】： ") + std::to_string(ErrCount) + vkr::B5(" 筆"),
        };
        for (const auto& f : foot) {
            const std::string rec = Cut(f, kT03Text + 2);
            out.write(rec.data(), static_cast<std::streamsize>(rec.size()));
        }
        // Closed before the preview, so that the list on disk is complete when it is shown.
        out.close();
        if (allErr < 0) {
            deleteDB_STAT();
        } else {
            // Warnings that do not outweigh the errors still let the file be
            // filed: its statistics and fingerprint are kept.
            AddUsedCarStat();
            result = true;
            // The fingerprint is taken from the file as it now stands, after any county codes were
            // written back. The "m" keeps its key apart from the one CheckAUCFile uses.
            if (!FileIsEmpty(file, true)) AddCRCToReg(ABan + "m", crcCheck.CalcFileByName(file));
        }
        // Even when only warnings were listed and the statistics were stored, the caller gets
        // false.
        if (ErrCount > 0) result = false;
        PreviewErrList(ErrCount, vkr::ExtractFileName(stem));
    } catch (...) {
        if (out.is_open()) out.close();
        // The fingerprint is written again on the way out, as after a pass.
        try {
            if (allErr >= 0 && !FileIsEmpty(file, true))
                AddCRCToReg(ABan + "m", crcCheck.CalcFileByName(file));
        } catch (...) {
            // the error that ended the check is the one reported
        }
        RaiseCheckFailure(std::current_exception());
    }
    return result;
}

// ---- court-auction vouchers ----------------------------------------------------------

namespace {

// The first 16 entries index kAucField as well as the print columns, so their order must follow
// the record. acSPACE is printed only and has no slice; it shows the record's place in the file.
enum AucCol {
    acHSN_CD,
    acBL_YM,
    acBAN,
    acVAT_LOSN_X9,
    acCB_NO_1,
    acCB_NO_2,
    acCB_NO_3,
    acCB_NO_4,
    acGOODS_NAME,
    acOWNER_BAN,
    acOWNER_NAME,
    acAUC_DATE,
    acAUC_AMT,
    acCERT_DATE,
    acPRS_AMT,
    acPRS_TAX,
    acSPACE,
    kAucCols
};
// These add up to 256, the kText used for the free lines in CheckAUCFile. Some columns are
// narrower than their field: of the 150 bytes of goods name, the list shows the first 20.
constexpr size_t kAucWidth[kAucCols] = {6, 12, 20, 14, 20, 12, 12, 12, 20, 12, 20, 12, 18, 14, 16, 16, 20};
// Offsets and widths in the record, joined without a gap from 0 to 340.
constexpr S kAucField[16] = {{0, 1},    {1, 5},   {6, 8},    {14, 9},  {23, 30},  {53, 3},
                             {56, 12},  {68, 6},  {74, 150}, {224, 8}, {232, 52}, {284, 7},
                             {291, 14}, {305, 7}, {312, 14}, {326, 14}};

// Marks the column of a known code and returns the code times 100, so -15 marks the owner's number
// and weighs -1500. The table holds no warnings. An unlisted code weighs its own value and leaves
// the line unmarked.
std::int64_t AucWeight(std::int64_t code, std::array<std::string, kAucCols>& c) {
    static const std::pair<int, int> kMark[] = {
        {-1, acBAN},       {-2, acHSN_CD},     {-3, acVAT_LOSN_X9}, {-4, acBL_YM},       {-11, acCB_NO_1},
        {-12, acCB_NO_2},  {-13, acCB_NO_4},   {-15, acOWNER_BAN},  {-16, acOWNER_NAME}, {-17, acAUC_DATE},
        {-19, acAUC_DATE}, {-20, acCERT_DATE}, {-21, acCERT_DATE},  {-22, acCB_NO_3},    {-23, acGOODS_NAME},
        {-40, acAUC_AMT},  {-42, acPRS_AMT},   {-46, acPRS_TAX},    {-47, acPRS_TAX},    {-48, acCERT_DATE},
    };
    if (code == 0) return 0;
    for (const auto& [k, col] : kMark)
        if (k == code) {
            std::string& t = c[static_cast<size_t>(col)];
            const std::string trimmed = vkr::TrimBlanks(t);
            // Codes such as -17 and -19 share a column, so a field that already starts with a star
            // does not get a second one.
            if (trimmed.empty() || trimmed[0] != '*') t = "*" + t;
            return code * 100;
        }
    return code;
}

} // namespace

// Works like the used-car check but has no sales to compare with and no work table. A record of an
// unknown company, or of one outside the branch list, ends the check with a message and false
// instead of an exception. Otherwise true means that no record was listed.
bool TDMVKRWD210::CheckAUCFile(const std::string& APath, const std::string& ABan, TBanRec& aBanSet) {
    const std::string file = vkr::ResolveNoCase(vkr::PathJoin(APath, ABan + ".T09"));
    bool result = false;
    std::int64_t allErr = 0;
    int ErrCount = 0, PrintCount = 0, Page_No = 0;
    gBranchBan = {ABan};
    TArrayString BranchLosn{aBanSet.LOSN};
    gApplyByMonth = aBanSet.APPY_MK == "2";
    if (aBanSet.TOHEAD_MK == "Y") gBranchBan = GetChildBanLosn(ABan, BranchLosn);
    if (!ChkFileLength(file, 341)) return false;
    const std::string stem = gDefault + ABan + "_T09";
    deleteErrLog(stem);
    std::ofstream out;
    const size_t kText = 256;
    // Pads free text to 256 bytes plus a two-byte ending, the same 258 bytes as a data line.
    auto whole = [&](const std::string& text, const std::string& enter) {
        return Cut(text, kText) + Cut(enter, 2);
    };
    auto write = [&](const std::string& r) { out.write(r.data(), static_cast<std::streamsize>(r.size())); };
    try {
        std::vector<std::string> lines = ReadRecordLines(file);
        out.open(stem + ".ERR", std::ios::binary | std::ios::trunc);
        if (!out) throw Exception(vkr::B5("無法開啟指定的檔案"));
        CountyQuestion county;
        bool changed = false;
        const std::string question = vkr::B5(
            "法院拍賣進項憑證申報檔的『縣市別』代碼尚未配合縣市改制更新，是否執行『縣市別』代碼更新？");
        // Holds one entry for each record, in file order, so the print loop finds the codes of
        // lines[n] at codeLists[n].
        std::vector<std::string> codeLists;
        std::unordered_map<std::string, std::unique_ptr<TBanRec>> owners;
        // The messages are put together in Big5, so the path is converted once before it is joined
        // to them.
        const std::string fileB5 = vkr::Utf8ToBig5(file);
        for (size_t n = 0; n < lines.size(); ++n) {
            std::string& l = lines[n];
            // The new code goes into the line in memory. If one of the returns below ends the
            // check, the file on disk keeps its old codes, since it is written after the loop.
            if (OldCounty(l) && county.Update(question)) {
                l[0] = ChangeHSN_CD(l.substr(0, 1))[0];
                changed = true;
            }
            const std::string ban = F(l, kAucField[acBAN]);
            TBanRec* rec = &aBanSet;
            if (ban != aBanSet.BAN) {
                auto it = owners.find(ban);
                if (it == owners.end()) it = owners.emplace(ban, GetBanRec(ban)).first;
                if (!it->second) {
                    ShowMessage(vkr::B5("[檔案：") + fileB5 + vkr::B5("]審核有誤!!") + "\r\r" +
                                vkr::B5("第 ") + std::to_string(n + 1) + vkr::B5(" 筆資料的統編：") + ban +
                                vkr::B5(" 未在營業人基本資料中，請確認基本資料有該統編之相關資料!"));
                    // Nothing has been printed yet at this stage, so the list file is left empty
                    // and no preview is opened.
                    out.close();
                    return false;
                }
                rec = it->second.get();
            }
            // Being known is not enough: the company must also be in gBranchBan, which holds the
            // company itself or, for a head office, the list from GetChildBanLosn.
            if (std::find(gBranchBan.begin(), gBranchBan.end(), rec->BAN) == gBranchBan.end()) {
                ShowMessage(vkr::B5("[檔案：") + fileB5 + vkr::B5("]審核有誤!!") + "\r\r" + vkr::B5("第 ") +
                            std::to_string(n + 1) + vkr::B5(" 筆資料的統編：") + ban +
                            vkr::B5(" 有誤，請確認該統編是否在總分支機構相關資料中!"));
                out.close();
                return false;
            }
            TAuctionRecord r;
            r.HSN_CD = F(l, kAucField[acHSN_CD]);
            r.BL_YM = F(l, kAucField[acBL_YM]);
            r.BAN = ban;
            r.VAT_LOSN_X9 = F(l, kAucField[acVAT_LOSN_X9]);
            r.CB_NO_1 = F(l, kAucField[acCB_NO_1]);
            r.CB_NO_2 = F(l, kAucField[acCB_NO_2]);
            r.CB_NO_3 = F(l, kAucField[acCB_NO_3]);
            r.CB_NO_4 = F(l, kAucField[acCB_NO_4]);
            r.GOODS_NAME = F(l, kAucField[acGOODS_NAME]);
            r.OWNER_BAN = F(l, kAucField[acOWNER_BAN]);
            r.OWNER_NAME = F(l, kAucField[acOWNER_NAME]);
            r.AUC_DATE = F(l, kAucField[acAUC_DATE]);
            r.AUC_AMT = F(l, kAucField[acAUC_AMT]);
            r.CERT_DATE = F(l, kAucField[acCERT_DATE]);
            r.PRS_AMT = F(l, kAucField[acPRS_AMT]);
            r.PRS_TAX = F(l, kAucField[acPRS_TAX]);
            TRtn codes;
            FormatAUC(codes, r, *rec, BranchLosn);
            std::string list;
            for (auto c : codes)
                list += (list.empty() ? "" : ",") + std::to_string(c);
            // A record without codes is stored as "0", which Codes reads back as 0 and AucWeight
            // weighs as nothing, so it stays off the list.
            codeLists.push_back(list.empty() ? "0" : list);
        }
        if (changed) {
            const std::string text = JoinLines(lines);
            vkr::WriteMediaFile(file, text);
        }
        std::string name;
        const std::string phone = Phone(ABan, name);
        for (size_t n = 0; n < lines.size(); ++n) {
            const std::string& l = lines[n];
            // A page holds 38 listed records, and the starting values of 0 make the first record
            // print the first heading.
            if (PrintCount == Page_No * 38) {
                ++Page_No;
                if (Page_No > 1) {
                    write(whole("", "\r\n"));
                    write(whole("", "\f "));
                }
                write(whole(
                    vkr::B5("版本 ") + ListVersionText() + "   " + DATE_TIME + "     " +
                        vkr::B5(
                            "***  法院或行政執行機關拍定或承受貨物申報進項憑證明細資料檔審核錯誤清單  ***") +
                        "\r\n" + "[VKRWR210] *** Kelvaro ***  ",
                    "\r\n"));
                // Written as one free line, so the phone number needs no splitting into columns
                // and is simply limited to 30 bytes.
                write(whole(vkr::B5("統一編號: ") + ABan + " (" + gDATAYM + ") " + vkr::B5("     聯絡") +
                                vkr::B5("人電話:") + Slice(phone, 0, 30) + vkr::B5("　　　　　　製") +
                                vkr::B5("表日期：") + GetSysDateStr() +
                                "        PAGE:" + std::to_string(Page_No),
                            "\r\n"));
                write(whole(vkr::B5("公司名稱: ") + Slice(name, 0, 60), "\r\n"));
                write(whole(vkr::B5("縣市  所屬        營業人(拍定人/      稅籍          執行               "
                                    "執行          "
                                    "執行       執行        應稅貨物            原物主      原物主名稱       "
                                    "   拍定或      "
                                    "拍定或            證（明）書    進項金額        得扣抵          在  檔"),
                            "\r\n"));
                write(whole(
                    vkr::B5(
                        "代號  年月        承受人)統一編號     編號          案號(機關名稱)     案號(年度)   "
                        " "
                        "案號(字)   案號(第)    品  名              統一編號                        承受日期 "
                        "   承受金額          發文日期                      進項稅額        位  置"),
                    "\r\n"));
                write(whole("", "\r\n"));
            }
            std::array<std::string, kAucCols> c;
            for (int i = 0; i < 16; ++i)
                c[static_cast<size_t>(i)] = F(l, kAucField[i]);
            c[acSPACE] = "  " + std::to_string(n + 1);
            std::int64_t errType = 0;
            for (auto code : Codes(codeLists[n])) {
                // The stars go into the column texts here, before the line is joined and cut to
                // its widths below.
                errType += AucWeight(code, c);
                allErr += errType;
            }
            if (errType != 0) {
                std::string rec;
                for (int i = 0; i < kAucCols; ++i)
                    rec += Cut(c[static_cast<size_t>(i)], kAucWidth[i]);
                write(rec + "\r\n");
                ++ErrCount;
                ++PrintCount;
            }
        }
        // Ten foot records of 258 bytes each; the empty entries come out as blanks of the same
        // length.
        const std::string foot[10] = {"\r\n" + std::string(244, '='),
                                      "\r\n" + std::string(244, '-'),
                                      "",
                                      "",
                                      "",
                                      "",
                                      vkr::B5("\r\n      "
                                              "備註：(1)加註[*]"
                                              "者，表示該欄項資料有誤，請核對原始憑證，釐正「登錄」錯誤資料，"
                                              "經核對無誤者始可上傳網路申報。"),
                                      "",
                                      "",
                                      vkr::B5("\r\n【*****錯誤總筆數*****】： ") + std::to_string(ErrCount) +
                                          vkr::B5(" 筆")};
        for (const auto& f : foot)
            write(Cut(f, kText + 2));
        out.close();
        // One listed error makes the sum negative, and then neither the statistics nor the
        // fingerprint is touched.
        if (allErr >= 0) {
            // Any one of the three flags is enough to store the statistics. CheckMOTOFile sets
            // CanInsertDB, while this check only reads it.
            if (CanTXT || CanInsertDB || GisEmptyTxt) PdInsertDB_STAT(file);
            result = true;
            // An empty file has its stored fingerprint removed, so one from an earlier, filled
            // file does not remain under the same key.
            if (FileIsEmpty(file, true))
                DelCRCFromReg(ABan + "AUC");
            else
                AddCRCToReg(ABan + "AUC", crcCheck.CalcFileByName(file));
        }
        if (ErrCount > 0) result = false;
        PreviewErrList(ErrCount, vkr::ExtractFileName(stem));
    } catch (...) {
        // Closes the list before the error is passed on. Unlike the used-car check, no fingerprint
        // is written on this way out.
        if (out.is_open()) out.close();
        RaiseCheckFailure(std::current_exception());
    }
    return result;
}

} // namespace chk
