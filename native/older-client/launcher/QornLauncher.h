#pragma once
// The launcher's work: one query or one filing through the older filing
// client library, by the launcher's command line (the words after the
// program name, joined by blanks). Its boxes go through vkr::UI().
//
//   1               query of type 1, the page opened in the browser
//   2 <serial no>   file the return; the result goes to two files and to the
//                   older filing program's window
//   3               query of type 3
//   anything else   nothing

#include <string>

// The program's exit code: 1 in every case.
int RunQornLauncher(const std::string& commandLine);
