#pragma once
// Settings of the debug channel and the daily log, identity and folder texts,
// and two constant tables. Texts are Big5; folders end in "/".

#include <array>
#include <string>

extern bool gbDebug;         // debug channel on
extern int giDeLevel;        // 0: every level
extern std::string gsJClass; // window class of the debug viewer
extern std::string gsJPath;  // program file of the debug viewer
extern std::string gsTAXLog; // log folder
extern std::string gsID;     // program identifier in log file names
extern std::string gsCName;
extern std::string gsEName;
extern std::string gsVersion;
extern std::string gsVerDate;
extern std::string gsTAXDoc;
extern std::string gsTAXExe;
extern std::string gsTAXData;
extern std::string gsWINTmp;
extern std::string gsWINS32;

// A message record for the debug viewer.
struct TTAXMsg {
    std::string Caption;
    std::string Text;
};
extern TTAXMsg gtmMsg;

// Negative sign characters of the last digit 0-9 of a zoned decimal (-0 is "!").
extern const std::array<const char*, 10> casNF;
// The shell's special-folder identifiers "<name>=<number>", then
// "ENVIRONMENT_VARIABLE=65536".
extern const std::array<const char*, 59> CSIDLNameValue;
