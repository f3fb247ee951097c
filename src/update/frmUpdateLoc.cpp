#include "update/frmUpdateLoc.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/UiUtil.h"

namespace bw {

frmUpdateLoc::frmUpdateLoc(QTreeWidget* list, const QString& caption, QWidget* parent)
    : QDialog(parent), m_list(list) {
    setObjectName(QStringLiteral("frmUpdateLoc"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Update Location") : caption);
    setModal(true);
    auto* form = new QFormLayout(this);
    m_txtName = Named(new QLineEdit(this), "txtName");
    m_cmbLoc = Named(new QComboBox(this), "cmbLoc");
    m_cmbLoc->setEditable(true);
    m_cmbLoc->setInsertPolicy(QComboBox::NoInsert);
    m_cmbLoc->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cmbLoc->setMinimumContentsLength(40);
    form->addRow(QStringLiteral("Name"), m_txtName);
    form->addRow(QStringLiteral("Location"), m_cmbLoc);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    form->addRow(row);
    connect(ok, &QPushButton::clicked, this, &frmUpdateLoc::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every location of the list once, in list order.
    if (m_list) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
            const QString loc = m_list->topLevelItem(i)->text(1);
            if (!loc.isEmpty() && m_cmbLoc->findText(loc, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                m_cmbLoc->addItem(loc);
        }
    }
    m_cmbLoc->setCurrentIndex(-1);
    m_cmbLoc->setEditText({});
    if (windowTitle().startsWith(QLatin1String("Edit")) && m_list) {
        if (const QTreeWidgetItem* it = m_list->currentItem()) {
            m_txtName->setText(it->text(0));
            m_cmbLoc->setEditText(it->text(1));
        }
    }
    resize(Twips(7800), sizeHint().height());
    CenterOnScreen(this);
}

void frmUpdateLoc::cmdOK_Click() {
    const QString name = m_txtName->text();
    const QString loc = m_cmbLoc->currentText();
    if (TrimSpacesQ(name).empty() || TrimSpacesQ(loc).empty()) return;
    if (m_list) {
        if (windowTitle().startsWith(QLatin1String("Add"))) {
            auto* it = new QTreeWidgetItem(m_list, {name, loc});
            m_list->setCurrentItem(it);
        } else if (QTreeWidgetItem* it = m_list->currentItem()) {
            it->setText(0, name);
            it->setText(1, loc);
        }
    }
    accept();
}

} // namespace bw
