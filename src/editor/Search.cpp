/*
 * Runs the quick and the detailed rule searches over the open policy's groups. Both start through
 * Begin, which takes the start from the tree selection and may offer to restart from the top. Each
 * then gives Walk a group filter and a rule test, and Walk selects the first matching rule through
 * the editor model. The form's title carries the state between calls: a search that runs off the
 * end sets the done title, so the next call asks about starting again. FillSearchLists builds the
 * detailed form's choice lists from the policy's groups, rules and configuration.
 */
#include "editor/Search.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "app/TextFile.h"
#include "editor/EditorModel.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/TextHelpers.h"

namespace bw {

namespace {

// A needle lowered once, looked for in many texts without copying them.
class NoCaseNeedle {
  public:
    // The needle is lowered once with ASCII rules. in() lowers each text character as it compares,
    // so only ASCII letters match in either case.
    explicit NoCaseNeedle(std::string_view text) : m_text(ToLowerAscii(text)) {}
    bool in(std::string_view hay) const {
        // An empty needle is found in every text, including an empty one.
        if (m_text.empty()) return true;
        if (hay.size() < m_text.size()) return false;
        const char first = m_text[0];
        // The last start index at which the needle still fits. A 10-character text and a
        // 3-character needle try starts 0 to 7. The size check above keeps this subtraction from
        // wrapping.
        const std::size_t last = hay.size() - m_text.size();
        for (std::size_t i = 0; i <= last; ++i) {
            if (LowerAscii(hay[i]) != first) continue;
            std::size_t k = 1;
            while (k < m_text.size() && LowerAscii(hay[i + k]) == m_text[k])
                ++k;
            if (k == m_text.size()) return true;
        }
        return false;
    }

  private:
    std::string m_text;
};

// An empty condition, or a list that shows "(All)", holds for every rule.
bool Unset(std::string_view text) {
    const std::string_view t = TrimSpacesView(text);
    // Spaces around the "(All)" marker are ignored.
    return t.empty() || t == kSearchAll;
}

SearchPosition StartPosition(const NodeKey& selected) {
    // Starts just after a selected rule, at the top of a selected group, and at the first group
    // for any other selection. A selected rule "3:17" starts at group 3, entry 18.
    if (selected.kind == NodeKey::Kind::Rule) return {selected.group, selected.entry + 1};
    if (selected.kind == NodeKey::Kind::Group) return {selected.group, 0};
    return {};
}

// The start position, after the "Start from top" question when the last search ran off the end.
std::optional<SearchPosition> Begin(EditorModel& editor, std::string& title) {
    SearchPosition pos = StartPosition(editor.Selected());
    // Only a search that last ended without a match brings up the question. Any answer but Yes,
    // Cancel included, stops here and leaves the title unchanged.
    if (title == kSearchDone) {
        const MsgAnswer a = editor.policy().env.ask().message(
            "Search Complete,\r\nWould you like to Start from top?", "Start from top", MsgIcon::Information,
            MsgButtons::YesNoCancel);
        if (a != MsgAnswer::Yes) return std::nullopt;
        pos = {};
    }
    title = kSearchRunning;
    return pos;
}

// Walks the chosen groups from the start position and selects the first entry `hit` accepts.
template <typename GroupOk, typename Hit>
bool Walk(EditorModel& editor, std::string& title, SearchPosition pos, GroupOk groupOk, Hit hit) {
    const auto& groups = editor.policy().Groups;
    bool first = true;
    // first is cleared only after a group the filter accepts has been walked, so pos.entry applies
    // to the first accepted group at or after pos.group.
    for (std::size_t g = pos.group; g < groups.size(); ++g) {
        if (!groupOk(groups[g])) continue;
        const auto& rules = groups[g].Rules;
        for (std::size_t e = first ? pos.entry : 0; e < rules.size(); ++e) {
            // Blank entries have no node to select.
            if (rules[e].Msg.empty() || !hit(rules[e])) continue;
            editor.SelectNode(NodeKey::Rule(g, e));
            title = kSearchFound;
            return true;
        }
        first = false;
    }
    // Running past the last group sets the done title, so the next Begin offers to restart from
    // the top.
    title = kSearchDone;
    return false;
}

std::vector<std::string> SortedChoices(std::vector<std::string> values) {
    // stable_sort keeps the original order among texts that differ only in case. The "(All)"
    // marker is then put first.
    std::stable_sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
        return ToLowerAscii(a) < ToLowerAscii(b);
    });
    values.insert(values.begin(), kSearchAll);
    return values;
}

} // namespace

void DetailSearchForm::RestoreDefaults() {
    cmbGroupName = cmbAction = cmbProtocol = cmbIP = cmbPort = cmbClass = kSearchAll;
    txtName.clear();
    txtSigID.clear();
    txtRef.clear();
    txtOptions.clear();
}

// Addresses and ports come from both ends of every rule. Empty ones are skipped, and each exact
// text is kept once before sorting. Group and class names are not de-duplicated. The protocol list
// is fixed and unsorted. The actions repeat the rule editor's built-ins and rule types but leave
// out drop and sdrop.
DetailSearchLists FillSearchLists(const Policy& policy) {
    DetailSearchLists l;
    std::vector<std::string> names, addrs, ports, classes;
    for (const auto& g : policy.Groups)
        names.push_back(g.Name);
    std::unordered_set<std::string> seenAddr, seenPort;
    for (const auto& g : policy.Groups)
        for (const auto& r : g.Rules) {
            for (const std::string* a : {&r.SrcAddr, &r.DstAddr})
                if (!a->empty() && seenAddr.insert(*a).second) addrs.push_back(*a);
            for (const std::string* p : {&r.SrcPort, &r.DstPort})
                if (!p->empty() && seenPort.insert(*p).second) ports.push_back(*p);
        }
    for (const auto& c : policy.Config.Side.Classifications)
        classes.push_back(c.Name);
    l.cmbGroupName = SortedChoices(std::move(names));
    l.cmbIP = SortedChoices(std::move(addrs));
    l.cmbPort = SortedChoices(std::move(ports));
    l.cmbClass = SortedChoices(std::move(classes));
    l.cmbProtocol = {kSearchAll, "icmp", "ip", "tcp", "udp"};
    std::vector<std::string> actions{"log", "alert", "pass", "activate", "dynamic"};
    for (const auto& t : policy.Config.RuleTypes)
        if (!t.Name.empty() && !t.Body.empty()) actions.push_back(t.Name);
    l.cmbAction = SortedChoices(std::move(actions));
    return l;
}

bool SearchPolicyQuick(EditorModel& editor, QuickSearchForm& form) {
    auto pos = Begin(editor, form.title);
    if (!pos) return false;
    // A blank name box matches every rule. Only groups with a name are searched.
    const bool any = TrimSpacesView(form.txtName).empty();
    const NoCaseNeedle name(form.txtName);
    return Walk(
        editor, form.title, *pos, [](const RuleGroup& g) { return !g.Name.empty(); },
        [&](const RuleEntry& r) { return any || name.in(r.Msg); });
}

bool SearchPolicy(EditorModel& editor, DetailSearchForm& form) {
    auto pos = Begin(editor, form.title);
    if (!pos) return false;

    const bool allGroups = Unset(form.cmbGroupName);
    const std::string groupName = TrimSpaces(form.cmbGroupName);
    auto groupOk = [&](const RuleGroup& g) {
        return allGroups ? !g.Name.empty() : EqualsNoCase(g.Name, groupName);
    };
    // With one group named, the start position counts only when it lies in such a group;
    // otherwise that group is searched from its first rule.
    if (!allGroups) {
        const auto& groups = editor.policy().Groups;
        if (pos->group >= groups.size() || !groupOk(groups[pos->group])) *pos = {};
    }

    const bool anyName = Unset(form.txtName), anyRef = Unset(form.txtRef), anyOpt = Unset(form.txtOptions);
    const NoCaseNeedle name(form.txtName), ref(form.txtRef), options(form.txtOptions);
    const bool anySid = Unset(form.txtSigID);
    std::optional<std::int32_t> sid;
    if (!anySid) {
        const std::string_view t = TrimSpacesView(form.txtSigID);
        std::int32_t v = 0;
        // A SID box that is not a whole 32-bit number leaves sid empty, so no rule matches. A
        // leading '+' or any trailing text fails the parse.
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size()) sid = v;
    }
    struct Equal {
        bool any;
        std::string text;
        bool operator()(std::string_view v) const { return any || EqualsNoCase(v, text); }
    };
    // Each list condition is either unset, which matches anything, or trimmed text that
    // EqualsNoCase compares with the whole field.
    auto eq = [](const std::string& t) { return Equal{Unset(t), TrimSpaces(t)}; };
    const Equal action = eq(form.cmbAction), proto = eq(form.cmbProtocol), ip = eq(form.cmbIP),
                port = eq(form.cmbPort), cls = eq(form.cmbClass);

    // Every condition that is set must hold. The address and port conditions are met by either the
    // source or the destination side, so port "80" matches a rule whose source port is "any" and
    // whose destination port is "80". The reference condition is met by any reference whose id
    // contains the text.
    auto hit = [&](const RuleEntry& r) {
        if (!anySid && (!sid || *sid != r.Sid)) return false;
        if (!action(r.Action) || !proto(r.Protocol) || !cls(r.Classtype)) return false;
        if (!ip.any && !ip(r.SrcAddr) && !ip(r.DstAddr)) return false;
        if (!port.any && !port(r.SrcPort) && !port(r.DstPort)) return false;
        if (!anyName && !name.in(r.Msg)) return false;
        if (!anyOpt && !options.in(r.Options)) return false;
        if (!anyRef && std::none_of(r.References.begin(), r.References.end(),
                                    [&](const auto& x) { return ref.in(x.Id); }))
            return false;
        return true;
    };
    return Walk(editor, form.title, *pos, groupOk, hit);
}

} // namespace bw
