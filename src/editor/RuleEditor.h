#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rules/RuleModel.h"

namespace bw {

struct Policy;
struct AppSettings;

// The boxes of the rule editor, as the user sees them. The window copies its controls to and
// from these fields; every change the user makes is reported with RuleEditor::changed().
struct RuleEditorFields {
    std::string txtName;
    std::string txtSID;
    std::string txtRev;
    std::string cmbIDMEF;
    std::vector<RuleReference> lvRef; // type -> System, value -> Id
    std::string cmbAction;
    std::string cmbProto;
    std::string cmbClass;
    std::string txtPriority;
    std::string cmbIP1;
    std::string txtPort1;
    std::string cmbDir;
    std::string cmbIP2;
    std::string txtPort2;
    std::string txtSig;
    std::string txtRuleInfo;
    bool operator==(const RuleEditorFields&) const = default;
};

// Which boxes take input for the rule shown.
struct RuleEditorAccess {
    bool headerEditable = true; // txtSig, txtName, txtPort1, txtPort2, cmbProto, cmbDir
    bool sidEditable = false;   // txtSID, txtRev (disabled ones get the button-face background)
};

enum class ApplyResult {
    Applied,
    NoRule,         // nothing loaded
    MissingPort,    // a port box is empty (the box was shown)
    MissingAddress, // an address box is empty (the box was shown)
    MissingName     // the name box is empty (the box was shown)
};

// One tab of a rule node: "Signature", "SnortDB" or a reference type, with the address it opens.
struct RuleTab {
    std::string caption;
    std::string url; // empty for "Signature", and for a reference type the settings do not know
};

inline constexpr const char* kProgramTitle = "Brackwell";
inline constexpr const char* kMsgPortMissing =
    "You must enter a port number, a port variable name or \"any\" as a port value.";
inline constexpr const char* kMsgAddressMissing =
    "You must enter an IP address, a variable name or \"any\" as an IP value.";
inline constexpr const char* kMsgNameMissing = "You must enter a signature name.";
inline constexpr const char* kRuleChanged = "Rule changed";

// The address the "SnortDB" tab puts the SID after.
inline constexpr const char* kSnortDbBase = "https://www.snort.org/pub-bin/sigs.cgi?sid=";

// The rule editor as data: one rule of the open policy at a time.
class RuleEditor {
  public:
    RuleEditor(Policy& policy, const AppSettings& settings) : m_policy(policy), m_settings(settings) {}

    RuleEditorFields fields;
    RuleEditorAccess access;

    // Fills the boxes from rule `entry` of group `group`. False (and nothing loaded) when there
    // is no such non-blank entry.
    bool LoadRule(std::size_t group, std::size_t entry);
    // Empties the boxes the editor clears between rules; the others keep their text.
    void Clear();
    // Validates the boxes and writes them into the loaded rule.
    ApplyResult Apply();
    // The user changed a box, a list or the reference list.
    void changed();

    bool loaded() const { return m_loaded; }
    std::size_t group() const { return m_group; }
    std::size_t entry() const { return m_entry; }
    // Points the editor at the loaded rule's new position after entries moved.
    void relocate(std::size_t group, std::size_t entry) {
        m_group = group;
        m_entry = entry;
    }
    void unload() { m_loaded = false; }

    // Choice lists, built afresh each time a list gets the focus.
    std::vector<std::string> ActionList() const;
    std::vector<std::string> ClassList() const;
    std::vector<std::string> AddressList() const;
    static const std::vector<std::string>& ProtocolList();
    static const std::vector<std::string>& DirectionList();
    static const std::vector<std::string>& IdmefList();
    // Choosing a classification from the list also sets the priority box.
    void ChooseClass(const std::string& name);

    // "Signature", then "SnortDB" for SIDs below 1000000, then one tab per reference.
    std::vector<RuleTab> Tabs() const;

    // Where Apply writes when the user presses "Apply Changes"; nullptr when nothing is loaded.
    RuleEntry* target() const;

  private:
    Policy& m_policy;
    const AppSettings& m_settings;
    bool m_loaded = false;
    std::size_t m_group = 0;
    std::size_t m_entry = 0;
};

// The priority of the last classification of the policy named `classtype`, or empty.
std::string ClassPriority(const Policy& policy, std::string_view classtype);

// The built-in description of a well-known group (exact name), or empty text.
std::string BuiltInGroupDescription(std::string_view groupName);

// The mailing list the virus group's description ends with.
inline constexpr const char* kRuleWritersList = "snort-sigs@lists.snort.org";

} // namespace bw
