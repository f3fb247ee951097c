// Where today's rule sets come from, how a new one is told from the last one merged (version file,
// checksum file, the archive's own MD5) against a 127.0.0.1 server, and the oinkcode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "UpdateTestSupport.h"
#include "app/KnownLocations.h"
#include "update/RuleSetDownload.h"
#include "update/UpdateCheck.h"
#include "update/UpdateLocations.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

namespace {

// The rule's rev is the only thing that changes between sets; WriteSet keeps sid 2 at rev 1.
std::string Rule(int sid, int rev) {
    return "alert tcp any any -> any 80 (msg:\"m" + std::to_string(sid) + "\"; sid:" + std::to_string(sid) +
           "; rev:" + std::to_string(rev) + ";)\n";
}

// Bytes that do not compress, so that an archive is longer than the shortest accepted download.
std::string Noise(unsigned seed) {
    std::string s;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        s += char(seed >> 24);
    }
    return s;
}

// The padding is seeded by rev, so sets with different revs differ in both a.rules and padding and
// get different digests.
void WriteSet(const std::string& path, int rev) {
    fs::create_directories(fs::path(path).parent_path());
    WriteTarGz(path, {{"rules/snort.conf", "include $RULE_PATH/a.rules\n"},
                      {"rules/a.rules", Rule(1, rev) + Rule(2, 1)},
                      {"doc/padding", Noise(unsigned(rev))}});
}

// UpdateLoc "Web" gives the web-updated record; QuickCheck is off unless asked for.
PolicyEntry Entry(const std::string& ids, bool quickCheck = false) {
    PolicyEntry p;
    p.Name = "P";
    p.IDS = ids;
    p.QuickCheck = quickCheck;
    p.UpdateLoc = "Web";
    return p;
}

// A policy folder of one rule (sid 1, rev 1), and its web-updated record.
PolicyEntry OneRulePolicy(const std::string& dir, const std::string& ids) {
    fs::create_directories(dir);
    WriteFile(dir + "/snort.conf", "include a.rules\n");
    WriteFile(dir + "/a.rules", Rule(1, 1));
    PolicyEntry entry = Entry(ids);
    entry.Dir = dir + "/snort.conf";
    return entry;
}

} // namespace

TEST(UpdateCheck, Md5KnownDigests) {
    // RFC 1321's test suite.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(Md5Hex(text), digest) << text;
    // A file read in pieces that do not fall on block boundaries.
    TempDir dir;
    WriteFile(dir.file("a"), std::string(1000000, 'a'));
    EXPECT_EQ(Md5OfFile(dir.file("a")), "7707d6ae4e027c70eea2a935c2296f21");
    // A missing file gives nullopt rather than a digest of nothing.
    EXPECT_EQ(Md5OfFile(dir.file("missing")), std::nullopt);
}

TEST(UpdateCheck, SnapshotNamesCarryTheVersionDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"2.9.20", "29200"},
        {"2.9.19", "29190"},
        {"2.9.8.3", "2983"},
        {"2.9.11.1", "29111"},
        {"2.9.0", "2900"},
        {"2.8.6.1", "2861"},
        {"2.9.9.0", "2990"},
        {"2.3", ""},
        {"2.9.x", ""},
        {"2..9", ""},
        {"2.9.20.", ""},
        {"2.9.1.2.3", ""},
        {"", ""},
    };
    for (const auto& [version, digits] : cases)
        EXPECT_EQ(SnapshotDigits(version), digits) << version;
    EXPECT_EQ(
        SnapshotLocation(SnapshotDigits("2.9.20")),
        "https://www.snort.org/pub-bin/oinkmaster.cgi/<oinkcode here>/snortrules-snapshot-29200.tar.gz");
}

// Each named built-in set must exist and be checked through a checksum file. For sets that need an
// oinkcode, the address must carry the digits of the version the name ends in: Snort 2.9.20 needs
// snapshot-29200. rows[5] and rows[6] pin two built-in addresses by position.
TEST(UpdateCheck, BuiltInVersionsCoverTodaysSetsAndEachLocationItsMethod) {
    const std::vector<IdsVersion> rows = BuiltInIdsVersions();
    const std::vector<std::string> names = {"Snort 2.9.20", "Emerging Threats Open for Snort 2.9",
                                            "Community Rules for Snort 2.9"};
    for (const std::string& name : names) {
        const auto it =
            std::find_if(rows.begin(), rows.end(), [&](const IdsVersion& v) { return v.Name == name; });
        ASSERT_NE(it, rows.end()) << name;
        EXPECT_EQ(MethodForLocation(it->Location), NewSetMethod::ChecksumFile) << it->Location;
        // The snapshot's digits are those of the version its name ends in.
        if (NeedsOinkcode(it->Location)) {
            EXPECT_NE(
                it->Location.find("snortrules-snapshot-" + SnapshotDigits(VersionToken(name)) + ".tar.gz"),
                std::string::npos);
        }
    }
    EXPECT_EQ(rows[5].Location, "https://rules.emergingthreats.net/open/snort-2.9.0/emerging.rules.tar.gz");
    EXPECT_EQ(rows[6].Location, "https://www.snort.org/downloads/community/community-rules.tar.gz");

    // The method follows the address. A snapshot name with a digit token, or a community rules
    // archive even on a local path, uses a checksum file, and a trailing query does not change
    // that. A 2.3 or CURRENT snapshot, an empty digit token, the fallback and other names use the
    // version file.
    const std::pair<std::string, NewSetMethod> locations[] = {
        {SnapshotLocation("2.3"), NewSetMethod::VersionFile},
        {SnapshotLocation("CURRENT"), NewSetMethod::VersionFile},
        {FallbackRuleSetLocation(), NewSetMethod::VersionFile},
        {"http://127.0.0.1:8/snortrules.tar.gz", NewSetMethod::VersionFile},
        {"http://mirror/x/snortrules-snapshot-2983.tar.gz?dl=1", NewSetMethod::ChecksumFile},
        {"http://mirror/snortrules-snapshot-.tar.gz", NewSetMethod::VersionFile},
        {"/srv/rules/community-rules.tar.gz", NewSetMethod::ChecksumFile},
    };
    for (const auto& [location, method] : locations)
        EXPECT_EQ(MethodForLocation(location), method) << location;
}

// Accepts exactly 32 hex digits, optionally with surrounding spaces and a following file name
// (with or without *), and returns them lower-cased. 31 or 33 digits, an HTML page, an "MD5 (name)
// = digest" line and empty text all give nullopt.
TEST(UpdateCheck, ChecksumFileText) {
    const std::string d = "0123456789abcdef0123456789ABCDEF";
    const std::string lower = "0123456789abcdef0123456789abcdef";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {d, lower},
        {d + "\n", lower},
        {d + "  community-rules.tar.gz\r\n", lower},
        {"  " + d + " *emerging.rules.tar.gz", lower},
        {d.substr(1), std::nullopt},
        {d + "0", std::nullopt}, // a longer digest of another kind
        {"<html><body>Not found</body></html>" + std::string(40, ' '), std::nullopt},
        {"MD5 (x.tar.gz) = " + d, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(ParseChecksumFile(text), digest) << text;
}

// WithOinkcode replaces every placeholder. An empty code gives nullopt for an address that needs
// one, but the community address comes back unchanged. MaskOinkcode hides each occurrence of the
// code, and the value after oinkcode= in any letter case unless that value is empty or the
// placeholder.
TEST(UpdateCheck, OinkcodeGoesIntoTheAddressOnlyAndIsMaskedElsewhere) {
    const std::string loc = SnapshotLocation("29200");
    EXPECT_EQ(WithOinkcode(loc, ""), std::nullopt);
    EXPECT_EQ(WithOinkcode(loc, "abc123"),
              "https://www.snort.org/pub-bin/oinkmaster.cgi/abc123/snortrules-snapshot-29200.tar.gz");
    EXPECT_EQ(WithOinkcode("http://h/<oinkcode here>/<oinkcode here>", "c"), "http://h/c/c");
    EXPECT_EQ(WithOinkcode(std::string(kCommunityRules), ""), std::string(kCommunityRules));
    EXPECT_EQ(MaskOinkcode("GET /x/abc123/y?abc123", "abc123"), "GET /x/<oinkcode>/y?<oinkcode>");
    EXPECT_EQ(MaskOinkcode("nothing to hide", ""), "nothing to hide");
    // A code typed into the location itself, the old way.
    EXPECT_EQ(MaskOinkcode("https://h/s.tar.gz?OinkCode=f00d&x=1 and ?oinkcode=beef", ""),
              "https://h/s.tar.gz?OinkCode=<oinkcode>&x=1 and ?oinkcode=<oinkcode>");
    EXPECT_EQ(MaskOinkcode("?oinkcode=<oinkcode here> ?oinkcode=", ""),
              "?oinkcode=<oinkcode here> ?oinkcode=");
    // The message starts with the fixed words followed by the stored location.
    EXPECT_EQ(NoOinkcodeMessage(loc).rfind("No oinkcode is set: " + loc, 0), 0u);
}

// A checksum file beside the archive decides; without one the archive's own MD5 does. Each row is
// one check against the site as the row leaves it.
TEST(UpdateCheck, NewSetByChecksumAgainstTheServer) {
    UpdateEnv env;
    const std::string site = env.tmp.file("site");
    WriteSet(site + "/community-rules.tar.gz", 1);
    const std::string first = Md5Hex(ReadFile(site + "/community-rules.tar.gz"));
    TestHttpServer server(site);
    env.app.settings.IDSVers = {{"Community", server.url("/community-rules.tar.gz")}};

    // Rows run in order on one site; before each check the row writes or removes the .md5 file,
    // while the archive stays the rev-1 set.
    struct Case {
        const char* what;
        std::string md5File; // written beside the archive; "-" removes it
        std::string lastMerged;
        bool quickCheck;
        UpdateCheck result;
        const char* method;
    };
    const std::string other = std::string(32, 'e');
    // With a parsable checksum file the method is md5, and the result is Newer unless the digest
    // equals LastMD5. Without one, or with a page that does not parse, the archive itself is
    // fetched and its MD5 compared, with method archive. In the last row, other differs from
    // first's digest, so the result is Newer.
    const Case cases[] = {
        {"no checksum merged yet", first + "  community-rules.tar.gz\n", "", false, UpdateCheck::Newer,
         "md5"},
        {"the digest merged last", first + "\n", first, false, UpdateCheck::NotNewer, "md5"},
        {"a new digest", other + "\n", first, false, UpdateCheck::Newer, "md5"},
        {"no checksum file: the archive is the one merged", "-", first, false, UpdateCheck::NotNewer,
         "archive"},
        {"no checksum file: another archive", "-", other, false, UpdateCheck::Newer, "archive"},
        {"an error page for a checksum file", "<html>gone</html>", other, false, UpdateCheck::Newer,
         "archive"},
    };
    for (const Case& c : cases) {
        if (c.md5File == "-")
            fs::remove(site + "/community-rules.tar.gz.md5");
        else
            WriteFile(site + "/community-rules.tar.gz.md5", c.md5File);
        PolicyEntry p = Entry("Community", c.quickCheck);
        p.LastMD5 = c.lastMerged;
        // Ver is set so that the check can be seen to leave it unchanged.
        p.Ver = 2.3f;
        EXPECT_EQ(CheckPolUpdates(env.app, p), c.result) << c.what;
        EXPECT_EQ(p.CheckMethod, c.method) << c.what;
        EXPECT_FLOAT_EQ(p.Ver, 2.3f) << "no version comes with a checksum";
        EXPECT_EQ(p.LastMD5, c.lastMerged) << "the check alone records nothing merged";
    }

    // Neither file there: no answer, which QuickCheck turns into "go and download".
    fs::remove(site + "/community-rules.tar.gz");
    PolicyEntry p = Entry("Community");
    std::string why;
    // With both files gone, the check fails and why gives the connection message; with QuickCheck
    // on, the same check reports NotNewer.
    EXPECT_EQ(CheckPolUpdates(env.app, p, {}, &why), UpdateCheck::Failed);
    EXPECT_EQ(why, "Can't connect to Internet");
    p.QuickCheck = true;
    EXPECT_EQ(CheckPolUpdates(env.app, p), UpdateCheck::NotNewer);
}

// The whole update of a snapshot location: the code is in the request path (the server has the
// set only there), the checksum of the merged archive is recorded, and neither the log file nor a
// message shows the code.
TEST(UpdateCheck, OinkcodeSnapshotUpdateRecordsTheChecksumAndNeverShowsTheCode) {
    UpdateEnv env;
    // The archive exists only under a path segment equal to the code, so a request that still
    // holds the placeholder finds nothing.
    const std::string code = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";
    const std::string site = env.tmp.file("site");
    const std::string dir = site + "/pub-bin/oinkmaster.cgi/" + code;
    WriteSet(dir + "/snortrules-snapshot-29200.tar.gz", 2);
    const std::string digest = Md5Hex(ReadFile(dir + "/snortrules-snapshot-29200.tar.gz"));
    WriteFile(dir + "/snortrules-snapshot-29200.tar.gz.md5", digest + "  snortrules-snapshot-29200.tar.gz\n");
    TestHttpServer server(site);
    // stored keeps the placeholder, as the settings hold it. "Gone" points at a snapshot the site
    // lacks.
    const std::string stored =
        server.url("/pub-bin/oinkmaster.cgi/<oinkcode here>/snortrules-snapshot-29200.tar.gz");
    env.app.settings.IDSVers = {{"Snort 2.9.20", stored},
                                {"Gone", server.url("/pub-bin/oinkmaster.cgi/"
                                                    "<oinkcode here>/snortrules-snapshot-29190.tar.gz")}};

    const std::string pol = env.tmp.file("pol");
    PolicyEntry entry = OneRulePolicy(pol, "Snort 2.9.20");
    env.app.policies = {entry};

    // Without a code nothing is fetched and the reason is plain.
    UpdateOutcome out = UpdatePolicy(env.app, 0);
    EXPECT_EQ(out.result, UpdateResult::CheckFailed);
    EXPECT_EQ(out.error.rfind("No oinkcode is set: " + stored, 0), 0u) << out.error;
    EXPECT_TRUE(env.logged("Error: " + out.error));

    env.app.settings.Oinkcode = code;
    // With the code set, rev 2 is merged, md5 is recorded as the method and the checksum file's
    // digest as LastMD5, and the stored location keeps its placeholder.
    out = UpdatePolicy(env.app, 0);
    EXPECT_EQ(out.result, UpdateResult::Updated) << out.error;
    EXPECT_NE(ReadFile(pol + "/a.rules").find("sid:1; rev:2;"), std::string::npos);
    EXPECT_EQ(env.app.policies[0].CheckMethod, "md5");
    EXPECT_EQ(env.app.policies[0].LastMD5, digest);
    EXPECT_EQ(env.app.settings.IDSVers[0].Location, stored) << "the stored location keeps the placeholder";

    // The same checksum again: current.
    out = UpdatePolicy(env.app, 0);
    EXPECT_EQ(out.result, UpdateResult::Current);

    // A failed download names the location with the placeholder, in the message and the log.
    env.app.policies[0].IDS = "Gone";
    // With QuickCheck on, the update goes on to download the missing set. That fails with
    // DownloadFailed and one prompt, answered by the queued OK.
    env.app.policies[0].QuickCheck = true;
    env.prompter.answer(MsgAnswer::OK);
    out = UpdatePolicy(env.app, 0);
    EXPECT_EQ(out.result, UpdateResult::DownloadFailed);
    ASSERT_EQ(env.prompter.prompts.size(), 1u);
    EXPECT_NE(env.prompter.prompts[0].text.find("<oinkcode here>"), std::string::npos);
    EXPECT_EQ(env.app.policies[0].LastMD5, digest) << "nothing merged, nothing recorded";

    // The log is written to its file so that the saved text is checked: the placeholder is
    // present, the code is absent, and no prompt shows the code either.
    ASSERT_TRUE(env.app.log.SaveLogFile(env.app.logFilePath()));
    const std::string logFile = ReadFile(env.app.logFilePath());
    EXPECT_NE(logFile.find("<oinkcode here>"), std::string::npos);
    EXPECT_EQ(logFile.find(code), std::string::npos) << logFile;
    for (const auto& prompt : env.prompter.prompts)
        EXPECT_EQ(prompt.text.find(code), std::string::npos) << prompt.text;
}

TEST(UpdateCheck, MergeDialogSaysWhenTheOinkcodeIsMissing) {
    UpdateEnv env;
    env.app.settings.IDSVers = {{"Snort 2.9.20", SnapshotLocation("29200")}};
    env.prompter.answer(MsgAnswer::OK);
    MergeDialogChoice choice{true, kOfficialRuleSetType, "Web", ""};
    EXPECT_EQ(RunMergeDialog(env.app, Entry("Snort 2.9.20"), choice), MergeKind::None);
    EXPECT_EQ(env.app.MergeSource, kMergeCancel);
    ASSERT_EQ(env.prompter.prompts.size(), 1u);
    EXPECT_EQ(env.prompter.prompts[0].text, NoOinkcodeMessage(SnapshotLocation("29200")));
}

// Without a checksum file the check must fetch the archive to know it is newer; the update then
// merges those bytes instead of fetching the set again.
TEST(UpdateCheck, AnArchiveFetchedByTheCheckIsNotFetchedAgain) {
    UpdateEnv env;
    const std::string site = env.tmp.file("site");
    WriteSet(site + "/community-rules.tar.gz", 2);
    const std::string requests = env.tmp.file("requests.log");
    // The variable is set only around the server's construction; the request log read below shows
    // it took effect.
    setenv("BRACKWELL_HTTP_LOG", requests.c_str(), 1);
    TestHttpServer server(site);
    unsetenv("BRACKWELL_HTTP_LOG");
    env.app.settings.IDSVers = {{"Community", server.url("/community-rules.tar.gz")}};
    const std::string pol = env.tmp.file("pol");
    PolicyEntry entry = OneRulePolicy(pol, "Community");
    // A LastMD5 that matches no archive makes the served set newer.
    entry.LastMD5 = std::string(32, 'e');
    env.app.policies = {entry};

    const UpdateOutcome out = UpdatePolicy(env.app, 0);
    ASSERT_EQ(out.result, UpdateResult::Updated) << out.error;
    EXPECT_NE(ReadFile(pol + "/a.rules").find("sid:1; rev:2;"), std::string::npos);
    EXPECT_EQ(env.app.policies[0].CheckMethod, "archive");
    EXPECT_EQ(env.app.policies[0].LastMD5, Md5Hex(ReadFile(site + "/community-rules.tar.gz")));
    // The checksum file is asked for first and is missing, then the archive is fetched once; the
    // update merges those bytes, and prefetched is empty afterwards.
    EXPECT_EQ(ReadFile(requests), "/community-rules.tar.gz.md5\n/community-rules.tar.gz\n");
    EXPECT_TRUE(env.app.prefetched.body.empty());
}
