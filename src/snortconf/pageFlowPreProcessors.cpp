/*
 * Builds the flow preprocessor page from constant tables of rows, each reaching a field of the
 * policy's FlowSettings through a small accessor function, grouped into frames. The constructor
 * lays the frames out in nested grids: sfportscan and flow side by side, with flow-portscan below
 * them spanning both columns. Each frame gets its own PageBuilder, and all of them are kept in
 * m_builders so fill() refreshes every one. Every binding goes through flow(), which calls
 * policy() again each time. sfportscan changes do not mark the policy changed; flow and
 * flow-portscan changes do.
 */
#include "snortconf/pageFlowPreProcessors.h"

#include <span>
#include <string>
#include <string_view>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "rules/Policy.h"
#include "snortconf/SnortConfig.h"
#include "ui/PageBuilder.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

using Flow = FlowSettings;

// One control of the page bound to a field of the flow records.
struct Row {
    // kind picks the accessor used: text for Text and Choice rows, flag for Check rows; the unused
    // one stays null. items matters only for Choice rows.
    enum class Kind { Text, Check, Choice } kind;
    const char* name;
    const char* caption;
    std::string& (*text)(Flow&) = nullptr;
    bool& (*flag)(Flow&) = nullptr;
    std::span<const std::string_view> items = {};
};

// Each helper fills only the accessor its kind uses and leaves the other fields at their defaults.
constexpr Row Text(const char* name, const char* caption, std::string& (*f)(Flow&)) {
    return {Row::Kind::Text, name, caption, f};
}
constexpr Row Check(const char* name, const char* caption, bool& (*f)(Flow&)) {
    return {Row::Kind::Check, name, caption, nullptr, f};
}
constexpr Row Choice(const char* name, const char* caption, std::string& (*f)(Flow&),
                     std::span<const std::string_view> items) {
    return {Row::Kind::Choice, name, caption, f, nullptr, items};
}

// Makes a captureless lambda that returns a reference to the named field. Being captureless, it
// converts to the plain function pointers Row stores, which keeps the tables constexpr. For
// example, FIELD(Flow.Memcap) returns p.Flow.Memcap.
#define FIELD(path)                                                                                          \
    [](Flow & p) -> auto& {                                                                                  \
        return p.path;                                                                                       \
    }

// Each table holds one frame's rows in display order.
constexpr Row kSfSwitch[] = {Check("chksfPortscan", "sfportscan", FIELD(SfPortscan.Enabled))};
constexpr Row kSfScanType[] = {
    Check("chksfPortscanPortscan", "Portscan", FIELD(SfPortscan.ScanPortscan)),
    Check("chksfPortscanPortSweep", "PortSweep", FIELD(SfPortscan.ScanPortSweep)),
    Check("chksfPortscanDecoy", "Decoy Portscan", FIELD(SfPortscan.ScanDecoy)),
    Check("chksfPortscanDistributed", "Distributed Portscan", FIELD(SfPortscan.ScanDistributed)),
};
constexpr Row kSfProtocol[] = {
    Check("chksfPortscanTCP", "TCP", FIELD(SfPortscan.ProtoTCP)),
    Check("chksfPortscanUDP", "UDP", FIELD(SfPortscan.ProtoUDP)),
    Check("chksfPortscanICMP", "ICMP", FIELD(SfPortscan.ProtoICMP)),
    Check("chksfPortscanIP", "IP", FIELD(SfPortscan.ProtoIP)),
};
// The sensitivity choice lists kSenseLevelChoices after the empty first entry that addRows
// prepends.
constexpr Row kSfValues[] = {
    Choice("cbsfPortscanLevel", "Sensitivity Level", FIELD(SfPortscan.SenseLevel), kSenseLevelChoices),
    Text("txtsfPortscanMemcap", "Memory Capacity", FIELD(SfPortscan.Memcap)),
    Text("txtsfPortscanLogfile", "Logfile", FIELD(SfPortscan.Logfile)),
    Text("txtsfPortscanWatchIPs", "Watch IPs", FIELD(SfPortscan.WatchIp)),
    Text("txtsfPortscanIgnoreScanners", "Ignore Scanners", FIELD(SfPortscan.IgnoreScanners)),
    Text("txtsfPortscanIgnoreScanned", "Ignore Scanned", FIELD(SfPortscan.IgnoreScanned)),
};
constexpr Row kFlow[] = {
    Check("chkFlow", "Flow", FIELD(Flow.Enabled)),
    Text("txtFlowMemcap", "Memcap", FIELD(Flow.Memcap)),
    Text("txtFlowRows", "Rows", FIELD(Flow.Rows)),
    Text("txtFlowStatsInterval", "Stats Interval", FIELD(Flow.StatsInterval)),
    Text("txtFlowHash", "Hash", FIELD(Flow.Hash)),
};
constexpr Row kFpSwitch[] = {Check("chkFlowPortScan", "Flow Portscan", FIELD(FlowPortscan.Enabled))};
constexpr Row kScoreboard[] = {
    Text("txtScanScoreboardMemcapTalker", "Memcap Talker", FIELD(FlowPortscan.ScoreboardMemcapTalker)),
    Text("txtScanScoreboardRowsTalker", "Rows Talker", FIELD(FlowPortscan.ScoreboardRowsTalker)),
    Text("txtScanScoreboardRowsScanner", "Rows Scanner", FIELD(FlowPortscan.ScoreboardRowsScanner)),
    Text("txtScanScoreboardMemCapScanner", "Memcap Scanner", FIELD(FlowPortscan.ScoreboardMemcapScanner)),
};
constexpr Row kTalker[] = {
    Text("txtScanTalkerFixedThreshold", "Fixed Threshold", FIELD(FlowPortscan.TalkerFixedThreshold)),
    Text("txtScanTalkerSlidingThreshold", "Sliding Threshold", FIELD(FlowPortscan.TalkerSlidingThreshold)),
    Text("txtScanTalkerFixedWindow", "Fixed Window", FIELD(FlowPortscan.TalkerFixedWindow)),
    Text("txtScanTalkerSlidingWindow", "Sliding Window", FIELD(FlowPortscan.TalkerSlidingWindow)),
    Text("txtScanTalkerSlidingScaleFactor", "Sliding Scale Factor",
         FIELD(FlowPortscan.TalkerSlidingScaleFactor)),
};
constexpr Row kScanner[] = {
    Text("txtScanScannerFixedThreshold", "Fixed Threshold", FIELD(FlowPortscan.ScannerFixedThreshold)),
    Text("txtScanScannerSlidingThreshold", "Sliding Threshold", FIELD(FlowPortscan.ScannerSlidingThreshold)),
    Text("txtScanScannerFixedWindow", "Fixed Window", FIELD(FlowPortscan.ScannerFixedWindow)),
    Text("txtScanScannerSlidingWindow", "Sliding Window", FIELD(FlowPortscan.ScannerSlidingWindow)),
    Text("txtScanScannerSlidingScaleFactor", "Sliding Scale Factor",
         FIELD(FlowPortscan.ScannerSlidingScaleFactor)),
};
constexpr Row kServer[] = {
    Text("txtScanServerMemcap", "Memcap", FIELD(FlowPortscan.ServerMemcap)),
    Text("txtScanServerRows", "Rows", FIELD(FlowPortscan.ServerRows)),
    Text("txtScanServerWatchnet", "Watchnet", FIELD(FlowPortscan.ServerWatchnet)),
    Text("txtScanServerLearningTime", "Learning Time", FIELD(FlowPortscan.ServerLearningTime)),
    Text("txtScanServerIgnoreLimit", "Ignore Limit", FIELD(FlowPortscan.ServerIgnoreLimit)),
    Text("txtScanServerScannerLimit", "Scanner Limit", FIELD(FlowPortscan.ServerScannerLimit)),
};
constexpr Row kMisc[] = {
    Text("txtScanMiscUniqueMemcap", "Unique Memcap", FIELD(FlowPortscan.UniqueMemcap)),
    Text("txtScanMiscUniqueRows", "Unique Rows", FIELD(FlowPortscan.UniqueRows)),
    Text("txtScanMiscSrcIgnoreNet", "Source Ignore Net", FIELD(FlowPortscan.SrcIgnoreNet)),
    Text("txtScanMiscDstIgnoreNet", "Dst Ignore Net", FIELD(FlowPortscan.DstIgnoreNet)),
    Check("chkScanMiscTCPPenalties", "TCP Penalties", FIELD(FlowPortscan.TcpPenalties)),
    Choice("cbScanMiscAlertMode", "Alert Mode", FIELD(FlowPortscan.AlertMode), kFlowAlertModeChoices),
    Choice("cbScanMiscOutputMode", "Output Mode", FIELD(FlowPortscan.OutputMode), kFlowOutputModeChoices),
};

#undef FIELD

// A frame of the page: its rows bound to one record group, its place in the parent's grid.
struct Frame {
    const char* name;
    const char* caption;
    std::span<const Row> rows;
    // row and column place the frame in its parent grid; columns is handed to the frame's
    // PageBuilder.
    int row, column, columns = 1; // columns: label/control pairs inside the frame
};

} // namespace

pageFlowPreProcessors::pageFlowPreProcessors(App& app, EditorModel& editor, QWidget* parent)
    : PolicyPage(app, editor, parent) {
    setObjectName("pageFlowPreProcessors");
    QWidget* content = scrolledContent();
    auto* grid = new QGridLayout(content);

    // marks: whether a change marks the policy changed (sfportscan's do not).
    auto addRows = [this](PageBuilder& b, std::span<const Row> rows, bool marks) {
        PageBuilder::Changed changed;
        if (marks) changed = [this] { policy().PolicyChanged = true; };
        for (const Row& r : rows) {
            // Built for every row but used only by Text and Choice rows; Check rows bind through
            // flag.
            auto text = [this, f = r.text]() -> std::string& { return f(flow()); };
            switch (r.kind) {
            case Row::Kind::Text:
                b.text(r.name, r.caption, text, changed);
                break;
            case Row::Kind::Check:
                b.check(
                    r.name, r.caption, [this, f = r.flag]() -> bool& { return f(flow()); }, changed);
                break;
            case Row::Kind::Choice: {
                QStringList items{QString()}; // the first item leaves the option out
                for (std::string_view i : r.items)
                    items << Q(std::string(i));
                b.choice(r.name, r.caption, items, text, changed, false);
                break;
            }
            }
        }
    };
    // A titled frame inside parent's grid, with its own builder.
    auto addFrame = [this, &addRows](QGridLayout* parentGrid, const Frame& f, bool marks) {
        // The box is placed top-aligned at the frame's cell. Its builder is kept in m_builders so
        // it lives as long as the page and is refilled with it.
        auto* box = Named(new QGroupBox(f.caption), f.name);
        parentGrid->addWidget(box, f.row, f.column, Qt::AlignTop);
        m_builders.push_back(std::make_unique<PageBuilder>(box, f.columns));
        addRows(*m_builders.back(), f.rows, marks);
        return box;
    };

    // sfportscan: its switch, the two check-box frames side by side, then its values.
    QGroupBox* sf = addFrame(grid, {"frasfPortscan", "", kSfSwitch, 0, 0}, false);
    auto* sfGrid = static_cast<QGridLayout*>(sf->layout());
    auto* sfBoxes = new QHBoxLayout;
    sfGrid->addLayout(sfBoxes, 1, 0, 1, 2);
    // Each inner frame gets its own holder grid, so its 0,0 position means the first cell of that
    // holder.
    for (const Frame& f : {Frame{"frasfPortscanScanType", "Scan Type", kSfScanType, 0, 0},
                           Frame{"frasfPortscanProtocol", "Protocol", kSfProtocol, 0, 0}}) {
        auto* holder = new QGridLayout;
        sfBoxes->addLayout(holder);
        addFrame(holder, f, false);
    }
    // A second builder on the same box adds the sfportscan values; it is tracked in m_builders
    // like the others so fill() reaches it.
    m_builders.push_back(std::make_unique<PageBuilder>(sf));
    addRows(*m_builders.back(), kSfValues, false);

    addFrame(grid, {"fraFlow", "", kFlow, 0, 1}, true);

    // flow-portscan spans both columns; its five frames in a grid of their own.
    QGroupBox* fp = addFrame(grid, {"fraFlowPortscan", "", kFpSwitch, 1, 0}, true);
    grid->removeWidget(fp);
    grid->addWidget(fp, 1, 0, 1, 2);
    auto* fpGrid = static_cast<QGridLayout*>(fp->layout());
    auto* parts = new QGridLayout;
    fpGrid->addLayout(parts, 1, 0, 1, 2);
    // Scoreboard and server take row 0, talker and scanner row 1, and misc row 2, column 0.
    for (const Frame& f :
         {Frame{"fraScanScoreboard", "Scoreboard", kScoreboard, 0, 0},
          Frame{"fraScanTalker", "Talker", kTalker, 1, 0}, Frame{"fraScanScanner", "Scanner", kScanner, 1, 1},
          Frame{"fraScanServer", "Server", kServer, 0, 1},
          Frame{"fraScanMisc", "Misc Settings", kMisc, 2, 0}})
        addFrame(parts, f, true);
    // The empty row 2 takes the extra height, so the frames stay packed at the top.
    grid->setRowStretch(2, 1);

    // Filled once at construction so the controls show the current policy straight away.
    fill();
}

pageFlowPreProcessors::~pageFlowPreProcessors() = default;

FlowSettings& pageFlowPreProcessors::flow() {
    return policy().Config.Flow;
}

// Refills every builder in the order the frames were created.
void pageFlowPreProcessors::fill() {
    for (auto& b : m_builders)
        b->fill();
}

PolicyPage* MakeFlowPreProcessorsPage(App& app, EditorModel& editor, QWidget* parent) {
    return new pageFlowPreProcessors(app, editor, parent);
}

} // namespace bw
