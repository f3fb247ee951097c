// Reading, parsing, printing and writing rules at the size of a big policy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "rules/RulesFile.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

// Target corpus size; the collected lines are cycled until this many are gathered.
constexpr std::size_t kCorpusRules = 40000;

// One rule line and the index into groupNames of the file it came from.
struct CorpusLine {
    std::size_t group;
    std::string text;
};

struct Corpus {
    std::vector<std::string> groupNames;
    std::vector<CorpusLine> lines;
};

std::vector<fs::path> RulesFilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".rules") files.push_back(e.path());
    // Sorted so the group order and the corpus are the same on every run, whatever order the
    // directory listing returns.
    std::sort(files.begin(), files.end());
    return files;
}

// The rule lines of the big set, the community set and 2.3.3, one group per file, repeated
// from the start until there are 40,000.
const Corpus& TheCorpus() {
    // A function-local static built by an immediately called lambda: the files are read once, on
    // the first call, and later calls return the same corpus.
    static const Corpus corpus = [] {
        Corpus c;
        std::vector<CorpusLine> all;
        for (const char* set :
             {"snort-2.9.6-kravietz-et-2017", "community-rules-2022-03-02", "snort-2.3.3"}) {
            // Recursive, so rules files in any subfolder of the set are taken.
            for (const auto& file : RulesFilesIn(fs::path(bench::TestDataDir()) / set)) {
                std::string text;
                if (!ReadWholeFile(file.string(), text)) continue;
                c.groupNames.push_back(std::string(set) + "-" + file.stem().string());
                // Keeps lines holding msg:, including ones disabled with a single #, but not those
                // starting with ##.
                for (auto& l : SplitLines(text, true))
                    if (l.find("msg:") != std::string::npos && !l.starts_with("##"))
                        all.push_back({c.groupNames.size() - 1, std::move(l)});
            }
        }
        c.lines.reserve(kCorpusRules);
        for (std::size_t i = 0; c.lines.size() < kCorpusRules && !all.empty(); ++i)
            c.lines.push_back(all[i % all.size()]);
        return c;
    }();
    return corpus;
}

// One empty group per corpus name, in corpus order, so a line's group index addresses its group;
// reserve keeps the vector from reallocating while names are added.
Policy EmptyPolicy(const Corpus& c) {
    Policy p;
    p.env.interactive = false;
    p.Groups.reserve(c.groupNames.size());
    for (const auto& n : c.groupNames)
        p.Groups.emplace_back().Name = n;
    return p;
}

void ParseCorpus(Policy& p, const Corpus& c) {
    for (const auto& l : c.lines)
        FillRuleArrAt(p, l.group, l.text, false);
}

// Counts every entry, not only those with a non-empty Msg.
std::size_t RuleCount(const Policy& p) {
    std::size_t n = 0;
    for (const auto& g : p.Groups)
        n += g.Rules.size();
    return n;
}

// A random number in the name keeps folders apart; the destructor removes the folder and
// everything in it, ignoring errors.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("bw-bench-" + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The heap the model holds, counted from its containers (16 bytes of allocator overhead per block).
std::size_t ModelHeapBytes(const Policy& p) {
    // A capacity above 15 is taken to mean a heap buffer, counted as capacity plus terminator plus
    // 16 bytes overhead, so capacity 40 counts 57; shorter strings sit inside the string object
    // and count 0.
    auto str = [](const std::string& s) -> std::size_t {
        return s.capacity() > 15 ? s.capacity() + 1 + 16 : 0;
    };
    // The group array and each group's rule array are counted at capacity times element size, so
    // unused reserved slots are included.
    std::size_t n = p.Groups.capacity() * sizeof(RuleGroup);
    for (const auto& g : p.Groups) {
        n += g.Rules.capacity() * sizeof(RuleEntry) + 16 + str(g.Name);
        for (const auto& r : g.Rules) {
            for (const std::string* f :
                 {&r.Action, &r.Protocol, &r.SrcAddr, &r.SrcPort, &r.Direction, &r.DstAddr, &r.DstPort,
                  &r.Msg, &r.Classtype, &r.Priority, &r.Idmef, &r.Options, &r.Comment})
                n += str(*f);
            // A reference array with no capacity has no heap block and adds nothing.
            if (r.References.capacity()) n += r.References.capacity() * sizeof(RuleReference) + 16;
            for (const auto& ref : r.References)
                n += str(ref.System) + str(ref.Id);
        }
    }
    return n;
}

// Runs first, on a fresh heap: how much the parsed model of 40,000 rules holds.
void BM_ModelMemory40k(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        // Taken around building the model, so model_rss_MB is resident growth while parsing,
        // measured rather than computed from containers as model_heap_MB is.
        std::size_t before = bench::CurrentRssBytes();
        Policy p = EmptyPolicy(c);
        ParseCorpus(p, c);
        std::size_t after = bench::CurrentRssBytes();
        state.counters["rules"] = static_cast<double>(RuleCount(p));
        state.counters["model_rss_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
        state.counters["model_heap_MB"] = static_cast<double>(ModelHeapBytes(p)) / (1024.0 * 1024.0);
        std::size_t slots = 0;
        for (const auto& g : p.Groups)
            slots += g.Rules.capacity();
        state.counters["entry_slots_MB"] = static_cast<double>(slots * sizeof(RuleEntry)) / (1024.0 * 1024.0);
        state.counters["peak_rss_MB"] = static_cast<double>(bench::PeakRssBytes()) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize(p);
    }
}
// One iteration, so the memory counters describe a single build rather than one reusing freed
// heap.
BENCHMARK(BM_ModelMemory40k)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every rules file of the big set read from disk into a policy, as opening it does.
void BM_ReadBigSet(benchmark::State& state) {
    fs::path dir = fs::path(bench::TestDataDir()) / "snort-2.9.6-kravietz-et-2017" / "rules";
    std::vector<std::string> names;
    for (const auto& f : RulesFilesIn(dir))
        names.push_back(f.filename().string());
    std::size_t rules = 0;
    for (auto _ : state) {
        Policy p;
        p.env.interactive = false;
        // Each file is named as $RULE_PATH/name with PolicyDir set to the folder, the way an
        // include line refers to it.
        p.PolicyDir = dir.string();
        for (const auto& n : names)
            ReadRulesGroup(p, "$RULE_PATH/" + n, true, RulesFileSource::Include);
        rules = RuleCount(p);
        benchmark::DoNotOptimize(p);
    }
    state.counters["rules"] = static_cast<double>(rules);
    state.counters["files"] = static_cast<double>(names.size());
}
BENCHMARK(BM_ReadBigSet)->Unit(benchmark::kMillisecond);

void BM_Parse40k(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        Policy p = EmptyPolicy(c);
        ParseCorpus(p, c);
        benchmark::DoNotOptimize(p);
    }
    state.counters["rules"] = static_cast<double>(c.lines.size());
    state.counters["groups"] = static_cast<double>(c.groupNames.size());
}
BENCHMARK(BM_Parse40k)->Unit(benchmark::kMillisecond);

// The same through the group name, as the merge and the editor call the parser.
void BM_Parse40kByName(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        Policy p = EmptyPolicy(c);
        for (const auto& l : c.lines)
            FillRuleArr(p, c.groupNames[l.group], l.text, false);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_Parse40kByName)->Unit(benchmark::kMillisecond);

void BM_Format40k(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    // Parsed once before the loop; only FormatRule is timed.
    Policy p = EmptyPolicy(c);
    ParseCorpus(p, c);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& g : p.Groups)
            for (const auto& r : g.Rules) {
                std::string line = FormatRule(r);
                bytes += line.size();
                benchmark::DoNotOptimize(line);
            }
    }
    state.counters["MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Format40k)->Unit(benchmark::kMillisecond);

// FormatRule and WriteGroup of every group: the rules part of saving a policy.
void BM_FormatAndWrite40k(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    Policy p = EmptyPolicy(c);
    ParseCorpus(p, c);
    // Output goes to a temporary folder that is removed when the benchmark returns.
    TempFolder out;
    p.PolicyDir = out.path.string();
    for (auto _ : state) {
        // Every iteration rewrites every group's file; a failed write marks the run with an error.
        for (std::size_t g = 0; g < p.Groups.size(); ++g)
            if (!WriteGroup(p, g)) state.SkipWithError("WriteGroup failed");
    }
    state.counters["rules"] = static_cast<double>(RuleCount(p));
}
BENCHMARK(BM_FormatAndWrite40k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
