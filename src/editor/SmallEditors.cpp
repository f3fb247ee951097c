/*
 * Editing code for the small lists of a policy (variables, classifications, thresholds,
 * suppressions) and for the reference list in a rule editor's fields. An Open function copies the
 * selected row into a dialog state struct and returns nullopt when the row does not exist. The
 * matching DialogOk function takes the state back, appends or replaces a row, and returns true
 * only when the dialog may close. Some of them also reset the caption to an "Add" caption, so a
 * reused state adds next time. Delete, Up, Down and Sort go through shared helpers, and every
 * change to a policy list sets PolicyChanged.
 */
#include "editor/SmallEditors.h"

#include <algorithm>
#include <utility>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "app/TextFile.h"
#include "editor/RuleEditor.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"

namespace bw {

namespace {

// Writes the event only when the policy's environment holds a log; without one the text is
// dropped.
void Log(Policy& policy, const std::string& text) {
    if (policy.env.log) policy.env.log->LogEvent(text, 2, "Information", true);
}

// Out of range, including an empty list, returns false and leaves PolicyChanged as it was.
template <typename T> bool Erase(Policy& policy, std::vector<T>& list, std::size_t i) {
    if (i >= list.size()) return false;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    policy.PolicyChanged = true;
    return true;
}

// Returns the row to keep selected. For a list of 3, i=2 going down stays at 2 with nothing
// marked, while i=2 going up swaps with row 1 and returns 1.
template <typename T> std::size_t Swap(Policy& policy, std::vector<T>& list, std::size_t i, bool up) {
    if (i >= list.size()) return i;
    if (up ? i == 0 : i + 1 == list.size()) return i; // at the end of the list nothing moves
    // The edge check above runs first, so i - 1 is never taken at i == 0.
    const std::size_t j = up ? i - 1 : i + 1;
    std::swap(list[i], list[j]);
    policy.PolicyChanged = true;
    return j;
}

// Sorts by one text of each item, ignoring case; equal texts keep their order.
template <typename T, typename Key>
void SortBy(Policy& policy, std::vector<T>& list, HeaderSort& sort, int column, Key key) {
    // The HeaderSort's click on this column chooses the direction for this pass.
    const bool descending = sort.click(column);
    std::stable_sort(list.begin(), list.end(), [&](const T& a, const T& b) {
        // Both keys are lowercased afresh on each comparison. Descending swaps the operands
        // instead of negating the result, so equal keys still compare false both ways and the sort
        // stays stable in both directions.
        const std::string x = ToLowerAscii(key(a, column)), y = ToLowerAscii(key(b, column));
        return descending ? y < x : x < y;
    });
    // Set even when the sort leaves the order as it was.
    policy.PolicyChanged = true;
}

// Captions tell adding from editing by their start, so "Add New Thresholding" and "Add Threshold"
// both count as adding.
bool Begins(const std::string& caption, const char* prefix) {
    return caption.starts_with(prefix);
}

} // namespace

// --- variables ---

std::optional<NameValueDialog> OpenEditVariable(const Policy& policy, std::size_t selected) {
    if (selected >= policy.Config.Variables.size()) return std::nullopt;
    const auto& v = policy.Config.Variables[selected];
    return NameValueDialog{"Edit Variable", v.Name, v.Value};
}

bool VariableDialogOk(Policy& policy, NameValueDialog& dialog, std::size_t selected) {
    auto& vars = policy.Config.Variables;
    // Only these two exact captions are handled; any other caption returns false and leaves the
    // list unchanged.
    if (dialog.caption == "Add Variable") {
        // Name and value are stored with the spaces trimmed.
        vars.push_back({TrimSpaces(dialog.txtName), TrimSpaces(dialog.txtValue), true});
        Log(policy, "Added Variable: " + dialog.txtName);
    } else if (dialog.caption == "Edit Variable") {
        // A stale selection returns false, so the dialog stays open.
        if (selected >= vars.size()) return false;
        vars[selected].Name = TrimSpaces(dialog.txtName);
        vars[selected].Value = TrimSpaces(dialog.txtValue);
        Log(policy, "Modified Variable: " + dialog.txtName);
    } else {
        return false;
    }
    policy.PolicyChanged = true;
    // After a successful OK the state adds again the next time it is used.
    dialog.caption = "Add Variable";
    return true;
}

bool DeleteVariable(Policy& policy, std::size_t selected) {
    return Erase(policy, policy.Config.Variables, selected);
}
std::size_t VariableUp(Policy& policy, std::size_t selected) {
    return Swap(policy, policy.Config.Variables, selected, true);
}
std::size_t VariableDown(Policy& policy, std::size_t selected) {
    return Swap(policy, policy.Config.Variables, selected, false);
}

void SortVariables(Policy& policy, HeaderSort& sort, int column) {
    SortBy(policy, policy.Config.Variables, sort, column,
           [](const SnortVariable& v, int c) -> const std::string& { return c == 1 ? v.Value : v.Name; });
}

void SetVariableEnabled(Policy& policy, std::size_t index, bool enabled) {
    // A value that is already set, or a missing row, changes nothing, so repeated checkbox events
    // do not mark the policy.
    if (index >= policy.Config.Variables.size() || policy.Config.Variables[index].Enabled == enabled) return;
    policy.Config.Variables[index].Enabled = enabled;
    // Without the mark a closed editor would drop the change without asking.
    policy.PolicyChanged = true;
}

// --- classifications ---

std::optional<ClassificationDialog> OpenEditClassification(const Policy& policy, std::size_t selected) {
    const auto& list = policy.Config.Side.Classifications;
    if (selected >= list.size()) return std::nullopt;
    return ClassificationDialog{"Edit Classification", list[selected].Name, list[selected].Description,
                                list[selected].Priority};
}

bool ClassificationDialogOk(Policy& policy, ClassificationDialog& dialog, std::size_t selected) {
    // Only empty boxes are refused; a box holding only spaces counts as filled.
    if (dialog.txtName.empty() || dialog.txtDesc.empty() || dialog.txtPri.empty()) {
        policy.env.ask().message("Fill in all 3 variables", "Form not Complete", MsgIcon::None,
                                 MsgButtons::OK);
        return false;
    }
    auto& list = policy.Config.Side.Classifications;
    if (Begins(dialog.caption, "Add")) {
        list.push_back({dialog.txtName, dialog.txtDesc, dialog.txtPri});
        // The name stays in the state while description and priority start empty for the next
        // entry.
        dialog.txtDesc.clear();
        dialog.txtPri.clear();
        Log(policy, "Added Classification:" + dialog.txtName);
    } else {
        if (selected >= list.size()) return false;
        // An edit replaces the whole entry and writes no log line.
        list[selected] = {dialog.txtName, dialog.txtDesc, dialog.txtPri};
    }
    policy.PolicyChanged = true;
    dialog.caption = "Add Classification";
    return true;
}

bool DeleteClassification(Policy& policy, std::size_t selected) {
    return Erase(policy, policy.Config.Side.Classifications, selected);
}
std::size_t ClassificationUp(Policy& policy, std::size_t selected) {
    return Swap(policy, policy.Config.Side.Classifications, selected, true);
}
std::size_t ClassificationDown(Policy& policy, std::size_t selected) {
    return Swap(policy, policy.Config.Side.Classifications, selected, false);
}

void SortClassifications(Policy& policy, HeaderSort& sort, int column) {
    SortBy(policy, policy.Config.Side.Classifications, sort, column,
           [](const Classification& c, int col) -> const std::string& {
               // All three columns compare as text, so priority "10" sorts before "2".
               return col == 2 ? c.Priority : col == 1 ? c.Description : c.Name;
           });
}

void SetClassificationDir(Policy& policy, const std::string& text) {
    // Marks the policy even when the text is unchanged.
    policy.Config.Side.ClassificationDir = text;
    policy.PolicyChanged = true;
}

// --- thresholds ---

ThresholdDialog OpenAddThreshold() {
    ThresholdDialog d;
    // Only the caption differs from the default state; it begins with "Add", so OK appends.
    d.caption = "Add New Thresholding";
    return d;
}

std::optional<ThresholdDialog> OpenEditThreshold(const Policy& policy, std::size_t selected) {
    const auto& list = policy.Config.Side.Thresholds;
    if (list.empty() || selected >= list.size()) return std::nullopt;
    const ThresholdEntry& e = list[selected];
    return ThresholdDialog{
        "Edit Thresholding Entry", e.gen_id, e.sig_id, e.type, e.track, e.count, e.seconds};
}

bool ThresholdDialogOk(Policy& policy, ThresholdDialog& d, std::size_t selected) {
    // Any empty required box returns false with no message, and the dialog stays open.
    if (d.txtGenID.empty() || d.txtSigID.empty() || d.txtCount.empty() || d.txtSec.empty()) return false;
    auto& list = policy.Config.Side.Thresholds;
    if (Begins(d.caption, "Add")) {
        // New entries start enabled through the last field, which the edit path below fills from
        // the old entry.
        list.push_back({d.txtGenID, d.txtSigID, d.cmbType, d.cmbTrack, d.txtCount, d.txtSec, true});
    } else {
        if (selected >= list.size()) return false;
        // An edit carries the entry's Enabled flag over, so editing a disabled entry does not
        // enable it.
        const bool enabled = list[selected].Enabled;
        list[selected] = {d.txtGenID, d.txtSigID, d.cmbType, d.cmbTrack, d.txtCount, d.txtSec, enabled};
        // The caption is reset only after an edit; an add leaves it unchanged.
        d.caption = "Add Threshold";
    }
    policy.PolicyChanged = true;
    return true;
}

bool DeleteThreshold(Policy& policy, std::size_t selected) {
    return Erase(policy, policy.Config.Side.Thresholds, selected);
}

void SetThresholdEnabled(Policy& policy, std::size_t index, bool enabled) {
    auto& list = policy.Config.Side.Thresholds;
    if (index >= list.size() || list[index].Enabled == enabled) return;
    list[index].Enabled = enabled;
    policy.PolicyChanged = true;
}

void SetThresholdingEnabled(Policy& policy, bool enabled) {
    // The switch for thresholding as a whole; the policy is marked only on a real change.
    if (policy.Config.Side.ThresholdingEnabled == enabled) return;
    policy.Config.Side.ThresholdingEnabled = enabled;
    policy.PolicyChanged = true;
}

// --- suppressions ---

SuppressionDialog OpenAddSuppression() {
    // The default state has the caption "Add Suppression" and an empty track.
    return SuppressionDialog{};
}

std::optional<SuppressionDialog> OpenEditSuppression(const Policy& policy, std::size_t selected) {
    const auto& list = policy.Config.Side.Suppressions;
    if (list.empty() || selected >= list.size()) return std::nullopt;
    const SuppressEntry& e = list[selected];
    SuppressionDialog d{"Edit Suppression Entry", e.gen_id, e.sig_id, {}, e.ip};
    // A stored track is copied even when it is not one of kSuppressTracks; the dialog then adds it
    // as an extra choice.
    if (!e.track.empty()) d.cmbTrack = e.track;
    return d;
}

bool SuppressionDialogOk(Policy& policy, SuppressionDialog& d, std::size_t selected) {
    if (d.txtGenID.empty() || d.txtSigID.empty()) return false;
    auto& list = policy.Config.Side.Suppressions;
    if (Begins(d.caption, "Add")) {
        list.push_back({d.txtGenID, d.txtSigID, d.cmbTrack, d.txtIP, true});
    } else {
        if (selected >= list.size()) return false;
        const bool enabled = list[selected].Enabled;
        // As with thresholds, the entry's Enabled flag survives the edit.
        list[selected] = {d.txtGenID, d.txtSigID, d.cmbTrack, d.txtIP, enabled};
        d.caption = "Add Suppression";
    }
    policy.PolicyChanged = true;
    return true;
}

bool DeleteSuppression(Policy& policy, std::size_t selected) {
    return Erase(policy, policy.Config.Side.Suppressions, selected);
}

void SetSuppressionEnabled(Policy& policy, std::size_t index, bool enabled) {
    auto& list = policy.Config.Side.Suppressions;
    if (index >= list.size() || list[index].Enabled == enabled) return;
    list[index].Enabled = enabled;
    policy.PolicyChanged = true;
}

// --- references ---

std::vector<std::string> ReferenceDialogTypes(const AppSettings& settings) {
    std::vector<std::string> out;
    for (const auto& t : settings.RefTypes)
        if (!TrimSpaces(t.Type).empty()) out.push_back(t.Type);
    return out;
}

std::optional<ReferenceDialog> OpenEditReference(const RuleEditor& editor, std::size_t selected) {
    const auto& refs = editor.fields.lvRef;
    if (selected >= refs.size()) return std::nullopt;
    return ReferenceDialog{"Edit Reference", refs[selected].System, refs[selected].Id};
}

bool ReferenceDialogOk(RuleEditor& editor, ReferenceDialog& d, std::size_t selected) {
    // Only the value is required; an empty type is accepted.
    if (d.txtValue.empty()) return false;
    auto& refs = editor.fields.lvRef;
    if (Begins(d.caption, "Add")) {
        refs.push_back({d.cmbType, d.txtValue});
    } else {
        if (selected >= refs.size()) return false;
        refs[selected] = {d.cmbType, d.txtValue};
        d.caption = "Add Reference";
    }
    // References live in the rule editor's fields, so the rule editor is notified instead of
    // PolicyChanged being set on a policy.
    editor.changed();
    return true;
}

bool DeleteReference(RuleEditor& editor, std::size_t selected) {
    auto& refs = editor.fields.lvRef;
    if (selected >= refs.size()) return false;
    // Uses the same bounds rule as Erase but notifies the rule editor instead.
    refs.erase(refs.begin() + static_cast<std::ptrdiff_t>(selected));
    editor.changed();
    return true;
}

} // namespace bw
