#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace bw {

class EditorModel;
struct Policy;

// The search windows remember in their title that a search ran off the end.
inline constexpr const char* kSearchRunning = "Searching Policy";
inline constexpr const char* kSearchFound = "Found Policy";
inline constexpr const char* kSearchDone = "Done Searching Policies";
inline constexpr const char* kSearchAll = "(All)";

// The quick search window's state.
struct QuickSearchForm {
    std::string title = "Quick Search";
    std::string txtName;
};

// The detail search window's state: its nine conditions and the group list.
struct DetailSearchForm {
    std::string title = "Search Policy";
    std::string cmbGroupName = kSearchAll;
    std::string txtName;
    std::string txtSigID;
    std::string txtRef;
    std::string cmbAction = kSearchAll;
    std::string cmbProtocol = kSearchAll;
    std::string cmbIP = kSearchAll;
    std::string cmbPort = kSearchAll;
    std::string cmbClass = kSearchAll;
    std::string txtOptions;

    // "Restore Defaults": every list back to "(All)", every box emptied (the title stays).
    void RestoreDefaults();
};

// The choices of the detail search's lists: "(All)" first, then the values sorted ignoring
// case, each once.
struct DetailSearchLists {
    std::vector<std::string> cmbGroupName;
    std::vector<std::string> cmbAction;
    std::vector<std::string> cmbProtocol;
    std::vector<std::string> cmbIP;
    std::vector<std::string> cmbPort;
    std::vector<std::string> cmbClass;
};
DetailSearchLists FillSearchLists(const Policy& policy);

// Where a search starts: after the selected rule, at the top of the selected group, or at the
// top of the policy.
struct SearchPosition {
    std::size_t group = 0;
    std::size_t entry = 0;
};

// "Find Next" of the two windows: from the selected node (or, after "Done Searching Policies"
// and Yes to "Start from top", from the top) to the next hit, which is selected and shown. True
// on a hit; the title tells the same.
bool SearchPolicyQuick(EditorModel& editor, QuickSearchForm& form);
bool SearchPolicy(EditorModel& editor, DetailSearchForm& form);

} // namespace bw
