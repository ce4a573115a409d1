/*
 * Checks who answers message boxes and what is recorded of them. With no interaction in place a
 * box gets the answer of closing it; a ScriptedInteraction takes over for as long as it lives, and
 * the one before it answers again afterwards.
 */
#include "platform/core/Interaction.h"
#include "platform/core/Big5.h"
#include "ScriptedInteraction.h"

#include <gtest/gtest.h>

namespace {

TEST(Interaction, WithoutAnInteractionABoxGetsTheAnswerOfClosingIt) {
    struct Case {
        TMsgDlgButtons buttons;
        int answer;
    } cases[] = {
        {mbOK, mrOk},           {mbYesNo, mrNo},          {mbYesNoCancel, mrCancel},
        {mbOKCancel, mrCancel}, {TMsgDlgButtons(), mrOk}, {mbAbortRetryIgnore, mrCancel},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageDlg("question", mtConfirmation, c.buttons, 0), c.answer) << c.buttons.Bits();
    EXPECT_FALSE(vkr::UI().PickFile({}).has_value());
    EXPECT_FALSE(vkr::UI().Progress({})->Cancelled());
}

TEST(Interaction, ScopesNestAndTheInnerOneAnswers) {
    // The mrYes given here answers the box that has no entry in Answers.
    vkrtest::ScriptedInteraction outer(mrYes);
    {
        vkrtest::ScriptedInteraction inner;
        inner.Answers = {mrNo};
        EXPECT_EQ(MessageDlg("inner", mtConfirmation, mbYesNo, 0), mrNo);
        ASSERT_EQ(inner.Messages.size(), 1u);
        EXPECT_EQ(inner.Messages[0].Caption, vkr::B5("確認"));
    }
    EXPECT_EQ(MessageDlg("outer", mtWarning, mbYesNo, 0), mrYes);
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
    EXPECT_EQ(outer.Messages[0].Caption, vkr::B5("警告"));
}

TEST(Interaction, ShowMessageIsCaptionedWithTheProgramTitle) {
    vkrtest::ScriptedInteraction ui;
    // The title is shared by the whole process, so it is cleared again before the first assertion
    // that could leave the test early.
    vkr::ProgramTitle() = "VKR";
    ShowMessage("done");
    MessageDlg("custom", mtCustom, mbOK, 0);
    vkr::ProgramTitle().clear();
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[0].Caption, "VKR");
    EXPECT_TRUE(ui.Messages[0].Buttons.Contains(mbOK));
    EXPECT_EQ(ui.Messages[1].Caption, "VKR");
}

} // namespace
