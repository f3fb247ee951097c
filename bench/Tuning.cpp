// Applying 1,000 tuning entries (a third of them patterns) to a 40,000-rule policy made of the real
// rules files of the test data, and resolving and checking its flowbits.
#include <benchmark/benchmark.h>

#include <cctype>
#include <filesystem>
#include <memory>

#include "BenchSupport.h"
#include "app/TextFile.h"
#include "platform/Re2PatternSet.h"
#include "rules/Flowbits.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "update/Tuning.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

// kRules caps how many parsed rules with a message the fixture keeps; kEntries caps how many
// tuning entries it writes.
constexpr std::size_t kRules = 40000;
constexpr std::size_t kEntries = 1000;

// Leading '#' and spaces are stripped first, so commented-out rules count too: "# alert tcp any
// any -> any any (msg:...)" passes, while "alert tcp any" without '(' fails.
bool LooksLikeRule(std::string_view line) {
    while (!line.empty() && (line.front() == '#' || line.front() == ' '))
        line.remove_prefix(1);
    for (const char* action : {"alert ", "log ", "pass ", "drop ", "reject ", "sdrop "})
        if (line.starts_with(action)) return line.find('(') != std::string_view::npos;
    return false;
}

// A pattern that matches its text literally, in RE2's syntax.
std::string Literal(std::string_view text) {
    // Every character other than a letter, digit or space gets a backslash: "a.b-c" becomes
    // "a\.b\-c". The unsigned char cast keeps isalnum defined for bytes above 127.
    std::string out;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ') out += '\\';
        out += c;
    }
    return out;
}

struct Fixture {
    Policy policy;
    Tuning tuning;
    Fixture() {
        // The policy is marked non-interactive before any rules are parsed into it.
        policy.env.interactive = false;
        const fs::path data = bench::TestDataDir();
        std::size_t count = 0;
        // Each .rules file becomes its own included group named after the release folder and the
        // file stem, e.g. web.rules under snort-2.3.3/rules gives "snort-2.3.3-web".
        for (const fs::path& dir : {data / "snort-2.9.6-kravietz-et-2017" / "rules",
                                    data / "community-rules-2022-03-02" / "community-rules",
                                    data / "snort-2.3.3" / "rules", data / "snort-2.3.0" / "rules"}) {
            for (const auto& e : fs::directory_iterator(dir)) {
                // Once kRules is reached, every later file is skipped before any group is made for
                // it; directory_iterator has no fixed order, so which files fill the quota depends
                // on the filesystem.
                if (e.path().extension() != ".rules" || count >= kRules) continue;
                RuleGroup g;
                g.Name = dir.parent_path().filename().string() + "-" + e.path().stem().string();
                g.Included = true;
                // The group is pushed before its lines are parsed because FillRuleArrAt addresses
                // it by index; the reference taken on the next lines stays valid because Groups
                // grows no further until the next file.
                policy.Groups.push_back(g);
                std::string text;
                ReadWholeFile(e.path().string(), text);
                auto& rules = policy.Groups.back().Rules;
                // A line counts only when FillRuleArrAt returns true and the group's last rule has
                // a message.
                for (const std::string& line : SplitLines(text, true))
                    if (count < kRules && LooksLikeRule(line) &&
                        FillRuleArrAt(policy, policy.Groups.size() - 1, line, false) &&
                        !rules.back().Msg.empty())
                        ++count;
            }
        }

        // Every 40th rule gets an entry of some kind; every third entry is a pattern made from
        // the rule's message or its classtype.
        std::string disable, enable, drop, modify;
        // n counts every rule with a message, and rules 0, 40, 80 and so on get an entry; 40,000
        // such rules yield at most 1,000 entries.
        std::size_t made = 0, n = 0;
        for (const RuleGroup& g : policy.Groups)
            for (const RuleEntry& r : g.Rules) {
                if (r.Msg.empty() || n++ % 40 != 0 || made >= kEntries) continue;
                const std::string id = std::to_string(r.Gid) + ":" + std::to_string(r.Sid);
                // made % 12 rotates the kinds: 0, 3, 6 and 9 are patterns (four of twelve, a
                // third); 1, 4, 7 and 8 disable ids or ranges; 2 enables; 5 drops; 10 modifies; 11
                // disables a whole group.
                switch (made % 12) {
                case 0:
                case 3:
                case 6:
                    // substr(0, 24) takes the whole message when it is shorter than 24 characters.
                    disable += "re:msg:\"" + Literal(r.Msg.substr(0, 24)) + "\n";
                    break;
                case 9:
                    enable +=
                        "re:classtype:" + Literal(r.Classtype) + "; .*sid:" + std::to_string(r.Sid) + ";\n";
                    break;
                case 1:
                case 4:
                case 7:
                    // Gid 1 and sid 2000 give "1:2000, 2001 # noisy": the rule, the sid after it,
                    // and a trailing remark.
                    disable += id + ", " + std::to_string(r.Sid + 1) + " # noisy\n";
                    break;
                case 2:
                    enable += id + "\n";
                    break;
                case 5:
                    drop += id + "\n";
                    break;
                case 8:
                    // Gid 1 and sid 2000 give the range "1:2000-1:2050".
                    disable += id + "-" + std::to_string(r.Gid) + ":" + std::to_string(r.Sid + 50) + "\n";
                    break;
                case 10:
                    // Gives a quoted search string and its replacement for the rule's text.
                    modify += id + " \"sid:\" \"metadata:tuned; sid:\"\n";
                    break;
                default:
                    disable += "group:" + g.Name + "\n";
                    break;
                }
                ++made;
            }
        // The four lists are filled only after all the text is gathered, one SetTuningText call
        // each.
        SetTuningText(tuning, TuningList::Disable, disable);
        SetTuningText(tuning, TuningList::Enable, enable);
        SetTuningText(tuning, TuningList::Drop, drop);
        SetTuningText(tuning, TuningList::Modify, modify);
    }
    // Recounts the rules with a message on each call; it feeds the rules counter.
    std::size_t rules() const {
        std::size_t n = 0;
        for (const RuleGroup& g : policy.Groups)
            for (const RuleEntry& r : g.Rules)
                n += !r.Msg.empty();
        return n;
    }
    // Counts the entries whose selector kind is Regex across every list of the tuning.
    std::size_t patterns() const {
        std::size_t n = 0;
        for (const TuningFile& f : tuning.lists)
            for (const TuningEntry& e : f.entries)
                n += e.select.kind == TuningSelector::Kind::Regex;
        return n;
    }
};

// The function-local static builds the fixture on the first call only, so the three benchmarks
// share one parse of the rules files.
Fixture& Shared() {
    static Fixture f;
    return f;
}

// ApplyTuning changes the policy it is given, so each iteration copies the fixture's policy with
// timing paused and frees it paused too; only ApplyTuning is timed. The counters come from the
// last iteration's report.
void BM_ApplyTuning(benchmark::State& state) {
    Fixture& f = Shared();
    TuningReport report;
    for (auto _ : state) {
        state.PauseTiming();
        auto policy = std::make_unique<Policy>(f.policy);
        state.ResumeTiming();
        // Pattern entries are matched through the RE2-backed pattern set factory.
        report = ApplyTuning(*policy, f.tuning, {&MakeRe2PatternSet, false});
        benchmark::DoNotOptimize(report);
        state.PauseTiming();
        policy.reset();
        state.ResumeTiming();
    }
    state.counters["rules"] = double(f.rules());
    state.counters["patterns"] = double(f.patterns());
    state.counters["changes"] = double(report.changes.size());
    state.counters["problems"] = double(report.problems.size());
}

// Same copy-and-free scheme as BM_ApplyTuning; the counter is the size of what the last
// ResolveFlowbits call returned.
void BM_ResolveFlowbits(benchmark::State& state) {
    Fixture& f = Shared();
    std::size_t enabled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto policy = std::make_unique<Policy>(f.policy);
        state.ResumeTiming();
        enabled = ResolveFlowbits(*policy).size();
        benchmark::DoNotOptimize(enabled);
        state.PauseTiming();
        policy.reset();
        state.ResumeTiming();
    }
    state.counters["enabled"] = double(enabled);
}

void BM_CheckFlowbits(benchmark::State& state) {
    Fixture& f = Shared();
    FlowbitCheck check;
    for (auto _ : state) {
        // Unlike the other two benchmarks, no per-iteration copy is made: CheckFlowbits is handed
        // the shared policy directly.
        check = CheckFlowbits(f.policy);
        benchmark::DoNotOptimize(check);
    }
    state.counters["lines"] = double(check.lines.size());
}

} // namespace

// MinTime sets the least measured time per benchmark, in seconds: two for tuning and one for each
// flowbits benchmark.
BENCHMARK(BM_ApplyTuning)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ResolveFlowbits)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CheckFlowbits)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
