// Opening, saving and checking a big real policy (29,548 rules) and a ~40,000-rule policy made
// from it by adding include lines for the community and 2.3.x rules files.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "BenchSupport.h"
#include "app/EventLog.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/PolicyCheck.h"
#include "rules/PolicyIO.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

void CopyFlat(const fs::path& from, const fs::path& to, const std::string& prefix = {}) {
    for (const auto& e : fs::directory_iterator(from)) {
        if (!e.is_regular_file()) continue;
        fs::path target = to / (prefix + e.path().filename().string());
        if (!fs::exists(target)) fs::copy_file(e.path(), target);
    }
}

// The two policies, laid flat once per run in a folder of their own.
struct Policies {
    fs::path root;
    std::string big;   // the deployed 2.9.6 policy
    std::string large; // the same with more rules files
    Policies() {
        root = fs::temp_directory_path() / ("bw-bench-open-" + std::to_string(::getpid()));
        const fs::path data = bench::TestDataDir();
        const fs::path kr = data / "snort-2.9.6-kravietz-et-2017";
        fs::create_directories(root / "big");
        fs::create_directories(root / "large");
        for (const char* d : {"big", "large"}) {
            CopyFlat(kr, root / d);
            CopyFlat(kr / "rules", root / d);
        }
        big = (root / "big" / "snort.conf").string();
        large = (root / "large" / "snort.conf").string();

        // Every rules file of the set is read, also those the shipped snort.conf does not name (or
        // names on a "##include" line, which is not an include).
        std::ifstream in(big);
        std::string conf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ostringstream more;
        for (const auto& e : fs::directory_iterator(kr / "rules")) {
            const std::string name = e.path().filename().string();
            const bool named = conf.find("\ninclude $RULE_PATH/" + name) != std::string::npos ||
                               conf.find("\n#include $RULE_PATH/" + name) != std::string::npos;
            if (e.path().extension() == ".rules" && !named) more << "include $RULE_PATH/" << name << "\n";
        }
        for (const std::string& c : {big, large})
            std::ofstream(c, std::ios::app) << "\n" << more.str();

        std::ostringstream extra;
        CopyFlat(data / "community-rules-2022-03-02" / "community-rules", root / "large");
        extra << "include $RULE_PATH/community.rules\n";
        for (const char* set : {"snort-2.3.3", "snort-2.3.0"}) {
            const std::string prefix = std::string(set).substr(6) + "-"; // "2.3.3-web-cgi.rules"
            for (const auto& e : fs::directory_iterator(data / set / "rules")) {
                if (e.path().extension() != ".rules") continue;
                fs::copy_file(e.path(), root / "large" / (prefix + e.path().filename().string()),
                              fs::copy_options::skip_existing);
                extra << "include $RULE_PATH/" << prefix << e.path().filename().string() << "\n";
            }
        }
        std::ofstream(large, std::ios::app) << "\n" << extra.str();
    }
    ~Policies() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Policies& Data() {
    static Policies p;
    return p;
}

struct Session {
    QuietPrompter prompter{MsgAnswer::OK};
    AppSettings settings;
    EventLog log;
    Policy policy;
    Session() {
        log.attach(&settings, nullptr, &prompter);
        policy.env = PolicyEnv{&prompter, &log, &settings, false};
    }
    bool open(const std::string& conf) {
        PolicyEntry e;
        e.Name = "bench";
        e.Dir = conf;
        e.IDS = "Snort 2.9.6";
        return LoadPolicy(policy, e) == LoadResult::Loaded;
    }
};

size_t RuleCount(const Policy& p) {
    size_t n = 0;
    for (const auto& g : p.Groups)
        for (const auto& r : g.Rules)
            if (!r.Msg.empty()) ++n;
    return n;
}

const std::string& ConfFor(const benchmark::State& state) {
    return state.range(0) == 0 ? Data().big : Data().large;
}

// Registered first, so that the heap has not been grown by an earlier benchmark.
void BM_OpenPolicyMemory(benchmark::State& state) {
    for (auto _ : state) {
        const size_t before = bench::CurrentRssBytes();
        auto s = std::make_unique<Session>();
        if (!s->open(ConfFor(state))) state.SkipWithError("open failed");
        const size_t after = bench::CurrentRssBytes();
        state.counters["rules"] = static_cast<double>(RuleCount(s->policy));
        state.counters["policy_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["peak_rss_MB"] = static_cast<double>(bench::PeakRssBytes()) / (1024.0 * 1024.0);
        s.reset();
        ::malloc_trim(0); // hand the freed model back, so the next measurement starts low
    }
}
BENCHMARK(BM_OpenPolicyMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenPolicy(benchmark::State& state) {
    size_t rules = 0;
    for (auto _ : state) {
        auto s = std::make_unique<Session>();
        if (!s->open(ConfFor(state))) state.SkipWithError("open failed");
        state.PauseTiming(); // releasing the model is not part of opening
        rules = RuleCount(s->policy);
        s.reset();
        state.ResumeTiming();
    }
    state.counters["rules"] = static_cast<double>(rules);
}
BENCHMARK(BM_OpenPolicy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The second argument is the number of snapshots kept in the history (0: none is made).
void BM_SavePolicy(benchmark::State& state) {
    Session s;
    s.settings.HistoryKeep = static_cast<int>(state.range(1));
    if (!s.open(ConfFor(state))) state.SkipWithError("open failed");
    const fs::path out =
        Data().root / ("saved-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1)));
    fs::create_directories(out);
    s.policy.ConfPath = (out / "snort.conf").string();
    s.policy.PolicyDir = out.string() + "/";
    for (auto _ : state) {
        auto failed = WritePolicyFiles(s.policy);
        if (!failed.empty()) state.SkipWithError(failed.front().c_str());
    }
    state.counters["rules"] = static_cast<double>(RuleCount(s.policy));
}
BENCHMARK(BM_SavePolicy)->ArgsProduct({{0, 1}, {0, 10}})->Unit(benchmark::kMillisecond);

// The same save when every rule changed since the last one (a revision bump in each group), so
// that every rules file and sid-msg.map is written and replaced. With history on (second
// argument: snapshots kept) each save first keeps the files it replaces; the bound keeps the
// history from growing over the iterations.
void BM_SavePolicyAllChanged(benchmark::State& state) {
    Session s;
    s.settings.HistoryKeep = static_cast<int>(state.range(1));
    if (!s.open(ConfFor(state))) state.SkipWithError("open failed");
    const fs::path out = Data().root / ("saved-changed-" + std::to_string(state.range(0)) + "-" +
                                        std::to_string(state.range(1)));
    fs::create_directories(out);
    s.policy.ConfPath = (out / "snort.conf").string();
    s.policy.PolicyDir = out.string() + "/";
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& g : s.policy.Groups)
            for (auto& r : g.Rules)
                ++r.Rev;
        state.ResumeTiming();
        auto failed = WritePolicyFiles(s.policy);
        if (!failed.empty()) state.SkipWithError(failed.front().c_str());
    }
    state.counters["rules"] = static_cast<double>(RuleCount(s.policy));
}
BENCHMARK(BM_SavePolicyAllChanged)->ArgsProduct({{0, 1}, {0, 10}})->Unit(benchmark::kMillisecond);

void BM_CheckPolicy(benchmark::State& state) {
    Session s;
    if (!s.open(ConfFor(state))) state.SkipWithError("open failed");
    const std::vector<RuleGroup> original = s.policy.Groups;
    size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming(); // each run starts from the duplicates as read
        s.policy.Groups = original;
        s.policy.NextSid = 1000000;
        state.ResumeTiming();
        lines = CheckPolicy(s.policy).size();
    }
    state.counters["report_lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CheckPolicy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
