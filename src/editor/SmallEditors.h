#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "editor/EditorModel.h"

namespace bw {

struct Policy;
struct AppSettings;
class RuleEditor;

// --- the Name/Value dialog for variables ---

struct NameValueDialog {
    std::string caption = "Add Variable";
    std::string txtName;
    std::string txtValue;
};
// "Edit " on the selected variable; nullopt when there is none.
std::optional<NameValueDialog> OpenEditVariable(const Policy& policy, std::size_t selected);
// OK: true when the dialog closes. "Add Variable" appends, "Edit Variable" replaces `selected`.
bool VariableDialogOk(Policy& policy, NameValueDialog& dialog, std::size_t selected = 0);

// --- list operations shared by the variable and classification lists ---

bool DeleteVariable(Policy& policy, std::size_t selected);
// Up and down swap with the neighbour; the result is the row to keep selected.
std::size_t VariableUp(Policy& policy, std::size_t selected);
std::size_t VariableDown(Policy& policy, std::size_t selected);
// Column 0 "Name", 1 "Value"; ascending first, then alternating. The order is the snort.conf order.
void SortVariables(Policy& policy, HeaderSort& sort, int column);
void SetVariableEnabled(Policy& policy, std::size_t index, bool enabled);

// --- classifications ---

struct ClassificationDialog {
    std::string caption = "Add Classification";
    std::string txtName;
    std::string txtDesc;
    std::string txtPri;
};
std::optional<ClassificationDialog> OpenEditClassification(const Policy& policy, std::size_t selected);
// OK: all three boxes must hold text ("Fill in all 3 variables" otherwise, and the dialog stays).
// True when the dialog closes; its caption is then "Add Classification" again.
bool ClassificationDialogOk(Policy& policy, ClassificationDialog& dialog, std::size_t selected = 0);
bool DeleteClassification(Policy& policy, std::size_t selected);
std::size_t ClassificationUp(Policy& policy, std::size_t selected);
std::size_t ClassificationDown(Policy& policy, std::size_t selected);
// Column 0 "Short Name", 1 "Description", 2 "Priority".
void SortClassifications(Policy& policy, HeaderSort& sort, int column);
// "Directory on Sensor:".
void SetClassificationDir(Policy& policy, const std::string& text);

// --- thresholds and suppressions ---

struct ThresholdDialog {
    std::string caption = "Add Threshold";
    std::string txtGenID;
    std::string txtSigID;
    std::string cmbType = "limit";
    std::string cmbTrack = "by_src";
    std::string txtCount;
    std::string txtSec;
};
inline const std::vector<std::string> kThresholdTypes{"limit", "threshold", "both"};
inline const std::vector<std::string> kThresholdTracks{"by_src", "by_dst"};
ThresholdDialog OpenAddThreshold();
// nullopt when the list is empty.
std::optional<ThresholdDialog> OpenEditThreshold(const Policy& policy, std::size_t selected);
// OK: nothing while gen_id, sig_id, count or seconds is empty. True when the dialog closes.
bool ThresholdDialogOk(Policy& policy, ThresholdDialog& dialog, std::size_t selected = 0);
bool DeleteThreshold(Policy& policy, std::size_t selected);
void SetThresholdEnabled(Policy& policy, std::size_t index, bool enabled);
void SetThresholdingEnabled(Policy& policy, bool enabled);

struct SuppressionDialog {
    std::string caption = "Add Suppression";
    std::string txtGenID;
    std::string txtSigID;
    std::string cmbTrack; // "", "by_dst" or "by_src"
    std::string txtIP;
};
inline const std::vector<std::string> kSuppressTracks{"", "by_dst", "by_src"};
SuppressionDialog OpenAddSuppression();
std::optional<SuppressionDialog> OpenEditSuppression(const Policy& policy, std::size_t selected);
// OK: nothing while gen_id or sig_id is empty. True when the dialog closes.
bool SuppressionDialogOk(Policy& policy, SuppressionDialog& dialog, std::size_t selected = 0);
bool DeleteSuppression(Policy& policy, std::size_t selected);
void SetSuppressionEnabled(Policy& policy, std::size_t index, bool enabled);

// --- a rule's references (the rule editor's list) ---

struct ReferenceDialog {
    std::string caption = "Add Reference";
    std::string cmbType;
    std::string txtValue;
};
// The reference keywords of the settings in their stored order, blank ones left out.
std::vector<std::string> ReferenceDialogTypes(const AppSettings& settings);
std::optional<ReferenceDialog> OpenEditReference(const RuleEditor& editor, std::size_t selected);
// OK: nothing while the value is empty. "Add..." appends to the editor's list, otherwise the
// selected row is replaced. True when the dialog closes.
bool ReferenceDialogOk(RuleEditor& editor, ReferenceDialog& dialog, std::size_t selected = 0);
bool DeleteReference(RuleEditor& editor, std::size_t selected);

} // namespace bw
