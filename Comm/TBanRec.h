#pragma once
// One taxpayer's master data as the checks and entry screens need it.

#include <string>

// Every field holds at most the number of characters given.
struct TBanRec {
    std::string BAN;       // 8: business administration number
    std::string LOSN;      // 9: tax registration number
    std::string APPY_MK;   // 1: filing mode, "1" two-monthly, "2" monthly
    std::string PAID_MK;   // 1: "0" single unit, "1" head office of a consolidated filing, "2" branch
    std::string DCRD_MK;   // 1: direct-deduction mark
    std::string TOHEAD_MK; // 1: "Y" when the head office reports its branches' purchases and sales
    std::string HEAD_BAN;  // 8: the head office's BAN (empty for a head office or single unit)
    std::string HSN_CD;    // 1: county code of the tax office
    std::string Name;      // 60: taxpayer's name
};
