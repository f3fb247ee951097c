/*
 * Builds the modal "Compare with" dialog for one listed policy and shows how its snort.conf
 * differs from another listed policy or from one of its own snapshots. Each item of the first
 * combo box carries a prefixed choice as its data, and changing it calls compare(), which runs
 * Compare on a worker thread and hands the result back to showResult on the dialog's thread. A
 * generation counter lets only the newest comparison reach the table. The kind and text filters
 * act on a proxy over the model, and cmdSave_Click writes the last successful result. The
 * destructor waits for the worker and restores the busy cursor if a result was still pending.
 */
#include "update/frmCompare.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStringListModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/PolicyIO.h"
#include "ui/PolicyDiffModel.h"
#include "ui/UiUtil.h"
#include "update/ChangeSet.h"
#include "update/History.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

// A choice's data starts with one of these prefixes; the rest is a snort.conf path for a policy or
// a snapshot name.
constexpr const char* kPolicyChoice = "policy:";
constexpr const char* kSnapshotChoice = "snapshot:";

// The differences of conf with the other side the choice names (a policy's snort.conf or one of
// conf's snapshots, built in a work folder removed afterwards).
PolicyDifferences Compare(const std::string& conf, const std::string& choice) {
    // Only a "policy:" choice compares two snort.conf files directly. For example,
    // "policy:/p/snort.conf" gives DiffPolicies(conf, "/p/snort.conf"). Any other choice is taken
    // as a snapshot.
    if (choice.starts_with(kPolicyChoice))
        return DiffPolicies(conf, choice.substr(std::strlen(kPolicyChoice)));
    const ScratchFolder work("brackwell-compare-");
    // An empty path means the work folder could not be made. The result then carries only the
    // error, which showResult prints after "Could not compare: ".
    if (work.path().empty()) {
        PolicyDifferences failed;
        failed.error = "cannot make a work folder in " + fs::temp_directory_path().string();
        return failed;
    }
    // The work folder stays alive until this call returns, because `work` is destroyed only when
    // the function is left.
    return DiffWithSnapshot(conf, choice.substr(std::strlen(kSnapshotChoice)), work.path());
}

} // namespace

// An out-of-range policy leaves entry null. The title then has no name, m_conf stays empty and the
// combo box gets no items, so compare() never starts.
frmCompare::frmCompare(App& app, int policy, QWidget* parent) : QDialog(parent), m_app(app) {
    setObjectName(QStringLiteral("frmCompare"));
    const bool valid = policy >= 0 && policy < static_cast<int>(app.policies.size());
    const PolicyEntry* entry = valid ? &app.policies[static_cast<size_t>(policy)] : nullptr;
    setWindowTitle(QStringLiteral("Compare Policy") +
                   (entry ? QStringLiteral(" - ") + Q(entry->Name) : QString()));
    setModal(true);
    // Dir holds the policy's snort.conf path; DirOfConf below takes its folder for the snapshot
    // list.
    if (entry) m_conf = entry->Dir;

    m_cmbWith = Named(new QComboBox(this), "cmbWith");
    m_cmbWith->setPlaceholderText(QStringLiteral("Choose a policy or a snapshot"));
    if (entry) {
        // Every other named policy is offered. Rows with an empty name and the selected policy
        // itself, found by address, are skipped.
        for (const PolicyEntry& p : app.policies)
            if (!p.Name.empty() && &p != entry)
                m_cmbWith->addItem(QStringLiteral("Policy ") + Q(p.Name), Q(kPolicyChoice + p.Dir));
        // Labels read "Snapshot name (kind: summary)", and the ": summary" part is left out when
        // the summary is empty.
        for (const SnapshotInfo& s : ListHistory(DirOfConf(entry->Dir)))
            m_cmbWith->addItem(QStringLiteral("Snapshot ") + Q(s.name) + QStringLiteral(" (") + Q(s.kind) +
                                   (s.summary.empty() ? QString() : QStringLiteral(": ") + Q(s.summary)) +
                                   QLatin1Char(')'),
                               Q(kSnapshotChoice + s.name));
    }
    // Runs before currentIndexChanged is connected below, so clearing the selection to show the
    // placeholder starts no comparison.
    m_cmbWith->setCurrentIndex(-1);

    m_lblCounts = Named(new QLabel(this), "lblCounts");
    m_lblCounts->setWordWrap(true);
    m_cmbKind = Named(new QComboBox(this), "cmbKind");
    // "(All)" carries -1, which the kind handler turns into no kind filter. The other items carry
    // the enum's int value.
    m_cmbKind->addItem(QStringLiteral("(All)"), -1);
    for (auto kind :
         {RuleDifference::Kind::Added, RuleDifference::Kind::Removed, RuleDifference::Kind::Changed,
          RuleDifference::Kind::Enabled, RuleDifference::Kind::Disabled})
        m_cmbKind->addItem(QString::fromLatin1(DifferenceKindName(kind)), static_cast<int>(kind));
    m_txtFilter = Named(new QLineEdit(this), "txtFilter");
    m_txtFilter->setPlaceholderText(QStringLiteral("Message or file"));
    m_txtFilter->setClearButtonEnabled(true);

    m_model = new PolicyDiffModel(this);
    m_filter = new PolicyDiffFilter(this);
    m_filter->setSourceModel(m_model);
    m_table = Named(new QTableView(this), "lvChanges");
    m_table->setModel(m_filter);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(-1, Qt::AscendingOrder); // gid:sid order until a column is chosen
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(PolicyDiffModel::Msg, QHeaderView::Stretch);

    m_confLines = new QStringListModel(this);
    auto* conf = Named(new QListView(this), "lstConf");
    conf->setModel(m_confLines);
    conf->setUniformItemSizes(true);
    conf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    auto* confBox = new QWidget(split);
    auto* confLay = new QVBoxLayout(confBox);
    confLay->setContentsMargins(0, 0, 0, 0);
    confLay->addWidget(new QLabel(QStringLiteral("snort.conf lines that differ"), confBox));
    confLay->addWidget(conf);
    split->addWidget(confBox);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    m_cmdSave = Named(new QPushButton(QStringLiteral("Save"), this), "cmdSave");
    m_cmdSave->setAutoDefault(false);
    // Save stays disabled until a comparison succeeds.
    m_cmdSave->setEnabled(false);
    auto* box = new QDialogButtonBox(this);
    Named(box->addButton(QDialogButtonBox::Close), "cmdClose");
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_cmdSave, &QPushButton::clicked, this, &frmCompare::cmdSave_Click);
    connect(m_cmbWith, &QComboBox::currentIndexChanged, this, &frmCompare::compare);
    // Turns the item's int back into a kind; a negative value clears the filter.
    connect(m_cmbKind, &QComboBox::currentIndexChanged, this, [this] {
        const int k = m_cmbKind->currentData().toInt();
        m_filter->setKind(k < 0 ? std::nullopt
                                : std::optional<RuleDifference::Kind>(static_cast<RuleDifference::Kind>(k)));
    });
    connect(m_txtFilter, &QLineEdit::textChanged, m_filter, &PolicyDiffFilter::setText);

    // By default opens a file dialog at differences.csv in the data folder. As a public member it
    // can be replaced, for example by code that must not show a dialog.
    chooseReportFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Differences"),
                                            Q(m_app.dataDir + "/differences.csv"),
                                            QStringLiteral("CSV (*.csv);;JSON (*.json)"));
    };

    auto* with = new QHBoxLayout;
    with->addWidget(new QLabel(QStringLiteral("Compare with"), this));
    with->addWidget(m_cmbWith, 1);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Kind"), this));
    filters->addWidget(m_cmbKind);
    filters->addWidget(new QLabel(QStringLiteral("Find"), this));
    filters->addWidget(m_txtFilter, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdSave);
    buttons->addStretch(1);
    buttons->addWidget(box);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(with);
    lay->addWidget(m_lblCounts);
    lay->addLayout(filters);
    lay->addWidget(split, 1);
    lay->addLayout(buttons);
    setMinimumSize(Twips(6000), Twips(4000));
    resize(Twips(13500), Twips(7800));
}

// Destroying a joinable std::thread would terminate the program, so the worker is waited for. When
// the dialog is already gone, the result it posted finds self null and is dropped. Since
// showResult then never ran, the cursor set by compare() is restored here.
frmCompare::~frmCompare() {
    if (m_worker.joinable()) m_worker.join();
    if (m_busy) QApplication::restoreOverrideCursor();
}

void frmCompare::compare() {
    const QString choice = m_cmbWith->currentData().toString();
    // An empty choice (the placeholder, index -1) or an empty policy path does nothing.
    if (choice.isEmpty() || m_conf.empty()) return;
    // One comparison at a time; a new choice waits for the one under way and replaces its result.
    if (m_worker.joinable()) m_worker.join();
    // Each comparison gets a new number. For example, if A is chosen (1) and then B (2), A's
    // result may still be queued after its thread was joined, and showResult drops it because 1 is
    // no longer current.
    const int generation = ++m_generation;
    m_busy = true;
    m_cmdSave->setEnabled(false);
    m_lblCounts->setText(QStringLiteral("Comparing..."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The worker copies the path and the choice and touches no member. The QPointer lets the
    // queued call check that the dialog still exists.
    QPointer<frmCompare> self(this);
    m_worker = std::thread([self, conf = m_conf, with = S(choice), generation] {
        auto diff = std::make_shared<PolicyDifferences>(Compare(conf, with));
        // With self as the context object, the lambda runs on the dialog's thread, not on the
        // worker.
        QMetaObject::invokeMethod(self, [self, diff, generation] {
            if (self) self->showResult(diff, generation);
        });
    });
}

void frmCompare::showResult(std::shared_ptr<PolicyDifferences> diff, int generation) {
    // Stale results are dropped before the cursor or any state is touched.
    if (generation != m_generation) return;
    QApplication::restoreOverrideCursor();
    m_busy = false;
    // The model holds a raw pointer into m_diff. It is detached before the old result is released
    // so that it never points at freed memory.
    m_model->setDifferences(nullptr);
    m_diff = std::move(diff);
    // On failure, the table stays empty, the snort.conf lines are cleared and Save stays disabled.
    if (!m_diff->ok) {
        m_lblCounts->setText(QStringLiteral("Could not compare: ") + Q(m_diff->error));
        m_confLines->setStringList({});
    } else {
        m_model->setDifferences(m_diff.get());
        m_lblCounts->setText(Q(m_diff->summary()));
        QStringList lines;
        for (const std::string& l : m_diff->confLines)
            lines.push_back(Q(l));
        m_confLines->setStringList(lines);
        m_cmdSave->setEnabled(true);
    }
    // Emitted after both successful and failed comparisons.
    emit compared();
}

void frmCompare::cmdSave_Click() {
    // Only a successful result can be saved; an empty answer from chooseReportFile saves nothing.
    if (!m_diff || !m_diff->ok) return;
    const QString chosen = chooseReportFile ? chooseReportFile() : QString();
    if (chosen.isEmpty()) return;
    std::string path = S(chosen);
    // A name whose extension ReportFormatOf does not recognise gets ".csv", so "diff" becomes
    // "diff.csv". The format is then looked up again: Json writes json(), and any other format
    // writes csv().
    if (!ReportFormatOf(path)) path += ".csv";
    const std::string text = ReportFormatOf(path) == ReportFormat::Json ? m_diff->json() : m_diff->csv();
    std::string error;
    // A failed write is both logged and shown in a critical message box; a successful one is only
    // logged.
    if (!WriteFileAtomic(path, text, &error)) {
        m_app.log.error("Could not save the differences to " + path + ": " + error);
        m_app.prompter().message("Could not save the differences to " + path + ": " + error,
                                 windowTitle().toStdString(), MsgIcon::Critical, MsgButtons::OK);
        return;
    }
    m_app.log.info("Saved the differences to " + path);
}

} // namespace bw
