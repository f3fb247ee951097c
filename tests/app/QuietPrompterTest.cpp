#include <gtest/gtest.h>

#include "app/App.h"
#include "platform/QuietPrompter.h"

using namespace bw;

// A run with no window program still has someone to ask, who never agrees to anything that
// changes or removes data: every box gets the answer of its buttons that leaves things alone.
TEST(QuietPrompter, AnAppWithoutPrompterGetsTheCautiousAnswers) {
    App app;
    ASSERT_EQ(app.platform.prompter, nullptr);
    Prompter& p = app.prompter();
    const std::pair<MsgButtons, MsgAnswer> cases[] = {
        {MsgButtons::OK, MsgAnswer::OK},
        {MsgButtons::OKCancel, MsgAnswer::Cancel},
        {MsgButtons::YesNo, MsgAnswer::No},
        {MsgButtons::YesNoCancel, MsgAnswer::Cancel},
        {MsgButtons::RetryCancel, MsgAnswer::Cancel},
        {MsgButtons::AbortRetryIgnore, MsgAnswer::Abort},
    };
    for (const auto& [buttons, answer] : cases)
        EXPECT_EQ(p.message("Remove it?", "t", MsgIcon::Question, buttons), answer) << int(buttons);
    EXPECT_FALSE(p.input("Name", "t", "x").has_value());
    EXPECT_FALSE(p.password("sensor").has_value());
    ClassificationFields f;
    EXPECT_FALSE(p.editClassification(f, "t", true));
    EXPECT_TRUE(p.editorOpen());

    // An attached prompter is the one asked.
    QuietPrompter yes(MsgAnswer::Yes);
    app.platform.prompter = &yes;
    EXPECT_EQ(&app.prompter(), &yes);
    EXPECT_EQ(app.prompter().message("Remove it?", "t", MsgIcon::Question, MsgButtons::YesNo),
              MsgAnswer::Yes);
}
