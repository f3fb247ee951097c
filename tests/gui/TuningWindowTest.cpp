// The Tuning window: the lists as text, their unreadable lines listed as typed, OK hands them over.
#include <QPlainTextEdit>
#include <QPushButton>

#include "GuiSupport.h"
#include "app/AppSettings.h"
#include "editor/EditorModel.h"
#include "editor/frmTuning.h"
#include "rules/Policy.h"
#include "ui/UiUtil.h"

using namespace bw;
using namespace bw::test;

namespace {

TEST(TuningWindow, ShowsProblemsAsTypedAndOkHandsTheListsOver) {
    AppSettings settings;
    Policy policy;
    EditorModel model(policy, settings);
    SetTuningText(model.tuning(), TuningList::Disable, "# mine\r\n1001\r\n");
    model.tuning().list(TuningList::Disable).changed = false;

    frmTuning dlg(model);
    auto* disable = Find<QPlainTextEdit>(&dlg, "txtDisable");
    EXPECT_EQ(S(disable->toPlainText()), "# mine\n1001\n");
    EXPECT_EQ(S(Find<QPlainTextEdit>(&dlg, "txtProblems")->toPlainText()), "");

    Find<QPlainTextEdit>(&dlg, "txtEnable")->setPlainText(QStringLiteral("2002\nnonsense"));
    EXPECT_EQ(S(Find<QPlainTextEdit>(&dlg, "txtProblems")->toPlainText()),
              "enable.conf line 2: unknown entry \"nonsense\"\n");

    Find<QPushButton>(&dlg, "cmdOK")->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The unchanged list keeps its file's line endings and stays unchanged.
    EXPECT_FALSE(model.tuning().list(TuningList::Disable).changed);
    EXPECT_EQ(TuningText(model.tuning().list(TuningList::Enable)), "2002\nnonsense\n");
    EXPECT_TRUE(policy.PolicyChanged);
}

} // namespace
