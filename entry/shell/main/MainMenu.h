#pragma once
// The main window's menu as data: every item with its caption, shortcut and
// what it does, so that the window builds it and tests walk it; and the
// shared-database setting.

#include <functional>
#include <string>
#include <vector>

namespace vkr {

enum class MenuAction {
    Submenu,
    Separator,
    MdiOnce,  // an MDI child opened once, maximized when open
    MdiNew,   // a new MDI child at every click
    Modal,    // a modal screen
    Job,      // a routine of the program (an import, export or transfer run)
    CheckJob, // a job of the check program, not waited for
    Command   // handled by the main window itself
};

struct MenuItemDef {
    const char* Name;
    const char* Parent;   // "" for a top-level item
    const char* Caption;  // UTF-8
    const char* ShortCut; // "Ctrl+B", "" for none
    MenuAction Action;
    const char* Target; // the screen class, job or command
    int PathIndex = 0;  // the remembered folder the screen starts in (1, 2; 0 none)
    bool Visible = true;
};
const std::vector<MenuItemDef>& MainMenuItems();

// The shared-database setting for the chosen folder (any final separator).
// The folder must be named DB (letter case counts). ask puts a Yes/No
// question and answers true for Yes. On success DBPath is written after the
// databases point at the new folders, and true is returned.
bool SetSharedDatabase(const std::string& chosenFolder, const std::function<bool(const std::string&)>& ask);
// The path-form message for a folder not named DB; "" when it is.
std::string SharedDbPathError(const std::string& folderWithSeparator);

} // namespace vkr
