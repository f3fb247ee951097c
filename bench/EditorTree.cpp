// The policy editor's tree for a ~40,000-rule policy: the item model over the editor model, a
// tree view on it, and "Expand All"; and the rule listing of the policy's largest group.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include <QApplication>
#include <QTreeView>

#include "BenchSupport.h"
#include "app/EventLog.h"
#include "editor/EditorModel.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "ui/PolicyTreeModel.h"
#include "ui/RuleListingModel.h"

namespace fs = std::filesystem;
using namespace bw;

namespace {

// Copies only the regular files directly inside from, without recursing; a file already at the
// target is kept.
void CopyFlat(const fs::path& from, const fs::path& to, const std::string& prefix = {}) {
    for (const auto& e : fs::directory_iterator(from))
        if (e.is_regular_file())
            fs::copy_file(e.path(), to / (prefix + e.path().filename().string()),
                          fs::copy_options::skip_existing);
}

// The kravietz policy with every rules file of its set, the community rules and the 2.3.x sets
// included, read once.
struct LargePolicy {
    fs::path root;
    QuietPrompter prompter{MsgAnswer::OK};
    AppSettings settings;
    EventLog log;
    Policy policy;
    // Counts only rules with a non-empty Msg.
    std::size_t rules = 0;
    // True only if LoadPolicy returned Loaded; both benchmarks skip with an error otherwise.
    bool ok = false;

    LargePolicy() {
        // The process id in the name keeps concurrent runs from sharing or deleting each other's
        // folder.
        root = fs::temp_directory_path() / ("bw-bench-tree-" + std::to_string(::getpid()));
        fs::create_directories(root);
        const fs::path data = bench::TestDataDir();
        const fs::path kr = data / "snort-2.9.6-kravietz-et-2017";
        CopyFlat(kr, root);
        // The set's top-level files, snort.conf among them, and its rules files end up side by
        // side in one folder.
        CopyFlat(kr / "rules", root);
        const fs::path conf = root / "snort.conf";
        std::ifstream in(conf);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ostringstream more;
        for (const auto& e : fs::directory_iterator(kr / "rules")) {
            const std::string name = e.path().filename().string();
            // A rules file gets a new include line only if no line already begins with an include
            // or a single-hash commented include of it, so files the conf disables stay disabled.
            if (e.path().extension() == ".rules" &&
                text.find("\ninclude $RULE_PATH/" + name) == std::string::npos &&
                text.find("\n#include $RULE_PATH/" + name) == std::string::npos)
                more << "include $RULE_PATH/" << name << "\n";
        }
        CopyFlat(data / "community-rules-2022-03-02" / "community-rules", root);
        more << "include $RULE_PATH/community.rules\n";
        for (const char* set : {"snort-2.3.3", "snort-2.3.0"}) {
            // Drops the "snort-" prefix: "snort-2.3.3" gives "2.3.3-", so same-named files of the
            // two sets do not collide in the flat folder.
            const std::string prefix = std::string(set).substr(6) + "-";
            for (const auto& e : fs::directory_iterator(data / set / "rules")) {
                if (e.path().extension() != ".rules") continue;
                fs::copy_file(e.path(), root / (prefix + e.path().filename().string()),
                              fs::copy_options::skip_existing);
                more << "include $RULE_PATH/" << prefix << e.path().filename().string() << "\n";
            }
        }
        // The leading newline keeps the conf's last line from running into the first added
        // include.
        std::ofstream(conf, std::ios::app) << "\n" << more.str();

        log.attach(&settings, nullptr, &prompter);
        policy.env = PolicyEnv{&prompter, &log, &settings, false};
        PolicyEntry e;
        e.Name = "bench";
        e.Dir = conf.string();
        e.IDS = "Snort 2.9.6";
        ok = LoadPolicy(policy, e) == LoadResult::Loaded;
        for (const auto& g : policy.Groups)
            for (const auto& r : g.Rules)
                if (!r.Msg.empty()) ++rules;
    }
    ~LargePolicy() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

LargePolicy& Data() {
    // Built on first use and shared by both benchmarks, so the copying and loading happen once,
    // outside any timing.
    static LargePolicy p;
    return p;
}

// FillTree, the tree model, a view on it and "Expand All", until the view has laid out its rows.
void BM_EditorTreeExpandAll(benchmark::State& state) {
    LargePolicy& d = Data();
    if (!d.ok) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        // Editor model, tree model and view are rebuilt every iteration, so FillTree and model
        // setup are timed along with expanding.
        EditorModel editor(d.policy, d.settings);
        editor.FillTree();
        PolicyTreeModel model(editor, false);
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setHeaderHidden(true);
        view.resize(240, 560);
        view.setModel(&model);
        view.expandAll();
        benchmark::DoNotOptimize(view.indexAt(QPoint(10, 10)));
        state.PauseTiming();
        // Only the detach is untimed; view and model are still destroyed within the timed span at
        // the end of the iteration.
        view.setModel(nullptr);
        state.ResumeTiming();
    }
    state.counters["rules"] = static_cast<double>(d.rules);
    state.counters["groups"] = static_cast<double>(d.policy.Groups.size());
}
BENCHMARK(BM_EditorTreeExpandAll)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Showing the largest group: its listing rows, filled and sorted once by name.
void BM_EditorListingLargestGroup(benchmark::State& state) {
    LargePolicy& d = Data();
    if (!d.ok) {
        state.SkipWithError("open failed");
        return;
    }
    EditorModel editor(d.policy, d.settings);
    editor.FillTree();
    std::size_t largest = 0;
    for (std::size_t g = 0; g < d.policy.Groups.size(); ++g)
        if (editor.RuleNodeCount(g) > editor.RuleNodeCount(largest)) largest = g;
    // Saved here and restored after the loop, so whatever the listing does to the flag does not
    // carry over to the shared policy.
    const bool changed = d.policy.PolicyChanged;
    for (auto _ : state) {
        RuleListingModel listing(editor);
        QTreeView view;
        view.setUniformRowHeights(true);
        view.setModel(&listing);
        listing.setGroup(largest);
        // Clicking header column 1 puts the sort inside every timed iteration.
        listing.headerClicked(1);
        benchmark::DoNotOptimize(view.indexAt(QPoint(10, 10)));
        state.PauseTiming();
        view.setModel(nullptr);
        state.ResumeTiming();
    }
    d.policy.PolicyChanged = changed;
    state.counters["rows"] = static_cast<double>(editor.RuleNodeCount(largest));
}
BENCHMARK(BM_EditorListingLargestGroup)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform already set in the environment; otherwise offscreen lets
    // widgets exist without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Must exist before any benchmark creates a QTreeView.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
