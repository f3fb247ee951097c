#pragma once
// Flowbits tie rules together: a rule that tests a bit (flowbits:isset,X or isnotset,X) means
// nothing unless a rule that sets it (set, setx, toggle) runs too. A rule counts here when it is
// enabled and its rules file is included in snort.conf.
//
// The forms read: flowbits:CMD[,BITS[,GROUP]] where BITS is one name, "a&b" (all of them) or
// "a|b" (any of them), and a test of "any" or "all" with a GROUP means the bits set in that group.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct Policy;

// The flowbits of one rule's options text.
struct RuleFlowbits {
    struct Set {
        std::string bit;
        std::string group; // set,BITS,GROUP
        bool operator==(const Set&) const = default;
    };
    struct Test {
        std::vector<std::string> bits; // empty for a test of a group
        bool any = false;              // "a|b", or "any" with a group
        std::string group;             // isset,any,GROUP / isset,all,GROUP
        bool operator==(const Test&) const = default;
    };
    std::vector<Set> sets;   // set, setx, toggle
    std::vector<Test> tests; // isset, isnotset
    bool empty() const { return sets.empty() && tests.empty(); }
};
RuleFlowbits ReadFlowbits(std::string_view options);

// A rule enabled because an enabled rule tests a bit it sets.
struct FlowbitEnable {
    std::size_t group = 0, pos = 0;
    std::int32_t gid = 1, sid = 0;
    std::string bit;
    std::int32_t testerGid = 1, testerSid = 0; // the rule that needed it
};

// Enables, for every enabled rule that tests a bit, every rule of an included file that sets it,
// and so on along chains (a setter that itself tests another bit). Returns what it enabled, in
// the order it did.
std::vector<FlowbitEnable> ResolveFlowbits(Policy& policy);

// The policy check's view: bits tested by enabled rules that no enabled rule sets, and bits set
// by enabled rules that none tests; each list sorted by name, with lines to show.
struct FlowbitCheck {
    std::vector<std::string> testedNotSet;
    std::vector<std::string> setNotTested;
    // "Flowbit "X" is tested but set by no enabled rule (tested by 1:2001)" and
    // "Flowbit "Y" is set but never tested (set by 1:2002)"
    std::vector<std::string> lines;
};
FlowbitCheck CheckFlowbits(const Policy& policy);

} // namespace bw
