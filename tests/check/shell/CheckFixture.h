#pragma once
// A scratch installation for the check program: data root, program folder,
// settings store and temporary folder all inside one test folder, and every
// message box recorded and answered by the test.

#include "Comm/VkrCommonDates.h"
#include "Comm/VkrFolders.h"
#include "Comm/VkrSettings.h"
#include "Comm/VkrUploadSettings.h"
#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace chktest {

namespace fs = std::filesystem;

class CheckInstall : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ALLUSERSPROFILE", tmp.Sub("profile").c_str(), 1);
        setenv("VKR_PROGRAM_DIR", tmp.Sub("home/Bin").c_str(), 1);
        setenv("VKR_REGISTRY_DIR", tmp.Sub("reg").c_str(), 1);
        setenv("TEMP", tmp.Sub("tmp").c_str(), 1);
        // window classes claimed here stay in this test's own runtime folder
        const std::string run = tmp.Sub("run");
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("VKR_MAIN_SERVER", "filing.example.test", 1);
        ui.OnMessage = [this](const vkr::MessageRequest& r) {
            asked.push_back(r.Text);
            if (answers.empty()) return defaultAnswer;
            int a = answers.front();
            answers.pop_front();
            return a;
        };
    }

    // The data root ("…/Documents/quvo/vkr/").
    std::string Root() const { return GetALLUSERSPROFILEPath(); }
    // The lines of a log file.
    static std::vector<std::string> Lines(const std::string& file) {
        std::vector<std::string> out;
        std::istringstream in(vkrtest::ReadAll(file));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
    // True when the lines hold each of the wanted texts, in that order.
    static bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
        size_t w = 0;
        for (const auto& l : lines)
            if (w < wanted.size() && l.find(wanted[w]) != std::string::npos) ++w;
        return w == wanted.size();
    }

    vkrtest::TempFolder tmp{"vkrcheck"};
    std::vector<std::string> asked;
    std::deque<int> answers;
    int defaultAnswer = 1; // OK
    vkrtest::ScriptedInteraction ui;
};

} // namespace chktest

#include "check/shell/VKRWS003.h"
#include "entry/shell/DmFixture.h"
#include "entry/shell/vkrDMData.h"
#include "platform/bde/DBTables.h"

namespace chktest {

// An installation with the code data loaded and the workspace of a period
// set up, and statements on the two databases.
class CheckPeriod : public CheckInstall {
protected:
    void SetUp() override {
        CheckInstall::SetUp();
        std::string code = Root() + "DB/CODE";
        fs::create_directories(code);
        vkr::InstallCodeData(code, vkr::CodeDataFolder());
        ASSERT_TRUE(chk::IniCheck(period));
    }
    // Runs a statement with parameters :p0, :p1, … on a database name.
    static void Exec(const std::string& db, const std::string& sql,
                     const std::vector<std::string>& values = {}) {
        dmtest::Exec(db, sql, values);
    }
    void AddApplyer(const std::string& ban, const std::string& name, const std::string& agent = "") {
        Exec("VKRCODE",
             "INSERT INTO VKRDB1_APPLYER (BAN, VAT_LOSN_X9, BAN_NM_X30, AGENT_BAN_IDN) VALUES (:p0, :p1, "
             ":p2, :p3)",
             {ban, "1" + ban, name, agent});
    }
    std::string period = "11203";
};

} // namespace chktest
