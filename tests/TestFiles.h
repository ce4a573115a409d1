#pragma once
// Whole files read and written as bytes, and the arguments for an
// application object that a test makes.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vkrtest {

// The bytes of a file ("" when it cannot be read).
inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the file with the bytes.
inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// argc and argv of a program named "test" without arguments.
inline int& TestArgc() {
    static int argc = 1;
    return argc;
}
inline char** TestArgv() {
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    return argv;
}

} // namespace vkrtest
