// Writes the files of the data-entry program's folder: the version file, the
// four flow pictures, the readme files (Big5) and the announcement file
// (rich text with Big5 characters); and the screens' help texts (Big5 with
// CR LF, from the UTF-8 sources).
//
//   vkr_program_files <program folder> <version> <ROC date> <source folder>
//   vkr_program_files help <source folder> <help folder> <file>...

#include "Comm/Encrypts.h"
#include "entry/shell/main/screens/FlowPicture.h"
#include "platform/core/Big5.h"

#include <QGuiApplication>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// UTF-8 text with LF line ends to Big5 with CR LF.
std::string ToBig5Lines(const std::string& utf8) {
    std::string b5 = vkr::B5(utf8), out;
    for (char c : b5) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// One paragraph per line; a line that starts with "**" is bold.
std::string ToRtf(const std::string& utf8) {
    std::string out =
        "{\\rtf1\\ansi\\ansicpg950\\deff0{\\fonttbl{\\f0\\fnil\\fcharset136 PMingLiU;}}\n\\f0\\fs22 ";
    std::istringstream in(utf8);
    std::string line;
    while (std::getline(in, line)) {
        bool bold = line.rfind("**", 0) == 0;
        if (bold) line = line.substr(2);
        if (bold) out += "\\b ";
        for (unsigned char c : vkr::B5(line)) {
            if (c >= 0x80) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\'%02x", c);
                out += buf;
            } else if (c == '\\' || c == '{' || c == '}') {
                out += '\\';
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(c);
            }
        }
        if (bold) out += "\\b0";
        out += "\\par\n";
    }
    return out + "}\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "help") {
        for (int i = 4; i < argc; ++i) {
            const std::string name = argv[i];
            const std::string text = ReadFile(std::string(argv[2]) + "/" + name);
            if (text.empty() || !WriteFile(std::string(argv[3]) + "/" + name, ToBig5Lines(text))) {
                std::cerr << "cannot write the help text " << name << "\n";
                return 1;
            }
        }
        return 0;
    }
    if (argc != 5) {
        std::cerr << "usage: vkr_program_files <program folder> <version> <ROC date> <source folder>\n";
        return 2;
    }
    QGuiApplication app(argc, argv);
    std::string dir = argv[1], version = argv[2], date = argv[3], src = argv[4];
    if (!vkr::WriteVersionFile(dir + "/version", version, date)) {
        std::cerr << "cannot write the version file\n";
        return 1;
    }
    for (const char* gen : {"V3", "V4"})
        for (const char* size : {"800", "1024"}) {
            std::string name = dir + "/VKR_" + gen + "_Flow_" + size + ".jpg";
            if (!vkr::DrawFlowPicture(size, gen).save(QString::fromStdString(name), "JPG", 92)) {
                std::cerr << "cannot write " << name << "\n";
                return 1;
            }
        }
    std::string readme = ToBig5Lines(ReadFile(src + "/readme.txt"));
    std::string notice = ToRtf(ReadFile(src + "/notice.txt"));
    if (!WriteFile(dir + "/readme.txt", readme) || !WriteFile(dir + "/readme_20190101.txt", readme) ||
        !WriteFile(dir + "/notice.rtf", notice)) {
        std::cerr << "cannot write the readme or announcement file\n";
        return 1;
    }
    return 0;
}
