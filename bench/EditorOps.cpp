// The editor's operations on a policy of about 40,000 rules: searches that walk the whole policy
// and the single check, copy, delete and move operations that must not rebuild the tree.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "BenchSupport.h"
#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "editor/EditorModel.h"
#include "editor/Search.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RulesFile.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

// The 2.9.6 rules, the community rules and the 2.3.3 rules as one policy, read once.
struct Session {
    QuietPrompter prompter{MsgAnswer::Yes};
    AppSettings settings;
    EventLog log;
    Policy policy;
    std::unique_ptr<EditorModel> model;
    std::size_t rules = 0;
    std::size_t biggest = 0;
    std::size_t CountRules() const {
        std::size_t n = 0;
        for (const auto& g : policy.Groups)
            for (const auto& r : g.Rules)
                n += !r.Msg.empty();
        return n;
    }
    Session() {
        settings.LogLocal = 0;
        log.attach(&settings, nullptr, &prompter);
        policy.env = PolicyEnv{&prompter, &log, &settings, false};
        const fs::path data = bench::TestDataDir();
        for (const fs::path& dir : std::initializer_list<fs::path>{
                 data / "snort-2.9.6-kravietz-et-2017" / "rules",
                 data / "community-rules-2022-03-02" / "community-rules", data / "snort-2.3.3" / "rules"})
            for (const auto& e : fs::directory_iterator(dir))
                if (e.path().extension() == ".rules")
                    ReadRulesGroup(policy, e.path().string(), true, RulesFileSource::LocalPath);
        // Groups of one name are read once; copies of the read groups make up the 40,000 rules.
        for (std::size_t g = 0, n = policy.Groups.size(); CountRules() < 40000 && g < n; ++g) {
            RuleGroup copy = policy.Groups[g];
            copy.Name += "-copy";
            policy.Groups.push_back(std::move(copy));
        }
        model = std::make_unique<EditorModel>(policy, settings);
        model->FillTree();
        rules = model->TotalRules();
        for (std::size_t g = 0; g < policy.Groups.size(); ++g)
            if (model->RuleNodeCount(g) > model->RuleNodeCount(biggest)) biggest = g;
    }
};

Session& S() {
    static Session s;
    return s;
}

void BM_QuickSearchMiss(benchmark::State& state) {
    Session& s = S();
    QuickSearchForm f;
    f.txtName = "no rule is named like this";
    for (auto _ : state) {
        f.title = "Quick Search";
        s.model->SelectNode(NodeKey::Root());
        benchmark::DoNotOptimize(SearchPolicyQuick(*s.model, f));
    }
    state.counters["rules"] = static_cast<double>(s.rules);
}
BENCHMARK(BM_QuickSearchMiss)->Unit(benchmark::kMillisecond);

void BM_DetailSearchEveryCondition(benchmark::State& state) {
    Session& s = S();
    DetailSearchForm f;
    f.txtName = "no rule is named like this";
    f.txtSigID = "2000001";
    f.txtRef = "1234";
    f.cmbAction = "alert";
    f.cmbProtocol = "tcp";
    f.cmbIP = "$HOME_NET";
    f.cmbPort = "$HTTP_PORTS";
    f.cmbClass = "trojan-activity";
    f.txtOptions = "content";
    for (auto _ : state) {
        f.title = "Search Policy";
        s.model->SelectNode(NodeKey::Root());
        benchmark::DoNotOptimize(SearchPolicy(*s.model, f));
    }
    state.counters["rules"] = static_cast<double>(s.rules);
}
BENCHMARK(BM_DetailSearchEveryCondition)->Unit(benchmark::kMillisecond);

void BM_DetailSearchWithoutSid(benchmark::State& state) {
    Session& s = S();
    DetailSearchForm f;
    f.txtName = "no rule is named like this";
    f.txtRef = "1";
    f.cmbAction = "alert";
    f.cmbProtocol = "tcp";
    f.cmbIP = "$EXTERNAL_NET";
    f.cmbPort = "any";
    f.cmbClass = "trojan-activity";
    f.txtOptions = "content";
    for (auto _ : state) {
        f.title = "Search Policy";
        s.model->SelectNode(NodeKey::Root());
        benchmark::DoNotOptimize(SearchPolicy(*s.model, f));
    }
}
BENCHMARK(BM_DetailSearchWithoutSid)->Unit(benchmark::kMillisecond);

void BM_CheckRule(benchmark::State& state) {
    Session& s = S();
    const NodeKey key = NodeKey::Rule(s.biggest, s.model->RuleNodes(s.biggest).front());
    bool on = false;
    for (auto _ : state) {
        s.model->CheckNode(key, on);
        on = !on;
    }
    state.counters["group_rules"] = static_cast<double>(s.model->RuleNodeCount(s.biggest));
}
BENCHMARK(BM_CheckRule)->Unit(benchmark::kMicrosecond);

// A copy appended to the biggest group, then deleted again from the front of it (the costlier
// end for the entries that move up).
void BM_CopyThenDeleteRule(benchmark::State& state) {
    Session& s = S();
    const std::size_t g = s.biggest;
    const std::size_t first = s.model->RuleNodes(g).front();
    for (auto _ : state) {
        s.model->CopyRule(NodeKey::Rule(g, first));
        s.model->DeleteRule(NodeKey::Rule(g, first));
    }
}
BENCHMARK(BM_CopyThenDeleteRule)->Unit(benchmark::kMicrosecond);

// The first rule of the biggest group moved after the first rule of another group and back.
void BM_MoveRuleThereAndBack(benchmark::State& state) {
    Session& s = S();
    const std::size_t g = s.biggest, other = g == 0 ? 1 : 0;
    const std::size_t a = s.model->RuleNodes(g).front(), b = s.model->RuleNodes(other).front();
    for (auto _ : state) {
        s.model->MoveRule(NodeKey::Rule(g, a), NodeKey::Rule(other, b));
        s.model->MoveRule(NodeKey::Rule(other, b + 1), NodeKey::Rule(g, a));
    }
}
BENCHMARK(BM_MoveRuleThereAndBack)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
