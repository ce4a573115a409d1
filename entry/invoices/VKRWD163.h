#pragma once
// The zero-rate list transfer file <BAN>.D02: a taxpayer's whole list, every
// column, moved between installations. Records are 226 bytes (CR LF
// included) and are read in fixed steps, not by lines.

#include "Comm/VkrCommonErrors.h"

#include <string>

class TDMVKRWD163 {
public:
    // Writes <APath><ABan>.D02. An existing file is replaced after Yes, or
    // kept under "<BAN>.D02<yyyymmddhhnnss>" after No; when it cannot be
    // renamed nothing is written and false is returned.
    bool SaveZTX(const std::string& APath, const std::string& ABan);
    // Reads <APath><ABan>.D02 into the table (one transaction); after No to
    // the overwrite question nothing is read. False when the file failed.
    bool InsertDbZTX(const std::string& APath, const std::string& ABan);
    // Creates or truncates a file.
    static void ClearTFile(const std::string& Fname);

    // The export and import runs over the pickers' results: the chosen BANs
    // and folder; [folder, BAN1, …] for the import. The closing message is
    // shown only when no file failed.
    void RunExpZTX(const std::string& folder, const TArrayString& bans);
    void RunImpZTX(const TArrayString& picked);

    bool bIsSuccess = true;
};
