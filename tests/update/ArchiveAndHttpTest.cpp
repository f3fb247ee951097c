// The HTTP client and archive reader against a real server on 127.0.0.1 and real archives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "UpdateTestSupport.h"
#include "platform/CurlHttpClient.h"
#include "platform/LibArchive.h"
#include "support/TestEnv.h"

// The process environment handed to posix_spawn so that openssl runs with the same variables as
// the test.
extern char** environ;

namespace fs = std::filesystem;
using namespace bw;
using namespace bw::test;

// A result counts as ok only for a 200 status; 404, 500 and a bare 301 all keep their status but
// fail, and a path the server lacks comes back as 404.
TEST(CurlHttpClient, JudgesAnswersByStatusAndFollowsAtMostFiveRedirects) {
    TempDir root;
    WriteFile(root.file("file.bin"), std::string(1500, 'a'));
    TestHttpServer server(root.str());
    CurlHttpClient http;

    HttpResult ok = http.get(server.url("/file.bin"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.status, 200);
    // 1500 bytes back shows the whole body is collected, not only the first chunk.
    EXPECT_EQ(ok.body.size(), 1500u);

    // An error page has a body; it is still a failure.
    for (long code : {404L, 500L, 301L}) {
        HttpResult r = http.get(server.url("/status/" + std::to_string(code)));
        EXPECT_FALSE(r.ok) << code;
        EXPECT_EQ(r.status, code);
    }
    HttpResult missing = http.get(server.url("/nothing-here"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.status, 404);

    // A chain of five redirects still reaches the 2000-byte body; a chain of six fails and sets
    // error, which puts the limit at exactly five hops.
    HttpResult five = http.get(server.url("/redirect/5"));
    EXPECT_TRUE(five.ok);
    EXPECT_EQ(five.body, std::string(2000, 'r'));
    HttpResult six = http.get(server.url("/redirect/6"));
    EXPECT_FALSE(six.ok);
    EXPECT_FALSE(six.error.empty());
}

// The server presents a freshly made self-signed certificate. The default client must reject it,
// and a client whose caBundle names that same file must accept it.
TEST(CurlHttpClient, HttpsCertificatesAreVerified) {
    TempDir root;
    WriteFile(root.file("file.bin"), std::string(1200, 'b'));
    // A certificate for 127.0.0.1 that no system store trusts.
    const std::string cert = root.file("cert.pem"), key = root.file("key.pem");
    const std::string cmd[] = {"/usr/bin/openssl",
                               "req",
                               "-x509",
                               "-newkey",
                               "rsa:2048",
                               "-nodes",
                               "-days",
                               "1",
                               "-subj",
                               "/CN=127.0.0.1",
                               "-addext",
                               "subjectAltName=IP:127.0.0.1",
                               "-keyout",
                               key,
                               "-out",
                               cert};
    // posix_spawn needs mutable char* arguments ending in nullptr, so the fixed strings are first
    // copied into a vector whose buffers stay alive until the spawn.
    std::vector<char*> argv;
    std::vector<std::string> args(std::begin(cmd), std::end(cmd));
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // openssl's progress chatter on descriptor 2 is sent to /dev/null so that it does not clutter
    // the test output.
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    // argv[0] is a full path because posix_spawn, unlike posix_spawnp, does not search PATH.
    ASSERT_EQ(posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // The test waits for openssl and requires exit code 0, so both PEM files exist before the
    // server reads them.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    TestHttpServer server(root.str(), cert, key);

    // A failed handshake gives no body and a non-empty error.
    HttpResult refused = CurlHttpClient().get(server.httpsUrl("/file.bin"));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.body.empty());
    EXPECT_FALSE(refused.error.empty());

    CurlHttpClient::Options trusting;
    trusting.caBundle = cert;
    HttpResult accepted = CurlHttpClient(trusting).get(server.httpsUrl("/file.bin"));
    EXPECT_TRUE(accepted.ok) << accepted.error;
    EXPECT_EQ(accepted.body.size(), 1200u);
}

// The callback raises the cancel flag once more than 20 KiB have arrived. The result must be
// marked cancelled and not ok, and the whole call must end within 20 seconds.
TEST(CurlHttpClient, ReportsProgressAndStopsWhenCancelled) {
    TempDir root;
    TestHttpServer server(root.str());
    CurlHttpClient http;
    std::atomic<bool> cancel{false};
    std::int64_t seen = 0;
    // The second argument, the expected total, is ignored here.
    auto progress = [&](std::int64_t received, std::int64_t) {
        seen = received;
        if (received > 20 * 1024) cancel = true;
    };
    auto start = std::chrono::steady_clock::now();
    HttpResult r = http.get(server.url("/slow"), progress, &cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.ok);
    EXPECT_GT(seen, 20 * 1024);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The port comes from a server that is destroyed at the end of the block, so the connection is
// refused. A status of 0 means no HTTP answer arrived at all.
TEST(CurlHttpClient, ConnectionRefusedIsATransportError) {
    // A port nothing listens on: take one from a server and stop it.
    int port;
    {
        TempDir root;
        TestHttpServer server(root.str());
        port = server.port();
    }
    CurlHttpClient http;
    HttpResult r = http.get("http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
}

// A '*' also crosses '/', so "*.rules" matches "rules/web-cgi.rules". The match covers the whole
// text, so "generators" fails on "rules/generators" and "*.rules" fails on "web.rules.bak". Case
// counts, so "*.RULES" misses "x.rules", and "*" matches the empty string.
TEST(LibArchive, PatternStarMatchesAnyRunIncludingSlash) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"*.rules", "rules/web-cgi.rules", true},
        {"*.rules", "web.rules.bak", false},
        {"*.con*", "rules/snort.conf", true},
        {"*.con*", "rules/classification.config", true},
        {"*.con*", "rules/sid-msg.map", false},
        {"generators", "rules/generators", false},
        {"generators", "generators", true},
        {"*", "", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*.RULES", "x.rules", false},
        {"VRT-License.txt", "VRT-License.txt", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibArchive::MatchPattern(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// "./" segments are dropped. Absolute paths, any "..", backslashes, drive letters, the empty
// string and a path that reduces to nothing all come back as "".
TEST(LibArchive, SafeRelativePathRefusesAbsoluteAndDotDot) {
    EXPECT_EQ(LibArchive::SafeRelativePath("rules/web.rules"), "rules/web.rules");
    EXPECT_EQ(LibArchive::SafeRelativePath("./rules/./web.rules"), "rules/web.rules");
    for (const char* bad : {"/etc/passwd", "../x.rules", "rules/../../x.rules", "rules/..", "\\x.rules",
                            "C:/x.rules", "", "./"})
        EXPECT_EQ(LibArchive::SafeRelativePath(bad), "") << bad;
}

// The archive has six members: two climb out with "..", one uses an absolute path, one is a
// symlink to /etc/passwd, and one is a directory. Only good.rules is extracted and four members
// are skipped, so the directory entry appears in neither list.
TEST(LibArchive, HostileTarMembersAreSkippedAndNothingLandsOutside) {
    TempDir tmp;
    const std::string dest = tmp.file("unpack");
    fs::create_directories(dest);
    const std::string outsideAbs = tmp.file("abs-target.rules");
    const std::string archive = tmp.file("hostile.tar.gz");
    WriteTarGz(archive, {
                            {"rules/good.rules", "alert tcp any any -> any any (msg:\"x\"; sid:1;)\n"},
                            {"../escape.rules", "evil"},
                            {"rules/../../escape2.rules", "evil"},
                            {outsideAbs, "evil"},
                            ArchiveMember::Link("rules/link.rules", "/etc/passwd"),
                            ArchiveMember::Dir("rules/"),
                        });
    LibArchive a;
    // The "*.rules" filter selects members by their full path inside the archive.
    ArchiveResult r = a.extractTarGz(archive, dest, "*.rules");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.extracted, std::vector<std::string>{"rules/good.rules"});
    EXPECT_EQ(r.skipped.size(), 4u);
    EXPECT_TRUE(fs::exists(dest + "/rules/good.rules"));
    EXPECT_FALSE(fs::exists(tmp.file("escape.rules")));
    EXPECT_FALSE(fs::exists(tmp.file("escape2.rules")));
    EXPECT_FALSE(fs::exists(outsideAbs));
    EXPECT_FALSE(fs::exists(dest + "/rules/link.rules"));
}

// A symlink already sitting at the target name makes the extraction fail, and the file it points
// to keeps its content.
TEST(LibArchive, ExistingLinkInDestinationIsNotFollowed) {
    TempDir tmp;
    const std::string dest = tmp.file("unpack");
    fs::create_directories(dest);
    WriteFile(tmp.file("victim.txt"), "keep");
    fs::create_symlink(tmp.file("victim.txt"), dest + "/x.rules");
    const std::string archive = tmp.file("a.tar.gz");
    WriteTarGz(archive, {{"x.rules", "overwritten"}});
    LibArchive a;
    ArchiveResult r = a.extractTarGz(archive, dest, "*.rules");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ReadFile(tmp.file("victim.txt")), "keep");
}

// 20000 rule lines make a.rules large, so cutting the .gz in half ends inside that member. The
// four inputs are a truncated archive, one with bytes 100 to 399 flipped with 0x5a, 3000 bytes
// that are not gzip at all, and a file that does not exist.
TEST(LibArchive, TruncatedAndCorruptTarFail) {
    TempDir tmp;
    const std::string good = tmp.file("good.tar.gz");
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "alert tcp any any -> any any (msg:\"r" + std::to_string(i) +
               "\"; sid:" + std::to_string(i + 1) + ";)\n";
    WriteTarGz(good, {{"rules/a.rules", big}, {"rules/snort.conf", "include $RULE_PATH/a.rules\n"}});
    const std::string bytes = ReadFile(good);
    WriteFile(tmp.file("trunc.tar.gz"), bytes.substr(0, bytes.size() / 2));
    std::string corrupt = bytes;
    // The size bound keeps the loop inside the buffer even if the archive were shorter than 400
    // bytes.
    for (std::size_t i = 100; i < corrupt.size() && i < 400; ++i)
        corrupt[i] = char(corrupt[i] ^ 0x5a);
    WriteFile(tmp.file("corrupt.tar.gz"), corrupt);
    WriteFile(tmp.file("junk.tar.gz"), std::string(3000, '\x07'));

    LibArchive a;
    for (const char* name : {"trunc.tar.gz", "corrupt.tar.gz", "junk.tar.gz", "absent.tar.gz"}) {
        const std::string dest = tmp.file(std::string("out-") + name);
        fs::create_directories(dest);
        ArchiveResult r = a.extractTarGz(tmp.file(name), dest, "*.rules");
        EXPECT_FALSE(r.ok) << name;
        EXPECT_FALSE(r.error.empty()) << name;
        // A member cut short is not left behind half-written.
        EXPECT_FALSE(fs::exists(dest + "/rules/a.rules")) << name;
    }
}

// listZip returns every entry name in archive order and unchanged, including the directory entry
// and the ".." name. extractZipEntry writes a single named entry into dest under its last path
// component.
TEST(LibArchive, ZipEntriesListedAndExtractedFlatByBareName) {
    TempDir tmp;
    const std::string archive = tmp.file("set.zip");
    WriteZip(archive, {
                          ArchiveMember::Dir("rules/"),
                          {"rules/snort.conf", "include $RULE_PATH/web-cgi.rules\n"},
                          {"rules/web-cgi.rules", "web"},
                          {"../../up.rules", "evil"},
                      });
    LibArchive a;
    std::vector<std::string> entries;
    std::string error;
    ASSERT_TRUE(a.listZip(archive, entries, &error)) << error;
    EXPECT_EQ(entries, (std::vector<std::string>{"rules/", "rules/snort.conf", "rules/web-cgi.rules",
                                                 "../../up.rules"}));

    const std::string dest = tmp.file("flat");
    fs::create_directories(dest);
    EXPECT_TRUE(a.extractZipEntry(archive, "rules/snort.conf", dest).ok);
    EXPECT_TRUE(a.extractZipEntry(archive, "rules/web-cgi.rules", dest).ok);
    // Flat by bare name: even a ".." path lands in the folder itself.
    EXPECT_TRUE(a.extractZipEntry(archive, "../../up.rules", dest).ok);
    EXPECT_EQ(ReadFile(dest + "/snort.conf"), "include $RULE_PATH/web-cgi.rules\n");
    EXPECT_EQ(ReadFile(dest + "/web-cgi.rules"), "web");
    EXPECT_TRUE(fs::exists(dest + "/up.rules"));
    EXPECT_FALSE(fs::exists(tmp.file("up.rules")));
    EXPECT_FALSE(fs::exists(dest + "/rules"));
    // An existing file of the same name stays.
    WriteFile(dest + "/web-cgi.rules", "mine");
    // An existing file of the same name makes the call fail rather than be overwritten. The
    // directory entry and an unknown name fail as well.
    EXPECT_FALSE(a.extractZipEntry(archive, "rules/web-cgi.rules", dest).ok);
    EXPECT_EQ(ReadFile(dest + "/web-cgi.rules"), "mine");
    EXPECT_FALSE(a.extractZipEntry(archive, "rules/", dest).ok);
    EXPECT_FALSE(a.extractZipEntry(archive, "absent", dest).ok);

    // Bytes that are not a zip archive make listZip return false.
    WriteFile(tmp.file("bad.zip"), std::string(2000, 'q'));
    EXPECT_FALSE(a.listZip(tmp.file("bad.zip"), entries, &error));
}
