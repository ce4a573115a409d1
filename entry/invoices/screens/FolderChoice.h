#pragma once
// The folder part of the transfer screens: the default folder or one of the
// user's own, typed or browsed for, with the default shown while it is the
// one chosen.

#include <string>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace vkr {

class FolderChoice {
public:
    QRadioButton* rbDefault = nullptr;
    QRadioButton* rbCustom = nullptr;
    QLineEdit* EdtPath = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label_DefaultPath = nullptr;

protected:
    // Makes the widgets in rows row to row + 2 of the owner's grid; the browse
    // button asks for a folder under browseTitle (Big5).
    void AddFolderChoice(QWidget* owner, QGridLayout* grid, int row, const std::string& browseTitle);
    // The path can be typed or browsed only while the own folder is chosen;
    // the default is shown otherwise.
    void ShowFolderChoice() const;
    // The remembered folder in the path (the default when there is none) and
    // the default in its label.
    void FillFolderChoice(const std::string& remembered, const std::string& defaultDir) const;
    // The default folder, or the typed one with its separator.
    std::string ChosenFolder(const std::string& defaultDir) const;
};

} // namespace vkr
