#include "app/frmCustomScript.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/UiUtil.h"

namespace bw {

frmCustomScript::frmCustomScript(QTreeWidget* list, const QString& caption, const QString& valueLabel,
                                 QWidget* parent)
    : QDialog(parent), m_list(list) {
    setObjectName(QStringLiteral("frmCustomScript"));
    setWindowTitle(caption.isEmpty() ? QStringLiteral("Add Custom Script") : caption);
    setModal(true);
    auto* form = new QFormLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtName"));
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("txtCommand"));
    m_label2 = new QLabel(valueLabel.isEmpty() ? QStringLiteral("Command") : valueLabel, this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(m_label2, m_value);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("cmdOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    form->addRow(row);
    connect(ok, &QPushButton::clicked, this, &frmCustomScript::cmdOk_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(6000), Twips(1900));
    CenterOnScreen(this);
}

void frmCustomScript::fillFromSelection() {
    QTreeWidgetItem* it = m_list ? m_list->currentItem() : nullptr;
    if (!it) return;
    m_name->setText(it->text(0));
    m_value->setText(it->text(1));
}

void frmCustomScript::cmdOk_Click() {
    const QString name = m_name->text();
    const QString value = m_value->text();
    if (TrimSpacesQ(name).empty() || TrimSpacesQ(value).empty()) return;
    if (m_list) {
        if (windowTitle().startsWith(QLatin1String("Add"))) {
            auto* it = new QTreeWidgetItem(m_list, {name, value});
            m_list->setCurrentItem(it);
        } else if (QTreeWidgetItem* it = m_list->currentItem()) {
            it->setText(0, name);
            it->setText(1, value);
        }
    }
    accept();
}

} // namespace bw
