// The purchase and sale check job: the taxpayer loop, the .TXT record pass,
// its error list and the fingerprint store.

#include "check/invoices/VKRWD210.h"

#include "check/invoices/CheckFiles.h"

#include "Comm/VkrCommon.h"
#include "check/shell/VKRWSWait.h"
#include "entry/invoices/MediaLayouts.h"
#include "entry/shell/ListPrint.h"
#include "entry/shell/uConstant.h"
#include "entry/shell/vkrDM.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>

namespace chk {

namespace fs = std::filesystem;

namespace {

// Takes UTF-8 literals and converts them for the log. Text that is already Big5 must go through
// LogB5, or it would be converted twice.
void Log(const std::string& utf8) {
    WriteVkrLog(gLogFile, vkr::B5(utf8));
}
void LogB5(const std::string& big5) {
    WriteVkrLog(gLogFile, big5);
}

// The file of the path as it lies on disk (any letter case), else the path.
std::string OnDisk(const std::string& path) {
    return vkr::ResolveNoCase(path);
}

// RunChosen tests these three names for a folder standing where a media file should be.
constexpr const char* kMediaExts[] = {".TXT", ".T03", ".T09"};

// The error_code overloads keep a file system error from throwing. A missing file, a folder and a
// file of zero bytes all give false.
bool NonEmptyFile(const std::string& path) {
    std::error_code ec;
    const std::string p = vkr::FindFileNoCase(path);
    return !p.empty() && fs::is_regular_file(p, ec) && fs::file_size(p, ec) > 0;
}

// A line starting with "35" gives 35, one starting with "3A" gives 0. The callers compare with
// formats from 21 up, so 0 matches none of them.
int FormatNo(std::string_view line) {
    // two digits, else 0
    if (line.size() < 2 || line[0] < '0' || line[0] > '9' || line[1] < '0' || line[1] > '9') return 0;
    return (line[0] - '0') * 10 + (line[1] - '0');
}

// Text that is no plain integer counts as 0, so a bad amount does not stop the pass.
std::int64_t Int64Of(std::string_view s) {
    std::int64_t v = 0;
    return vkr::ReadPlainInteger(s, v) ? v : 0;
}

} // namespace

// The object is made on the first call and shared by all callers. Its entries may be unset, so
// this code tests each one before calling it.
TInvoiceCheckHooks& InvoiceCheckHooks() {
    static TInvoiceCheckHooks hooks;
    return hooks;
}

std::string CheckFailureText() {
    return vkr::B5("審核發生不明原因錯誤,請檢查檔案是否符合 < 媒體申報格式 > ,再進行審核.");
}

// Turns a caught exception into one with the general failure text in front. The cancel handler
// comes first so that a cancel stays an EVkrCancel and gets no failure text.
void RaiseCheckFailure(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const EVkrCancel& c) {
        throw EVkrCancel(c.Message());
    } catch (const std::exception& x) {
        throw Exception(CheckFailureText() + vkr::ExceptionMessage(x));
    }
    throw Exception(CheckFailureText());
}

// The fingerprint is stored under the BAN as value name. When the key cannot be opened nothing is
// stored and nothing is raised.
void AddCRCToReg(const std::string& ABan, const std::string& CRCCode) {
    vkr::Registry reg;
    if (reg.OpenKey(kCrcKey, true)) reg.WriteString(ABan, CRCCode);
}

// A missing key and a missing value both answer an empty string.
std::string ReadCRCFromReg(const std::string& name) {
    vkr::Registry reg;
    if (!reg.OpenKey(kCrcKey, false) || !reg.ValueExists(name)) return {};
    return reg.ReadString(name);
}

// ---- the error list writer ------------------------------------------------------------

TBSErrList::~TBSErrList() {
    // Close and not Finish, because Finish raises and a destructor must not throw.
    Close();
}

// The buffer has to be set before the file is opened, since a stream already in use may ignore it.
// It is a member because the stream keeps writing through it until the file is closed.
void TBSErrList::OpenFile(const std::string& path) {
    // A list of many findings is written in large blocks.
    buffer_.resize(1 << 16);
    out_.rdbuf()->pubsetbuf(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    {
        vkr::FolderChange change(path);
        out_.open(path, std::ios::binary | std::ios::trunc);
    }
    if (!out_) throw Exception(vkr::B5("無法開啟指定的檔案") + " " + vkr::Utf8ToBig5(path));
}

// Starts a new list and its counters, but writes no page head. With both counters at 0 the record
// pass finds PrintCount equal to 38 * Page_No and prints the first head itself.
void TBSErrList::Open(const std::string& stem, Head head) {
    Close();
    stem_ = stem;
    head_ = std::move(head);
    Page_No = PrintCount = FileCount = 0;
    OpenFile(stem_ + ".ERR");
}

// Closes quietly, for clean-up after a failure; a list that must be complete is ended with Finish.
void TBSErrList::Close() {
    if (out_.is_open()) out_.close();
}

void TBSErrList::Finish() {
    if (!out_.is_open()) return;
    // Writes are buffered, so a full disk may show only now. The state is read after the flush and
    // again after the close, and a failure in either raises. The file is closed before that, so no
    // handle stays open.
    out_.flush();
    const bool written = static_cast<bool>(out_);
    out_.close();
    if (!written || !out_) throw Exception(vkr::B5("無法寫入錯誤清單"));
}

// A failed stream raises at once here, but data still in the buffer is not yet on disk; Finish
// settles that.
void TBSErrList::Write(const std::string& record) {
    out_.write(record.data(), static_cast<std::streamsize>(record.size()));
    if (!out_) throw Exception(vkr::B5("無法寫入錯誤清單"));
}

// Writes the head of page Page_No + 1 and raises Page_No only at the end, so a failed write does
// not count the page. The callers decide when a page is full; this method only changes page and,
// at each thousandth page, the file.
void TBSErrList::Report_Head() {
    static const std::string kVersionWord = vkr::B5("版本 ");
    static const std::string kTitle = vkr::B5("***  進銷項資料檔審核錯誤清單  ***");
    static const std::string kBanCaption = vkr::B5("統一編號");
    static const std::string kContact1 = vkr::B5("      聯");
    static const std::string kContact2 = vkr::B5("絡人電話:");
    static const std::string kDateCaption = vkr::B5("     製表日期:");
    static const std::string kNameCaption = vkr::B5("公司名稱");
    const int page = Page_No + 1;
    if (page > 1) {
        Write(ErrTextRecord(""));
        // Tells the reader at the end of the old file that another one follows; the form feed is
        // still written to the old file.
        if (page % 1000 == 0) Write(ErrTextRecord(vkr::B5("   * 尚有錯誤檔..."), "  "));
        Write(ErrTextRecord("", "\f "));
    }
    // Pages 1 to 999 lie in the .ERR file, page 1000 opens .ERR1 and page 2000 opens .ERR2. Page
    // numbers run on across the files.
    if (page % 1000 == 0) {
        Close();
        ++FileCount;
        const std::string next = stem_ + ".ERR" + std::to_string(FileCount);
        if (OnNewFile) OnNewFile(next);
        OpenFile(next);
    }
    Write(ErrTextRecord(kVersionWord + head_.Version + head_.DateTime + std::string(29, ' ') +
                        kTitle + "\r\n" +
                        "[VKRWR210] *** Kelvaro ***            "));
    // The head lines borrow the columns of a finding, so their texts are cut to fit. Period 11305
    // becomes "(11" in one field and "305)" in the next, and the caption for the phone is likewise
    // split over two fields.
    TErrLine l;
    l[tfFORMAT_CD] = kBanCaption;
    l[tfVAT_LOSN_X9] = ": " + head_.Ban + " (" + head_.Period.substr(0, 2);
    l[tfSERIAL_NO_N7] = Slice(head_.Period, 2, 3) + ")" + kContact1;
    l[tfDATA_YYMM_X5] = kContact2;
    l[tfP_FIELD1] = Slice(head_.Phone, 0, 14);
    l[tfP_FIELD2] = Slice(head_.Phone, 14, 7);
    l[tfBUSI_TAX_N10] = kDateCaption;
    l[tfCREDIT_DED_CD] = Slice(head_.Today, 0, 7);
    l[tfSP_TAX_RATE] = Slice(head_.Today, 7, 64);
    l[tfSUMY_MK] = "  PAGE:";
    l[tfPCTS_MODE] = std::to_string(page);
    Write(l.Record());
    // Without this the second line would still show the phone, date and page of the first.
    l.Clear();
    l[tfFORMAT_CD] = kNameCaption;
    // The name is spread over five fields of 12, 12, 8, 14 and 12 bytes, so at most 58 bytes are
    // printed. The cuts fall on even positions, which keeps a name of two-byte Big5 characters
    // whole.
    l[tfVAT_LOSN_X9] = ": " + Slice(head_.Name, 0, 12);
    l[tfSERIAL_NO_N7] = Slice(head_.Name, 12, 12);
    l[tfDATA_YYMM_X5] = Slice(head_.Name, 24, 8);
    l[tfP_FIELD1] = Slice(head_.Name, 32, 14);
    l[tfP_FIELD2] = Slice(head_.Name, 46, 12);
    Write(l.Record());
    // Four lines that read downwards as column captions. A column's index here is its field index
    // in TErrLine, so the two orders must change together.
    static const char* const kCaptionsUtf8[4][kErrLineFields] = {
        {"  格式 ", "   申報營業人", "   流水號", "  資料所", "  買受人統編", " 銷售人統編  ",
         "  發票字軌號碼 ", "      銷售金額", "  課稅別", "     營業稅額", "  扣抵", "", "  特種稅", "  彙加",
         " 通關", "在  檔", "　重　複"},
        {"  代號 ", "    稅籍編號", "", "  屬年月", "   發票訖號", " 彙總張數    ", "  其 他 憑 證 ", "", "",
         "", "  代號", "", "  額稅率", "  註記", " 方式", "位  置", "　字　軌"},
        {"", "", "", "", "", "     海關代徵", "營業稅繳納證號碼", "", "", "", "", "", "", "", "", "", ""},
        {"", "", "", "", "", "           公", "用事業載具流水號", "", "", "", "", "", "", "", "", "", ""},
    };
    // The caption lines and the note are the same on every page.
    static const std::array<std::string, 4> kCaptionLines = [] {
        std::array<std::string, 4> out;
        TErrLine c;
        for (size_t r = 0; r < out.size(); ++r) {
            c.Clear();
            for (int f = 0; f < kErrLineFields; ++f)
                c[f] = vkr::B5(kCaptionsUtf8[r][f]);
            out[r] = c.Record();
        }
        return out;
    }();
    for (const auto& line : kCaptionLines)
        Write(line);
    Write(ErrTextRecord(""));
    static const std::string kNote =
        ErrTextRecord(std::string(30, ' ') +
                      vkr::B5("備註: 加註[*]者, 表示該欄項資料有誤, 請核對原始憑證，釐正「登錄」") +
                      vkr::B5("錯誤資料,經核對無誤者仍可上傳網路申報。"));
    Write(kNote);
    Page_No = page;
}

// ---- error-list routines of the job ------------------------------------------------------

std::vector<std::string> TDMVKRWD210::GetErrFile(const std::string& aPath) {
    std::vector<std::string> out;
    const std::string folder = vkr::ExtractFilePath(aPath);
    // The prefix also matches .ERR1, .ERR2 and so on, so a list split over several files is found
    // whole. The callers put the folder in front of the names returned.
    const std::string prefix = vkr::ExtractFileName(aPath) + ".ERR";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return out;
    return vkr::EntriesStartingNoCase(folder, prefix);
}

// Removes a list with its continuation files. A file that cannot be removed is passed over without
// an error.
void TDMVKRWD210::deleteErrLog(const std::string& sFileName) {
    const std::string folder = vkr::ExtractFilePath(sFileName);
    for (const auto& name : GetErrFile(sFileName)) {
        std::error_code ec;
        vkr::FolderChange change(folder + name);
        fs::remove(folder + name, ec);
    }
}

void TDMVKRWD210::PreviewErrList(int cnt, const std::string& ABan) {
    Log("<關閉錯誤檔 fpBSError>");
    Log("<關閉錯誤檔 fpMTError>");
    // The list is closed first so that the viewer reads complete files and not what is still
    // buffered. With a count of 0 or less this is all that happens.
    errList.Close();
    if (cnt <= 0) return;
    Log("<錯誤檔預覽開始>");
    try {
        for (const auto& f : GetErrFile(gDefault + ABan)) {
            LogB5(vkr::B5("<錯誤檔:") + vkr::Utf8ToBig5(gDefault + f) + ">");
            Log("<開啟錯誤清單>");
            if (InvoiceCheckHooks().ShowTextFile) InvoiceCheckHooks().ShowTextFile(gDefault + f);
        }
    } catch (const EVkrCancel&) {
        // A cancel goes on to the caller. Other failures of the viewer are only logged, because
        // the check itself is already done.
        throw;
    } catch (const std::exception& e) {
        LogB5(vkr::ExceptionMessage(e));
    }
}

// Fills the head data and opens the list in gDefault under the BAN. Old lists have to be deleted
// before this call, as only the .ERR file itself is overwritten here.
void TDMVKRWD210::OpenErrList(const std::string& ABan) {
    TBSErrList::Head h;
    h.Ban = ABan;
    h.Period = gDATAYM;
    vkr::PrintRows rows = vkr::SelectRows("VKRCODE",
                                          "SELECT AGENT_TEL_AREA_NO, AGENT_TEL_NO, AGENT_TEL_EXT_NO, "
                                          "BAN_NM_X30 FROM VKRDB1_APPLYER WHERE BAN = :p0",
                                          {ABan});
    // A BAN without a row leaves phone and name blank, and the list is still written.
    if (!rows.empty()) {
        h.Phone = rows.Get(0, "AGENT_TEL_AREA_NO") + rows.Get(0, "AGENT_TEL_NO") + "#" +
                  rows.Get(0, "AGENT_TEL_EXT_NO");
        h.Name = rows.Get(0, "BAN_NM_X30");
    }
    h.Today = GetSysDateStr();
    h.Version = ListVersionText();
    h.DateTime = DATE_TIME;
    errList.OnNewFile = [](const std::string& f) { LogB5("ErrFileName:" + vkr::Utf8ToBig5(f)); };
    errStem = gDefault + ABan;
    errList.Open(errStem, h);
}

// Names each suppressed number once but counts every suppressed record: three records left out for
// one number give that number and a count of 3.
std::string TDMVKRWD210::printLosnErrFoot() const {
    std::set<std::string> distinct(ErrDelLosnList.begin(), ErrDelLosnList.end());
    std::string numbers;
    for (const auto& n : distinct)
        numbers += (numbers.empty() ? "" : vkr::B5("、")) + n;
    char count[32];
    std::snprintf(count, sizeof count, "%10d", static_cast<int>(ErrDelLosnList.size()));
    std::string ban = preBan;
    if (ban.size() < 8) ban.insert(0, 8 - ban.size(), ' ');
    if (numbers.size() < 9) numbers.insert(0, 9 - numbers.size(), ' ');
    return std::string(10, ' ') + vkr::B5("--以上稅籍編號：") + numbers + vkr::B5(" 錯誤，統一編號：") + ban +
           vkr::B5("，共") + count + vkr::B5("  筆被省略未印出--");
}

void TDMVKRWD210::PrintError() {
    // The line about suppressed records refers to the findings above it, so it must be written
    // before the next finding. Clearing both lists then starts a new group.
    if (!ErrDelLosnList.empty()) {
        errList.PrintLn(printLosnErrFoot());
        ErrLosnList.clear();
        ErrDelLosnList.clear();
    }
    errList.Write(errLine.Record());
}

// Prints a finding of result -200 once per number and holds back its repeats. Of three records in
// a row with the same BAN and number, the first is written and two are held back; a fourth with
// another number first brings the line reporting 2 and is then written itself. True means held
// back, and CheckFile then takes the record out of its counts again.
bool TDMVKRWD210::PrintErr200() {
    const int fmt = FormatNo(cur.Line());
    // Formats 21 to 29 take the BAN from the first field, the others from the second.
    const std::string own = fmt >= 21 && fmt <= 29 ? cur.Plain(tfP_FIELD1) : cur.Plain(tfP_FIELD2);
    const std::string number = cur.Text(tfVAT_LOSN_X9);
    bool suppressed = false;
    // Closes a group when the BAN or the number changes. Without held-back records there is
    // nothing to report, so the set of seen numbers goes on.
    if (!preBan.empty() && !ErrDelLosnList.empty() && (own != preBan || number != ErrDelLosnList.back())) {
        errList.PrintLn(printLosnErrFoot());
        errList.Write(errLine.Record());
        ErrLosnList.clear();
        ErrDelLosnList.clear();
    } else if (ErrLosnList.count(number)) {
        ErrDelLosnList.push_back(number);
        suppressed = true;
    } else {
        errList.Write(errLine.Record());
    }
    // Done after the clearing above, so that the number just written is the first of the new
    // group.
    ErrLosnList.insert(number);
    preBan = own;
    return suppressed;
}

void TDMVKRWD210::PrintFoot(const std::vector<std::string>& ErrTax, int PrintCnt, int ErrCnt, bool hErr15,
                            const std::vector<std::string>& ErrTax2) {
    const int r = PrintCnt;
    auto list = [&](const std::vector<std::string>& lines, const char* title) {
        if (lines.empty()) return;
        errList.Write(ErrTextRecord(""));
        char buf[128];
        std::snprintf(buf, sizeof buf, "%12d", static_cast<int>(lines.size()));
        errList.PrintLn(vkr::B5(title) + buf + vkr::B5(" 筆"));
        const std::string wait = vkr::B5("進銷項資料[") + curBan + vkr::B5("]錯誤資料清單產製中...");
        for (size_t k = 0; k < lines.size(); ++k) {
            const int d = static_cast<int>(k) - r;
            if (d % 38 == 0 && !(k == 0 && r == 38)) errList.Report_Head();
            errList.Write(lines[k]);
            WaitCheck(wait);
        }
    };
    list(ErrTax, "【稅額差異在1元內筆數】：");
    list(ErrTax2, "【稅額差異在10元內筆數】：");
    if (hErr15) {
        std::string note =
            vkr::B5("進項憑證扣抵代號已修正，原規定僅適用至九十四年底，請配合儘速依新規定申報。");
        note.resize(std::max<size_t>(note.size(), 80), ' ');
        errList.PrintLn(std::string(8, ' ') + note);
    } else {
        errList.Write(ErrTextRecord(""));
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%12d", ErrCnt);
    errList.PrintLn(vkr::B5("【*****錯誤總筆數*****】：") + buf + vkr::B5(" 筆"));
}

// ---- the record pass --------------------------------------------------------------------------

void TDMVKRWD210::LoadSorted(const std::string& FileName) {
    // Loads a file and sorts it, for callers that do not hold its bytes yet; CheckFile fills the
    // buffer itself and calls SortLoaded.
    sortBuffer.clear();
    if (!ReadBytes(FileName, sortBuffer)) throw Exception(vkr::B5("無法讀取檔案"));
    SortLoaded();
}

void TDMVKRWD210::SortLoaded() {
    // The sorted lines are views into sortBuffer and not copies. The buffer must not be changed or
    // freed while slBuySale is in use.
    slBuySale.clear();
    // An estimate from the record length plus CR LF, to spare reallocations; a wrong guess costs
    // only time.
    slBuySale.reserve(sortBuffer.size() / (kTxtRecordLength + 2) + 1);
    size_t pos = 0;
    const size_t size = sortBuffer.size();
    while (pos < size) {
        size_t end = pos;
        while (end < size && sortBuffer[end] != '\r' && sortBuffer[end] != '\n')
            ++end;
        std::string_view line(sortBuffer.data() + pos, end - pos);
        // Lines of blanks and tabs are dropped here, so they are neither checked nor counted.
        if (line.find_first_not_of(" \t") != std::string_view::npos) slBuySale.push_back(line);
        pos = end;
        // CR LF, a lone CR and a lone LF each end one line.
        if (pos < sortBuffer.size() && sortBuffer[pos] == '\r') ++pos;
        if (pos < sortBuffer.size() && sortBuffer[pos] == '\n') ++pos;
    }
    // Lines sort from their invoice field on, letters without case, equal
    // keys in file order. Each line gets the first 16 bytes of its key as two
    // numbers (capital letters, zeros past its end), which order nearly every
    // pair; the few pairs they leave equal are compared byte by byte.
    struct Key {
        std::uint64_t k0, k1;
        std::uint32_t index;
    };
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
    auto word = [&](std::string_view l, size_t from) {
        std::uint64_t v = 0;
        if (l.size() >= from + 8) {
            // eight bytes at once: a..z (and no other byte) made capitals, then
            // read as a big-endian number (the bytes reversed on a little-endian
            // machine)
            std::memcpy(&v, l.data() + from, 8);
            // With the high bits masked off, a byte is at most 0x7F, and adding 0x1F gives at most
            // 0x9E. No sum carries into the neighbouring byte, so eight bytes can be tested in one
            // addition.
            const std::uint64_t low7 = v & 0x7F7F7F7F7F7F7F7Full;
            const std::uint64_t fromA = low7 + 0x1F1F1F1F1F1F1F1Full;  // high bit: byte & 0x7F >= 'a'
            const std::uint64_t pastZ = low7 + 0x0505050505050505ull; // high bit: byte & 0x7F > 'z'
            // The ~v part leaves out bytes from 0x80 up, so the bytes of Big5 characters in that
            // range are not changed.
            const std::uint64_t lower = fromA & ~pastZ & ~v & 0x8080808080808080ull;
            // Shifts each mark 0x80 down to 0x20, the distance between small and capital letters:
            // "a" is 0x61 and becomes 0x41, while "{" (0x7B) carries no mark and stays.
            v -= lower >> 2;
            if constexpr (std::endian::native == std::endian::little)
                return __builtin_bswap64(v);
            else
                return v;
        }
        for (size_t k = from; k < from + 8; ++k)
            v = v << 8 | (k < l.size() ? upper(static_cast<unsigned char>(l[k])) : 0u);
        return v;
    };
    std::vector<Key> keys(slBuySale.size());
    for (size_t i = 0; i < slBuySale.size(); ++i)
        keys[i] = {word(slBuySale[i], 39), word(slBuySale[i], 47), static_cast<std::uint32_t>(i)};
    // The keys hold positions in the old order, so that order is kept here while slBuySale is
    // filled again in the new one.
    const std::vector<std::string_view> lines = std::move(slBuySale);
    // Compares from byte 39 on and then by length, the shorter first. It starts at byte 39 again
    // because the padding zeros in the keys cannot be told from real zero bytes.
    auto exact = [&](std::string_view a, std::string_view b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t k = 39; k < n; ++k) {
            const unsigned char x = upper(static_cast<unsigned char>(a[k])),
                                y = upper(static_cast<unsigned char>(b[k]));
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    };
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.k0 != b.k0) return a.k0 < b.k0;
        if (a.k1 != b.k1) return a.k1 < b.k1;
        const int c = exact(lines[a.index], lines[b.index]);
        // The position settles the last tie. std::sort does not keep equal elements in order by
        // itself.
        return c != 0 ? c < 0 : a.index < b.index;
    });
    slBuySale.clear();
    slBuySale.reserve(keys.size());
    for (const Key& k : keys)
        slBuySale.push_back(lines[k.index]);
    // Positions and serial numbers remembered from an earlier file do not fit the new order.
    slRecNo = 0;
    slSerial.clear();
    StatStart(); // statistics fed for other lines do not hold
}

// Removes the sort file and its numbered followers 1, 2, 3 until a number is missing; files after
// a gap are not reached.
void TDMVKRWD210::ClearSortFiles(const std::string& stem) {
    std::error_code ec;
    fs::remove(stem, ec);
    for (int n = 1;; ++n) {
        const std::string f = stem + std::to_string(n);
        if (!fs::exists(f, ec)) break;
        fs::remove(f, ec);
    }
}

void TDMVKRWD210::StopCheck() {
    // Set before the throw, because RunChosen looks at it to leave out the closing question after
    // a stop.
    gStopProcess = true;
    throw EVkrCancel(vkr::B5("審核作業已被中斷!!"));
}

// Checks one taxpayer's .TXT file: length test, sort, record pass, error list, then statistics and
// fingerprint. A negative result of CheckMain bars the statistics through CanInsertDB; a positive
// one is listed and counted but does not bar them. True means no findings at all, so after false
// the caller can still see in CanInsertDB whether the data was usable.
bool TDMVKRWD210::CheckFile(const std::string& APath, const std::string& ABan, bool flag, TBanRec& aBanSet) {
    curBan = ABan;
    const std::string txt = OnDisk(vkr::PathJoin(APath, ABan + ".TXT"));
    const std::string sortStem = vkr::PathJoin(APath, ABan + "_SORT.TXT");
    CanInsertDB = true;
    int TotalCount = 0, ErrCount = 0;
    bool hasErr15 = false;
    preBan.clear();
    ErrLosnList.clear();
    ErrDelLosnList.clear();
    // Both lists start with the taxpayer alone; the branches come in only with the mark "Y" below.
    TArrayString BranchLosn{aBanSet.LOSN};
    gBranchBan = {ABan};
    gApplyByMonth = aBanSet.APPY_MK == "2";
    if (aBanSet.TOHEAD_MK == "Y") gBranchBan = GetChildBanLosn(ABan, BranchLosn);

    Log("<清除舊有排序資料>");
    ClearSortFiles(sortStem);
    // The old statistics stay until the check has an outcome: they are
    // replaced together with the new rows, or deleted when it fails.
    Log("<檢查資料長度...開始>");
    // The file is read once: its lengths are checked, its lines sorted and
    // its fingerprint taken from these bytes.
    sortBuffer.clear();
    // The tests stop at the first failure, so the length check sees only bytes that were really
    // read.
    if (!vkr::FileExistsNoCase(vkr::NativePath(txt)) || !ReadBytes(vkr::NativePath(txt), sortBuffer) ||
        !ChkFileLengthOf(txt, sortBuffer, 81)) {
        // PassEnd does not exist yet on this way out, so the buffer is freed by hand.
        sortBuffer.clear();
        Log("<檢查資料長度...失敗>");
        CanInsertDB = false;
        Log("<清除舊有統計資料>");
        deleteDB_STAT();
        return false;
    }
    Log("<檢查資料長度...結束>");
    // The fingerprint of the bytes is worked out beside the record pass; the
    // pass only reads the bytes, and every way out waits for it.
    fingerprint_ = std::async(std::launch::async, [this] {
        TCRC32Calc crc;
        return crc.CalcMem(sortBuffer.data(), sortBuffer.size());
    });
    // However the pass ends: the list closed, the sort files gone, the
    // fingerprint thread ended (releasing its future waits for it) before the
    // bytes it reads are freed, and nothing left pointing into them.
    struct PassEnd {
        TDMVKRWD210& dm;
        const std::string& stem;
        ~PassEnd() {
            dm.errList.Close();
            dm.ClearSortFiles(stem);
            dm.slBuySale.clear();
            dm.fingerprint_ = {};
            dm.errLine.Clear();
            dm.sortBuffer.clear();
        }
    } passEnd{*this, sortStem};

    bool result = false;
    std::unique_ptr<TQuery> txttp;
    TDatabase* win = TDatabase::Find("VKRWIN");
    bool inTx = false;
    std::vector<std::string> ErrOneList, ErrTenList;
    try {
        Log("<資料排序...開始>");
        SortLoaded();
        Log("<資料排序...結束>");
        // A shorter list would leave old continuation files such as .ERR1 behind, and the preview
        // would show them as part of the new list.
        deleteErrLog(gDefault + ABan);
        OpenErrList(ABan);
        // RunChosen sets CanT03 when the taxpayer has a .T03 file with content. The sales records
        // of this pass are then stored in VKRDB1_TXTTP, within one transaction when the database
        // object is found.
        if (CanT03) {
            txttp = std::make_unique<TQuery>();
            txttp->DatabaseName = "VKRWIN";
            txttp->SQL.Add(
                "INSERT INTO VKRDB1_TXTTP (BAN, SERIAL_NO_N7, FORMAT_CD, INVO_TRACK, INVO_B_NO, INVO_E_NO, "
                "SALE_AMT_N12, SALE_AMT, BUSI_TAX_N10, SUMY_MK, DATA_YYMM_X5) VALUES (:p0, :p1, :p2, :p3, "
                ":p4, :p5, :p6, :p7, :p8, :p9, :p10)");
            if (win) {
                win->StartTransaction();
                inTx = true;
            }
        }
        const size_t n = slBuySale.size();
        // The display is refreshed less often for large files: 500000 lines give a step of 10,
        // 500001 a step of 100, and 1000001 a step of 1000.
        const size_t ModSize = n > 1000000 ? 1000 : n > 500000 ? 100 : 10;
        Log("<審核開始...開始>");
        StatStart();
        // the progress text's head, the same for the whole pass
        std::string progressHead;
        {
            char buf[256];
            std::snprintf(buf, sizeof buf, "%8s", ABan.c_str());
            static const std::string t1 = vkr::B5("進銷項資料["), t2 = vkr::B5("]媒體檔審核中...\r已審核筆數:");
            progressHead = t1 + buf + t2;
        }
        std::string progress = progressHead;
        for (size_t i = 0; i < n; ++i) {
            SetCurrent(i);
            if (i % 100000 == 0) Log("<審核開始...第 " + std::to_string(i) + " 筆>");
            // At the start 0 equals 0, which prints the first head; later it holds after each 38
            // listed findings. Equality is enough because PrintCount grows by at most one per
            // record.
            if (errList.PrintCount == 38 * errList.Page_No) errList.Report_Head();
            setFields();
            {
                // Two blanks and the record's number. A 64-bit number has at most 20 digits, so
                // the 22 places left are enough.
                char place[24] = {' ', ' '};
                const auto end = std::to_chars(place + 2, place + sizeof place, i + 1).ptr;
                errLine[elPLACE_NO_N4].assign(place, static_cast<size_t>(end - place));
            }
            // Emptied so that a record without another invoice does not show that of the record
            // before.
            reInvo.clear();
            const int r = CheckMain(ABan, aBanSet, hasErr15, BranchLosn);
            // The length mark keeps its column; otherwise it shows the other invoice.
            static const std::string lengthMark = vkr::B5("<長度不符>");
            if (errLine[elSPACE] != lengthMark) errLine[elSPACE] = reInvo;
            if (r != 0) {
                ++TotalCount;
                ++ErrCount;
                // Results 35 and 39 count as errors but take no room on the current page, because
                // PrintFoot prints them as two lists of their own at the end.
                if (r != 35 && r != 39) ++errList.PrintCount;
            }
            // Stays false for the rest of the pass, so one such record stops the feeding of
            // statistics and the storing of sales rows for the lines after it.
            if (r < 0) CanInsertDB = false;
            // Only a pass without errors writes statistics.
            if (CanInsertDB) StatAdd();
            if (r == -200) {
                if (PrintErr200()) {
                    // Takes back both counts for a record held back. TotalCount keeps it, so the
                    // closing total still includes it.
                    --ErrCount;
                    --errList.PrintCount;
                }
            } else if (r == 35) {
                ErrOneList.push_back(errLine.Record());
            } else if (r == 39) {
                ErrTenList.push_back(errLine.Record());
            } else if (r != 0) {
                PrintError();
            }
            const int fmt = FormatNo(cur.Line());
            if (CanInsertDB && CanT03 && txttp && (fmt == 31 || fmt == 32 || fmt == 35)) {
                const std::int64_t amt = Int64Of(cur.Plain(tfSALE_AMT_N12));
                const std::int64_t tax = Int64Of(cur.Plain(tfBUSI_TAX_N10));
                std::int64_t sale = amt, stax = tax;
                // Without a tax the amount is taken to include it and is split. If gTax[5] were
                // 0.05, an amount of 1050 would give a sale of 1000 and a tax of 50; taking the
                // tax as the remainder keeps the sum exact.
                if (tax <= 0) {
                    sale = NewRound(static_cast<double>(amt) / (1.0 + gTax[5]));
                    stax = amt - sale;
                }
                const std::string sumy = cur.Text(tfSUMY_MK);
                // The order must match :p0 to :p10 in the INSERT above. The third field is cut
                // into two characters of track and eight of number, and only records marked "A"
                // carry an end number.
                std::vector<std::string> v = {cur.Text(tfP_FIELD2),
                                              std::to_string(Int64Of(cur.Plain(tfSERIAL_NO_N7))),
                                              cur.Text(tfFORMAT_CD),
                                              vkr::TrimBlanks(Slice(cur.Plain(tfP_FIELD3), 0, 2)),
                                              vkr::TrimBlanks(Slice(cur.Plain(tfP_FIELD3), 2, 8)),
                                              sumy == "A" ? cur.Text(tfP_FIELD1) : std::string(),
                                              std::to_string(amt),
                                              std::to_string(sale),
                                              std::to_string(stax),
                                              sumy,
                                              cur.Text(tfDATA_YYMM_X5)};
                for (size_t k = 0; k < v.size(); ++k) {
                    TParam& p = txttp->ParamByName("p" + std::to_string(k));
                    // Positions 1 and 6 to 8 were made from integers with to_string, so stod can
                    // read them.
                    if (k == 1 || (k >= 6 && k <= 8))
                        p.SetAsFloat(std::stod(v[k]));
                    else
                        p.SetAsString(v[k]);
                }
                txttp->ExecSQL();
            }
            // After the last record no further finding will come to bring out the line about
            // held-back records, so it is written here.
            if (i + 1 == n && !ErrDelLosnList.empty()) {
                errList.PrintLn(printLosnErrFoot());
                ErrLosnList.clear();
                ErrDelLosnList.clear();
            }
            if ((i + 1) % ModSize == 0) {
                char cnt[64];
                std::snprintf(cnt, sizeof cnt, "%12zu", i + 1);
                char err[64];
                std::snprintf(err, sizeof err, "%12d", ErrCount);
                static const std::string t3 = vkr::B5("\r  錯誤筆數:");
                // Cuts the text back to its fixed head, so the counts are replaced and not
                // appended to the former ones.
                progress.resize(progressHead.size());
                progress.append(cnt).append(t3).append(err).append("\r");
                WaitCheckProg(progress,
                              static_cast<int>(std::lround(static_cast<double>(i + 1) / n * 100)),
                              TDMVKRWD210::StopCheck);
            }
        }
        Log("<審核開始...結束>");
        if (CanInsertDB) StatFed();
        if (inTx) {
            win->Commit();
            // From here on a failure in the list or the statistics must not roll back a
            // transaction that has ended.
            inTx = false;
        }
        txttp.reset();
        // The second argument is the room left on the last page, the third the total that includes
        // held-back records.
        PrintFoot(ErrOneList, 38 * errList.Page_No - errList.PrintCount, TotalCount, hasErr15, ErrTenList);
        // Done before InsertDB for two reasons: a list that could not be written raises before
        // statistics and fingerprint are stored, and InsertDB may delete the list, which has to be
        // closed for that.
        errList.Finish();
        Log("<釋放暫存記憶體>");
        // get() waits for the fingerprint thread and may be called only once, as it leaves the
        // future empty.
        result = InsertDB(ABan, aBanSet, CanInsertDB, TotalCount, txt, fingerprint_.get());
        Log("<統計檔資料輸入結束>");
        // Findings that did not bar the statistics still make the check unsuccessful.
        if (TotalCount > 0) result = false;
        if (flag) PreviewErrList(ErrCount, ABan);
    } catch (const EVkrCancel& e) {
        if (inTx) win->Rollback();
        // Clean-up failures are swallowed so that the caller receives the cancel and not a later
        // error.
        try {
            deleteDB_STAT(); // a check that did not finish leaves no statistics
        } catch (...) {
        }
        try {
            if (errList.IsOpen()) errList.PrintLn(vkr::B5("審核程式被中斷..."));
        } catch (...) {
        }
        throw EVkrCancel(e.Message());
    } catch (const std::exception& e) {
        if (inTx) win->Rollback();
        try {
            deleteDB_STAT(); // a check that did not finish leaves no statistics
        } catch (...) {
        }
        // The failure text is put in front here, so callers can show the message as it is.
        throw Exception(CheckFailureText() + vkr::ExceptionMessage(e));
    }
    return result;
}

bool TDMVKRWD210::InsertDB(const std::string& ABan, TBanRec& aBanSet, bool& canInsertDB, int ErrCnt,
                           const std::string& FileName, std::uint32_t fingerprint) {
    // Without findings the list holds nothing but heads and totals, so it is not kept.
    if (ErrCnt == 0) deleteErrLog(gDefault + ABan);
    if (!canInsertDB) {
        Log("<清除舊有統計資料>");
        deleteDB_STAT();
        // True although nothing was stored: the findings that barred the statistics make the
        // result false in CheckFile.
        return true;
    }
    Log("<產生統計檔開始>");
    bool result = true;
    // The fingerprint is stored only after the statistics were written, so a new fingerprint does
    // not appear for data that was not taken over.
    if (!InserteDB_STAT(ABan, aBanSet)) {
        ShowMessage(vkr::B5("統編[") + ABan + "]" + vkr::B5("統計檔產製失敗,請察明原因並修正錯誤後重新審核"));
        result = false;
    } else if (FileIsEmpty(FileName, true)) {
        vkr::Registry reg;
        // An empty file must not keep the fingerprint of an earlier one.
        if (reg.OpenKey(kCrcKey, false) && reg.ValueExists(ABan)) reg.DeleteValue(ABan);
        result = false;
    } else {
        AddCRCToReg(ABan, TCRC32Calc::FormatFingerprint(fingerprint));
    }
    Log("<產生統計檔結束>");
    return result;
}

// ---- the job ---------------------------------------------------------------------------------


void TDMVKRWD210::RunVkr210() {
    Log("RunVkr210_1");
    Log("<建立錯誤檔預覽表單>");
    Log("RunVkr210_2");
    Log("RunVkr210_3");
    bool preview = false;
    TArrayString picked;
    if (InvoiceCheckHooks().SelectFiles)
        picked = InvoiceCheckHooks().SelectFiles({"*.TXT"}, vkr::B5("進銷項資料審核"), preview);
    // The first entry is the folder and the rest are BANs, so fewer than two means nothing was
    // chosen. The same holds when no selection window is set.
    if (picked.size() < 2) return;
    RunChosen(picked[0], TArrayString(picked.begin() + 1, picked.end()), preview);
}

// Checks the chosen taxpayers one after another and sorts them into slCheckOK and slCheckFail,
// then writes the run's log and shows the counts. A taxpayer whose check raises a standard
// exception is listed as failed and ends the loop, so those after it appear in neither list.
void TDMVKRWD210::RunChosen(const std::string& folder, const TArrayString& bans, bool vShowErr) {
    CanTXT = true;
    CanT03 = CanT09 = CanInsertDB = false;
    sErrLogPath = gBHLogPath + RunStamp() + ".err";
    slCheckOK.clear();
    slCheckFail.clear();
    gStopProcess = false;
    isEmpty = 0;
    for (const std::string& ban : bans) {
        try {
            // Reset for each taxpayer, because both change their meaning below: first they say
            // that the file has content, afterwards that it passed.
            CanT03 = CanT09 = false;
            WaitCheck(vkr::B5("進銷項資料[") + ban + vkr::B5("]審核中...") + "\n\r" +
                      vkr::B5("審核條件略為修改，審核時間加長，請耐心等候。"));
            GisEmptyTxt = false;
            errList.FileCount = 0;
            std::unique_ptr<TBanRec> rec = GetBanRec(ban);
            if (!rec) {
                const std::string line = vkr::B5("查無統編：") + ban + "\r" +
                                         vkr::B5("營業人基本資料,請先設定好營業人基本資料再行審核!!");
                slCheckFail.push_back(line);
                ShowMessage(line);
            } else if (std::count_if(std::begin(kMediaExts), std::end(kMediaExts), [&](const char* ext) {
                           // count_if visits all three names, where any_of would stop at the first
                           // folder found and leave the others unnamed.
                           return vkr::RefuseMediaFolder(vkr::PathJoin(folder, ban + ext));
                       }) > 0) {
                // a folder of a media file's name is named, not counted as an empty file
                slCheckFail.push_back(vkr::B5("進銷項資料[") + ban + vkr::B5("]審核失敗"));
            } else {
                if (NonEmptyFile(vkr::PathJoin(folder, ban + ".T03"))) {
                    // Both work tables are emptied before CheckFile fills VKRDB1_TXTTP, so rows of
                    // the taxpayer before do not mix in.
                    for (const char* sql : {"DELETE FROM VKRDB1_T03TP", "DELETE FROM VKRDB1_TXTTP"}) {
                        TQuery q;
                        q.DatabaseName = "VKRWIN";
                        q.SQL.Add(sql);
                        q.ExecSQL();
                    }
                    CanT03 = true;
                }
                if (NonEmptyFile(vkr::PathJoin(folder, ban + ".T09"))) CanT09 = true;
                CanTXT = CheckFile(folder, ban, vShowErr, *rec);
                const bool txtEmpty = !NonEmptyFile(vkr::PathJoin(folder, ban + ".TXT"));
                if (txtEmpty) CanInsertDB = false;
                // The .T03 check runs when the .TXT passed or its data was at least usable. A
                // missing .T03 then counts as passed; otherwise CanT03 keeps saying whether the
                // file has content.
                if (CanTXT || CanInsertDB) CanT03 = CanT03 ? CheckMOTOFile(folder, ban, *rec) : true;
                if (CanT09) {
                    CanT09 = CheckAUCFile(folder, ban, *rec);
                } else {
                    CanT09 = true;
                    // Without a .T09 file a fingerprint left from an earlier one is removed.
                    DelCRCFromReg(ban + "AUC");
                }
                // Counts a taxpayer with neither .TXT content nor a positive CanT03. With CanT03
                // false the taxpayer also lands in slCheckFail, which the subtraction in the
                // closing message relies on.
                if (txtEmpty && !CanT03) ++isEmpty;
                if (CanTXT && CanT03 && CanT09)
                    slCheckOK.push_back(vkr::B5("進銷項資料[") + ban + vkr::B5("]審核成功"));
                else
                    slCheckFail.push_back(vkr::B5("進銷項資料[") + ban + vkr::B5("]審核失敗"));
            }
            WaitEnd();
            LogB5(ban + vkr::B5("審核完畢"));
        } catch (const std::exception& e) {
            WaitEnd();
            LogB5(ban + vkr::B5("審核完畢"));
            slCheckFail.push_back(vkr::B5("進銷項資料[") + ban + vkr::B5("]出現Exception"));
            ShowMessage(vkr::ExceptionMessage(e));
            LogB5(vkr::ExceptionMessage(e));
            break;
        }
    }
    const bool any = !slCheckFail.empty() || !slCheckOK.empty();
    if (any) {
        std::string text = vkr::B5("「進銷項資料檔審核錯誤清單」請至以下路徑查看") + "\r\n" +
                           vkr::Utf8ToBig5(vkr::ExcludeTrailingSeparator(gChkResultPath + gDATAYM)) +
                           "\r\n\r\n";
        if (slCheckFail.empty()) {
            text += vkr::B5("本次進銷項資料檔審核均無誤") + "\r\n" +
                    vkr::B5("[*****錯誤總筆數*****]：        0  筆") + "\r\n";
        } else {
            text += JoinLines(slCheckFail);
        }
        // A log that cannot be written is noted in the program log and does not keep the result
        // from being shown.
        try {
            fs::create_directories(vkr::ExtractFilePath(sErrLogPath));
            vkr::WriteMediaFile(sErrLogPath, text);
        } catch (const std::exception& e) {
            LogB5(vkr::ExceptionMessage(e));
        }
    }
    // A stopped run has its log by now but gets no summary and no question.
    if (gStopProcess || !any) return;
    const int ok = static_cast<int>(slCheckOK.size()), failed = static_cast<int>(slCheckFail.size());
    auto count = [](int n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " %d ", n);
        return std::string(buf) + vkr::B5("家") + "\r\n";
    };
    // The empty ones are taken out of the failed ones: with 2 passed and 3 failed, 1 of them
    // empty, the message shows 5 in total, 2 passed, 2 with errors and 1 empty.
    const std::string msg = vkr::B5("進銷項資料審核件數有") + count(ok + failed) + vkr::B5("成功件數") +
                            count(ok) + vkr::B5("異常件數") + count(failed - isEmpty) + vkr::B5("空檔件數") +
                            count(isEmpty) + vkr::B5("記錄檔位置：") + vkr::Utf8ToBig5(sErrLogPath) + "\r\n" +
                            vkr::B5("審核結果檔位置：") + vkr::Utf8ToBig5(gChkResultPath + gDATAYM) +
                            "\r\r\n" + vkr::B5("是否開啟紀錄檔?");
    if (MessageDlgCaption(msg, vkr::B5("審核程式"), mtWarning, mbYesNo) == mrYes) {
        // The window set in the hooks is preferred; without one the log opens through ExecFile.
        if (InvoiceCheckHooks().OpenLog)
            InvoiceCheckHooks().OpenLog(sErrLogPath);
        else
            ExecFile(sErrLogPath, "", SW_SHOWNORMAL);
    }
    const std::string notice =
        vkr::B5("若有「零稅率(.T02)、固定資產退稅(.T08)資料」，請執行零稅率、固定資產退稅資料審核。");
    if (InvoiceCheckHooks().Notice)
        InvoiceCheckHooks().Notice(notice, vkr::B5("注意"), 1);
    else
        ShowMessage(notice);
}

} // namespace chk
