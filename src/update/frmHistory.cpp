/*
 * Lists the snapshots of one listed policy and rolls the policy back to the selected one. fill()
 * reads ListHistory for the folder of the policy's snort.conf, selects the first row and sets the
 * Roll Back button from the selection. cmdRollBack_Click passes the selected snapshot's name to
 * RollbackListedPolicy and then calls fill() again, so the list shows the history as it is after
 * the rollback.
 */
#include "update/frmHistory.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "rules/PolicyIO.h"
#include "ui/UiUtil.h"
#include "update/History.h"

namespace bw {

frmHistory::frmHistory(App& app, int policy, QWidget* parent)
    : QDialog(parent), m_app(app), m_policy(policy) {
    setObjectName(QStringLiteral("frmHistory"));
    // An out-of-range index gives a title without a policy name, and fill() then lists nothing.
    const bool valid = policy >= 0 && policy < static_cast<int>(app.policies.size());
    setWindowTitle(
        QStringLiteral("Policy History") +
        (valid ? QStringLiteral(" - ") + Q(app.policies[static_cast<size_t>(policy)].Name) : QString()));
    setModal(true);
    auto* lay = new QVBoxLayout(this);
    m_list = Named(new QTreeWidget(this), "lvHistory");
    m_list->setHeaderLabels({QStringLiteral("Snapshot"), QStringLiteral("Time"), QStringLiteral("Kind"),
                             QStringLiteral("Files"), QStringLiteral("Summary")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    lay->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_rollBack =
        Named(buttons->addButton(QStringLiteral("Roll Back"), QDialogButtonBox::ActionRole), "cmdRollBack");
    Named(buttons->addButton(QDialogButtonBox::Close), "cmdClose");
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_rollBack, &QPushButton::clicked, this, &frmHistory::cmdRollBack_Click);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_rollBack->setEnabled(!m_list->selectedItems().isEmpty()); });
    fill();
    resize(Twips(9000), Twips(4000));
    CenterOnScreen(this);
}

void frmHistory::fill() {
    m_list->clear();
    // The index is checked again because fill() also runs after each rollback.
    if (m_policy >= 0 && m_policy < static_cast<int>(m_app.policies.size())) {
        const std::string dir = DirOfConf(m_app.policies[static_cast<size_t>(m_policy)].Dir);
        for (const SnapshotInfo& s : ListHistory(dir))
            new QTreeWidgetItem(
                m_list, {Q(s.name), Q(s.time), Q(s.kind), QString::number(s.fileCount()), Q(s.summary)});
    }
    // Selecting the first row enables Roll Back as soon as there is any snapshot.
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
    // Only the first four columns are fitted to their contents; Summary takes the remaining width
    // as the stretched last section.
    for (int c = 0; c < 4; ++c)
        m_list->resizeColumnToContents(c);
    m_rollBack->setEnabled(!m_list->selectedItems().isEmpty());
}

void frmHistory::cmdRollBack_Click() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // Column 0 holds the snapshot name that RollbackListedPolicy is given.
    if (selected.isEmpty() || m_policy < 0) return;
    RollbackListedPolicy(m_app, static_cast<size_t>(m_policy), selected.front()->text(0).toStdString());
    fill();
}

} // namespace bw
