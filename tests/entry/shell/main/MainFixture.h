#pragma once
// A fresh machine for the data-entry program's tests: the data root, the
// registry store, the program folder, the temporary folder and the window
// class sockets all in one scratch folder, and the scripted user.

#include "ScriptedInteraction.h"
#include "TempFolder.h"
#include "entry/shell/StatusBar.h"
#include "entry/shell/main/Workspace.h"
#include "platform/bde/DBTables.h"
#include "platform/core/Big5.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace maintest {

inline std::string SourceData() {
    std::string f = VKR_TEST_FIXTURES;
    return f.substr(0, f.rfind("/tests/")) + "/data/";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class FreshMachine : public ::testing::Test {
protected:
    void SetUp() override {
        profile = root.Sub("profile") + "/";
        program = root.Sub("install/bin") + "/";
        temp = root.Sub("tmp") + "/";
        setenv("ALLUSERSPROFILE", profile.c_str(), 1);
        setenv("VKR_REGISTRY_DIR", root.Sub("registry").c_str(), 1);
        setenv("VKR_PROGRAM_DIR", program.c_str(), 1);
        setenv("TEMP", temp.c_str(), 1);
        std::string run = root.Sub("run");
        std::filesystem::permissions(run, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        setenv("VKR_DATA_DIR", SourceData().c_str(), 1);
    }
    void TearDown() override {
        vkr::VkrWinDatabase().Close();
        vkr::VkrCodeDatabase().Close();
        for (const char* v : {"ALLUSERSPROFILE", "VKR_REGISTRY_DIR", "VKR_PROGRAM_DIR", "TEMP",
                              "XDG_RUNTIME_DIR", "VKR_DATA_DIR"})
            unsetenv(v);
    }
    // The data root the program uses.
    std::string DataRoot() const { return profile + "Documents/quvo/vkr/"; }

    vkrtest::TempFolder root{"vkr-main"};
    std::string profile, program, temp;
    vkrtest::ScriptedInteraction ui;
};

} // namespace maintest
