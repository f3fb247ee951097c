// Reading and writing snort.conf alone (the rules files are another benchmark's business): the
// largest real configuration of the test data, with its include lines pointing nowhere.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchSupport.h"
#include "app/TextFile.h"
#include "rules/Policy.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"

namespace {

// Read once per benchmark, outside the timed loop, so reading the file never enters the
// measurement.
std::string ConfText() {
    std::string text;
    bw::ReadWholeFile(bw::bench::TestDataDir() + "/snort-2.9.6-kravietz-et-2017/snort.conf", text);
    return text;
}

// Gives PolicyDir a real folder under the system temp directory; create_directories leaves an
// existing folder as it is, so later runs reuse it.
std::string EmptyDir() {
    auto dir = std::filesystem::temp_directory_path() / "bw-bench-snortconf";
    std::filesystem::create_directories(dir);
    return dir.string();
}

// Each iteration parses into a fresh Policy with its config reset, so nothing carries over; bytes
// processed is iterations times text size, e.g. 200 iterations of 40,000 bytes report 8,000,000.
void BM_ReadSnortConf(benchmark::State& state) {
    const std::string text = ConfText();
    const std::string dir = EmptyDir();
    for (auto _ : state) {
        bw::Policy policy;
        policy.PolicyDir = dir;
        bw::ResetSnortConfig(policy.Config);
        bw::ReadSnortConfText(policy, text);
        benchmark::DoNotOptimize(policy.Config.CustomLines.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // 1 << 20 is 1,048,576, so the counter is in MiB.
    state.counters["peak_rss_MB"] = static_cast<double>(bw::bench::PeakRssBytes()) / (1 << 20);
}
BENCHMARK(BM_ReadSnortConf)->Unit(benchmark::kMicrosecond);

// The text is parsed once before the loop, so only building the lines is timed; the fixed
// timestamp string gives every iteration the same input.
void BM_BuildSnortConfLines(benchmark::State& state) {
    const std::string text = ConfText();
    bw::Policy policy;
    policy.PolicyDir = EmptyDir();
    bw::ResetSnortConfig(policy.Config);
    bw::ReadSnortConfText(policy, text);
    for (auto _ : state) {
        auto lines = bw::BuildSnortConfLines(policy, "Jan 01, 2027 9:00 AM");
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_BuildSnortConfLines)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
