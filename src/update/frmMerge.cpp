/*
 * Asks where a merge's rules come from (a policy type, Local File or Web, and a file name) and
 * then merges them into the open policy. frmMerge hands the choice to RunMergeDialog with its
 * inputs disabled and keeps the resulting MergeKind. While that call runs, reject and closeEvent
 * turn Cancel, Escape or closing the window into a cancel request. ShowMergeRules shows the
 * dialog, then either merges a rule set into a copy of the open policy that the change review can
 * still discard, or runs the Arachnids merge on the policy itself, and finally rebuilds the
 * editor's tree.
 */
#include "update/frmMerge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorModel.h"
#include "editor/SmallEditors.h"
#include "editor/frmAddVar.h"
#include "rules/Policy.h"
#include "ui/EditorDialogs.h"
#include "ui/UiUtil.h"
#include "update/ArachnidsMerge.h"
#include "update/MergeEngine.h"
#include "update/RuleSetLayout.h"
#include "update/frmMergeRules.h"

namespace bw {

namespace {

constexpr const char* kLocalFile = "Local File";
constexpr const char* kWeb = "Web";

// The Name/Value dialog as a merge opens it for a variable the rule set defines and the policy
// lacks: prefilled, "OK" adds the variable, "Cancel" adds nothing.
void AskAddVariable(Policy& policy, const std::string& name, const std::string& value, QWidget* parent) {
    NameValueDialog state;
    state.caption = "Add Variable";
    state.txtName = name;
    state.txtValue = value;
    // The policy is captured by reference, so a variable accepted here goes into the Policy passed
    // in, which in a rule-set merge is the copy.
    frmAddVar d(
        state, [&policy](NameValueDialog& form) { return VariableDialogOk(policy, form); }, parent);
    d.exec();
}

} // namespace

frmMerge::frmMerge(App& app, const PolicyEntry& policy, QWidget* parent)
    : QDialog(parent), m_app(app), m_policy(policy) {
    setObjectName(QStringLiteral("frmMerge"));
    setWindowTitle(QStringLiteral("Merge Rules into Policy"));
    setModal(true);

    m_cmbType = Named(new QComboBox(this), "cmbType");
    // Editable with NoInsert: a typed type is used for this merge but not added to the list.
    m_cmbType->setEditable(true);
    m_cmbType->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& t : MergeTypeChoices())
        m_cmbType->addItem(Q(t));
    m_cmbType->setCurrentIndex(0);
    m_cmbLoc = Named(new QComboBox(this), "cmbLoc");
    m_cmbLoc->addItems({QString::fromLatin1(kLocalFile), QString::fromLatin1(kWeb)});
    // Web is the default, so the file row starts hidden.
    m_cmbLoc->setCurrentIndex(1);
    m_txtName = Named(new QLineEdit(this), "txtName");
    m_lblName = new QLabel(QStringLiteral("File Name:"), this);
    m_lblName->setBuddy(m_txtName);
    m_cmdBrowse = Named(new QPushButton(QStringLiteral("Browse"), this), "cmdBrowse");
    m_cmdBrowse->setAutoDefault(false);

    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Policy type:"), m_cmbType);
    f->addRow(QStringLiteral("Location:"), m_cmbLoc);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_txtName, 1);
    nameRow->addWidget(m_cmdBrowse);
    f->addRow(m_lblName, nameRow);

    m_cmdMerge = Named(new QPushButton(QStringLiteral("Merge"), this), "cmdMerge");
    m_cmdMerge->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cancel->setAutoDefault(false);
    auto* buttons = ButtonBox(this, m_cmdMerge, cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(f);
    lay->addStretch(1);
    lay->addWidget(buttons);

    // Replaceable like chooseReportFile. The default starts at the current name, and an empty
    // answer leaves the name unchanged.
    browseFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("Browse for File"), m_txtName->text(),
            QStringLiteral("Snort Files (*.rules *.conf);;Tar (*.tar.gz);;Zip (*.zip)"));
    };
    connect(m_cmbLoc, &QComboBox::currentIndexChanged, this, &frmMerge::locationChanged);
    connect(m_cmdBrowse, &QPushButton::clicked, this, &frmMerge::cmdBrowse_Click);
    connect(m_cmdMerge, &QPushButton::clicked, this, &frmMerge::cmdMerge_Click);
    connect(cancel, &QPushButton::clicked, this, &frmMerge::reject);

    // Sized with the file row shown, so that showing it later clips nothing.
    resize(sizeHint().expandedTo(QSize(Twips(6600), 0)));
    // The index was set before currentIndexChanged was connected, so the rows are shown or hidden
    // once here.
    locationChanged();
}

void frmMerge::locationChanged() {
    // The file row shows only for "Local File"; any other text hides it.
    const bool local = m_cmbLoc->currentText() == QLatin1String(kLocalFile);
    m_lblName->setVisible(local);
    m_txtName->setVisible(local);
    m_cmdBrowse->setVisible(local);
}

void frmMerge::cmdBrowse_Click() {
    const QString path = browseFile ? browseFile() : QString();
    if (!path.isEmpty()) m_txtName->setText(path);
}

void frmMerge::cmdMerge_Click() {
    // Events keep being handled during RunMergeDialog, so this guard stops a second Merge from
    // starting while one runs.
    if (m_running) return;
    MergeDialogChoice choice;
    choice.merge = true;
    choice.type = S(m_cmbType->currentText());
    choice.location = S(m_cmbLoc->currentText());
    // The file name is passed even when the row is hidden for Web.
    choice.fileName = S(m_txtName->text());

    // The download runs on a worker thread while this thread pumps events, so the window stays
    // alive; only Cancel (or Escape) may act on it meanwhile.
    m_running = true;
    m_cancel = false;
    for (QWidget* w :
         {static_cast<QWidget*>(m_cmbType), static_cast<QWidget*>(m_cmbLoc), static_cast<QWidget*>(m_txtName),
          static_cast<QWidget*>(m_cmdBrowse), static_cast<QWidget*>(m_cmdMerge)})
        w->setEnabled(false);
    DownloadUi ui;
    ui.caption = [this](const std::string& text) { setWindowTitle(Q(text)); };
    ui.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // Points at m_cancel, which reject and closeEvent set while the merge runs.
    ui.cancel = &m_cancel;
    m_kind = RunMergeDialog(m_app, m_policy, choice, ui);
    m_running = false;
    // Calls QDialog::reject directly, bypassing frmMerge::reject, so MergeSource keeps whatever
    // RunMergeDialog left in it.
    if (m_kind == MergeKind::None) {
        QDialog::reject();
        return;
    }
    accept();
}

void frmMerge::reject() {
    // While running, Cancel only raises the flag and the dialog stays open until RunMergeDialog
    // returns.
    if (m_running) {
        m_cancel = true; // the download stops and the dialog closes as cancelled
        return;
    }
    m_kind = MergeKind::None;
    // A cancel before any merge ran records kMergeCancel as the merge source, and kind() reports
    // None.
    m_app.MergeSource = kMergeCancel;
    QDialog::reject();
}

void frmMerge::closeEvent(QCloseEvent* e) {
    // Closing the window during a run becomes a cancel request, and the close itself is ignored.
    if (m_running) {
        m_cancel = true;
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

// Returns false when no policy is open, the dialog gave None, the merge was cancelled or the
// review was declined. Returns true after a merge, with the tree rebuilt.
bool ShowMergeRules(App& app, EditorModel& editor, QWidget* parent) {
    if (!app.openPolicy) return false;
    Policy& policy = *app.openPolicy;
    // A PolicyIndex outside app.policies gives an empty PolicyEntry. entry is a copy, so it does
    // not depend on the list staying unchanged.
    const PolicyEntry entry = policy.PolicyIndex >= 0 && std::size_t(policy.PolicyIndex) < app.policies.size()
                                  ? app.policies[std::size_t(policy.PolicyIndex)]
                                  : PolicyEntry{};
    MergeKind kind = MergeKind::None;
    {
        frmMerge dlg(app, entry, parent);
        dlg.exec();
        kind = dlg.kind();
    }
    if (kind == MergeKind::None) return false;

    MergeHooks hooks;
    hooks.addVariable = [parent](Policy& p, const std::string& name, const std::string& value) {
        AskAddVariable(p, name, value, parent);
    };
    if (kind == MergeKind::RuleSet) {
        // The merge runs on a copy, so that the review can still drop it; what the user agreed to
        // on the way (a variable, classifications) travels with the copy.
        Policy merged = policy;
        hooks.tuning = &editor.tuning();
        const RuleSetLayout layout = DescribeRuleSet(app.MergeSource, true, entry.eRules);
        const MergeResult result = MergeRules(app, merged, entry, MergeMode::Editor, layout, hooks);
        if (result.cancelled) return false;
        // The review is shown only when the change set is not empty. An empty set is applied
        // without asking.
        if (!result.changes.changes.empty() &&
            !ReviewMergeChanges(app, MergeSummary(result.counts), result.changes, parent))
            return false;
        // PolicyChanged stays set if it already was, and it is also set when the counts changed or
        // the change set changes rules.
        merged.PolicyChanged =
            policy.PolicyChanged || result.counts.changed() || result.changes.changesRules();
        policy = std::move(merged);
    } else {
        // The Arachnids branch works on the live policy with no review; only a report hook is
        // added.
        hooks.showReport = [&app, parent](const std::string& caption) {
            ShowMergeReport(app, caption, parent);
        };
        MergeArachnids(app, policy, hooks);
    }
    // The tree is rebuilt once here, also when the merge only added empty groups.
    editor.FillTree();
    editor.SelectNode(NodeKey::Root());
    return true;
}

} // namespace bw
