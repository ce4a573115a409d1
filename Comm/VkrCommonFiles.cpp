/*
 * Checks the media files for line length and sign columns, takes file names apart, and splits,
 * lists and deletes files. Both length tests run ScanLineLengths, one over blocks read from disk
 * and one over data already in memory; its verdict on a line goes to LengthVerdict, which shows
 * the box and decides the result. The sign tests share SignColumns and differ only in the column
 * lists they hand it. Tests under PassThrough answer false on errors, while those that load
 * through LoadOrRaise let a missing file reach the caller as an exception.
 */
#include "Comm/VkrCommonFiles.h"

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool LoadFile(const std::string& name, std::string& out) {
    return vkr::ReadFileNoCase(vkr::NativePath(name), out);
}

// Loads a file for the tests that let a missing file reach their caller.
std::string LoadOrRaise(const std::string& name) {
    std::string data;
    // The name is turned to Big5 here because messages are Big5 texts, while file names are held
    // in UTF-8.
    if (!LoadFile(name, data)) throw vkr::EInOutError("File not found: " + vkr::Utf8ToBig5(name));
    return data;
}

// Splits text into lines ended by CR LF, CR or LF (a last line without an
// end counts; nothing after the last end does).
std::vector<std::string> TextLines(const std::string& data) {
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < data.size()) {
        std::size_t e = p;
        while (e < data.size() && data[e] != '\r' && data[e] != '\n')
            ++e;
        lines.emplace_back(data, p, e - p);
        // CR LF counts as one line end: e moves onto the LF and p starts after it. For "A\r\nB"
        // the first line ends at 1, e becomes 2 and the next line starts at 3.
        if (e < data.size() && data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n') ++e;
        p = e + 1;
    }
    return lines;
}

void ErrorBox(const std::string& msg) {
    MessageDlg(msg, mtError, mbOK, 0);
}

std::string LengthKind(int len) {
    switch (len) {
    case 81:
        return vkr::B5("進銷檔 [ ");
    case 83:
        return vkr::B5("零稅率檔 [ ");
    case 168:
        return vkr::B5("舊乘人小汽車及機車進項憑證檔 [ ");
    case 226:
        return vkr::B5("年度調整表資料媒體檔 [ ");
    case 524:
    case 528:
        return vkr::B5("固定資產退稅資料檔 [ ");
    default:
        return vkr::B5("檔案 [ ");
    }
}

// For these lengths LengthVerdict accepts an irregular line end and rejects a wrong length without
// showing a box.
bool Lenient(int len) {
    return len == 80 || len == 167 || len == 356 || len == 920 || len == 1080;
}

// The error box of verdict v (2 length, 3 line end, 4 blank byte) on line
// cnt; answers the result of the test.
bool LengthVerdict(const std::string& fileName, int len, int v, long cnt) {
    const std::string name = vkr::Utf8ToBig5(fileName);
    const std::string lengthReason = vkr::B5("資料長度不符");
    const std::string endReason = vkr::B5("檔案結尾字元不正常");
    const std::string blankReason = vkr::B5("有不合法空白字元");
    const std::string serial = vkr::B5("檔案中流水號第 < ");
    const std::string plain = vkr::B5("檔案中第 < ");
    // Builds the box text from the file kind, the name, the reason and the line number; prefix has
    // to leave its bracket open, as the bracket is closed here.
    auto box = [&](const std::string& prefix, const std::string& reason, const std::string& lineText) {
        ErrorBox(prefix + name + " ] " + reason + "\r" + lineText + std::to_string(cnt) +
                 vkr::B5(" > 筆有誤"));
    };
    switch (len) {
    case 81:
    case 168:
        box(LengthKind(len), v == 2 ? lengthReason : v == 3 ? endReason : blankReason, serial);
        return false;
    // For these lengths a wrong line end is reported with the same text as a wrong length; only a
    // blank byte has its own reason.
    case 83:
    case 226:
    case 524:
    case 528:
        if (v == 4)
            box(LengthKind(len), blankReason, serial);
        else
            box(LengthKind(len), lengthReason, plain);
        return false;
    default:
        if (Lenient(len)) {
            // True passes the whole file and ends the scan, which is how a last line without a
            // line end is accepted for these lengths.
            if (v == 3) return true;
            if (v == 2) return false;
        }
        if (v == 4)
            box(vkr::B5("檔案 [ "), blankReason, plain);
        else
            ErrorBox(vkr::B5("檔案 [ ") + name + " ] " + lengthReason);
        return false;
    }
}

bool IsSignChar(char c) {
    return c == '}' || c == '{' || (c >= 'J' && c <= 'R') || (c >= 'A' && c <= 'I');
}

// The extension of the file name (not of its folder).
std::string NameExt(const std::string& fileName) {
    // The folder is cut off first, so a dot in a folder name is not taken for the start of an
    // extension.
    const std::string name = vkr::ExtractFileName(vkr::NativePath(fileName));
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

bool BlankOrBreak(const std::string& data, std::size_t from) {
    for (std::size_t i = from; i < data.size(); ++i)
        if (data[i] != ' ' && data[i] != '\r' && data[i] != '\n') return false;
    return true;
}

// Tests every line of the file against the must and must-not columns that
// columnsFor gives for the line; stops at the first failing column.
template <class ColumnsFor> bool SignColumns(const std::string& fileName, ColumnsFor columnsFor) {
    const std::string data = LoadOrRaise(fileName);
    std::size_t p = 0;
    // The loop ends once only blanks and line ends are left, so empty lines at the end of a file
    // are not tested. An empty line with data after it is tested like the others.
    while (p < data.size() && !BlankOrBreak(data, p)) {
        std::size_t e = p;
        while (e < data.size() && data[e] != '\r' && data[e] != '\n')
            ++e;
        const std::string line = data.substr(p, e - p);
        // Either character alone or CR LF together ends a line.
        if (e < data.size() && data[e] == '\r') ++e;
        if (e < data.size() && data[e] == '\n') ++e;
        p = e;
        // Both lists start as null, and a line for which columnsFor sets neither is passed
        // untested.
        const std::vector<int>* must = nullptr;
        const std::vector<int>* mustNot = nullptr;
        columnsFor(line, must, mustNot);
        // Columns count from 1, so column 56 is line[55]. The length is compared before the byte
        // is read; a short line therefore fails a must column and passes a must-not column.
        auto fails = [&](int col, bool wanted) {
            // A line too short for the column does not hold a sign there.
            const bool sign = static_cast<std::size_t>(col) <= line.size() &&
                              IsSignChar(line[static_cast<std::size_t>(col - 1)]);
            if (sign == wanted) return false;
            ErrorBox(vkr::B5("檔案 [ ") + vkr::Utf8ToBig5(fileName) + " ] " + vkr::B5("第") +
                     std::to_string(col) + vkr::B5("欄位") + vkr::B5("資料格式不符"));
            return true;
        };
        if (must)
            for (int c : *must)
                if (fails(c, true)) return false;
        if (mustNot)
            for (int c : *mustNot)
                if (fails(c, false)) return false;
    }
    return true;
}

const std::vector<int>& TetColumns() {
    static const std::vector<int> cols = {
        68,  80,   92,   104,  116,  128,  138,  148,  158,  168,  178,  188,  200,  212, 236, 248,
        260, 272,  284,  296,  308,  320,  332,  344,  354,  366,  376,  388,  398,  410, 420, 432,
        442, 454,  466,  476,  488,  498,  510,  522,  534,  546,  558,  570,  582,  594, 606, 618,
        630, 642,  654,  664,  674,  684,  694,  704,  714,  724,  734,  744,  754,  766, 778, 791,
        803, 815,  827,  839,  849,  859,  869,  899,  909,  929,  939,  949,  959,  969, 979, 989,
        999, 1009, 1019, 1029, 1039, 1049, 1186, 1198, 1210, 1220, 1230, 1240, 1252, 1262};
    return cols;
}

const std::vector<int>& T01Columns() {
    // The loop gives 24, 34 and so on up to 624, which is 61 columns; the 12 listed ones with
    // uneven gaps bring the total to 73. The list is built once, on the first call.
    static const std::vector<int> cols = [] {
        std::vector<int> c;
        for (int col = 24; col <= 624; col += 10)
            c.push_back(col);
        for (int col : {639, 651, 663, 675, 685, 695, 717, 729, 741, 753, 763, 773})
            c.push_back(col);
        return c;
    }();
    return cols;
}

} // namespace

namespace {

// What a scan of the lines held so far found.
enum class LengthScan { Pass, Fail, More };

// Checks the lines of d[pos, size) one by one, counting them in cnt. A line
// is looked at only when its length plus its line end and one byte more are
// held, or when the file's end is: atEnd says that d ends where the file
// does. Gives More, with pos at the first line not looked at, when the rest
// is needed; Fail after the first failing line's box.
LengthScan ScanLineLengths(const std::string& FileName, const unsigned char* d, std::size_t size, bool atEnd,
                           int LineLength, std::size_t& pos, long& cnt) {
    // The three extra bytes are the two of the line end and one more. Without that last one, the
    // end of a block could be mistaken for the end of the file by the pos + 1 == size test below.
    // For a length of 81, 84 bytes must be held.
    const std::size_t needed = static_cast<std::size_t>(LineLength) + 3;
    while (pos < size) {
        // This test stands before ++cnt, so a line put off to the next block is counted once.
        if (!atEnd && size - pos < needed) return LengthScan::More;
        ++cnt;
        if (cnt % 100000 == 0) {
            // A progress line that cannot be written does not change the verdict.
            try {
                // Only a cancel gets out of this write.
                WriteVkrLog(gLogFile, vkr::B5("<檢查資料長度...第 ") + std::to_string(cnt) + vkr::B5(" 筆>"));
            } catch (const EVkrCancel&) {
                throw;
            } catch (...) {
            }
        }
        const std::size_t lineStart = pos;
        long p = 0;
        int verdict = 0;
        {
            // The ordinary bytes of the line are stepped over at once: the
            // scan below reaches the first line end, NUL or tab within the
            // line's length plus one, stopping before the file's last byte.
            static const auto special = [] {
                std::array<bool, 256> t{};
                t['\r'] = t['\n'] = t[0] = t['\t'] = true;
                return t;
            }();
            // One byte is always held back, so d[pos] stays readable and the last byte of the file
            // still gets its own test below. The other limit lets k reach LineLength + 1, just
            // enough to show that a line is too long: 82 ordinary bytes for a length of 81.
            const std::size_t window = std::min(size - pos - 1, static_cast<std::size_t>(LineLength) + 1);
            std::size_t k = 0;
            while (k < window && !special[d[pos + k]])
                ++k;
            pos += k;
            p = static_cast<long>(k);
        }
        // verdict stays 0 while the line is undecided: 1 is a good line, and 2 to 4 are the faults
        // LengthVerdict reports.
        while (verdict == 0) {
            if (p > LineLength) {
                verdict = 2;
                break;
            }
            const unsigned char c = d[pos];
            if (c == '\r' || c == '\n') {
                // At the end of the data c2 is 0, which matches neither half of a line end and so
                // gives verdict 3 for a line of full length.
                const unsigned char c2 = pos + 1 < size ? d[pos + 1] : 0;
                // Two bytes are taken whatever the second one is, and min keeps pos from passing
                // the end when only one is left.
                pos = std::min(pos + 2, size);
                p += 2;
                // p now includes the two bytes of the line end. For a length of 81, a CR after 80
                // bytes gives 82, below 83, so the line is too short; after 81 bytes it gives 83
                // and the pair itself is judged. LF CR is accepted as well as CR LF.
                if (p < LineLength + 2)
                    verdict = 2;
                else if ((c == '\r' && c2 == '\n') || (c == '\n' && c2 == '\r'))
                    verdict = 1;
                else
                    verdict = 3;
            } else if (c == 0 || c == '\t') {
                // A NUL or a tab is a fault at whatever column it stands, even in a line of the
                // right length.
                verdict = 4;
            } else if (pos + 1 == size) {
                // The file ends on an ordinary byte, so its last line has no line end.
                verdict = 3;
            } else {
                ++pos;
                ++p;
            }
        }
        if (verdict == 1) {
            // For length 83 the first 8 bytes must also lose nothing to TrimControlChars, so a
            // line of the right length can still fail here. The smaller of 8 and the bytes held
            // keeps the copy inside the data.
            const std::string head(reinterpret_cast<const char*>(d) + lineStart,
                                   std::min<std::size_t>(8, size - lineStart));
            if (LineLength == 83 && vkr::TrimControlChars(head).size() != 8) {
                ErrorBox(LengthKind(83) + vkr::Utf8ToBig5(FileName) + " ] " + vkr::B5("資料長度不符") + "\r" +
                         vkr::B5("檔案中第 < ") + std::to_string(cnt) + vkr::B5(" > 筆有誤"));
                return LengthScan::Fail;
            }
            continue;
        }
        // The first line that is not good decides for the whole file; later lines are not looked
        // at.
        return LengthVerdict(FileName, LineLength, verdict, cnt) ? LengthScan::Pass : LengthScan::Fail;
    }
    // Running out of lines is a pass only at the end of the file; before it, the caller has to
    // bring the next block.
    return atEnd ? LengthScan::Pass : LengthScan::More;
}

} // namespace

std::size_t ReadNextBlock(std::istream& in, std::string& buf, std::size_t& pos, std::size_t block) {
    // Drops the checked part and moves the rest to the front, so pos has to go back to 0 with it.
    // With 100 bytes held, pos at 90 and a block of 50, 10 bytes are kept and at most 60 are held
    // afterwards.
    buf.erase(0, pos);
    pos = 0;
    const std::size_t had = buf.size();
    buf.resize(had + block);
    in.read(buf.data() + had, static_cast<std::streamsize>(block));
    // A short read leaves unused bytes at the end of the buffer; cutting back to gcount keeps them
    // from being checked as data.
    buf.resize(had + static_cast<std::size_t>(in.gcount()));
    return buf.size() - had;
}

bool ChkFileLength(const std::string& FileName, int LineLength) {
    return vkr::PassThrough(false, [&]() {
        const std::string native = vkr::NativePath(FileName);
        if (!vkr::FileExistsNoCase(native)) return false;
        std::ifstream in(vkr::ResolveNoCase(native), std::ios::binary);
        if (!in) return false;
        // The file is read a block at a time; the unchecked rest of a block
        // is carried to the front of the next.
        std::string buf;
        std::size_t pos = 0;
        // The count lives outside the loop, so the line number in a message counts from the start
        // of the file and not of the block.
        long cnt = 0;
        for (;;) {
            ReadNextBlock(in, buf, pos);
            if (in.bad()) return false;
            // A read that gets less than a full block puts the stream into a failed state, which
            // marks the end. When the file ends exactly at a block's end, the next read brings 0
            // bytes and marks it then. An empty file passes, having no line to fail.
            const bool atEnd = !in;
            const LengthScan scan = ScanLineLengths(FileName, reinterpret_cast<const unsigned char*>(buf.data()),
                                                    buf.size(), atEnd, LineLength, pos, cnt);
            if (scan != LengthScan::More) return scan == LengthScan::Pass;
        }
    });
}

bool ChkFileLengthOf(const std::string& FileName, const std::string& data, int LineLength) {
    return vkr::PassThrough(false, [&]() {
        // The whole file is in data, so one scan with atEnd true settles it and More cannot come
        // back.
        std::size_t pos = 0;
        long cnt = 0;
        return ScanLineLengths(FileName, reinterpret_cast<const unsigned char*>(data.data()), data.size(), true,
                               LineLength, pos, cnt) == LengthScan::Pass;
    });
}

bool ChkSignBit(const std::string& FileName) {
    // An extension other than TET or T01 passes without the file being opened.
    const std::string ext = NameExt(FileName);
    if (ext == "TET") {
        // The list is static because SignColumns uses the pointer after the lambda has returned.
        static const std::vector<int> mustNot = {56, 781};
        return SignColumns(FileName,
                           [](const std::string&, const std::vector<int>*& m, const std::vector<int>*& n) {
                               m = &TetColumns();
                               n = &mustNot;
                           });
    }
    if (ext == "T01") {
        static const std::vector<int> mustNot = {627};
        return SignColumns(FileName,
                           [](const std::string&, const std::vector<int>*& m, const std::vector<int>*& n) {
                               m = &T01Columns();
                               n = &mustNot;
                           });
    }
    return true;
}

bool ChkSignBitT07(const std::string& FileName) {
    if (NameExt(FileName) != "T07") return true;
    // The signs stand 14 columns apart, from 58 to 226, the last column of a 226-byte line; column
    // 44, one step before them, must hold none.
    static const std::vector<int> must = {58, 72, 86, 100, 114, 128, 142, 156, 170, 184, 198, 212, 226};
    static const std::vector<int> mustNot = {44};
    return SignColumns(FileName,
                       [](const std::string&, const std::vector<int>*& m, const std::vector<int>*& n) {
                           m = &must;
                           n = &mustNot;
                       });
}

bool ChkSignBitT08(const std::string& FileName) {
    if (NameExt(FileName) != "T08") return true;
    // In the 528-byte layout each of these columns stands 4 further right than in the 524-byte
    // one: 214 becomes 218, 224 becomes 228 and 202 becomes 206.
    static const std::vector<int> must524 = {214, 224}, not524 = {202};
    static const std::vector<int> must528 = {218, 228}, not528 = {206};
    return SignColumns(FileName,
                       [](const std::string& line, const std::vector<int>*& m, const std::vector<int>*& n) {
                           // The layout is chosen line by line; a line of another length gets no
                           // lists and passes here.
                           if (line.size() == 524) {
                               m = &must524;
                               n = &not524;
                           } else if (line.size() == 528) {
                               m = &must528;
                               n = &not528;
                           }
                       });
}

bool FnChkT07_Cerect(const std::string& PsFileName) {
    const std::string data = LoadOrRaise(PsFileName);
    for (const std::string& line : TextLines(data))
        if (vkr::TrimControlChars(line).size() != 226) return false;
    return true;
}

bool FileIsEmpty(const std::string& FullName, bool ShowError) {
    const std::string found = vkr::FindFileNoCase(vkr::NativePath(FullName));
    struct stat st;
    // A file that is missing or cannot be examined counts as empty, the same as one of 0 bytes.
    const bool empty = found.empty() || ::stat(found.c_str(), &st) != 0 || st.st_size == 0;
    if (empty && ShowError) {
        ShowMessage(vkr::Utf8ToBig5(FullName) + "\r\n" + vkr::B5("本期(月)申報之媒體檔為空檔") +
                    vkr::B5("，若檢核無誤，請繼續執行下一步驟。"));
        // The flag is set only along with the message and is not cleared here, so it stays set
        // after a later file that has data.
        GisEmptyTxt = true;
    }
    return empty;
}

namespace {

// Index just after the last folder separator of a name.
std::size_t NameStart(const std::string& s) {
    const auto sep = s.find_last_of("\\/");
    return sep == std::string::npos ? 0 : sep + 1;
}

} // namespace

std::string GetFirstFileName(const std::string& FilePath) {
    const std::string name = FilePath.substr(NameStart(FilePath));
    // The first dot counts, not the last: "a.b.txt" gives "a". A name without a dot gives "".
    const auto dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string GetFileNameWithOutPath(const std::string& FullFileName) {
    const std::size_t start = NameStart(FullFileName);
    const auto dot = FullFileName.rfind('.');
    if (dot == std::string::npos || dot < start) return FullFileName.substr(start);
    // Keeps at most 8 characters before the last dot, but none of the folder. In
    // "/d/1234567890.T01" the name starts at 3 and the dot is at 13, so the result starts at 5:
    // "34567890.T01". The test for 8 keeps the unsigned subtraction from wrapping.
    const std::size_t from = std::max(start, dot >= 8 ? dot - 8 : std::size_t{0});
    return FullFileName.substr(from);
}

std::string GetFileExt(const std::string& FileName) {
    const auto dot = FileName.rfind('.');
    return dot == std::string::npos ? std::string() : FileName.substr(dot + 1);
}

int StringsSplit(const TArrayString& slStrs, const std::string& isFileName, int iiSplitCount) {
    const std::string base = vkr::NativePath(isFileName);
    int part = 1;
    // Opens the file for the current part: the base name with the part number right behind it. out
    // has to be closed before it is opened again.
    auto begin = [&](std::ofstream& out) {
        const std::string name = base + std::to_string(part);
        ::unlink(name.c_str());
        out.open(name, std::ios::binary | std::ios::trunc);
    };
    std::ofstream out;
    begin(out);
    for (std::size_t k = 1; k <= slStrs.size(); ++k) {
        out << slStrs[k - 1] << "\r\n";
        if (iiSplitCount >= 1 && k >= 2 && k % static_cast<std::size_t>(iiSplitCount) == 0) {
            out.close();
            ++part;
            begin(out);
        }
    }
    out.close();
    return 0;
}

void PdGetFileFromDirs(const std::string& sPathSR, TArrayString* stlPath) {
    if (!stlPath) return;
    // The list is emptied before the folder is opened, so a folder that cannot be read gives an
    // empty list and not the old entries.
    stlPath->clear();
    const std::string folder = vkr::NativePath(sPathSR);
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n.empty() || n[0] == '.') continue; // hidden files and the folder entries
        struct stat st;
        // stat follows links, so a link to a regular file is listed too; subfolders are neither
        // listed nor entered.
        if (::stat(vkr::PathJoin(folder, n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(n);
    }
    ::closedir(d);
    // readdir gives names in no fixed order; sorting makes the list repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
        stlPath->push_back(sPathSR + n);
}

void PdDelFiles(const std::string& sPathSR, const std::string& sContainWord) {
    vkr::PassThrough(0, [&]() {
        struct stat st;
        // A folder that does not exist ends the call before anything is logged, even the total.
        if (::stat(vkr::NativePath(sPathSR).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
        TArrayString files;
        PdGetFileFromDirs(sPathSR, &files);
        // A blank word selects every listed file; otherwise sContainWord is searched for
        // untrimmed.
        const bool every = vkr::TrimControlChars(sContainWord).empty();
        int n = 0;
        for (const std::string& f : files) {
            if (!every && f.find(sContainWord) == std::string::npos) continue;
            // Only files really deleted are counted as deleted.
            if (::unlink(vkr::NativePath(f).c_str()) == 0) {
                ++n;
                WriteVkrLog(gUpLoadLogFile,
                            std::to_string(n) + vkr::B5(".刪除的檔案: ") + vkr::Utf8ToBig5(f));
            } else {
                WriteVkrLog(gUpLoadLogFile, vkr::B5("無法刪除的檔案: ") + vkr::Utf8ToBig5(f));
            }
        }
        WriteVkrLog(gUpLoadLogFile, vkr::B5("(共 ") + std::to_string(n) + vkr::B5(" 個檔案)"));
        return 0;
    });
}

void AddDataYMToReg(const std::string& DataYM) {
    vkr::PassThrough(0, [&]() {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        // A key that cannot be opened is passed over in silence, and so is an exception other than
        // EVkrCancel; the caller is not told whether the value was stored.
        if (reg.OpenKey("Software\\Quvo\\VKR", true)) reg.WriteString("DataYM", DataYM);
        return 0;
    });
}

void DelCRCFromReg(const std::string& sValue) {
    vkr::PassThrough(0, [&]() {
        vkr::Registry reg(vkr::RegRoot::CurrentUser);
        // Removes just the one value named sValue; the key and its other values stay.
        if (reg.OpenKey("SOFTWARE\\Quvo\\VKR\\CRC", true)) reg.DeleteValue(sValue);
        return 0;
    });
}
