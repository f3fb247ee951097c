/*
 * Keeps one rule of the open policy in editable text boxes. LoadRule copies a non-blank entry into
 * the boxes and records its group and entry index. changed() sets the policy's RuleDirty flag as
 * the user edits, and Apply validates the boxes and writes them back to whatever entry target()
 * finds at those indices. Because the editor keeps positions rather than a pointer, work that
 * moves entries has to relocate or unload it first. The choice lists, the tabs and the class
 * priority lookup read the policy's configuration and the settings afresh on each call, and
 * BuiltInGroupDescription maps exact group names to fixed text.
 */
#include "editor/RuleEditor.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"

namespace bw {

namespace {

// A rule's comment lines as the Rule Info box shows them: without the last line break.
std::string CommentBoxText(const std::string& comment) {
    // Strips only one trailing '\n': "a\nb\n" shows as "a\nb", while "\n\n" still shows one line
    // break. Apply compares the box with this same form to tell whether the comment was edited.
    return comment.ends_with('\n') ? comment.substr(0, comment.size() - 1) : comment;
}

// Parses a whole box as a decimal Int after trimming spaces. One leading '+' is skipped here
// because from_chars does not accept it. Empty text, trailing characters such as "12x", or a value
// outside Int's range give nullopt.
template <typename Int> std::optional<Int> ParseInt(std::string_view text) {
    const std::string t = TrimSpaces(text);
    if (t.empty()) return std::nullopt;
    Int v{};
    const char* first = t.data();
    const char* last = t.data() + t.size();
    if (*first == '+') ++first;
    auto [p, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || p != last) return std::nullopt;
    return v;
}

// True for an empty box or one that TrimSpaces leaves empty.
bool Blank(std::string_view s) {
    return TrimSpaces(s).empty();
}

} // namespace

// Walks the classifications from the back, so the last of several with the same name decides. A
// classtype that no classification names gives empty text.
std::string ClassPriority(const Policy& policy, std::string_view classtype) {
    const auto& list = policy.Config.Side.Classifications;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->Name == classtype) return it->Priority;
    return {};
}

// Resolves the stored indices against the policy at the time of the call, so after entries move it
// may reach a different rule. It returns nullptr when nothing is loaded or when either index is
// past the end, for example after groups or rules were removed.
RuleEntry* RuleEditor::target() const {
    if (!m_loaded || m_group >= m_policy.Groups.size()) return nullptr;
    auto& rules = m_policy.Groups[m_group].Rules;
    if (m_entry >= rules.size()) return nullptr;
    return &rules[m_entry];
}

// Rejects out-of-range indices and blank entries (empty Msg) before changing any state, so a
// failed load keeps the previous rule loaded and the boxes as they were.
bool RuleEditor::LoadRule(std::size_t group, std::size_t entry) {
    if (group >= m_policy.Groups.size() || entry >= m_policy.Groups[group].Rules.size() ||
        m_policy.Groups[group].Rules[entry].Msg.empty())
        return false;
    const RuleEntry& r = m_policy.Groups[group].Rules[entry];
    m_loaded = true;
    m_group = group;
    m_entry = entry;

    fields.txtPriority.clear();
    fields.txtName = r.Msg;
    fields.lvRef = r.References;
    fields.cmbIP1 = r.SrcAddr;
    fields.cmbIP2 = r.DstAddr;
    fields.txtPort1 = r.SrcPort;
    fields.txtPort2 = r.DstPort;
    fields.txtSig = r.Options;
    fields.cmbDir = r.Direction;
    fields.cmbAction = r.Action;
    fields.cmbProto = r.Protocol;
    fields.cmbIDMEF = r.Idmef;
    fields.cmbClass = r.Classtype;
    fields.txtRuleInfo = CommentBoxText(r.Comment);

    // A locked policy keeps the header boxes read-only. SID and revision take input only when the
    // SidRev setting is on or the SID is 100000 or more.
    access.headerEditable = !m_policy.Locked;
    access.sidEditable = m_settings.SidRev || r.Sid > 99999;

    fields.txtSID = std::to_string(r.Sid);
    fields.txtRev = std::to_string(r.Rev);
    // The rule's own priority wins. With none, the box shows the priority of the last
    // classification named by its classtype, or stays empty.
    fields.txtPriority = !r.Priority.empty() ? r.Priority : ClassPriority(m_policy, r.Classtype);

    // Filling the boxes is not a user edit, so the flag is reset and the "Changed Rule" question
    // does not come up for a rule that was only shown.
    m_policy.RuleDirty = false;
    return true;
}

// Leaves the direction, protocol, IDMEF, class and rule-info boxes untouched and does not reset
// RuleDirty. Dropping the loaded mark makes target() return nullptr, while the stored indices
// remain.
void RuleEditor::Clear() {
    fields.lvRef.clear();
    fields.cmbIP1.clear();
    fields.cmbIP2.clear();
    fields.txtName.clear();
    fields.txtPort1.clear();
    fields.txtPort2.clear();
    fields.txtSig.clear();
    fields.cmbAction.clear();
    fields.txtPriority.clear();
    fields.txtSID.clear();
    fields.txtRev.clear();
    m_loaded = false;
}

void RuleEditor::changed() {
    m_policy.RuleDirty = true;
}

// Checks the source port, the source address, the destination port, the destination address and
// the name, in that order. At the first failure it shows one message and returns without writing
// anything. On success it copies the boxes into the entry, clears RuleDirty, logs the edit when a
// log exists, and sets PolicyChanged.
ApplyResult RuleEditor::Apply() {
    RuleEntry* r = target();
    if (!r) return ApplyResult::NoRule;
    auto say = [this](const char* text) {
        m_policy.env.ask().message(text, kProgramTitle, MsgIcon::None, MsgButtons::OK);
    };
    // A box of spaces would split into header words of its own and shift every later field.
    if (Blank(fields.txtPort1)) return say(kMsgPortMissing), ApplyResult::MissingPort;
    if (Blank(fields.cmbIP1)) return say(kMsgAddressMissing), ApplyResult::MissingAddress;
    if (Blank(fields.txtPort2)) return say(kMsgPortMissing), ApplyResult::MissingPort;
    if (Blank(fields.cmbIP2)) return say(kMsgAddressMissing), ApplyResult::MissingAddress;
    // A rule without a name is a blank entry: it would leave the tree and never be saved.
    if (fields.txtName.empty()) return say(kMsgNameMissing), ApplyResult::MissingName;

    // Appends a closing semicolon to non-blank options text, so "msg:x" becomes "msg:x;". Text of
    // only spaces is written as it stands.
    if (!Blank(fields.txtSig) && fields.txtSig.back() != ';') fields.txtSig += ';';

    r->References = fields.lvRef;
    r->Msg = fields.txtName;
    r->SrcAddr = fields.cmbIP1;
    r->DstAddr = fields.cmbIP2;
    r->SrcPort = fields.txtPort1;
    r->DstPort = fields.txtPort2;
    r->Options = fields.txtSig;
    // Only the two listed directions are written. Any other text in the direction box leaves the
    // rule's direction as it was.
    if (fields.cmbDir == "<>" || fields.cmbDir == "->") r->Direction = fields.cmbDir;
    r->Action = fields.cmbAction;
    r->Protocol = fields.cmbProto;
    r->Idmef = fields.cmbIDMEF;
    r->Classtype = fields.cmbClass;
    // A SID or revision box that does not parse as a 32-bit integer leaves the stored number
    // unchanged, and the apply still succeeds.
    if (auto sid = ParseInt<std::int32_t>(fields.txtSID)) r->Sid = *sid;
    if (auto rev = ParseInt<std::int32_t>(fields.txtRev)) r->Rev = *rev;
    // The comment lines above the rule stay byte for byte unless the user changed the text.
    if (fields.txtRuleInfo != CommentBoxText(r->Comment)) r->Comment = CommentLines(fields.txtRuleInfo);
    // The box is stored as it stands, so a priority that LoadRule filled in from the
    // classification becomes the rule's own priority once the rule is applied.
    r->Priority = fields.txtPriority;

    m_policy.RuleDirty = false;
    if (m_policy.env.log)
        m_policy.env.log->LogEvent("Modified rule " + fields.txtName, 2, "Information", true);
    m_policy.PolicyChanged = true;
    return ApplyResult::Applied;
}

// The five built-in actions come first, then each configured rule type that has both a name and a
// body, then drop and sdrop last. Repeated names are not removed.
std::vector<std::string> RuleEditor::ActionList() const {
    std::vector<std::string> out{"log", "alert", "pass", "activate", "dynamic"};
    for (const auto& t : m_policy.Config.RuleTypes)
        if (!t.Name.empty() && !t.Body.empty()) out.push_back(t.Name);
    out.push_back("drop");
    out.push_back("sdrop");
    return out;
}

// The leading empty item lets the user choose no classification.
std::vector<std::string> RuleEditor::ClassList() const {
    std::vector<std::string> out{""};
    for (const auto& c : m_policy.Config.Side.Classifications)
        out.push_back(c.Name);
    return out;
}

// Offers each enabled variable as "$name", once per name and in the order of its first enabled
// occurrence, followed by "any". Disabled variables add nothing.
std::vector<std::string> RuleEditor::AddressList() const {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const auto& v : m_policy.Config.Variables)
        if (v.Enabled && seen.insert(v.Name).second) out.push_back("$" + v.Name);
    out.push_back("any");
    return out;
}

// Built once on the first call. Every caller receives a reference to the same list.
const std::vector<std::string>& RuleEditor::ProtocolList() {
    static const std::vector<std::string> list{"tcp", "udp", "icmp", "ip", "arp"};
    return list;
}

const std::vector<std::string>& RuleEditor::DirectionList() {
    static const std::vector<std::string> list{"->", "<>"};
    return list;
}

const std::vector<std::string>& RuleEditor::IdmefList() {
    static const std::vector<std::string> list{"default", "web", "overflow", "ident", "alert_id"};
    return list;
}

// Choosing a class overwrites any priority the user typed with that class's priority (empty when
// the class has none), and marks the rule changed.
void RuleEditor::ChooseClass(const std::string& name) {
    fields.cmbClass = name;
    fields.txtPriority = ClassPriority(m_policy, name);
    changed();
}

// The second tab is added when the SID box holds fewer than seven characters, so "999999" gets it
// and "1000000" does not. The test is on text length, not on the number. Each reference tab takes
// the URL of the first settings type that matches its system, followed by the reference id. An
// unknown system leaves the URL empty.
std::vector<RuleTab> RuleEditor::Tabs() const {
    std::vector<RuleTab> tabs{{"Signature", {}}};
    if (fields.txtSID.size() < 7) tabs.push_back({"SnortDB", kSnortDbBase + fields.txtSID});
    for (const auto& ref : fields.lvRef) {
        RuleTab tab{ref.System, {}};
        for (const auto& t : m_settings.RefTypes)
            if (t.Type == ref.System) {
                tab.url = t.URL + ref.Id;
                break;
            }
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

// Looks up the exact, case-sensitive group name in the fixed table. "virus" is handled after the
// table because its text ends with the mailing-list constant. Any other name, or a name in a
// different case, gives empty text.
std::string BuiltInGroupDescription(std::string_view groupName) {
    struct Row {
        std::string_view name;
        std::string_view text;
    };
    static constexpr Row kRows[] = {
        {"bad-traffic", "These signatures are representitive of traffic that should never be seen on any "
                        "network. None of these signatures include datagram content checking and are "
                        "extremely quick signatures"},
        {"attack-responses", "These signatures are those when they happen, its usually because a machine has "
                             "been compromised.  These should not false that often and almost always mean a "
                             "compromise."},
        {"icmp",
         "These rules are potentially bad ICMP traffic.  They include most of the ICMP scanning tools "
         "and other \"BAD\" ICMP traffic (Such as redirect host). Other ICMP rules are included in "
         "icmp-info.rules"},
        {"icmp-info", "These rules are standard ICMP traffic.  They include OS pings, as well as normal "
                      "routing done by ICMP.  There are a number of \"catch all\" rules that will alert on "
                      "unknown ICMP types. Potentially \"BAD\" ICMP rules are included in icmp.rules"},
        {"scan", "These signatures are representitive of network scanners. These include port scanning, ip "
                 "mapping, and various application scanners. NOTE: This does NOT include web scanners such "
                 "as whisker.  Those are in web"},
        {"shellcode", "These signatures are based on shellcode that is common ammong multiple publicly "
                      "available exploits. Because these signatures check ALL traffic for shellcode, these "
                      "signatures are disabled by default. There is a LARGE performance hit by enabling "
                      "these signatures."},
        {"ftp", "These signatures are based on various ftp exploits and unpassword protected accounts."},
        {"telnet",
         "These signatures are based on various telnet exploits and unpassword protected accounts."},
        {"tftp", "These signatures are based on TFTP traffic.  These include malicious files that are "
                 "distrubted via TFTP and various TFTP commands that are generally thought of as 'bad'"},
    };
    for (const auto& row : kRows)
        if (row.name == groupName) return std::string(row.text);
    if (groupName == "virus")
        return std::string("NOTE: These rules are NOT being actively maintained.  If you would like to "
                           "update these rules, e-mail ") +
               kRuleWritersList;
    return {};
}

} // namespace bw
