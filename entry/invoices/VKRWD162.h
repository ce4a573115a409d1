#pragma once
// Basic-data transfer files: the taxpayer master table and the agent table
// written to VKRDBT_APPLYER.DXT and VKRDBT_AGENTCONTACT.DXT and read back
// (the import screen calls TranApplyerData and TranAgentData).

#include "Comm/VkrCommonErrors.h"

#include <string>

class TDMVKRWD162 {
public:
    // AFileList: [folder, key1, key2 …] as the BAN picker returns it. False
    // when the file could not be written; an existing file is replaced after
    // Yes or kept under its name + "yyyymmddhhnnss" after No (nothing is
    // written when it cannot be renamed).
    bool SaveApplyer(const TArrayString& AFileList);
    bool SaveAgentContact(const TArrayString& AFileList);
    // The exports with their closing message, which follows only a complete
    // file.
    void RunExpApplyer(const TArrayString& AFileList);
    void RunExpAgentContact(const TArrayString& AFileList);
    static void ClearTFile(const std::string& Fname);
};

namespace vkr {

// The imports of the two files from a folder; true when every record was
// handled. The file is only read (an older 356-byte taxpayer file is widened
// in memory); a record refused by a check or an error leaves the table as it
// was before the import, while No to All keeps what was taken before it.
bool TranApplyerData(const std::string& folder);
bool TranAgentData(const std::string& folder);

} // namespace vkr
