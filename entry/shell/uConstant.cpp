/*
 * Holds the data-entry program's shared settings and globals, with small helpers for invoice
 * numbers, two-month periods, text files and help texts. ProgramConstant looks its value up at
 * each call, whereas globals such as gVersion start empty and hold what was last assigned to them.
 */
#include "entry/shell/uConstant.h"

#include "Comm/VkrCommon.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "platform/core/Big5.h"
#include "platform/core/Exception.h"
#include "platform/core/Strings.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::array<std::string, 12> BANKPAY_FIELD = {"DATA_YYMM", "HSN_CD",       "BAN",          "PAY_MODE",
                                             "PAY_DATE",  "BANK_HSN_CD",  "HEAD_BANK",    "BRANCH_BAN",
                                             "BANK_KIND", "BANK_PAY_AMT", "BANK_ACCOUNT", "UPD_DATE"};
std::string MAIN_SERVER_INDEX = "1";
std::string TEST_SERVER_INDEX = "2";
std::string SERVER_INDEX = "1";

std::string ProgramConstant(const char* name) {
    return vkr::MachineSetting(std::string("VKR_") + name, "Software\\Quvo\\Vkr\\Constants", name);
}

std::string gVersion;
std::string gVerDate;
std::string DATE_TIME;
std::string VKR_DUEDAY;
std::string VKR_ID_DUEDAY;

bool ValidInvFmt(const std::string& InvoNo) {
    if (InvoNo.size() < 2) return false;
    for (int i = 0; i < 2; ++i)
        if (InvoNo[i] < 'A' || InvoNo[i] > 'Z') return false;
    // At a length of 2 substr gives an empty string instead of throwing, and the next line refuses
    // it. So "AB" fails, while "AB1" and "AB12345678" pass.
    std::string digits = InvoNo.substr(2, 8);
    if (digits.empty()) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

std::array<std::string, 2> YMLowHighAPPY(const std::string& YM, const std::string& appy_mk) {
    std::string ym = YM.empty() ? gDATAYM : YM;
    int n = YMToInt(ym);
    // A remainder of 0 stands for month 12.
    int month = n % 12 == 0 ? 12 : n % 12;
    int low = month % 2 == 1 ? n : n - 1;
    // Month number 1292 has remainder 8, an even month, so the period is 1291 to 1292. high is
    // fixed before low moves, so appy_mk "2" widens this to 1289 to 1292 instead of shifting it.
    int high = low + 1;
    if (appy_mk == "2") low -= 2;
    return {IntToYM(low), IntToYM(high)};
}

void InsOldData(const std::string& FP, const std::string& S, int P) {
    std::ifstream in(FP, std::ios::binary);
    if (!in) throw Exception(vkr::B5("無法開啟檔案:") + FP);
    std::ostringstream whole;
    whole << in.rdbuf();
    in.close();
    std::string text = whole.str();

    std::vector<std::string> lines = vkr::SplitTextLines(text);

    std::string out;
    for (auto& line : lines) {
        // P counts bytes, not characters: with P = 3, "ABCD" and S "x" give "ABxCD". A position
        // inside a two-byte Big5 character would split it.
        size_t at = P < 1 ? 0 : static_cast<size_t>(P - 1);
        if (at > line.size()) at = line.size();
        line.insert(at, S);
        out += line;
        out += "\r\n";
    }

    // The process number keeps two running programs from writing the same temporary file.
    std::string tmp = FP + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        if (!o) throw Exception(vkr::B5("無法寫入檔案:") + tmp);
        o.write(out.data(), static_cast<std::streamsize>(out.size()));
        // Forces the buffered bytes out while a failure, such as a full disk, can still be seen;
        // in the destructor it would pass unnoticed and a short file would replace FP.
        o.flush();
        if (!o) {
            o.close();
            std::remove(tmp.c_str());
            throw Exception(vkr::B5("無法寫入檔案:") + tmp);
        }
    }
    // The error_code form does not throw, which leaves room to remove the temporary file and raise
    // the program's own Exception.
    std::error_code ec;
    std::filesystem::rename(tmp, FP, ec);
    if (ec) {
        std::remove(tmp.c_str());
        throw Exception(vkr::B5("無法寫入檔案:") + FP);
    }
}

std::string FnValueDCRD_MK(const std::string& PsDCRD_MK) {
    if (PsDCRD_MK == "Y") return "0";
    if (PsDCRD_MK == "N") return "1";
    return "";
}

void ImeToChinese(void*, bool) {}

namespace vkr {

bool LoadHelpText(const std::string& fileName, std::string& text) {
    if (gHelpPath.empty()) return false;
    return ReadFileNoCase(PathJoin(gHelpPath, fileName), text);
}

} // namespace vkr
