// A whole quick update of a policy of about 40,000 rules (the kravietz policy's rules files, the
// community rules and the 2.3.3 release's rules files, flat in one folder) from a local .tar.gz
// rule set of the same files in which every twentieth rule has a higher rev: check, unpack,
// load, merge, and the rules files and sid-msg.map written. Beside it, in the same run, its
// floor (the policy's files read and written back) and two of its steps on their own: the
// archive unpacked, and the merge of the unpacked set into the loaded policy.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "BenchSupport.h"
#include "app/App.h"
#include "app/TextFile.h"
#include "platform/LibArchive.h"
#include "rules/Policy.h"
#include "update/MergeEngine.h"
#include "update/RuleSetDownload.h"
#include "update/RuleSetLayout.h"
#include "update/UpdateLocations.h"
#include "update/UpdateWorkflow.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

// Every twentieth rule line with a rev gets rev + 1.
std::string BumpRevs(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 1024);
    int n = 0;
    for (const std::string& line : SplitLines(text, false)) {
        const std::size_t at = line.find("rev:");
        if (at != std::string::npos && line.find("sid:") != std::string::npos && ++n % 20 == 0) {
            std::size_t end = at + 4;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9')
                ++end;
            const int rev = end > at + 4 ? std::stoi(line.substr(at + 4, end - at - 4)) : 0;
            out += line.substr(0, at + 4) + std::to_string(rev + 1) + line.substr(end);
        } else {
            out += line;
        }
        out += '\n';
    }
    return out;
}

void AddMember(struct archive* a, const std::string& name, const std::string& data) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
}

struct Fixture {
    Fixture() {
        root = (fs::temp_directory_path() / ("bw-bench-update-" + std::to_string(::getpid()))).string();
        fs::create_directories(root + "/pristine");
        fs::create_directories(root + "/data");
        const std::string data = bench::TestDataDir();
        std::vector<std::pair<std::string, std::string>> files; // name in the policy, source path
        for (const auto& e : fs::directory_iterator(data + "/snort-2.9.6-kravietz-et-2017/rules"))
            if (e.path().extension() == ".rules")
                files.emplace_back(e.path().filename().string(), e.path().string());
        files.emplace_back("community.rules",
                           data + "/community-rules-2022-03-02/community-rules/community.rules");
        for (const auto& e : fs::directory_iterator(data + "/snort-2.3.3/rules"))
            if (e.path().extension() == ".rules")
                files.emplace_back("v233-" + e.path().filename().string(), e.path().string());

        std::string conf = "var HOME_NET any\nvar EXTERNAL_NET any\n";
        struct archive* a = archive_write_new();
        archive_write_add_filter_gzip(a);
        archive_write_set_format_pax_restricted(a);
        archiveSet = root + "/snortrules.tar.gz";
        archive_write_open_filename(a, archiveSet.c_str());
        for (const auto& [name, path] : files) {
            conf += "include $RULE_PATH/" + name + "\n";
            std::string text;
            ReadWholeFile(path, text);
            for (const std::string& line : SplitLines(text, false))
                if (line.find("sid:") != std::string::npos && line.find("msg:") != std::string::npos) ++rules;
            WriteFileAtomic(root + "/pristine/" + name, text);
            AddMember(a, "rules/" + name, BumpRevs(text));
        }
        AddMember(a, "rules/snort.conf", conf);
        archive_write_close(a);
        archive_write_free(a);
        WriteFileAtomic(root + "/pristine/snort.conf", conf);
        WriteFileAtomic(root + "/snortrules.ta.ver", "SnortVer:2.4");
        ruleFiles = files.size();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void reset() const {
        std::error_code ec;
        fs::remove_all(root + "/pol", ec);
        fs::copy(root + "/pristine", root + "/pol", fs::copy_options::recursive, ec);
    }
    std::string root, archiveSet;
    std::size_t ruleFiles = 0;
    int rules = 0;
};

// This process's user and system CPU time so far, in milliseconds: the update's CPU figure is
// mostly the kernel's work for the files it makes durable.
std::pair<double, double> UserSysMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(u.ru_utime), ms(u.ru_stime)};
}

Fixture& SharedFixture() {
    static Fixture f;
    return f;
}

void BM_UpdatePolicy(benchmark::State& state) {
    static Fixture& f = SharedFixture();
    LibArchive archive;
    std::int64_t added = 0, updated = 0;
    double userMs = 0, sysMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        App app;
        app.platform.archive = &archive;
        app.dataDir = f.root + "/data";
        app.settings.IDSVers = {{"Snort 2.3.3", f.archiveSet}};
        PolicyEntry p;
        p.Name = "big";
        p.Dir = f.root + "/pol/snort.conf";
        p.IDS = "Snort 2.3.3";
        p.UpdateLoc = "Web";
        p.QuickCheck = true;
        p.Ver = 2.3f;
        app.policies = {p};
        state.ResumeTiming();

        const auto before = UserSysMs();
        const UpdateOutcome out = UpdatePolicy(app, 0);
        const auto after = UserSysMs();
        userMs += after.first - before.first;
        sysMs += after.second - before.second;
        benchmark::DoNotOptimize(out.counts.added);
        added = out.counts.added;
        updated = out.counts.updated;
        if (out.result != UpdateResult::Updated) state.SkipWithError("the update did not run");
    }
    state.counters["rules"] = double(f.rules);
    state.counters["files"] = double(f.ruleFiles);
    state.counters["added"] = double(added);
    state.counters["updated"] = double(updated);
    state.counters["peak_rss_mb"] = double(bench::PeakRssBytes()) / (1024.0 * 1024.0);
    state.counters["user_ms"] = benchmark::Counter(userMs, benchmark::Counter::kAvgIterations);
    state.counters["sys_ms"] = benchmark::Counter(sysMs, benchmark::Counter::kAvgIterations);
}

// The floor: the same policy files read whole and written back atomically, nothing parsed.
void BM_PlainReadWrite(benchmark::State& state) {
    static Fixture& f = SharedFixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
        bytes = 0;
        AtomicWriteBatch batch;
        for (const auto& e : fs::directory_iterator(f.root + "/pol")) {
            std::string text;
            ReadWholeFile(e.path().string(), text);
            bytes += text.size();
            WriteFileAtomic(e.path().string(), text);
        }
        if (!batch.commit().empty()) state.SkipWithError("a file could not be written");
    }
    state.counters["MB"] = double(bytes) / (1024.0 * 1024.0);
}

// The unpack step alone: the archive read in one pass into the emptied unpack folder.
void BM_Unpack(benchmark::State& state) {
    static Fixture& f = SharedFixture();
    LibArchive archive;
    App app;
    app.platform.archive = &archive;
    app.dataDir = f.root + "/data-unpack";
    for (auto _ : state)
        if (!getFileViaZip(app, f.archiveSet, kOfficialRuleSetType))
            state.SkipWithError("no rule set unpacked");
    state.counters["MB_packed"] = double(fs::file_size(f.archiveSet)) / (1024.0 * 1024.0);
}

// The merge step alone: the unpacked set described and merged into a freshly loaded policy (the
// load is not timed).
void BM_MergeStep(benchmark::State& state) {
    static Fixture& f = SharedFixture();
    LibArchive archive;
    App app;
    app.platform.archive = &archive;
    app.dataDir = f.root + "/data-merge";
    f.reset();
    if (!getFileViaZip(app, f.archiveSet, kOfficialRuleSetType)) {
        state.SkipWithError("no rule set unpacked");
        return;
    }
    PolicyEntry entry;
    entry.Name = "big";
    entry.Dir = f.root + "/pol/snort.conf";
    entry.IDS = "Snort 2.3.3";
    MergeCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        auto policy = std::make_unique<Policy>();
        policy->env.log = &app.log;
        policy->env.settings = &app.settings;
        policy->env.interactive = false;
        if (!LoadPolicyForUpdate(*policy, entry)) state.SkipWithError("the policy did not load");
        state.ResumeTiming();
        counts = MergeRules(app, *policy, entry, MergeMode::Update,
                            DescribeRuleSet(app.MergeSource, false, entry.eRules))
                     .counts;
        benchmark::DoNotOptimize(counts);
        state.PauseTiming();
        policy.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = double(counts.added);
    state.counters["updated"] = double(counts.updated);
}

// CPU time is the whole process's: parts of the update run on every core. The floor, the two
// steps and the whole update, in that order.
BENCHMARK(BM_PlainReadWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_MergeStep)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();
BENCHMARK(BM_UpdatePolicy)->Unit(benchmark::kMillisecond)->Iterations(5)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
