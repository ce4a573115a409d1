#pragma once
// The filing period the program works on, shared by every unit.

#include <string>

extern std::string gDATAYM;  // the data month "yyymm"
extern std::string gApplyYM; // the filing month (the month after gDATAYM)
extern std::string gSysDate; // today "yyymmdd" (ROC)
extern bool gApplyByMonth;   // the taxpayer files monthly
