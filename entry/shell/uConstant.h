#pragma once
#include "Comm/VkrPeriod.h"
// Constants and run-time globals shared by the data-entry program's units,
// and the few helpers that only the data-entry and check programs carry.

#include <array>
#include <string>
#include <utility>

// Remembered-folder kinds passed to the pickers' SetPathIndex.
inline constexpr int DB_PATH_INDEX = 1;
inline constexpr int UPLOAD_PATH_INDEX = 2;

inline constexpr char MAIN = '1';
inline constexpr char TEST = '2';
inline constexpr int SHOW_NO_B64 = 1;
inline constexpr int SHOW_B64 = 2;
// Basic-data kinds.
inline constexpr int APPLYER = 1;
inline constexpr int AGENT = 2;
inline constexpr int PAY_DATE = 17;
// Return form numbers.
inline constexpr int S132_1B = 401;
inline constexpr int S132_2B = 403;

// The INI file of the return forms, relative to the data root.
inline constexpr const char* PATH_TmpBAN = "BIN\\TmpBAN.ini";
// The data module's code-database name and the period database name.
inline constexpr const char* VKR_CODE = "VKR_CODE";
inline constexpr const char* VKRWIN = "VKRWIN";

// Addresses and names of the filing service and its tables that the
// installation supplies; none is built in. Each is the environment variable
// VKR_<name> when set, else the value <name> of HKLM
// Software\Quvo\Vkr\Constants, else "".
std::string ProgramConstant(const char* name);
// The production and the test host of the filing service.
inline std::string MAIN_SERVER() {
    return ProgramConstant("MAIN_SERVER");
}
inline std::string TEST_SERVER() {
    return ProgramConstant("TEST_SERVER");
}
inline std::string TAX_URL() {
    return ProgramConstant("TAX_URL");
}
inline std::string TAX_URL2() {
    return ProgramConstant("TAX_URL2");
}
inline std::string DB_TABLE_NAME() {
    return ProgramConstant("DB_TABLE_NAME");
}
inline std::string APPLYER_TABLE_NAMBE() {
    return ProgramConstant("APPLYER_TABLE_NAMBE");
}
inline std::string DATAREG_DATABASE_NAME() {
    return ProgramConstant("DATAREG_DATABASE_NAME");
}

// The columns of the payment-method table in their order.
extern std::array<std::string, 12> BANKPAY_FIELD;
// Build setting of the service host: SERVER_INDEX is the host this build uses.
extern std::string MAIN_SERVER_INDEX;
extern std::string TEST_SERVER_INDEX;
extern std::string SERVER_INDEX;

// Set at start from the version file and by the version check.
extern std::string gVersion;
extern std::string gVerDate;
extern std::string DATE_TIME;
extern std::string VKR_DUEDAY;
extern std::string VKR_ID_DUEDAY;

// True when the first two characters are capital letters and characters 3 to
// 10 (as many as there are) are all digits; later characters are not looked at.
bool ValidInvFmt(const std::string& InvoNo);

// The first and last month of the two-month period holding YM (gDATAYM when
// YM is empty); with appy_mk "2" the first month moves two months earlier.
std::array<std::string, 2> YMLowHighAPPY(const std::string& YM, const std::string& appy_mk);

// Inserts S into every line of the text file FP at the 1-based byte position P
// (beyond a line's end: appended; below 1: at the start) and writes the file
// back with CR LF line ends. The new text goes to a temporary file in the same
// folder that then replaces FP, so an interrupted run leaves FP as it was.
// Raises Exception when the file cannot be read or written.
void InsOldData(const std::string& FP, const std::string& S, int P);

// "Y" gives "0", "N" gives "1", anything else "".
std::string FnValueDCRD_MK(const std::string& PsDCRD_MK);

// Switches the input method of a window to Chinese or back. This system has
// no input-method hot key to send, so it does nothing.
void ImeToChinese(void* hWindow, bool bChinese);

namespace vkr {

// The help text file of a screen (fileName in any case) from the help folder
// gHelpPath; false when there is no help folder or the file cannot be read.
bool LoadHelpText(const std::string& fileName, std::string& text);

} // namespace vkr
