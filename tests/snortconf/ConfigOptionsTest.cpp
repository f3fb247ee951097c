/*
 * Checks how single config lines are read into ConfigOptions by Fill_Form and written back by
 * Dump_Form. Fill_Form returns true only for lines the model can hold exactly. For anything else
 * it returns false and must leave the options at their defaults, so the reader can keep that line
 * as written. Dump_Form always starts with a lone "#" line and writes set options in its own fixed
 * order, which the round-trip and order tests pin down.
 */
#include <gtest/gtest.h>

#include "snortconf/ConfigOptions.h"
#include "snortconf/SnortConfig.h"

namespace bw {
namespace {

// Fixes the line ending to LF so expectations can be written with plain "\n".
std::string DumpLf(const ConfigOptions& o) {
    return Dump_Form(o, LineEnding::LF);
}

// Lines that are modelled come back from Dump_Form exactly as they were read.
TEST(ConfigOptions, ModelledLineComesBackUnchanged) {
    // Covers value options, paths with spaces and backslashes, bare switches, and the word lists
    // of order and checksum_mode.
    const char* cases[] = {
        "config interface: eth0",
        "config logdir: C:\\Program Files\\Snort\\log",
        "config logdir: /var/log/snort",
        "config alertfile: C:\\snort\\alert.ids",
        "config bpf_file: /etc/snort/filter.bpf",
        "config set_gid: snort",
        "config set_uid: snort",
        "config reference_net: 10.1.1.0/24",
        "config umask: 022",
        "config pkt_count: 100",
        "config snaplen: 1514",
        "config read_bin_file: /tmp/a.pcap",
        "config layer2resets: 00:06:76:DD:5F:E3",
        "config daemon",
        "config quiet",
        "config disable_decode_alerts",
        "config disable_ipopt_alerts",
        "config order: pass alert log",
        "config detection: search-method ac",
        "config detection: search-method lowmem",
        "config threshold: memcap 100000",
        "config checksum_mode: all",
        "config checksum_mode: none",
        "config checksum_mode: noip noudp",
        // Snort reads this as "check nothing", the opposite of "all".
        "config checksum_mode: noicmp noip notcp noudp",
    };
    for (const char* line : cases) {
        // A fresh config per line, so one case cannot pass on fields left by another.
        SnortConfig cfg;
        EXPECT_TRUE(Fill_Form(cfg, line)) << line;
        EXPECT_EQ(DumpLf(cfg.Options), std::string("#\n") + line) << line;
    }
}

TEST(ConfigOptions, FieldsSetByReading) {
    SnortConfig cfg;
    ASSERT_TRUE(Fill_Form(cfg, "config logdir: C:\\Program Files\\Snort\\log"));
    EXPECT_EQ(cfg.Options.logdir, "C:\\Program Files\\Snort\\log");
    ASSERT_TRUE(Fill_Form(cfg, "config order: pass alert log"));
    EXPECT_TRUE(cfg.Options.order);
    EXPECT_EQ(cfg.Options.RuleOrder, (std::vector<std::string>{"pass", "alert", "log"}));
    ASSERT_TRUE(Fill_Form(cfg, "config checksum_mode: all"));
    EXPECT_TRUE(cfg.Options.checksum_noicmp && cfg.Options.checksum_noip && cfg.Options.checksum_notcp &&
                cfg.Options.checksum_noudp);
    ASSERT_TRUE(Fill_Form(cfg, "config detection: search-method ac"));
    EXPECT_EQ(cfg.Options.search_method, "ac");
    // Reference lines land in Side.ReferenceTypes, with the first word as the type and the rest as
    // the URL; Options is not touched.
    ASSERT_TRUE(Fill_Form(cfg, "config reference: bugtraq http://www.securityfocus.com/bid/"));
    ASSERT_EQ(cfg.Side.ReferenceTypes.size(), 1u);
    EXPECT_EQ(cfg.Side.ReferenceTypes[0].Type, "bugtraq");
    EXPECT_EQ(cfg.Side.ReferenceTypes[0].URL, "http://www.securityfocus.com/bid/");
}

// Lines the model cannot hold are reported so the reader keeps them verbatim, and they leave the
// options untouched.
TEST(ConfigOptions, UnmodelledLinesAreLeftAlone) {
    // Rejected forms include extra or unknown words, a missing value, a bare "config", a doubled
    // space after "config", and no space after the colon, so spacing has to be exact.
    const char* cases[] = {
        "config detection: max_queue_events 5",
        "config detection: search-method ac-split search-optimize max-pattern-len 20",
        "config classification: misc-attack,Misc Attack,2",
        "config event_queue: max_queue 8 log 5 order_events content_length",
        "config stateful",
        "config reference",
        "config threshold: foo 1",
        "config checksum_mode: all bogus",
        "config checksum_mode: noip all",
        "config quiet please",
        "config logdir:",
        "config",
        "config  logdir: x",
        "config logdir:/var/log",
    };
    for (const char* line : cases) {
        SnortConfig cfg;
        EXPECT_FALSE(Fill_Form(cfg, line)) << line;
        // ConfigOptions compares by value, so this proves a rejected line wrote nothing, not even
        // part of a word list.
        EXPECT_EQ(cfg.Options, ConfigOptions{}) << line;
        EXPECT_TRUE(cfg.Side.ReferenceTypes.empty()) << line;
    }
}

// Repeating the same value is accepted. A conflicting value is refused and the first one stays, so
// the reader would keep that second line verbatim.
TEST(ConfigOptions, SecondDifferentValueIsNotModelled) {
    SnortConfig cfg;
    EXPECT_TRUE(Fill_Form(cfg, "config interface: eth0"));
    EXPECT_TRUE(Fill_Form(cfg, "config interface: eth0"));
    EXPECT_FALSE(Fill_Form(cfg, "config interface: eth1"));
    EXPECT_EQ(cfg.Options.interface, "eth0");
}

TEST(ConfigOptions, DumpFormOrderAndSpecialLines) {
    ConfigOptions o;
    EXPECT_EQ(DumpLf(o), "#");
    // checksum_mode with no exclusion words dumps as "none". Setting all four words spells them
    // out, and checksum_all then takes over and writes "all" alone.
    o.checksum_mode = true;
    EXPECT_EQ(DumpLf(o), "#\nconfig checksum_mode: none");
    o.checksum_noicmp = o.checksum_noip = o.checksum_notcp = o.checksum_noudp = true;
    EXPECT_EQ(DumpLf(o), "#\nconfig checksum_mode: noicmp noip notcp noudp");
    o.checksum_all = true;
    EXPECT_EQ(DumpLf(o), "#\nconfig checksum_mode: all");
    // The expected dump fixes the order alertfile, disable_decode_alerts, show_year, order,
    // checksum_mode. An order flag with an empty RuleOrder writes the default list, and CRLF goes
    // only between lines, never after the last.
    o.checksum_noicmp = o.checksum_notcp = o.checksum_all = false;
    o.checksum_noip = o.checksum_noudp = true;
    o.order = true; // default list
    o.show_year = true;
    o.alertfile = "alert";
    o.disable_decode_alerts = true;
    EXPECT_EQ(Dump_Form(o, LineEnding::CRLF),
              "#\r\nconfig alertfile: alert\r\nconfig disable_decode_alerts\r\nconfig show_year\r\n"
              "config order: log alert pass activation dynamic\r\nconfig checksum_mode: noip noudp");
}

TEST(ConfigOptions, SetTestTrimsOnlyForSomeOptions) {
    ConfigOptions o;
    // Whether a value counts as set depends on the option. interface is trimmed first, so spaces
    // alone leave it out, while layer2resets is tested as typed and its single space follows the
    // colon's own.
    o.interface = "  ";   // judged trimmed: not set
    o.layer2resets = " "; // judged untrimmed: set, written as typed
    EXPECT_EQ(DumpLf(o), "#\nconfig layer2resets:  ");
}

} // namespace
} // namespace bw
