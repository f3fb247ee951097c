/*
 * Checks the edit functions behind the options page. Each one changes a Policy's SnortConfig and
 * sets PolicyChanged only when the stored value really changes. Results are read back through
 * OptionLine or Dump_Form, the same text the policy would write.
 */
#include <gtest/gtest.h>

#include "rules/Policy.h"
#include "snortconf/OptionsEdits.h"

namespace bw {
namespace {

// Finds a row by its keyword, colon included as in "order:". An unknown keyword throws with its
// name, so a mistyped key fails the test instead of reading the wrong row.
const ConfigOptionRow& Row(const char* keyword) {
    for (const auto& r : ConfigOptionRows())
        if (std::string(r.keyword) == keyword) return r;
    throw std::runtime_error(keyword);
}

std::string OrderLine(const Policy& p) {
    return OptionLine(p.Config.Options, Row("order:"));
}

TEST(OptionsEdits, RuleOrderMovesStopAtTheEndsAndMarkOnlyRealMoves) {
    Policy p;
    p.Config.Options.RuleOrder = {"pass", "alert", "log"};
    // Moves return the new index. At either end, or for an index past the list, they return the
    // index given and change nothing.
    EXPECT_EQ(RuleOrderUp(p, 0), 0u);
    EXPECT_EQ(RuleOrderDown(p, 2), 2u);
    EXPECT_EQ(RuleOrderUp(p, 7), 7u);
    EXPECT_FALSE(p.PolicyChanged);
    // log up twice, as the page's up button does with the selection it is given back.
    EXPECT_EQ(RuleOrderUp(p, RuleOrderUp(p, 2)), 0u);
    EXPECT_EQ(OrderLine(p), "config order: log pass alert");
    EXPECT_TRUE(p.PolicyChanged);
}

TEST(OptionsEdits, ValuesAndFlagsMarkThePolicyOnlyWhenTheyChange) {
    Policy p;
    // Values equal to the defaults, empty and false, leave PolicyChanged unset.
    SetOptionValue(p, Row("interface:"), "");
    SetOptionFlag(p, Row("quiet"), false);
    EXPECT_FALSE(p.PolicyChanged);
    SetOptionValue(p, Row("interface:"), "eth0");
    SetOptionFlag(p, Row("quiet"), true);
    EXPECT_TRUE(p.PolicyChanged);
    EXPECT_EQ(Dump_Form(p.Config.Options, LineEnding::LF), "#\nconfig interface: eth0\nconfig quiet");
}

TEST(OptionsEdits, ChangingAnExclusionAfterAReadAllWritesTheSingleWords) {
    Policy p;
    SnortConfig& c = p.Config;
    ASSERT_TRUE(Fill_Form(c, "config checksum_mode: all"));
    // Clearing one exclusion after "all" leaves the other three written as separate words.
    SetChecksumExclusion(p, "noip", false);
    EXPECT_EQ(OptionLine(c.Options, Row("checksum_mode:")), "config checksum_mode: noicmp notcp noudp");
    SetChecksumExclusion(p, "noip", true);
    // All four picked one by one mean "check nothing", which "all" would not say.
    EXPECT_EQ(OptionLine(c.Options, Row("checksum_mode:")), "config checksum_mode: noicmp noip notcp noudp");
    // An unknown exclusion name reads as false.
    EXPECT_TRUE(ChecksumExclusion(c.Options, "noudp"));
    EXPECT_FALSE(ChecksumExclusion(c.Options, "other"));
}

TEST(OptionsEdits, PolicyReferenceListAddEditDelete) {
    Policy p;
    AddPolicyReference(p, "bugtraq", "http://www.securityfocus.com/bid/");
    AddPolicyReference(p, "cve", "http://cve.mitre.org/cgi-bin/cvename.cgi?name=");
    // Indexes are 0-based. With two entries, index 2 is refused by both edit and delete, and
    // deleting 0 leaves the edited second entry.
    EXPECT_TRUE(EditPolicyReference(p, 1, "url", "http://"));
    EXPECT_FALSE(EditPolicyReference(p, 2, "x", "y"));
    EXPECT_FALSE(DeletePolicyReference(p, 2));
    EXPECT_TRUE(DeletePolicyReference(p, 0));
    ASSERT_EQ(p.Config.Side.ReferenceTypes.size(), 1u);
    EXPECT_EQ(p.Config.Side.ReferenceTypes[0], (ReferenceType{"url", "http://"}));
    SetReferenceDir(p, "/etc/snort/");
    EXPECT_EQ(p.Config.Side.ReferenceDir, "/etc/snort/");
}

} // namespace
} // namespace bw
