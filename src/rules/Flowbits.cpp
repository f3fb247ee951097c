#include "rules/Flowbits.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "app/TextFile.h"
#include "rules/Policy.h"

namespace bw {

namespace {

// The pieces between the separators, trimmed, without the empty ones.
std::vector<std::string> NonEmptyPieces(std::string_view s, char sep) {
    std::vector<std::string> out;
    for (const std::string& piece : Split(s, sep))
        if (const std::string_view part = TrimBlanksCrView(piece); !part.empty()) out.emplace_back(part);
    return out;
}

// Calls take(value) for the value of every flowbits option; a ';' inside quotes (content:"a;b")
// does not end an option.
template <typename Take> void ForEachFlowbitsOption(std::string_view options, Take&& take) {
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i <= options.size(); ++i) {
        const char c = i < options.size() ? options[i] : ';';
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            continue;
        }
        if (c != ';') continue;
        std::string_view opt = TrimBlanksCrView(options.substr(start, i - start));
        start = i + 1;
        if (!opt.starts_with("flowbits")) continue;
        opt = TrimBlanksCrView(opt.substr(8));
        if (opt.empty() || opt.front() != ':') continue;
        take(TrimBlanksCrView(opt.substr(1)));
    }
}

std::string RuleName(const RuleEntry& r) {
    return std::to_string(r.Gid) + ":" + std::to_string(r.Sid);
}

bool Active(const Policy& policy, std::size_t g, const RuleEntry& r) {
    return policy.Groups[g].Included && r.Enabled && !r.Msg.empty();
}

// The rules with flowbits, read once.
struct FlowbitRules {
    struct Item {
        std::size_t group, pos;
        RuleFlowbits bits;
    };
    std::vector<Item> items;
    // Bit -> items that set it, of included files only (a rule of another file never runs).
    std::unordered_map<std::string, std::vector<std::size_t>> setters;
    // Group -> bits set in it.
    std::unordered_map<std::string, std::vector<std::string>> groupBits;

    explicit FlowbitRules(const Policy& policy) {
        for (std::size_t g = 0; g < policy.Groups.size(); ++g) {
            const RuleGroup& group = policy.Groups[g];
            for (std::size_t p = 0; p < group.Rules.size(); ++p) {
                const RuleEntry& r = group.Rules[p];
                if (r.Msg.empty() || r.Options.find("flowbits") == std::string::npos) continue;
                RuleFlowbits bits = ReadFlowbits(r.Options);
                if (bits.empty()) continue;
                const std::size_t index = items.size();
                items.push_back({g, p, std::move(bits)});
                if (!group.Included) continue;
                for (const RuleFlowbits::Set& s : items.back().bits.sets) {
                    setters[s.bit].push_back(index);
                    if (!s.group.empty()) groupBits[s.group].push_back(s.bit);
                }
            }
        }
    }

    // The bits a test names (those of its group for a group test).
    const std::vector<std::string>& bitsOf(const RuleFlowbits::Test& t) const {
        static const std::vector<std::string> none;
        if (t.group.empty()) return t.bits;
        auto it = groupBits.find(t.group);
        return it == groupBits.end() ? none : it->second;
    }
};

std::string RuleList(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 5;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
        out += (i ? ", " : "") + names[i];
    if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
    return out;
}

} // namespace

RuleFlowbits ReadFlowbits(std::string_view options) {
    RuleFlowbits out;
    ForEachFlowbitsOption(options, [&](std::string_view value) {
        std::vector<std::string> parts = NonEmptyPieces(value, ',');
        if (parts.size() < 2) return; // noalert, reset
        const std::string cmd = ToLowerAscii(parts[0]);
        const std::string group = parts.size() > 2 ? parts[2] : std::string();
        if (cmd == "set" || cmd == "setx" || cmd == "toggle") {
            for (std::string& bit : NonEmptyPieces(parts[1], '&'))
                out.sets.push_back({std::move(bit), group});
        } else if (cmd == "isset" || cmd == "isnotset") {
            RuleFlowbits::Test t;
            if ((parts[1] == "any" || parts[1] == "all") && !group.empty()) {
                t.any = parts[1] == "any";
                t.group = group;
            } else if (parts[1].find('|') != std::string::npos) {
                t.any = true;
                t.bits = NonEmptyPieces(parts[1], '|');
            } else {
                t.bits = NonEmptyPieces(parts[1], '&');
            }
            out.tests.push_back(std::move(t));
        }
    });
    return out;
}

std::vector<FlowbitEnable> ResolveFlowbits(Policy& policy) {
    std::vector<FlowbitEnable> enabled;
    FlowbitRules rules(policy);
    auto rule = [&](std::size_t i) -> RuleEntry& {
        return policy.Groups[rules.items[i].group].Rules[rules.items[i].pos];
    };
    std::vector<std::size_t> work;
    for (std::size_t i = 0; i < rules.items.size(); ++i)
        if (!rules.items[i].bits.tests.empty() && Active(policy, rules.items[i].group, rule(i)))
            work.push_back(i);
    // Every setter of a bit is enabled the first time any rule needs it; a test of "a|b" needs
    // both, since either may be the one that is set on the wire.
    std::unordered_set<std::string> done;
    while (!work.empty()) {
        const std::size_t tester = work.back();
        work.pop_back();
        for (const RuleFlowbits::Test& t : rules.items[tester].bits.tests) {
            for (const std::string& bit : rules.bitsOf(t)) {
                if (!done.insert(bit).second) continue;
                auto it = rules.setters.find(bit);
                if (it == rules.setters.end()) continue;
                for (std::size_t s : it->second) {
                    RuleEntry& setter = rule(s);
                    if (setter.Enabled) continue;
                    setter.Enabled = true;
                    const RuleEntry& by = rule(tester);
                    enabled.push_back({rules.items[s].group, rules.items[s].pos, setter.Gid, setter.Sid, bit,
                                       by.Gid, by.Sid});
                    if (!rules.items[s].bits.tests.empty()) work.push_back(s);
                }
            }
        }
    }
    return enabled;
}

FlowbitCheck CheckFlowbits(const Policy& policy) {
    FlowbitRules rules(policy);
    std::map<std::string, std::vector<std::string>> setBy, testedBy, missing;
    for (const auto& item : rules.items) {
        const RuleEntry& r = policy.Groups[item.group].Rules[item.pos];
        if (!Active(policy, item.group, r)) continue;
        for (const RuleFlowbits::Set& s : item.bits.sets)
            setBy[s.bit].push_back(RuleName(r));
    }
    for (const auto& item : rules.items) {
        const RuleEntry& r = policy.Groups[item.group].Rules[item.pos];
        if (!Active(policy, item.group, r)) continue;
        for (const RuleFlowbits::Test& t : item.bits.tests) {
            const std::vector<std::string>& bits = rules.bitsOf(t);
            for (const std::string& bit : bits)
                testedBy[bit].push_back(RuleName(r));
            std::vector<std::string> unset;
            for (const std::string& bit : bits)
                if (!setBy.count(bit)) unset.push_back(bit);
            const bool satisfied = t.any ? unset.size() < bits.size() : unset.empty();
            if (satisfied && !bits.empty()) continue;
            if (bits.empty()) unset.push_back(t.group + " (group)");
            for (const std::string& bit : unset)
                missing[bit].push_back(RuleName(r));
        }
    }
    FlowbitCheck out;
    for (const auto& [bit, testers] : missing) {
        out.testedNotSet.push_back(bit);
        out.lines.push_back("Flowbit \"" + bit + "\" is tested but set by no enabled rule (tested by " +
                            RuleList(testers) + ")");
    }
    for (const auto& [bit, setters] : setBy) {
        if (testedBy.count(bit)) continue;
        out.setNotTested.push_back(bit);
        out.lines.push_back("Flowbit \"" + bit + "\" is set but never tested (set by " + RuleList(setters) +
                            ")");
    }
    return out;
}

} // namespace bw
