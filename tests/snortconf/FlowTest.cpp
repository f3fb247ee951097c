/*
 * Drives the flow, flow-portscan and sfportscan reading rules through ReadLines, and the flow
 * builder through WriteLines, both from ModuleTestSupport.h. Each test reads physical lines into a
 * SnortConfig, checks fields, and compares what AppendFlowLines writes. Often it then reads that
 * output again to confirm it settles into the same model. The flow-portscan tests cover the
 * continued block form, with a trailing backslash and tab-indented option lines, both active and
 * commented out.
 */
#include <gtest/gtest.h>

#include "ModuleTestSupport.h"
#include "app/TextFile.h"
#include "snortconf/ModuleTable.h"
#include "snortconf/SnortConfig.h"
#include "support/TestEnv.h"

namespace bw {
namespace {

using test::ReadLines;
using test::WriteLines;

TEST(Flow, FlowLine) {
    // Values are kept as strings, so "0" and "2" come back exactly as typed.
    SnortConfig cfg = ReadLines({"preprocessor flow: stats_interval 0 hash 2"});
    EXPECT_TRUE(cfg.Flow.Flow.Enabled);
    EXPECT_EQ(cfg.Flow.Flow.StatsInterval, "0");
    EXPECT_EQ(cfg.Flow.Flow.Hash, "2");
    EXPECT_EQ(WriteLines(AppendFlowLines, cfg),
              std::vector<std::string>{"preprocessor flow: stats_interval 0 hash 2"});

    // A leading "#" reads as disabled and is written back with the same marker.
    cfg = ReadLines({"#preprocessor flow: memcap 10000 rows 4"});
    EXPECT_EQ(WriteLines(AppendFlowLines, cfg),
              std::vector<std::string>{"#preprocessor flow: memcap 10000 rows 4"});

    // Keywords are lower case: another spelling is an option the model does not know, and stays
    // on the line as it stood.
    cfg = ReadLines({"preprocessor flow: MEMCAP 10"});
    // The unknown MEMCAP leaves Memcap empty, yet the line still counts as an enabled flow line.
    EXPECT_EQ(cfg.Flow.Flow.Memcap, "");
    EXPECT_TRUE(cfg.Flow.Flow.Enabled);
    EXPECT_EQ(WriteLines(AppendFlowLines, cfg), std::vector<std::string>{"preprocessor flow: MEMCAP 10"});

    // Nothing set means nothing written, even when on.
    cfg = ReadLines({"preprocessor flow:"});
    EXPECT_TRUE(cfg.Flow.Flow.Enabled);
    EXPECT_TRUE(WriteLines(AppendFlowLines, cfg).empty());

    // A keyword at the end without its value sets nothing.
    cfg = ReadLines({"preprocessor flow: hash 2", "preprocessor flow: hash"});
    // The later bare "hash" does not clear the value read from the first line.
    EXPECT_EQ(cfg.Flow.Flow.Hash, "2");
}

TEST(Flow, FlowPortscanSingleOptionIsTwoLines) {
    // Even a single option goes on its own continuation line, opened by a tab and a space, and the
    // header ends in a backslash.
    SnortConfig cfg;
    cfg.Flow.FlowPortscan.Enabled = true;
    cfg.Flow.FlowPortscan.ScoreboardRowsTalker = "512";
    EXPECT_EQ(WriteLines(AppendFlowLines, cfg),
              (std::vector<std::string>{"preprocessor flow-portscan: \\", "\t scoreboard-rows-talker 512"}));
}

TEST(Flow, FlowPortscanBlockEnabledAndDisabled) {
    SnortConfig cfg;
    // fp refers into cfg, so the changes below are exactly what the builder sees.
    auto& fp = cfg.Flow.FlowPortscan;
    fp.Enabled = true;
    fp.ScoreboardRowsTalker = "512";
    fp.ServerWatchnet = "10.1.1.0/24";
    fp.SrcIgnoreNet = "192.168.1.1/32,192.168.0.0/24";
    fp.TcpPenalties = true;
    fp.AlertMode = "once";
    fp.OutputMode = "pktkludge";
    // Every option line but the last ends in " \". Network lists are put in square brackets, and
    // the TcpPenalties switch is written as "on".
    const std::vector<std::string> enabled = {
        "preprocessor flow-portscan: \\",
        "\t scoreboard-rows-talker 512 \\",
        "\t server-watchnet [10.1.1.0/24] \\",
        "\t src-ignore-net [192.168.1.1/32,192.168.0.0/24] \\",
        "\t tcp-penalties on \\",
        "\t alert-mode once \\",
        "\t output-mode pktkludge",
    };
    EXPECT_EQ(WriteLines(AppendFlowLines, cfg), enabled);
    // ReadLines joins the continued lines back into one logical line, so the read model equals the
    // one written.
    EXPECT_EQ(ReadLines(enabled).Flow.FlowPortscan, fp);

    fp.Enabled = false;
    // When disabled, the header gains "#" and each option line "\t# ". FeedLines strips that
    // marker from continuations, so the block still joins and reads as disabled.
    auto disabled = WriteLines(AppendFlowLines, cfg);
    ASSERT_EQ(disabled.size(), enabled.size());
    EXPECT_EQ(disabled[0], "#preprocessor flow-portscan: \\");
    EXPECT_EQ(disabled[1], "\t# scoreboard-rows-talker 512 \\");
    EXPECT_EQ(ReadLines(disabled).Flow.FlowPortscan, fp);
}

TEST(Flow, FlowPortscanFromTheShippedSnortConf) {
    // The release policy carries the block commented out, "#" then a tab on every option line.
    std::string text;
    // Needs the shipped policy under the test data directory; the assertion stops the test if it
    // cannot be read.
    ASSERT_TRUE(ReadWholeFile(test::TestDataDir() + "/snort-2.3.3/etc/snort.conf", text));
    SnortConfig cfg = ReadLines(SplitLines(text, true));
    const auto& fp = cfg.Flow.FlowPortscan;
    EXPECT_FALSE(fp.Enabled);
    // Fractional values such as "0.50" keep their trailing zero because nothing is parsed.
    EXPECT_EQ(fp.TalkerSlidingScaleFactor, "0.50");
    EXPECT_EQ(fp.ServerWatchnet, "10.2.0.0/30");
    EXPECT_EQ(fp.SrcIgnoreNet, "192.168.1.1/32,192.168.0.0/24");
    EXPECT_EQ(fp.ScoreboardRowsScanner, "30000");
    EXPECT_EQ(fp.AlertMode, "once");
    EXPECT_EQ(fp.OutputMode, "msg");
    EXPECT_TRUE(fp.TcpPenalties);
    // Its continued sfportscan entry and the flow line are read as well.
    EXPECT_TRUE(cfg.Flow.SfPortscan.Enabled);
    EXPECT_TRUE(cfg.Flow.SfPortscan.ProtoTCP && cfg.Flow.SfPortscan.ProtoIP);
    EXPECT_EQ(cfg.Flow.SfPortscan.Memcap, "10000000");
    EXPECT_EQ(cfg.Flow.SfPortscan.SenseLevel, "low");
    EXPECT_EQ(cfg.Flow.Flow.Hash, "2");

    // What is written reads back the same.
    auto written = WriteLines(AppendFlowLines, cfg);
    // Compares the whole Flow model, so every flow, flow-portscan and sfportscan field must
    // survive a write and a second read.
    EXPECT_EQ(ReadLines(written).Flow, cfg.Flow);
}

TEST(Flow, FlowPortscanChoicesAndPenalties) {
    // An alert-mode outside its choices is dropped, and an output-mode in another case is lowered
    // to its listed spelling. "off" clears tcp-penalties, and a keyword at the end with no value
    // sets nothing.
    SnortConfig cfg = ReadLines({"preprocessor flow-portscan: alert-mode sometimes output-mode MSG "
                                 "tcp-penalties off server-memcap"});
    EXPECT_EQ(cfg.Flow.FlowPortscan.AlertMode, "");
    EXPECT_EQ(cfg.Flow.FlowPortscan.OutputMode, "msg");
    EXPECT_FALSE(cfg.Flow.FlowPortscan.TcpPenalties);
    EXPECT_EQ(cfg.Flow.FlowPortscan.ServerMemcap, "");
}

TEST(Flow, SfPortscanLines) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The expected lines keep the writer's spacing, including doubled spaces and a trailing space,
    // so they must match character for character. logfile is written before watch_ip whatever
    // order the input uses.
    const Case cases[] = {
        {"preprocessor sfportscan: proto { all } scan_type { all } sense_level { low }",
         "preprocessor sfportscan: proto { all } scan_type { all }  sense_level { low }"},
        {"preprocessor sfportscan: proto { tcp udp } scan_type { portsweep decoy_portscan }",
         "preprocessor sfportscan: proto { tcp udp } scan_type { portsweep decoy_portscan } "},
        {"#preprocessor sfportscan: proto { ip_proto } memcap { 100 } ignore_scanners { $A } ignore_scanned "
         "{ $B } "
         "watch_ip { 10.0.0.0/8 } logfile { /var/log/pscan }",
         "#preprocessor sfportscan: proto { ip_proto }  memcap { 100 } ignore_scanners { $A } ignore_scanned "
         "{ $B } "
         "logfile { /var/log/pscan } watch_ip { 10.0.0.0/8 }"},
        // A choice outside its list and a bare word are kept as they stood.
        {"preprocessor sfportscan: sense_level { extreme } memcap",
         "preprocessor sfportscan:  sense_level { extreme } memcap"},
        {"preprocessor sfportscan:", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Each case is read alone and written back. An sfportscan line with no options writes
        // nothing at all.
        auto out = WriteLines(AppendFlowLines, ReadLines({c.in}));
        EXPECT_EQ(out,
                  std::string(c.out).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.out});
    }
    // "all" in proto and in scan_type sets every protocol flag and every scan type flag.
    SnortConfig all = ReadLines({cases[0].in});
    const auto& sf = all.Flow.SfPortscan;
    EXPECT_TRUE(sf.ProtoTCP && sf.ProtoUDP && sf.ProtoICMP && sf.ProtoIP);
    EXPECT_TRUE(sf.ScanPortscan && sf.ScanPortSweep && sf.ScanDecoy && sf.ScanDistributed);
}

// A second active line adds protocols and never clears those of the first; a commented sample
// before the first active line lends it nothing.
TEST(Flow, SfPortscanKeepsAWindowsLogfileAndNeverClearsAProtocol) {
    SnortConfig cfg = ReadLines({"#preprocessor sfportscan: proto { icmp } memcap { 5 }",
                                 "preprocessor sfportscan: proto { udp }",
                                 "preprocessor sfportscan: proto { tcp } logfile { C:\\x.log }"});
    // The logfile keeps its backslash exactly as typed.
    const auto& sf = cfg.Flow.SfPortscan;
    EXPECT_EQ(sf.Logfile, "C:\\x.log");
    EXPECT_TRUE(sf.ProtoTCP && sf.ProtoUDP);
    EXPECT_FALSE(sf.ProtoICMP);
    EXPECT_EQ(sf.Memcap, "");
}

} // namespace
} // namespace bw
