#pragma once
// Shared pieces of the data-entry control tests: the application object, a
// scratch folder and an answerer for message dialogs.

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

#include "ScriptedInteraction.h"
#include "TempFolder.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kdbtest {

inline QApplication* App() {
    static int argc = 1;
    static char name[] = "test_kdb";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Types a text into a widget: ASCII as key presses, other characters as
// the input method commits them.
inline void TypeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(w, QString(c));
        } else {
            QInputMethodEvent ev;
            ev.setCommitString(QString(c));
            QApplication::sendEvent(w, &ev);
        }
    }
}

using vkrtest::TempFolder;

// Records every question put to the user and answers from a queue (then
// with the default answer).
class Answerer {
public:
    explicit Answerer(int defaultAnswer = mrOk) : default_(defaultAnswer) {
        ui_.OnMessage = [this](const vkr::MessageRequest& r) {
            asked.push_back(r);
            if (!answers.empty()) {
                int a = answers.front();
                answers.erase(answers.begin());
                return a;
            }
            return default_;
        };
    }
    std::vector<vkr::MessageRequest> asked;
    std::vector<int> answers;

private:
    int default_;
    vkrtest::ScriptedInteraction ui_;
};

} // namespace kdbtest
