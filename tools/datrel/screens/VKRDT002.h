#pragma once
// The overwrite question of the migration's copy: the folder, the file name
// and the message, and four answers (this file yes or no, all the rest
// overwritten or kept).

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace vkr::datrel {

class TfmVKRDT002 : public QDialog {
    Q_OBJECT
public:
    explicit TfmVKRDT002(QWidget* parent = nullptr);
    // Shows the question modally; answers the button's tag (1 to 4, see
    // TAnswerMode), 2 when the window is closed otherwise.
    int Ask(const std::string& folder, const std::string& name, const std::string& message);
    QPushButton* Button(int tag) const { return buttons_[tag - 1]; }

private:
    QLabel *folder_, *name_, *message_;
    QPushButton* buttons_[4];
    int answer_ = 2;
};

// The question of the program: the window above.
int AskOverwrite(const std::string& folder, const std::string& name, const std::string& message);

} // namespace vkr::datrel
