#pragma once
// Job state, tax rates and print settings of the running program.

#include "Comm/VkrCommonErrors.h"

#include <array>
#include <string>

// ---- job state (gStopProcess lives with the error model) -------------------
extern bool GisEmptyTxt;
extern bool gDebug;
extern TArrayString gBranchBan;
// Tax rates (fractions): 0 the general rate, 1-7 and 9 the special rates; 8
// stays 0. Filled by the data module's rate set-up.
extern std::array<double, 10> gTax;
extern std::string gCAMK;
extern std::string gBHCnt;
extern int gPrintRpt;
extern std::string gPDFPassWd;
extern std::string gsPdfFileName;

// Labels of the consolidated-filing flag (index 1 when the flag is "5"), Big5.
extern const std::array<std::string, 2> gTotPaidMK;
