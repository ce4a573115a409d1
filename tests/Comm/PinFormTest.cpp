// The PIN form of the program's interaction, driven through its buttons.
#include "Comm/TAXVORTAKSECURITYCLIENTLib.h"
#include "Comm/screens/TfmInputPIN.h"
#include "QtTestMain.h"
#include "platform/core/Big5.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers the next PIN form: types pin and confirms, or cancels (nullptr).
void AnswerForm(const char* pin) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pin] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TfmInputPIN*>(w);
            if (!form || !form->isVisible()) continue;
            timer->stop();
            timer->deleteLater();
            if (pin) {
                form->edPIN->setText(QString::fromUtf8(pin));
                form->btConfirmClick();
            } else {
                form->btCancelClick();
            }
            return;
        }
    });
    timer->start(10);
}

TEST(PinForm, SecretQuestionsAreAskedWithThePinForm) {
    vkr::ScreenInteraction ui;
    vkr::TextRequest req;
    req.Prompt = vkr::B5(kPinPrompt);
    req.Secret = true;
    AnswerForm("246810");
    EXPECT_EQ(ui.Text(req), std::optional<std::string>("246810"));
    EXPECT_TRUE(vwsPIN.empty()); // handed over, not kept

    AnswerForm(nullptr);
    EXPECT_EQ(ui.Text(req), std::nullopt);
    EXPECT_EQ(viSARVErrCode, 0xFFFF);
    viSARVErrCode = 0;
}

} // namespace

int main(int argc, char** argv) {
    return vkrtest::RunWidgetTests(argc, argv);
}
