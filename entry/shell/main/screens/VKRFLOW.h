#pragma once
// The filing flow guide: an MDI child of the main window with the flow
// picture and a hot area over each step box.

#include "entry/shell/main/FlowGuide.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QAbstractButton;
class QLabel;

class TfrmFlow : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFlow(QWidget* parent = nullptr);
    ~TfrmFlow() override;

    // Loads the picture of the size and lays the hot areas out (blank: the
    // picture follows the screen width, nothing is stored or moved).
    void PdResetFlowSize(const std::string& size);
    // Enables each hot area by whether its screen or job exists.
    void RefreshEnabled();

    QLabel* Image1 = nullptr;
    std::map<std::string, QAbstractButton*> Areas;
    std::string PictureFile; // the picture file shown, "" for the built-in one

    // What a click on an area does (the main window handles it).
    std::function<void(const vkr::HotArea&)> OnArea;
    // Whether an area's screen or job exists.
    std::function<bool(const vkr::HotArea&)> AreaAvailable;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void GsScreenSizeCfg();
};

extern TfrmFlow* frmFlow;
// Which list the list print screens print: itemsort 0 purchases, 1 sales;
// itemsort_1 0 returns, 1 direct-deduction schedules.
extern int itemsort;
extern int itemsort_1;
// The flow picture size in use ("800" or "1024").
extern std::string GsScreenSize;
