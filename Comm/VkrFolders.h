#pragma once
// The folders and log files of the installation, shared by every unit.

#include <string>

// ---- folders (each ends in "/") --------------------------------------------
extern std::string gHomePath;
extern std::string gBinPath;
extern std::string gDBPath;
extern std::string gHelpPath;
extern std::string gUpLoadPath; // the temporary folder of the upload hand-over files
extern std::string gLogPath;
extern std::string gBHLogPath;
extern std::string gRtnPrintPath;
extern std::string gDbToTxtPath;
extern std::string gSelfChoicePath;
extern std::string gDefault;
extern std::string gBackUp;
extern std::string gChkResultPath;

// ---- log files --------------------------------------------------------------
extern std::string gLogFile;
extern std::string gBHCheckLogFile;
extern std::string gUpLoadLogFile;
