#pragma once
// The screens the main window and the flow guide can open, by class name.
// A screen that is not registered is not built yet: its menu item and hot
// area are disabled.

#include <functional>
#include <string>

class QWidget;

namespace vkr {

// Makes the screen (owned by parent) for a remembered-folder index (0 none).
using ScreenFactory = std::function<QWidget*(QWidget* parent, int pathIndex)>;

void RegisterScreen(const std::string& className, ScreenFactory factory);
// A modal screen that its own entry function shows (arg: the list kind).
using ScreenRunner = std::function<void(QWidget* parent, int arg)>;
void RegisterScreenRunner(const std::string& className, ScreenRunner runner);
// Runs a screen registered with a runner; false when it has none.
bool RunScreen(const std::string& className, QWidget* parent, int arg);
void UnregisterScreen(const std::string& className);
bool ScreenAvailable(const std::string& className);
// The screen, or null when it is not registered.
QWidget* CreateScreen(const std::string& className, QWidget* parent, int pathIndex = 0);

// Registers the screens that are built (called once by the program and by
// the tests).
void RegisterBuiltScreens();

} // namespace vkr
