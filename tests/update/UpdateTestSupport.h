#pragma once
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "app/App.h"
#include "platform/CurlHttpClient.h"
#include "platform/LibArchive.h"
#include "rules/Policy.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

namespace bw::test {

// A program for the update tests: real HTTP client and archive reader, a scripted prompter,
// the data folder in a temporary folder, the installed data of the source tree, verbose logging.
struct UpdateEnv {
    UpdateEnv();
    TempDir tmp;
    ScriptedPrompter prompter;
    CurlHttpClient http;
    LibArchive archive;
    App app;
    // A policy bound to this program; interactive resolvers off unless asked for.
    std::unique_ptr<Policy> makePolicy(bool interactive = false);
    // The descriptions of the log entries so far, with their type in front ("Information: ...").
    std::vector<std::string> logLines() const;
    bool logged(const std::string& typeAndText) const;
};

// Every file below a policy folder (its history aside) by relative path, with its bytes.
std::map<std::string, std::string> PolicyFolderFiles(const std::string& dir);

// Two policy records: name (conf, at version ver) updated by the local branch from sourceName
// (sourceConf, at sourceVer).
std::vector<PolicyEntry> LocallyUpdatedPair(const std::string& name, const std::string& conf,
                                            const std::string& ids, float ver, const std::string& sourceName,
                                            const std::string& sourceConf, float sourceVer);

// Appends a group and parses each line into it as the rules-file reader does.
RuleGroup& AddGroup(Policy& policy, const std::string& name, bool included,
                    const std::vector<std::string>& lines);

// An HTTP server on 127.0.0.1 serving the files of a folder (and the made-up answers of
// tests/fixtures/update/http_server.py), started with the object and stopped with it.
class TestHttpServer {
  public:
    // With a certificate and key (PEM) the server speaks HTTPS.
    explicit TestHttpServer(const std::string& root, const std::string& cert = {},
                            const std::string& key = {});
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;
    int port() const { return m_port; }
    std::string url(const std::string& path) const;
    std::string httpsUrl(const std::string& path) const;

  private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// One member of an archive the tests write.
struct ArchiveMember {
    enum class Kind { File, Dir, Symlink };
    ArchiveMember(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
    static ArchiveMember Dir(std::string n) { return {std::move(n), {}, Kind::Dir, {}}; }
    static ArchiveMember Link(std::string n, std::string target) {
        return {std::move(n), {}, Kind::Symlink, std::move(target)};
    }
    std::string name;
    std::string data;
    Kind kind = Kind::File;
    std::string linkTarget;

  private:
    ArchiveMember(std::string n, std::string d, Kind k, std::string t)
        : name(std::move(n)), data(std::move(d)), kind(k), linkTarget(std::move(t)) {}
};

// Writes archives with libarchive, member names exactly as given (hostile ones included).
void WriteTarGz(const std::string& path, const std::vector<ArchiveMember>& members);
void WriteZip(const std::string& path, const std::vector<ArchiveMember>& members);
// The regular files of a folder as members prefix + file name.
std::vector<ArchiveMember> MembersFromDir(const std::string& dir, const std::string& prefix);

} // namespace bw::test
