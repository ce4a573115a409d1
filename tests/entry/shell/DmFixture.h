#pragma once
// A data module on real database files: a code folder loaded with the
// installed code data and a period folder with the period tables, under a
// scratch data root that is removed afterwards.

#include "Comm/ServicesContext.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "entry/shell/VKRWS003.h"
#include "entry/shell/vkrDM.h"
#include "entry/shell/vkrDMData.h"
#include "platform/core/Big5.h"
#include "platform/core/Interaction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dmtest {

// The installed data files of the source tree (beside tests/).
inline std::string SourceData() {
    std::string f = VKR_TEST_FIXTURES;
    return f.substr(0, f.rfind("/tests/")) + "/data/";
}

using TempRoot = vkrtest::TempFolder;

// Runs a statement with parameters :p0, :p1, ... on a database name.
inline void Exec(const std::string& db, const std::string& sql, const std::vector<std::string>& values = {}) {
    TQuery q;
    q.DatabaseName = db;
    q.SQL.Add(sql);
    for (size_t i = 0; i < values.size(); ++i)
        q.ParamByName("p" + std::to_string(i)).SetAsString(values[i]);
    q.ExecSQL();
}

class DataModule : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALLUSERSPROFILE", root.Sub("profile").c_str(), 1);
        gDBPath = root.Path() + "/DB/";
        gDATAYM = "10208";
        codeFolder = root.Sub("DB/CODE");
        periodFolder = root.Sub("DB/10208");
        vkr::InstallCodeData(codeFolder, SourceData());
        code = std::make_unique<TDatabase>("VKRCODE", codeFolder);
        win = std::make_unique<TDatabase>("VKRWIN", periodFolder);
        for (char c : std::string("DTBIZMXLPAFG"))
            for (const auto& sql : vkr::CreateTableStatements(c))
                Exec("VKRWIN", sql);
        asked.clear();
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            asked.push_back(r.Text);
            return answer;
        };
        BeforeCreate();
        dm = std::make_unique<TdmVKR>();
        dm->dmVKRCreate();
    }
    void TearDown() override { dm.reset(); }
    // Fixtures that must be in place before the module reads the tables.
    virtual void BeforeCreate() {}

    void AddApplyer(const std::string& ban, const std::string& losn, const std::string& mode,
                    const std::string& paid, const std::string& head = "", const std::string& hsn = "A",
                    const std::string& name = "") {
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, VAT_FLG_MODE, TOTAL_PAID_MK, HEAD_BAN, HSN_CD,"
             " BAN_NM_X30, DCRD_MK, PS_TO_HEAD_MK) VALUES (:p0, :p1, :p2, :p3, :p4, :p5, :p6, 'N', 'N')",
             {ban, losn, mode, paid, head, hsn, name});
    }

    TempRoot root;
    std::string codeFolder, periodFolder;
    std::unique_ptr<TDatabase> code, win;
    std::unique_ptr<TdmVKR> dm;
    std::vector<std::string> asked;
    int answer = 1;
    vkrtest::ScriptedInteraction ui_;
    // The services context the module and the look-ups use.
    vkr::ServicesContext ctx{ui_};
};

} // namespace dmtest
