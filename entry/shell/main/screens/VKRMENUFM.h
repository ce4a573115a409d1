#pragma once
// The data-entry program's main window: the MDI parent with the whole menu,
// the status bar, the flow guide and the period change.

#include "entry/shell/main/FlowGuide.h"
#include "entry/shell/main/MainMenu.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;

class TVKRMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TVKRMainForm(QWidget* parent = nullptr);
    ~TVKRMainForm() override;

    QMdiArea* Mdi = nullptr;
    std::map<std::string, QAction*> Items; // menu items by name
    std::map<std::string, QMenu*> Menus;   // submenus by name
    QLabel* Panels[3] = {};
    QTimer* TmClearError = nullptr;

    // Runs a menu item as a click would.
    void Run(const std::string& itemName);
    // Enables or disables every top-level menu.
    void MainMenu1Switch(bool on);
    // Opens a widget as a maximized MDI child.
    QMdiSubWindow* OpenMDIChildren(QWidget* form);
    // An open entry window of the class whose edBAN holds the BAN: maximized
    // and focused, true; false when there is none.
    bool BanFormExist(const std::string& className, const std::string& ban);
    // The same for the purchase and sale entry windows and the two year-end
    // adjustment tables.
    bool BanForm111BExist(const std::string& Ban);
    bool BanForm121BExist(const std::string& Ban);
    bool BanForm143AExist(const std::string& Ban);
    bool BanForm143BExist(const std::string& Ban);
    // Opens the flow guide (when closed) at a size and stores the size.
    void ShowFlow(const std::string& size);
    // The period change; true when a new period was chosen.
    bool ChengDB();
    // The receipt re-issue item follows VKRDB1_LAST_UPLOAD (QRY_SEN "1").
    void RefreshReceiptReissue();
    // Runs what a hot area of the flow guide stands for.
    void RunFlowArea(const vkr::HotArea& a);
    bool FlowAreaAvailable(const vkr::HotArea& a) const;

    // How programs are started: wait false for a job left running, true for
    // one waited for (with messages pumped). Tests replace it.
    static std::function<bool(const std::string& program, const std::vector<std::string>& args, bool wait)>&
    ProgramStarter();
    // The folder the shared-database setting asks for (tests replace it).
    std::function<std::string(const std::string& start)> AskFolder;

    // The MDI-once windows open now, by screen class.
    std::map<std::string, QPointer<QMdiSubWindow>> OnceWindows;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildMenu();
    void OpenScreen(const std::string& target, vkr::MenuAction kind, int pathIndex);
    void RunJob(const std::string& job);
    void RunCommand(const std::string& cmd);
    void StartCheckJob(const std::string& job, bool wait);
    void VersionCheck();
    bool shown_ = false;
};

extern TVKRMainForm* VKRMainForm;
