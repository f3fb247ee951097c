/*
 * Tests reading and writing Snort preprocessor configuration lines. Input text is parsed by
 * ReadLines into a SnortConfig, whose Pre settings are checked. AppendPreprocessorLines, driven
 * through WriteLines, then writes those settings back out. A table of cases covers most round
 * trips, and LinesOf narrows the written output to the modules a case names. Separate tests pin
 * the output for a default config, the fixed write order, the stream4 round trip when everything
 * is switched off, the portscan2 to conversation link, and how OptionList joins its options.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ModuleTestSupport.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfig.h"

namespace bw {
namespace {

using test::LinesOf;
using test::ReadLines;
using test::WriteLines;

// One row of the round-trip table: in is the configuration text fed to ReadLines, and out is the
// text expected back for the modules listed in keywords.
struct PreCase {
    const char* name;
    std::vector<std::string> in;
    // May be nullptr, in which case the row only compares written lines.
    std::function<void(const PreprocessorSettings&)> check;
    std::vector<std::string> keywords; // modules whose written lines are compared
    // Compared whole and in order against the filtered output, so an empty out with non-empty
    // keywords asserts that those modules write nothing, as in the commented bo row.
    std::vector<std::string> out;
};

// Each row reads its lines, optionally inspects the parsed settings, then optionally compares the
// rewritten lines; a row with empty keywords and out only tests parsing.
TEST(Preprocessors, LineInFieldsLineOut) {
    const std::vector<PreCase> cases = {
        {"stream4 options",
         {"preprocessor stream4: detect_scans, disable_evasion_alerts, keepstats machine"},
         [](const PreprocessorSettings& p) {
             // A plain active stream4 line sets both Enabled and Stateful, while options that are
             // absent, such as detect_state_problems, stay false.
             EXPECT_TRUE(p.Stream4.Enabled);
             EXPECT_TRUE(p.Stream4.Stateful);
             EXPECT_TRUE(p.Stream4.DetectScans);
             EXPECT_TRUE(p.Stream4.DisableEvasionAlerts);
             EXPECT_FALSE(p.Stream4.DetectStateProblems);
             // The keepstats argument is stored as text, not as a flag.
             EXPECT_EQ(p.Stream4.KeepStats, "machine");
         },
         {"stream4"},
         {"preprocessor stream4: detect_scans, disable_evasion_alerts, keepstats machine"}},
        {"stream4 values and case",
         {"preprocessor stream4: TIMEOUT 30, memcap 8192000, ttl_limit 3, keepstats Binary, enforce_state, "
          "midstream_drop_alerts, detect_state_problems"},
         [](const PreprocessorSettings& p) {
             // Option names match case-insensitively (TIMEOUT is read as timeout), and numeric
             // values are kept as the exact strings given.
             EXPECT_EQ(p.Stream4.Timeout, "30");
             EXPECT_EQ(p.Stream4.MemCap, "8192000");
             EXPECT_EQ(p.Stream4.TTLLimit, "3");
             // The keepstats value is lowercased (Binary becomes binary), and the expected output
             // writes flags first, then keepstats, then the valued options, whatever the input
             // order.
             EXPECT_EQ(p.Stream4.KeepStats, "binary");
         },
         {"stream4"},
         {"preprocessor stream4: midstream_drop_alerts, enforce_state, detect_state_problems, keepstats "
          "binary, "
          "timeout 30, memcap 8192000, ttl_limit 3"}},
        {"stream4 keepstats outside its list and bare keepstats",
         {"preprocessor stream4: keepstats machine", "preprocessor stream4: keepstats csv, keepstats"},
         [](const PreprocessorSettings& p) { EXPECT_EQ(p.Stream4.KeepStats, "machine"); },
         {},
         {}},
        {"stream4 noinspect, off",
         {"#preprocessor stream4: noinspect"},
         [](const PreprocessorSettings& p) {
             // A commented-out line with noinspect reads back as neither enabled nor stateful, and
             // it is written back in the same commented form.
             EXPECT_FALSE(p.Stream4.Enabled);
             EXPECT_FALSE(p.Stream4.Stateful);
         },
         {"stream4"},
         {"#preprocessor stream4: noinspect"}},
        {"stream4_reassemble clientonly with ports",
         {"preprocessor stream4", "preprocessor stream4_reassemble: clientonly, ports 21 23 25"},
         [](const PreprocessorSettings& p) {
             // clientonly turns on client reassembly only, alerts stay on because noalerts is
             // absent, and the ports list keeps its spaces: "21 23 25".
             EXPECT_TRUE(p.Stream4.ClientReassembly);
             EXPECT_FALSE(p.Stream4.ServerReassembly);
             EXPECT_TRUE(p.Stream4.ReassemblyAlerts);
             EXPECT_EQ(p.Stream4.ReassemblyPorts, "21 23 25");
         },
         {"stream4", "stream4_reassemble"},
         {"preprocessor stream4", "preprocessor stream4_reassemble: clientonly, ports 21 23 25"}},
        {"stream4_reassemble bare",
         {"preprocessor stream4", "preprocessor stream4_reassemble"},
         [](const PreprocessorSettings& p) {
             // A bare stream4_reassemble line turns on all three reassembly switches; that all-on
             // state is what writes the bare line back.
             EXPECT_TRUE(p.Stream4.ClientReassembly && p.Stream4.ServerReassembly &&
                         p.Stream4.ReassemblyAlerts);
         },
         {"stream4_reassemble"},
         {"preprocessor stream4_reassemble"}},
        {"stream4_reassemble serveronly, noalerts; stream4 off governs it",
         {"#preprocessor stream4", "preprocessor stream4_reassemble: serveronly, noalerts"},
         nullptr,
         {"stream4_reassemble"},
         {"#preprocessor stream4_reassemble: serveronly, noalerts"}},
        {"frag2 bare",
         {"preprocessor frag2"},
         [](const PreprocessorSettings& p) { EXPECT_TRUE(p.Frag2.Enabled); },
         {"frag2"},
         {"preprocessor frag2"}},
        {"frag2 options",
         {"preprocessor frag2: timeout 60, memcap 4194304, min_ttl 1, ttl_limit 5, detect_state_problems"},
         [](const PreprocessorSettings& p) {
             // frag2 options are written back in the same order they were read, unlike stream4,
             // which regroups them.
             EXPECT_EQ(p.Frag2.Timeout, "60");
             EXPECT_EQ(p.Frag2.MemCap, "4194304");
             EXPECT_EQ(p.Frag2.MinTTL, "1");
             EXPECT_EQ(p.Frag2.TTLLimit, "5");
             // detect_state_problems is a bare flag; the others carry a value kept as text.
             EXPECT_TRUE(p.Frag2.DetectStateProblems);
         },
         {"frag2"},
         {"preprocessor frag2: timeout 60, memcap 4194304, min_ttl 1, ttl_limit 5, detect_state_problems"}},
        {"frag2 options continued on the next physical line are kept",
         {"preprocessor frag2: \\", "timeout 60"},
         [](const PreprocessorSettings& p) { EXPECT_EQ(p.Frag2.Timeout, "60"); },
         {"frag2"},
         {"preprocessor frag2: timeout 60"}},
        {"frag2 value missing leaves the field",
         {"preprocessor frag2: timeout 60", "preprocessor frag2: timeout"},
         [](const PreprocessorSettings& p) { EXPECT_EQ(p.Frag2.Timeout, "60"); },
         {},
         {}},
        {"rpc_decode ports and flags",
         {"preprocessor rpc_decode: 111 32771 alert_fragments"},
         [](const PreprocessorSettings& p) {
             // The leading numbers on the line become the ports text, with the trailing keyword
             // read as a flag.
             EXPECT_EQ(p.RpcDecode.Ports, "111 32771");
             EXPECT_TRUE(p.RpcDecode.AlertFragments);
             // An uncommented rpc_decode line marks the preprocessor enabled.
             EXPECT_TRUE(p.RpcDecode.Enabled);
         },
         {"rpc_decode"},
         {"preprocessor rpc_decode: 111 32771 alert_fragments"}},
        {"rpc_decode all flags, disabled",
         {"#preprocessor rpc_decode: 111  NO_ALERT_INCOMPLETE no_alert_large_fragments "
          "no_alert_multiple_requests"},
         nullptr,
         {"rpc_decode"},
         {"#preprocessor rpc_decode: 111 no_alert_multiple_requests no_alert_large_fragments "
          "no_alert_incomplete"}},
        {"bo active",
         {"preprocessor bo"},
         [](const PreprocessorSettings& p) { EXPECT_TRUE(p.BackOrifice); },
         {"bo"},
         {"preprocessor bo"}},
        {"bo commented leaves it off and writes nothing",
         {"#preprocessor bo"},
         [](const PreprocessorSettings& p) { EXPECT_FALSE(p.BackOrifice); },
         {"bo"},
         {}},
        {"telnet_decode with ports",
         {"preprocessor telnet_decode: 21 23 25 119"},
         [](const PreprocessorSettings& p) { EXPECT_EQ(p.TelnetDecode.Ports, "21 23 25 119"); },
         {"telnet_decode"},
         {"preprocessor telnet_decode: 21 23 25 119"}},
        {"telnet_decode off has no disabled form",
         {"#preprocessor telnet_decode"},
         nullptr,
         {"telnet_decode"},
         {}},
        {"perfmonitor off with an option",
         {"#preprocessor perfmonitor: console"},
         [](const PreprocessorSettings& p) {
             // Options on a commented line are still parsed into the model, while the commented
             // form keeps Enabled false.
             EXPECT_TRUE(p.PerfMonitor.Console);
             // The commented line is written back with its option, so a disabled perfmonitor keeps
             // its settings.
             EXPECT_FALSE(p.PerfMonitor.Enabled);
         },
         {"perfmonitor"},
         {"#preprocessor perfmonitor: console"}},
        {"perfmonitor values keep their case",
         {"preprocessor perfmonitor: time 300 FILE /var/Snort.stats pktcnt 10000 flow max events"},
         [](const PreprocessorSettings& p) { EXPECT_EQ(p.PerfMonitor.File, "/var/Snort.stats"); },
         {"perfmonitor"},
         {"preprocessor perfmonitor: pktcnt 10000 file /var/Snort.stats time 300 events max flow"}},
        {"perfmonitor on without options writes nothing",
         {"preprocessor perfmonitor:"},
         [](const PreprocessorSettings& p) { EXPECT_TRUE(p.PerfMonitor.Enabled); },
         {"perfmonitor"},
         {}},
        {"conversation options",
         {"preprocessor conversation: allowed_ip_protocols 1 6 17, timeout 60, max_conversations 32000, "
          "alert_odd_protocols"},
         [](const PreprocessorSettings& p) {
             // A multi-value option keeps its values space-joined ("1 6 17"), and
             // max_conversations is stored as the text "32000".
             EXPECT_EQ(p.Conversation.AllowedIpProtocols, "1 6 17");
             EXPECT_EQ(p.Conversation.MaxConversations, "32000");
         },
         {"conversation"},
         {"preprocessor conversation: allowed_ip_protocols 1 6 17, timeout 60, max_conversations 32000, "
          "alert_odd_protocols"}},
        {"portscan2 options; an active portscan2 turns conversation on",
         {"#preprocessor conversation", "preprocessor portscan2: scanners_max 3200, targets_max 5000, "
                                        "target_limit 5, port_limit 20, timeout 60"},
         [](const PreprocessorSettings& p) {
             // An active portscan2 forces conversation on even though the conversation line itself
             // was commented out, so conversation is written back as active.
             EXPECT_TRUE(p.Portscan2.Enabled);
             EXPECT_TRUE(p.Conversation.Enabled);
         },
         {"portscan2", "conversation"},
         {"preprocessor conversation", "preprocessor portscan2: scanners_max 3200, targets_max 5000, "
                                       "target_limit 5, port_limit 20, timeout 60"}},
        {"portscan and its ignore-hosts line under portscan2",
         {"preprocessor portscan: $HOME_NET 4 3 portscan.log",
          "preprocessor portscan-ignorehosts: $DNS_SERVERS", "preprocessor portscan2"},
         [](const PreprocessorSettings& p) {
             // The portscan arguments are positional, with the fourth one being the log file.
             EXPECT_EQ(p.Portscan.ScanLogfile, "portscan.log");
             // Hosts read from a portscan-ignorehosts line are expected back under the
             // portscan2-ignorehosts keyword.
             EXPECT_EQ(p.PortscanIgnore.Hosts, "$DNS_SERVERS");
         },
         {"portscan", "portscan-ignorehosts", "portscan2-ignorehosts"},
         {"preprocessor portscan: $HOME_NET 4 3 portscan.log",
          "preprocessor portscan2-ignorehosts: $DNS_SERVERS"}},
        {"portscan short line leaves missing fields",
         {"#preprocessor portscan: 10.0.0.0/8 4"},
         [](const PreprocessorSettings& p) {
             EXPECT_EQ(p.Portscan.ScanPorts, "4");
             EXPECT_EQ(p.Portscan.ScanInterval, "");
             EXPECT_FALSE(p.Portscan.Enabled);
         },
         {},
         {}},
        {"arpspoof hosts keep their whole MAC",
         {"preprocessor arpspoof", "preprocessor arpspoof_detect_host: 192.168.40.1 f0:0f:00:f0:0f:00"},
         [](const PreprocessorSettings& p) {
             // The host line yields exactly one entry, whose MAC keeps every colon-separated
             // group.
             ASSERT_EQ(p.ArpSpoof.Hosts.size(), 1u);
             // The expected output repeats the host line unchanged after the arpspoof line.
             EXPECT_EQ(p.ArpSpoof.Hosts[0].MAC, "f0:0f:00:f0:0f:00");
         },
         {"arpspoof", "arpspoof_detect_host"},
         {"preprocessor arpspoof", "preprocessor arpspoof_detect_host: 192.168.40.1 f0:0f:00:f0:0f:00"}},
        {"samples commented out after active lines do not override them",
         {"preprocessor frag2: timeout 30", "#preprocessor frag2: timeout 60", "preprocessor arpspoof",
          "# preprocessor arpspoof_detect_host: 192.168.40.1 f0:0f:00:f0:0f:00", "preprocessor stream4",
          "preprocessor stream4_reassemble: clientonly", "#preprocessor stream4_reassemble: both"},
         [](const PreprocessorSettings& p) {
             // The commented host sample after an active arpspoof adds no host, and the commented
             // "both" after clientonly does not turn server reassembly back on.
             EXPECT_TRUE(p.ArpSpoof.Hosts.empty());
             // The expected output lists only the active frag2, stream4_reassemble and arpspoof
             // lines, in layout order rather than input order.
             EXPECT_FALSE(p.Stream4.ServerReassembly);
         },
         {"frag2", "arpspoof", "arpspoof_detect_host", "stream4_reassemble"},
         {"preprocessor frag2: timeout 30", "preprocessor stream4_reassemble: clientonly",
          "preprocessor arpspoof"}},
        {"samples commented out before active lines lend them nothing",
         {"#preprocessor stream4: detect_scans, disable_evasion_alerts, timeout 60",
          "#preprocessor stream4_reassemble: both, ports all", "preprocessor stream4: disable_evasion_alerts",
          "# preprocessor arpspoof_detect_host: 192.168.40.1 f0:0f:00:f0:0f:00", "preprocessor arpspoof",
          "preprocessor arpspoof_detect_host: 10.0.0.1 00:11:22:33:44:55", "#preprocessor frag2: timeout 60",
          "preprocessor frag2"},
         [](const PreprocessorSettings& p) {
             // The commented stream4 sample before the active line does not seed detect_scans, so
             // only disable_evasion_alerts is set.
             EXPECT_FALSE(p.Stream4.DetectScans);
             // The commented "ports all" sample also lends nothing, so the ports text stays at the
             // default marker.
             EXPECT_EQ(p.Stream4.ReassemblyPorts, kDefaultValueText);
             ASSERT_EQ(p.ArpSpoof.Hosts.size(), 1u);
             EXPECT_EQ(p.ArpSpoof.Hosts[0].IP, "10.0.0.1");
         },
         {"frag2", "stream4", "arpspoof", "arpspoof_detect_host"},
         {"preprocessor frag2", "preprocessor stream4: disable_evasion_alerts", "preprocessor arpspoof",
          "preprocessor arpspoof_detect_host: 10.0.0.1 00:11:22:33:44:55"}},
        {"options the model does not know stay on their line, after the known ones",
         {"preprocessor frag2: overlap_limit 10, timeout 60, min_fragment_size",
          "preprocessor stream4: max_sessions 8192, detect_scans, keepstats",
          "preprocessor stream4_reassemble: favor_old, ports 21 23", "preprocessor bo: noalert { client }",
          "preprocessor perfmonitor: snortfile /var/s.csv time 30 accumulate",
          "preprocessor conversation: timeout 60, log_new",
          "preprocessor portscan2: log /var/p.log, timeout 5",
          "preprocessor portscan: $HOME_NET 4 3 portscan.log extra",
          "preprocessor arpspoof: -unicast -strict"},
         [](const PreprocessorSettings& p) {
             // Known options are still parsed when unknown ones such as overlap_limit share the
             // line.
             EXPECT_EQ(p.Frag2.Timeout, "60");
             // The expected output keeps each unknown option on its own module's line, after the
             // known ones, e.g. "timeout 60, overlap_limit 10, min_fragment_size".
             EXPECT_TRUE(p.Stream4.DetectScans);
         },
         {"frag2", "stream4", "stream4_reassemble", "bo", "perfmonitor", "conversation", "portscan2",
          "portscan", "arpspoof"},
         {"preprocessor portscan: $HOME_NET 4 3 portscan.log extra",
          "preprocessor frag2: timeout 60, overlap_limit 10, min_fragment_size",
          "preprocessor stream4: detect_scans, max_sessions 8192, keepstats",
          "preprocessor stream4_reassemble: ports 21 23, favor_old",
          "preprocessor perfmonitor: time 30 snortfile /var/s.csv accumulate",
          "preprocessor bo: noalert { client }", "preprocessor conversation: timeout 60, log_new",
          "preprocessor portscan2: timeout 5, log /var/p.log", "preprocessor arpspoof: -unicast -strict"}},
        {"arpspoof unicast, off",
         {"#preprocessor arpspoof: -unicast",
          "#preprocessor arpspoof_detect_host: 10.0.0.1 00:11:22:33:44:55"},
         nullptr,
         {"arpspoof", "arpspoof_detect_host"},
         {"#preprocessor arpspoof: -unicast",
          "#preprocessor arpspoof_detect_host: 10.0.0.1 00:11:22:33:44:55"}},
    };
    // Every row runs in one test; SCOPED_TRACE labels any failure with the row name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnortConfig cfg = ReadLines(c.in);
        // Rows with a nullptr check skip straight to the write comparison.
        if (c.check) c.check(cfg.Pre);
        // Rows with no keywords are parse-only and compare no written lines.
        if (!c.keywords.empty()) {
            // Only the written lines whose module is listed in keywords are compared with out.
            EXPECT_EQ(LinesOf(WriteLines(AppendPreprocessorLines, cfg), c.keywords), c.out);
        }
    }
}

// A default SnortConfig writes exactly five commented lines: frag2, stream4 with noinspect,
// stream4_reassemble with noalerts, conversation and portscan2. No other module writes anything by
// default.
TEST(Preprocessors, DefaultsWriteTheDisabledLines) {
    EXPECT_EQ(WriteLines(AppendPreprocessorLines, SnortConfig{}),
              (std::vector<std::string>{"#preprocessor frag2", "#preprocessor stream4: noinspect",
                                        "#preprocessor stream4_reassemble: noalerts",
                                        "#preprocessor conversation", "#preprocessor portscan2"}));
}

// Written lines follow one fixed layout order regardless of the order in which they were read.
TEST(Preprocessors, LinesComeInLayoutOrder) {
    SnortConfig cfg = ReadLines({
        "preprocessor arpspoof",
        "preprocessor portscan2",
        "preprocessor conversation",
        "preprocessor bo",
        "preprocessor perfmonitor: console",
        "preprocessor rpc_decode: 111",
        "preprocessor telnet_decode",
        "preprocessor stream4",
        "preprocessor frag2",
        "preprocessor portscan-ignorehosts: $HOME_NET",
        "preprocessor portscan: $HOME_NET 4 3 portscan.log",
    });
    // All three reassembly switches are set so the bare stream4_reassemble line appears in the
    // output, since no stream4_reassemble line was read.
    cfg.Pre.Stream4.ClientReassembly = cfg.Pre.Stream4.ServerReassembly = cfg.Pre.Stream4.ReassemblyAlerts =
        true;
    // The expected order runs portscan, ignore hosts, frag2, stream4, reassembly, telnet, rpc,
    // perfmonitor, bo, conversation, portscan2, arpspoof.
    EXPECT_EQ(WriteLines(AppendPreprocessorLines, cfg),
              (std::vector<std::string>{
                  "preprocessor portscan: $HOME_NET 4 3 portscan.log",
                  "preprocessor portscan2-ignorehosts: $HOME_NET",
                  "preprocessor frag2",
                  "preprocessor stream4",
                  "preprocessor stream4_reassemble",
                  "preprocessor telnet_decode",
                  "preprocessor rpc_decode: 111",
                  "preprocessor perfmonitor: console",
                  "preprocessor bo",
                  "preprocessor conversation",
                  "preprocessor portscan2",
                  "preprocessor arpspoof",
              }));
}

// Stream4 stays disabled here while client reassembly and alerts are on.
TEST(Preprocessors, Stream4LinesSurviveWithStreamAndInspectionOff) {
    // Switched-off settings stay in the file: this combination must not lose the reassembly options.
    SnortConfig cfg;
    // Holds a reference so that the reread settings below can be compared with what was written.
    auto& s = cfg.Pre.Stream4;
    // Server reassembly stays false, which is why clientonly appears in the expected line.
    s.ClientReassembly = s.ReassemblyAlerts = true;
    s.ReassemblyPorts = "80 8080";
    auto lines = WriteLines(AppendPreprocessorLines, cfg);
    // Both lines come out commented, with noinspect on stream4 and the reassembly options intact.
    EXPECT_EQ(LinesOf(lines, {"stream4", "stream4_reassemble"}),
              (std::vector<std::string>{"#preprocessor stream4: noinspect",
                                        "#preprocessor stream4_reassemble: clientonly, ports 80 8080"}));
    // The written lines are copied into a vector so they can be fed to ReadLines for the round
    // trip.
    std::vector<std::string> reread(lines.begin(), lines.end());
    // The reread stream4 settings must equal the ones written, so nothing is lost while the lines
    // are disabled.
    EXPECT_EQ(ReadLines(reread).Pre.Stream4, s);
}

// When frag2 is disabled and only holds the "<default>" text, no frag2 line is written.
TEST(Preprocessors, Frag2OffWithDefaultTextIsNotWritten) {
    SnortConfig cfg;
    cfg.Pre.Frag2.Timeout = cfg.Pre.Frag2.MemCap = "<default>";
    EXPECT_TRUE(LinesOf(WriteLines(AppendPreprocessorLines, cfg), {"frag2"}).empty());
    // Once enabled, the default-text values are left out of the written line, so it is the bare
    // "preprocessor frag2".
    cfg.Pre.Frag2.Enabled = true;
    EXPECT_EQ(LinesOf(WriteLines(AppendPreprocessorLines, cfg), {"frag2"}),
              std::vector<std::string>{"preprocessor frag2"});
}

// Only the off-to-on switch of portscan2 turns conversation on and returns true.
TEST(Preprocessors, Portscan2SwitchTurnsConversationOnOnlyWhenItGoesOn) {
    PreprocessorSettings pre;
    EXPECT_TRUE(SetPortscan2Enabled(pre, true));
    EXPECT_TRUE(pre.Conversation.Enabled);
    pre.Conversation.Enabled = false;
    // Turning on a portscan2 that is already on returns false and leaves conversation off.
    EXPECT_FALSE(SetPortscan2Enabled(pre, true)); // already on
    EXPECT_FALSE(pre.Conversation.Enabled);
    // Switching portscan2 off also returns false, and conversation is left as it was.
    EXPECT_FALSE(SetPortscan2Enabled(pre, false));
    EXPECT_FALSE(pre.Conversation.Enabled);
}

// An OptionList with no options drops the trailing colon on finish.
TEST(Preprocessors, OptionListJoinsWithCommas) {
    OptionList empty("preprocessor conversation:");
    EXPECT_EQ(empty.finish(), "preprocessor conversation");
    // Each added option is written as its name, a space and its value, or as the name alone;
    // options are joined with ", " in the order they were added.
    OptionList list("preprocessor frag2:");
    list.add("timeout", "60");
    list.add("detect_state_problems");
    list.add("memcap", "1");
    EXPECT_EQ(list.finish(), "preprocessor frag2: timeout 60, detect_state_problems, memcap 1");
}

} // namespace
} // namespace bw
