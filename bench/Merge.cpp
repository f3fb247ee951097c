// Merging a 40,000-rule set into a 40,000-rule policy in update mode: 5% of the set's rules
// carry a higher rev, 5% are new, with the rules spread over 40 groups and all in one group;
// beside it, a plain read of the same set files, the floor of any merge. The change set of an
// update that changes 5,000 of the 40,000 rules (2,500 new revs, half of them with new detection,
// and 2,500 new rules) has a benchmark of its own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "BenchSupport.h"
#include "app/App.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "rules/TextHelpers.h"
#include "update/MergeEngine.h"
#include "update/RuleSetLayout.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

constexpr int kRules = 40000;

std::string Rule(int sid, int rev, const std::string& path = "/path") {
    return "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"WEB-MISC rule " + std::to_string(sid) +
           "\"; flow:to_server,established; content:\"" + path + std::to_string(sid) +
           "\"; nocase; reference:bugtraq," + std::to_string(sid) +
           "; classtype:web-application-attack; sid:" + std::to_string(sid) + "; rev:" + std::to_string(rev) +
           ";)";
}

// Which rules of the set differ from the policy's.
enum class Mix {
    Standard,    // every twentieth rule newer, every twentieth one after it new
    FiveThousand // every sixteenth rule newer (every other one of them detecting otherwise), as many new
};

struct Fixture {
    explicit Fixture(int groups, Mix mix = Mix::Standard) {
        const int perGroup = kRules / groups;
        dir = (fs::temp_directory_path() / ("bw-bench-merge-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(groups) + (mix == Mix::Standard ? "" : "-5k")))
                  .string();
        fs::create_directories(dir);
        policy.env.settings = &settings;
        std::ofstream conf(dir + "/snort.conf");
        for (int g = 0; g < groups; ++g) {
            const std::string name = "group" + std::to_string(g);
            conf << "include $RULE_PATH/" << name << ".rules\n";
            RuleGroup group;
            group.Name = name;
            group.Included = true;
            policy.Groups.push_back(group);
            std::ofstream rules(dir + "/" + name + ".rules");
            for (int i = 0; i < perGroup; ++i) {
                const int n = g * perGroup + i;
                const int sid = 100 + n;
                FillRuleArrAt(policy, std::size_t(g), Rule(sid, 1), false);
                if (mix == Mix::FiveThousand) {
                    if (n % 16 == 0)
                        rules << Rule(sid, 2, n % 32 == 0 ? "/moved" : "/path") << "\n";
                    else
                        rules << Rule(sid, 1) << "\n";
                    // New rules come on top, so that no rule of the policy is gone from the set.
                    if (n % 16 == 8) rules << Rule(900000 + n, 1) << "\n";
                    continue;
                }
                if (n % 20 == 0)
                    rules << Rule(sid, 2) << "\n";
                else if (n % 20 == 10)
                    rules << Rule(900000 + n, 1) << "\n";
                else
                    rules << Rule(sid, 1) << "\n";
            }
        }
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    AppSettings settings;
    Policy policy;
};

Fixture& FixtureFor(int groups) {
    static Fixture spread(40);
    static Fixture single(1);
    return groups == 1 ? single : spread;
}

void BM_MergeUpdate(benchmark::State& state) {
    Fixture& f = FixtureFor(int(state.range(0)));
    App app;
    app.MergeSource = f.dir + "/snort.conf";
    PolicyEntry entry;
    MergeCounts counts;
    for (auto _ : state) {
        state.PauseTiming();
        auto policy = std::make_unique<Policy>(f.policy);
        state.ResumeTiming();
        counts = MergeRuleSet(app, *policy, entry, MergeMode::Update);
        benchmark::DoNotOptimize(counts);
        state.PauseTiming();
        policy.reset();
        state.ResumeTiming();
    }
    state.counters["added"] = counts.added;
    state.counters["updated"] = counts.updated;
    state.counters["peak_rss_MB"] = double(bench::PeakRssBytes()) / (1024.0 * 1024.0);
}

// The change set of an update that changes 5,000 rules: the merge that computes it, without
// writing anything (the copy of the policy it works on is not timed).
void BM_ChangeSet(benchmark::State& state) {
    static Fixture f(40, Mix::FiveThousand);
    App app;
    const RuleSetLayout layout = DescribeRuleSet(f.dir + "/snort.conf");
    PolicyEntry entry;
    std::size_t changes = 0;
    int detecting = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto policy = std::make_unique<Policy>(f.policy);
        state.ResumeTiming();
        const MergeResult r = MergeRules(app, *policy, entry, MergeMode::Update, layout);
        changes = r.changes.changes.size();
        benchmark::DoNotOptimize(changes);
        state.PauseTiming();
        detecting = 0;
        for (const RuleChange& c : r.changes.changes)
            detecting += c.Detection == DetectionChange::Changed;
        policy.reset();
        state.ResumeTiming();
    }
    state.counters["changes"] = double(changes);
    state.counters["detection_changed"] = detecting;
}

// Every rules file of the set read whole and split into lines.
void BM_ReadSetFiles(benchmark::State& state) {
    Fixture& f = FixtureFor(int(state.range(0)));
    std::size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        for (const auto& e : fs::directory_iterator(f.dir)) {
            if (e.path().extension() != ".rules") continue;
            std::string text;
            ReadWholeFile(e.path().string(), text);
            lines += SplitAtLf(text).size();
        }
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}

} // namespace

// The argument is the number of groups the 40,000 rules are spread over.
// CPU time is the whole process's: the set's files are read on every core.
BENCHMARK(BM_MergeUpdate)
    ->Arg(40)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ChangeSet)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadSetFiles)
    ->Arg(40)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime();
BENCHMARK_MAIN();
