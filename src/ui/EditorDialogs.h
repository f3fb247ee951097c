#pragma once
#include <cstddef>
#include <optional>

class QWidget;

namespace bw {

struct App;
class EditorModel;

// The windows the policy editor opens. Each is modal, created for the one use, and works on the
// open policy through the editor model (a found or changed node reaches the tree through the
// model's events).

// "Quick Search" (frmSearchQuick) and "Detail Search" (frmSearchPolicy).
void ShowQuickSearch(App& app, EditorModel& editor, QWidget* parent);  // editor/frmSearchQuick.cpp
void ShowDetailSearch(App& app, EditorModel& editor, QWidget* parent); // editor/frmSearchPolicy.cpp

// "Merge Rules into Policy": the merge dialog frmMerge, then the merge of a rule set into a copy
// of the policy and the review of its changes (frmMergeRules), which puts the copy in place only
// on "Apply". True when a merge landed; the tree is then rebuilt through the model (FillTree) and
// the top selected again.
bool ShowMergeRules(App& app, EditorModel& editor, QWidget* parent); // update/frmMerge.cpp

// The merge report window frmMergeRules over app.MergeReport.
void ShowMergeReport(App& app, QWidget* parent); // update/frmMergeRules.cpp

// "Check Policy": the check window frmCheckPolicy.
void ShowCheckPolicy(App& app, EditorModel& editor, QWidget* parent); // rules/frmCheckPolicy.cpp

// "Batch Add/Merge Rules" in the editor: frmBatchAdd over the group list, the merge of every
// rule and the report; afterwards the tree is rebuilt through the model (FillTree). Views follow
// the model's events, so no window needs to be told.
void ShowBatchAdd(App& app, EditorModel& editor, QWidget* parent); // editor/frmBatchAdd.cpp

// The reference dialog frmAddReference over the rule editor's reference list: selected names the
// row to edit, nullopt adds one. True when OK closed it (the rule editor is then changed).
bool ShowReferenceDialog(App& app, EditorModel& editor, std::optional<std::size_t> selected,
                         QWidget* parent); // editor/frmAddReference.cpp

} // namespace bw
