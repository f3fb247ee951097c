// Merging a 40,000-rule set into a 40,000-rule policy in update mode: 5% of the set's rules
// carry a higher rev, 5% are new, with the rules spread over 40 groups and all in one group;
// beside it, a plain read of the same set files, the floor of any merge.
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

namespace fs = std::filesystem;
using namespace bw;

namespace {

constexpr int kRules = 40000;

std::string Rule(int sid, int rev) {
    return "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"WEB-MISC rule " + std::to_string(sid) +
           "\"; flow:to_server,established; content:\"/path" + std::to_string(sid) +
           "\"; nocase; reference:bugtraq," + std::to_string(sid) +
           "; classtype:web-application-attack; sid:" + std::to_string(sid) + "; rev:" + std::to_string(rev) +
           ";)";
}

struct Fixture {
    explicit Fixture(int groups) {
        const int perGroup = kRules / groups;
        dir = (fs::temp_directory_path() /
               ("bw-bench-merge-" + std::to_string(::getpid()) + "-" + std::to_string(groups)))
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
                FillRuleArrAt(policy, std::size_t(g), Rule(sid, 1), false, "");
                // Every tenth rule of the set is newer, every tenth one after it new.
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
BENCHMARK(BM_ReadSetFiles)
    ->Arg(40)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->MeasureProcessCPUTime();
BENCHMARK_MAIN();
