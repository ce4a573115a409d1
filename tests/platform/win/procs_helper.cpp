// A small program the process and window-class tests start.
//   exit N                 ends with code N
//   sleep MS N             waits MS milliseconds, then ends with code N
//   instance CLASS FILE    claims the window class CLASS; when another
//                          process holds it, brings that one to the front and
//                          ends with code 3. Holding it, records in FILE what
//                          other programs ask.
#include "platform/win/WindowClass.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return std::atoi(argv[3]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "instance") == 0) {
        QCoreApplication app(argc, argv);
        const std::string cls = argv[2];
        const std::string file = argv[3];
        vkr::WindowClassServer server;
        if (!server.Claim(cls, "title-" + std::to_string(QCoreApplication::applicationPid()))) {
            if (vkr::FindWindowClass(cls)) vkr::BringWindowClassToFront(cls);
            return 3;
        }
        auto note = [file](const std::string& line) { std::ofstream(file, std::ios::app) << line << "\n"; };
        server.OnBringToFront = [note] { note("front"); };
        server.OnMessage = [note](std::uint32_t m, std::int64_t w, std::int64_t l) {
            note("msg " + std::to_string(m) + " " + std::to_string(w) + " " + std::to_string(l));
        };
        server.OnCopyData = [note](const std::string& data) -> std::int64_t {
            note("data " + data);
            return static_cast<std::int64_t>(data.size());
        };
        return app.exec();
    }
    std::fprintf(stderr, "usage: procs_helper exit N | sleep MS N | instance CLASS FILE\n");
    return 2;
}
