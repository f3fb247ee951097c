#include "app/frmAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Version.h"
#include "app/VersionCheck.h"
#include "ui/UiUtil.h"

namespace bw {

frmAbout::frmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Brackwell"));
    setModal(true);
    // A dialog with a parent has no task-bar entry of its own.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    const MakerSite site;
    auto* lay = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Brackwell"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    title->setFont(f);
    lay->addWidget(title);
    auto* version = new QLabel(QString::fromLatin1(kVersionText), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(version);
    auto* compiled = new QLabel(QStringLiteral("Compiled on Mar 22nd, 2005"), this);
    compiled->setObjectName(QStringLiteral("Label2"));
    lay->addWidget(compiled);
    auto* desc = new QLabel(QStringLiteral("For Question or Comments Contact:\n\nWeb: %1\nEmail: %2")
                                .arg(Q(site.website), Q(site.contact)),
                            this);
    desc->setObjectName(QStringLiteral("lblDescription"));
    desc->setAlignment(Qt::AlignCenter);
    desc->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(desc, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    lay->addLayout(row);
    resize(Twips(5700), Twips(3800));
    CenterOnScreen(this);
}

} // namespace bw
