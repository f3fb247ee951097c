/*
 * Sets up what the update tests need and tears it down after them. UpdateEnv wires a temporary
 * data folder, the scripted prompter, the HTTP client and the archive reader into an App whose log
 * clock is fixed. TestHttpServer runs a Python script as a child process and learns the port from
 * the first number the script prints. The other helpers write tar.gz or zip archives with
 * libarchive, snapshot a policy folder's files, build a pair of policy records for the local
 * branch, and turn a folder into archive members.
 */
#include "UpdateTestSupport.h"

#include <archive.h>
#include <archive_entry.h>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "rules/RuleParser.h"
#include "support/TestEnv.h"

// posix_spawn needs environ so the child server inherits the test's environment.
extern char** environ;

namespace bw::test {

UpdateEnv::UpdateEnv() {
    app.dataDir = tmp.file("data");
    std::filesystem::create_directories(app.dataDir);
    app.cacheDir = tmp.file("cache");
    app.installDataDir = std::string(BRACKWELL_SOURCE_DIR) + "/data";
    app.platform.prompter = &prompter;
    app.platform.http = &http;
    app.platform.archive = &archive;
    app.settings.LogLocal = 2;
    app.settings.MergeClass = false;
    app.attachLog();
    // A fixed date and time make every log line the same from run to run, so tests can compare
    // whole lines.
    app.log.clock = [] { return std::pair<std::string, std::string>{"04/03/05", "09:05 PM"}; };
}

std::unique_ptr<Policy> UpdateEnv::makePolicy(bool interactive) {
    auto p = std::make_unique<Policy>();
    p->env.prompter = &prompter;
    p->env.log = &app.log;
    p->env.settings = &app.settings;
    p->env.interactive = interactive;
    return p;
}

std::vector<std::string> UpdateEnv::logLines() const {
    std::vector<std::string> out;
    for (const auto& e : app.log.entries())
        out.push_back(e.Type + ": " + e.Description);
    return out;
}

bool UpdateEnv::logged(const std::string& typeAndText) const {
    for (const auto& l : logLines())
        if (l == typeAndText) return true;
    return false;
}

RuleGroup& AddGroup(Policy& policy, const std::string& name, bool included,
                    const std::vector<std::string>& lines) {
    RuleGroup g;
    g.Name = name;
    g.Included = included;
    policy.Groups.push_back(std::move(g));
    // Each line is parsed into the group just appended, found by its index. The reference returned
    // is only good until Groups grows again.
    for (const auto& l : lines)
        FillRuleArrAt(policy, policy.Groups.size() - 1, l, false);
    return policy.Groups.back();
}

TestHttpServer::TestHttpServer(const std::string& root, const std::string& cert, const std::string& key) {
    // The child's stdout goes into this pipe's write end. The parent reads the port from the read
    // end.
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string script = FixturesDir() + "/update/http_server.py";
    std::vector<std::string> args = {"/usr/bin/python3", script, root};
    if (!cert.empty()) {
        args.push_back(cert);
        args.push_back(key);
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // argv[0] is a full path because posix_spawn, unlike posix_spawnp, does not search PATH.
    int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so a child that exits without printing gives
    // EOF instead of a read that waits forever.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start the HTTP server");
    }
    FILE* out = fdopen(fds[0], "r");
    // A failed fdopen or a non-numeric first token both leave the port at 0, which the next check
    // turns into an exception.
    if (!out || fscanf(out, "%d", &m_port) != 1) m_port = 0;
    if (out) fclose(out);
    if (m_port == 0) throw std::runtime_error("the HTTP server did not start");
}

TestHttpServer::~TestHttpServer() {
    if (m_pid > 0) {
        // SIGTERM stops the server, and waitpid then reaps the child so no zombie outlives the
        // object.
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string TestHttpServer::httpsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

namespace {

void WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members, bool zip) {
    archive* a = archive_write_new();
    // Zip writes members uncompressed by format choice. The other branch writes a pax tar piped
    // through gzip.
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_gzip(a);
    }
    if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write " + path);
    for (const auto& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.name.c_str());
        switch (m.kind) {
        case ArchiveMember::Kind::File:
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The size goes into the header before it is written, so it must equal the bytes
            // written just after.
            archive_entry_set_size(e, la_int64_t(m.data.size()));
            break;
        case ArchiveMember::Kind::Dir:
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
            break;
        case ArchiveMember::Kind::Symlink:
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, m.linkTarget.c_str());
            break;
        }
        archive_write_header(a, e);
        // Only non-empty regular files get a data block. Directories, links and empty files are
        // header only.
        if (m.kind == ArchiveMember::Kind::File && !m.data.empty())
            archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
}

} // namespace

void WriteTarGz(const std::string& path, const std::vector<ArchiveMember>& members) {
    WriteArchive(path, members, false);
}
void WriteZip(const std::string& path, const std::vector<ArchiveMember>& members) {
    WriteArchive(path, members, true);
}

std::map<std::string, std::string> PolicyFolderFiles(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        // The history folder's copies would make every snapshot differ after an update, so
        // recursion into it is cancelled. Keys are relative paths such as "a.rules" or
        // "sub/x.rules".
        if (it->path().filename() == kHistoryFolder) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
            out[it->path().lexically_relative(dir).string()] = ReadFile(it->path().string());
    }
    return out;
}

std::vector<PolicyEntry> LocallyUpdatedPair(const std::string& name, const std::string& conf,
                                            const std::string& ids, float ver, const std::string& sourceName,
                                            const std::string& sourceConf, float sourceVer) {
    PolicyEntry p;
    p.Name = name;
    p.Dir = conf;
    p.IDS = ids;
    p.Ver = ver;
    p.UpdateLoc = "Local";
    p.UpdatePol = sourceName;
    // Copying p carries IDS, UpdateLoc and UpdatePol into the source record as well. Only its
    // name, conf and version are then replaced.
    PolicyEntry s = p;
    s.Name = sourceName;
    s.Dir = sourceConf;
    s.Ver = sourceVer;
    return {p, s};
}

std::vector<ArchiveMember> MembersFromDir(const std::string& dir, const std::string& prefix) {
    std::vector<ArchiveMember> out;
    // Only the top level is read, and the member order follows the directory listing, which the
    // filesystem decides.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        out.push_back({prefix + e.path().filename().string(), ReadFile(e.path().string())});
    }
    return out;
}

} // namespace bw::test
