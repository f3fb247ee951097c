/*
 * Tests how an unpacked rule set is described, how archives are unpacked, and how a set becomes a
 * policy. Archives are built in each published layout and format, unpacked with the same member
 * patterns the download uses, and passed to DescribeRuleSet, which reports the kind, the conf, the
 * ordered rules files, the side files and the lists. The LibArchive tests check pattern filtering,
 * refusal of a damaged gzip trailer, and gzip streams made of several members. The fill tests
 * build a policy through FillEnv, check that its conf and groups agree with the set, and compare
 * rule counts read by Snort when a Snort binary is present.
 */
#include "update/RuleSetLayout.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "RuleSetArchives.h"
#include "SnortSupport.h"
#include "UpdateTestSupport.h"
#include "platform/LibArchive.h"
#include "platform/QuietPrompter.h"
#include "rules/PolicyIO.h"
#include "update/PolicyLifecycle.h"
#include "update/RuleSetDownload.h"
#include "update/UpdateLocations.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

using K = RuleSetLayout::Kind;

// Reduces paths to their file names and keeps their order, so expectations do not depend on the
// temporary folder.
std::vector<std::string> Names(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        out.push_back(fs::path(p).filename().string());
    return out;
}

// An empty path stays empty, so a side file the description did not find compares as "" in the
// expectation lists. Otherwise the path is made relative lexically, without touching the disk.
std::string Rel(const std::string& path, const std::string& root) {
    return path.empty() ? "" : fs::path(path).lexically_relative(root).string();
}

// Creates the parent folders first, because cases place files in nested folders such as
// "snortrules/etc".
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    WriteFile(path.string(), text);
}

// The archive unpacked as the download does: one pass, the members a rule set needs.
std::string Unpack(const std::string& archive, const std::string& dest) {
    LibArchive a;
    const ArchiveResult r = a.extract(archive, dest, RuleSetMemberPatterns());
    // A failure is recorded but does not stop the test; dest is still returned, so the describe
    // that follows reports its own error.
    EXPECT_TRUE(r.ok) << archive << ": " << r.error;
    return dest;
}

// Every layout test and the one-pass extraction test loop over these three formats.
const ArchiveFormat kFormats[] = {ArchiveFormat::TarGz, ArchiveFormat::Tgz, ArchiveFormat::Zip};

} // namespace

TEST(RuleSetLayout, DescribesEachPublishedLayoutFromEachArchiveFormat) {
    // One published layout and what its description must contain, compared field by field below.
    struct Case {
        const char* name;
        std::string (*build)(const std::string&, ArchiveFormat);
        K kind;
        const char* conf; // relative to the unpack folder
        std::vector<std::string> rules;
        std::vector<std::string> sideFiles; // classification, reference, sid-msg.map, unicode.map present
        std::vector<std::string> lists;
    };
    const std::vector<Case> cases = {
        // Conf order: local first, the categories alphabetically, then the commented preprocessor
        // includes; the precompiled stubs and the reputation lists are no rules to merge.
        {"2.9 snapshot",
         BuildSnapshot29,
         K::Snapshot29,
         "etc/snort.conf",
         {"local.rules", "attack-responses.rules", "backdoor.rules", "dns.rules", "experimental.rules",
          "ftp.rules", "web-cgi.rules", "preprocessor.rules", "decoder.rules", "sensitive-data.rules"},
         {"etc/classification.config", "etc/reference.config", "", "etc/unicode.map"},
         {"black_list.rules", "white_list.rules"}},
        {"emerging threats",
         BuildEmergingThreats,
         K::EmergingThreats,
         "rules/emerging.conf",
         {"emerging-ftp.rules", "emerging-attack_response.rules", "emerging-smtp.rules",
          "emerging-deleted.rules", "emerging-worm.rules", "emerging-dns.rules"},
         {"rules/classification.config", "rules/reference.config", "rules/sid-msg.map", ""},
         {}},
        // Its conf names subscriber files only: its own file comes after them.
        {"community",
         BuildCommunity,
         K::Community,
         "community-rules/snort.conf",
         {"community.rules"},
         {"", "", "community-rules/sid-msg.map", ""},
         {}},
    };
    // One TempDir serves all nine layout and format pairs; each pair gets its own folder, named by
    // case and format, so the unpacks never mix.
    TempDir tmp;
    for (const Case& c : cases)
        for (ArchiveFormat f : kFormats) {
            SCOPED_TRACE(std::string(c.name) + " " + ArchiveFormatName(f));
            const std::string dir = tmp.file(std::string(c.name) + ArchiveFormatName(f));
            const std::string unpack = Unpack(c.build(dir, f), dir + "/unpack");
            const RuleSetLayout l = DescribeRuleSet(unpack);
            // An ASSERT ends the whole test at the first pair that fails to describe, because the
            // checks after it would read an empty description.
            ASSERT_TRUE(l.ok()) << l.error;
            EXPECT_EQ(l.kind, c.kind) << RuleSetKindName(l.kind);
            EXPECT_EQ(Rel(l.confPath, unpack), c.conf);
            EXPECT_EQ(Names(l.rulesFiles), c.rules);
            // The four side files are compared in a fixed order (classification, reference,
            // sid-msg.map, unicode.map); one the set lacks appears as "".
            EXPECT_EQ(
                (std::vector<std::string>{Rel(l.classificationConfig, unpack), Rel(l.referenceConfig, unpack),
                                          Rel(l.sidMsgMap, unpack), Rel(l.unicodeMap, unpack)}),
                c.sideFiles);
            EXPECT_EQ(Names(l.listFiles), c.lists);
            // Rules files must be absolute paths to existing files, not just the right names.
            for (const auto& p : l.rulesFiles)
                EXPECT_TRUE(fs::path(p).is_absolute() && fs::is_regular_file(p)) << p;
        }
}

// The 2.3 snapshot lists the files its conf names in conf order, then the other files of its
// folder, 48 in all.
TEST(RuleSetLayout, OldSnapshotKeepsItsConfOrderThenTheRestOfItsFolder) {
    TempDir tmp;
    const std::string unpack = Unpack(BuildSnapshot23(tmp.str(), ArchiveFormat::TarGz), tmp.file("unpack"));
    const RuleSetLayout l = DescribeRuleSet(unpack);
    ASSERT_EQ(l.kind, K::Snapshot23) << l.error;
    EXPECT_EQ(Rel(l.confPath, unpack), "rules/snort.conf");
    // An ASSERT, so the slice of the first three names below cannot run past a short list.
    ASSERT_EQ(l.rulesFiles.size(), 48u);
    const auto names = Names(l.rulesFiles);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"local.rules", "bad-traffic.rules", "exploit.rules"}));
    // A file the conf does not name still belongs to the set.
    EXPECT_NE(std::find(names.begin(), names.end(), "deleted.rules"), names.end());
    // Only this layout is checked for the threshold conf and the gen-msg map.
    EXPECT_EQ(Rel(l.thresholdConf, unpack), "rules/threshold.conf");
    EXPECT_EQ(Rel(l.genMsgMap, unpack), "rules/gen-msg.map");
}

// Small sets laid out by hand, each showing one rule of the description.
TEST(RuleSetLayout, SmallSets) {
    // The same rule line fills every rules file; the description looks only at names and includes,
    // not at rule content.
    const std::string rule = "alert tcp any any -> any any (msg:\"x\"; sid:1;)\n";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        const char* describe; // relative to the case folder
        // Passed as the second argument of DescribeRuleSet; only the editor case sets it.
        bool editorWithoutExperimental;
        K kind;
        std::vector<std::string> rules; // relative to the case folder
    };
    // In the bleeding.conf case, y.rules comes first because the conf names it, then x.rules as
    // the rest of the folder. In the wrapped snapshot, the snort.conf one level down is found, and
    // the so_rules copy of web.rules is not listed. In the last case, the conf names
    // preproc_rules/decoder.rules, so rules/decoder.rules is dropped: only one file per name.
    const std::vector<Case> cases = {
        {"single rules file",
         {{"local.rules", rule}, {"other.rules", rule}},
         "local.rules",
         false,
         K::RulesFile,
         {"local.rules"}},
        // Only present files count; a sensor path or an unknown variable finds the file by its name;
        // a conf given by name decides alone.
        {"conf with its files",
         {{"set.conf", "var RULE_PATH .\ninclude $RULE_PATH/b.rules\n## include $RULE_PATH/a.rules\n"
                       "include $RULE_PATH/absent.rules\ninclude /etc/snort/rules/c.rules  \n"
                       "include $UNKNOWN/b.rules\n"},
          {"a.rules", rule},
          {"b.rules", rule},
          {"c.rules", rule},
          {"d.rules", rule}},
         "set.conf",
         false,
         K::ConfFile,
         {"b.rules", "a.rules", "c.rules"}},
        {"folder with a conf of another name",
         {{"rules/bleeding.conf", "include $RULE_PATH/y.rules\n"},
          {"rules/x.rules", rule},
          {"rules/y.rules", rule}},
         "",
         false,
         K::Folder,
         {"rules/y.rules", "rules/x.rules"}},
        {"snapshot wrapped in a folder of its own",
         {{"snortrules/etc/snort.conf", "var RULE_PATH ../rules\ninclude $RULE_PATH/web.rules\n"},
          {"snortrules/rules/web.rules", rule},
          {"snortrules/so_rules/web.rules", rule}},
         "",
         false,
         K::Snapshot29,
         {"snortrules/rules/web.rules"}},
        {"editor merge without experimental rules",
         {{"rules/snort.conf", "include $RULE_PATH/experimental.rules\ninclude $RULE_PATH/web.rules\n"},
          {"rules/experimental.rules", rule},
          {"rules/web.rules", rule}},
         "",
         true,
         K::Snapshot23,
         {"rules/web.rules"}},
        {"one group per name",
         {{"etc/snort.conf",
           "var PREPROC_RULE_PATH ../preproc_rules\ninclude $PREPROC_RULE_PATH/decoder.rules\n"},
          {"preproc_rules/decoder.rules", rule},
          {"rules/decoder.rules", rule},
          {"rules/web.rules", rule}},
         "",
         false,
         K::Snapshot29,
         {"preproc_rules/decoder.rules", "rules/web.rules"}},
    };
    TempDir tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder named after it; the editor case's folder is described again
        // after the loop.
        const fs::path dir = tmp.path() / c.name;
        for (const auto& [name, text] : c.files)
            Write(dir / name, text);
        // An empty describe string gives the case folder itself, so the layout is found from the
        // folder rather than from a named file.
        const RuleSetLayout l =
            DescribeRuleSet((dir / c.describe).string(), c.editorWithoutExperimental, false);
        ASSERT_TRUE(l.ok()) << l.error;
        EXPECT_EQ(l.kind, c.kind) << RuleSetKindName(l.kind);
        // Results are made relative to the case folder to match the case's expectations.
        std::vector<std::string> rel;
        for (const auto& p : l.rulesFiles)
            rel.push_back(Rel(p, dir.string()));
        EXPECT_EQ(rel, c.rules);
    }
    // Outside the editor the experimental rules are merged.
    EXPECT_EQ(
        DescribeRuleSet((tmp.path() / "editor merge without experimental rules").string()).rulesFiles.size(),
        2u);
}

// A set with no rules fails, and its error names every place that was tried: both conf locations,
// the Emerging Threats and community names, and the unpack folder itself.
TEST(RuleSetLayout, NoRulesAnywhereNamesWhatWasLookedFor) {
    TempDir tmp;
    const std::string unpack = Unpack(BuildNoRules(tmp.str(), ArchiveFormat::TarGz), tmp.file("unpack"));
    const RuleSetLayout l = DescribeRuleSet(unpack);
    EXPECT_FALSE(l.ok());
    EXPECT_EQ(l.kind, K::None);
    for (const char* place :
         {"etc/snort.conf", "rules/snort.conf", "emerging", "community-rules", unpack.c_str()})
        EXPECT_NE(l.error.find(place), std::string::npos) << place << " in: " << l.error;
    // A path that does not exist fails, and so does a plain file that is neither a rules file nor
    // a conf.
    EXPECT_FALSE(DescribeRuleSet(tmp.file("absent")).ok());
    Write(tmp.file("notes.txt"), "x");
    EXPECT_FALSE(DescribeRuleSet(tmp.file("notes.txt")).ok());
}

// One extraction pass keeps only members whose names match a pattern, and keeps their folder
// paths.
TEST(LibArchive, OnePassKeepsFoldersInEveryFormat) {
    const std::vector<ArchiveMember> members = {{"rules/a.rules", "a"},
                                                {"etc/sid-msg.map", "m"},
                                                {"doc/README", "r"},
                                                {"so_rules/precompiled/x.so", "so"}};
    TempDir tmp;
    for (ArchiveFormat f : kFormats) {
        SCOPED_TRACE(ArchiveFormatName(f));
        const std::string archive = WriteRuleSetArchive(tmp.str(), "set", members, f);
        const std::string dest = tmp.file(std::string("out-") + ArchiveFormatName(f));
        LibArchive a;
        // The patterns match file names at any depth, so rules/a.rules and etc/sid-msg.map are
        // extracted, while doc/README and the .so file are skipped.
        ArchiveResult r = a.extract(archive, dest, {"*.rules", "*.map"});
        ASSERT_TRUE(r.ok) << r.error;
        // Sorted so the comparison does not depend on the order of members in each format.
        std::sort(r.extracted.begin(), r.extracted.end());
        EXPECT_EQ(r.extracted, (std::vector<std::string>{"etc/sid-msg.map", "rules/a.rules"}));
        EXPECT_EQ(ReadFile(dest + "/rules/a.rules"), "a");
        // No pattern: everything.
        EXPECT_EQ(a.extract(archive, dest + "-all", {}).extracted.size(), 4u);
    }
}

// libarchive inflates a stream whose gzip trailer is wrong without a word: the check is ours.
TEST(LibArchive, DamagedGzipTrailerIsRefusedAndLeavesNothing) {
    TempDir tmp;
    std::string rules;
    for (int i = 1; i <= 2000; ++i)
        rules += "alert tcp any any -> any any (msg:\"r" + std::to_string(i) +
                 "\"; sid:" + std::to_string(i) + ";)\n";
    const std::string good = tmp.file("good.tar.gz");
    WriteTarGz(good, {{"rules/a.rules", rules}, {"rules/snort.conf", "include $RULE_PATH/a.rules\n"}});
    const std::string bytes = ReadFile(good);
    struct Case {
        const char* name;
        std::string data;
    };
    // Flips the lowest bit of the byte fromEnd bytes before the end. The gzip trailer is the last
    // 8 bytes, CRC32 then the input size, so flip(8) damages the CRC's first byte and flip(4)
    // damages the size's first byte.
    auto flip = [&bytes](std::size_t fromEnd) {
        std::string d = bytes;
        d[d.size() - fromEnd] = char(d[d.size() - fromEnd] ^ 0x01);
        return d;
    };
    // Cutting 3 bytes leaves a partial size field, and cutting 8 removes the trailer entirely.
    const Case cases[] = {
        {"bad CRC", flip(8)},
        {"bad length", flip(4)},
        {"trailer cut short", bytes.substr(0, bytes.size() - 3)},
        {"trailer missing", bytes.substr(0, bytes.size() - 8)},
    };
    LibArchive a;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(std::string(c.name) + ".tar.gz");
        WriteFile(path, c.data);
        const std::string dest = tmp.file(std::string("out-") + c.name);
        // An empty pattern list asks for every member, so any file left behind would show up
        // below.
        const ArchiveResult r = a.extract(path, dest, {});
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("gzip"), std::string::npos) << r.error;
        // A refused archive leaves nothing: no extracted names and no files on disk.
        EXPECT_TRUE(r.extracted.empty());
        EXPECT_FALSE(fs::exists(dest + "/rules/a.rules"));
        EXPECT_FALSE(fs::exists(dest + "/rules/snort.conf"));
    }
    // The undamaged archive extracts, so each failure above comes from the damage alone.
    EXPECT_TRUE(a.extract(good, tmp.file("out-good"), {}).ok);
}

// A gzip file may hold several members one after the other (gzip of appended parts).
TEST(LibArchive, GzipOfSeveralMembersIsOneArchive) {
    TempDir tmp;
    // Builds an uncompressed pax tar of two entries in a 1 MiB memory buffer; used receives the
    // number of bytes written.
    archive* w = archive_write_new();
    archive_write_set_format_pax_restricted(w);
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    archive_write_open_memory(w, buf.data(), buf.size(), &used);
    for (const char* name : {"rules/a.rules", "rules/b.rules"}) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size is 2, to match the two bytes of "x\n" written for each entry.
        archive_entry_set_size(e, 2);
        archive_write_header(w, e);
        archive_write_data(w, "x\n", 2);
        archive_entry_free(e);
    }
    archive_write_close(w);
    archive_write_free(w);
    const std::string path = tmp.file("parts.tar.gz");
    // The tar bytes are split in half. The first half is written as one gzip member ("wb") and the
    // second is appended as another ("ab"), so a reader that stops at the end of the first member
    // sees only half a tar.
    const size_t half = used / 2;
    for (auto [mode, from, to] : {std::tuple{"wb", size_t(0), half}, std::tuple{"ab", half, used}}) {
        gzFile g = gzopen(path.c_str(), mode);
        gzwrite(g, buf.data() + from, unsigned(to - from));
        gzclose(g);
    }
    LibArchive a;
    const ArchiveResult r = a.extract(path, tmp.file("out"), {});
    EXPECT_TRUE(r.ok) << r.error;
    // Both entries come out, which can only happen if the second gzip member was read.
    EXPECT_EQ(r.extracted.size(), 2u);
}

// The merge is handed the unpacked folder, which describes as the set it was.
TEST(RuleSetDownload, UnpacksOnceAndHandsTheMergeTheSetOrSaysWhatWasMissing) {
    UpdateEnv env;
    // Downloads the zip build of the 2.9 snapshot; the merge source must then be the unpack
    // folder, and that folder must describe as a 2.9 snapshot.
    ASSERT_TRUE(getFileViaZip(env.app, BuildSnapshot29(env.tmp.file("built"), ArchiveFormat::Zip),
                              kOfficialRuleSetType));
    EXPECT_EQ(env.app.MergeSource, UnpackDirPath(env.app));
    EXPECT_EQ(DescribeRuleSet(env.app.MergeSource).kind, K::Snapshot29);
    // The precompiled rules stay packed.
    EXPECT_FALSE(fs::exists(UnpackDirPath(env.app) + "/so_rules/precompiled"));

    // A second download, this time of a set with no rules, must fail.
    const std::string none = BuildNoRules(env.tmp.file("built"), ArchiveFormat::TarGz);
    EXPECT_FALSE(getFileViaZip(env.app, none, kOfficialRuleSetType));
    // After the failure the merge source names nothing on disk, and the unpack folder exists but
    // is empty, so no partial set is left for a merge.
    EXPECT_FALSE(fs::exists(env.app.MergeSource));
    EXPECT_TRUE(fs::is_empty(UnpackDirPath(env.app)));
    // Some log line must start with the unpack error for that archive and also name
    // rules/snort.conf among the places tried.
    bool said = false;
    for (const auto& line : env.logLines())
        said =
            said || (line.find("Error: Could not unpack " + none + ": No rules were found in " + none) == 0 &&
                     line.find("rules/snort.conf") != std::string::npos);
    EXPECT_TRUE(said);
}

// ---------------------------------------------------------------- filling a policy from a set

namespace {

// The bare names of the files the active include lines of a conf name.
std::vector<std::string> ActiveIncludes(const std::string& conf) {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(conf));
    std::string line;
    // Matches only active lines: a commented line starts with '#', so it cannot match. Trailing
    // whitespace is allowed.
    static const std::regex inc(R"(^\s*include\s+(\S+)\s*$)");
    std::smatch m;
    while (std::getline(in, line)) {
        // Strips a trailing CR so that confs with CRLF line endings still match the anchored
        // pattern.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Keeps only the file name, so "$RULE_PATH/x.rules" and "x.rules" compare the same.
        if (std::regex_match(line, m, inc)) out.push_back(fs::path(m[1].str()).filename().string());
    }
    return out;
}

// A plain substring search: it counts a name that appears in a comment or as part of a longer
// name.
bool Mentions(const std::string& conf, const std::string& name) {
    return ReadFile(conf).find(name) != std::string::npos;
}

} // namespace

// A set in any layout becomes a complete policy: every active include resolves in the policy
// folder, Brackwell opens it, and Snort loads as many rules as from the set's own conf.
TEST(RuleSetFill, EveryLayoutAndFormatGivesACompletePolicy) {
    struct Case {
        const char* name;
        std::string (*build)(const std::string&, ArchiveFormat);
        const char* snort;               // the Snort of the set's era
        bool ownConf;                    // the policy's snort.conf comes from the set
        std::vector<std::string> extras; // include lines the set's users add to its conf
    };
    const Case cases[] = {
        {"2.9 snapshot", BuildSnapshot29, "snort-2.9", true, {}},
        {"2.3 snapshot", BuildSnapshot23, "snort-2.3", true, {}},
        {"emerging threats", BuildEmergingThreats, "snort-2.9", false, {}},
        {"community", BuildCommunity, "snort-2.9", true, {"include community.rules"}},
    };
    // An empty snortDir means no Snort binary is available, and the Snort comparisons at the end
    // of each pair are skipped.
    const std::string snortDir = SnortBin().empty() ? "" : fs::path(SnortBin()).parent_path().string();
    for (const Case& c : cases)
        for (ArchiveFormat f : kFormats) {
            SCOPED_TRACE(std::string(c.name) + " " + ArchiveFormatName(f));
            FillEnv env;
            const std::string archive = c.build(env.tmp.file("built"), f);
            const std::string before = ReadFile(env.policyDir + "/snort.conf");
            // A reset and a fill take the same path.
            ASSERT_TRUE(env.fill(archive, f == ArchiveFormat::Tgz)) << env.app.log.lastStatus();
            const std::string conf = env.policyDir + "/snort.conf";
            // The set is described from a separate unpack of the same archive, independent of what
            // the fill did.
            const RuleSetLayout set = DescribeRuleSet(Unpack(archive, env.tmp.file("set")));
            ASSERT_TRUE(set.ok());

            // Every rules file of the set is in the policy and named by its conf; every active
            // include resolves there.
            for (const auto& name : Names(set.rulesFiles)) {
                EXPECT_TRUE(fs::is_regular_file(env.policyDir + "/" + name)) << name;
                EXPECT_TRUE(Mentions(conf, name)) << name;
            }
            const auto active = ActiveIncludes(conf);
            for (const auto& name : active)
                EXPECT_TRUE(fs::is_regular_file(env.policyDir + "/" + name)) << name;
            if (!c.ownConf) {
                // The policy's own conf, with the set's files added enabled.
                EXPECT_EQ(ReadFile(conf).substr(0, 4000), before.substr(0, 4000));
                for (const auto& name : Names(set.rulesFiles))
                    EXPECT_NE(std::find(active.begin(), active.end(), name), active.end()) << name;
            }

            auto policy = env.makePolicy();
            ASSERT_EQ(LoadPolicy(*policy, env.app.policies[0]), LoadResult::Loaded);
            // Counts the groups the loaded policy marks as included.
            std::size_t included = 0;
            for (const auto& g : policy->Groups)
                included += g.Included ? 1 : 0;
            // Collects the distinct .rules names among the active includes; a name included twice
            // counts once, and other includes are ignored. The two counts must match.
            std::vector<std::string> activeRules;
            for (const auto& name : active)
                if (name.ends_with(".rules") &&
                    std::find(activeRules.begin(), activeRules.end(), name) == activeRules.end())
                    activeRules.push_back(name);
            EXPECT_EQ(included, activeRules.size());

            // Snort runs only when a binary exists, and only on the TarGz build of each layout.
            if (snortDir.empty() || f != ArchiveFormat::TarGz) continue;
            const std::string snort = snortDir + "/" + c.snort;
            // Snort on the set as published, completed as its users complete it.
            int expected = 0;
            std::string output;
            if (c.ownConf) {
                // Side files the set does not ship come from the stock configuration.
                const fs::path confDir = fs::path(set.confPath).parent_path();
                for (const char* side : {"classification.config", "reference.config", "unicode.map"})
                    if (!fs::exists(confDir / side))
                        fs::copy_file(TestDataDir() + "/snort-2.9.7.0-dist/etc/" + side, confDir / side);
                // So do the reputation lists, where its conf looks for them.
                fs::create_directories(confDir.parent_path() / "rules");
                for (const char* list : {"white_list.rules", "black_list.rules"})
                    if (!fs::exists(confDir.parent_path() / "rules" / list))
                        WriteFile((confDir.parent_path() / "rules" / list).string(), "");
                PrepareForSnort(set.confPath, c.extras);
                expected = SnortRulesRead(snort, set.confPath, &output);
                // A positive count shows that Snort actually read the set's own conf with its
                // extras.
                ASSERT_GT(expected, 0) << output;
            } else {
                // Without a conf of its own, the expected count is the number of active rule lines
                // in the set's rules files.
                expected = ActiveRuleLines(set.rulesFiles);
            }
            const std::string copy = env.tmp.file("snort-policy");
            // Snort is run on a copy, so the preparation for Snort edits the copy and leaves the
            // filled policy folder as it was.
            fs::copy(env.policyDir, copy);
            PrepareForSnort(copy + "/snort.conf");
            EXPECT_EQ(SnortRulesRead(snort, copy + "/snort.conf", &output), expected) << output;
        }
}

// Nothing of the policy changes when the set cannot be used; the reason reaches the user.
TEST(RuleSetFill, UnusableArchivesLeaveThePolicy) {
    TempDir built;
    // The Emerging Threats archive with 5 bytes cut from the end gives the truncated case, since
    // the cut falls inside the 8-byte gzip trailer.
    const std::string good = BuildEmergingThreats(built.str(), ArchiveFormat::TarGz);
    const std::string bytes = ReadFile(good);
    WriteFile(built.file("cut-short.tar.gz"), bytes.substr(0, bytes.size() - 5));
    struct Case {
        std::string archive;
        const char* says;
    };
    const Case cases[] = {
        {BuildNoRules(built.str(), ArchiveFormat::TarGz),
         "No rules were found in the archive http://127.0.0.1"},
        {BuildNoRules(built.str(), ArchiveFormat::Zip), "rules/snort.conf (2.3-era snapshot)"},
        {built.file("cut-short.tar.gz"), "gzip stream is truncated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        FillEnv env;
        const std::string before = ReadFile(env.policyDir + "/snort.conf");
        EXPECT_FALSE(env.fill(c.archive, true));
        // The last prompt shown to the user must carry both the reason and the note that the
        // policy was not changed.
        const std::string text = env.prompter.prompts.back().text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_NE(text.find("The policy's files were not changed."), std::string::npos) << text;
        // The policy conf must be byte-for-byte the same as before the failed fill.
        EXPECT_EQ(ReadFile(env.policyDir + "/snort.conf"), before);
    }
}
