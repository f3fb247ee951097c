/*
 * A modal settings dialog: a tree of node captions on the left picks one page of a stack on the
 * right. Each page loads from the app's settings when the dialog is built. The button handlers
 * forward to the page that holds the matching controls. OK checks the passwords, lets every page
 * save into a copy, replaces the app's settings with it and may call onAcidTab before accepting.
 */
#include "app/frmSettings.h"

#include <algorithm>
#include <utility>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/pageSettings.h"
#include "platform/Prompter.h"
#include "ui/UiUtil.h"

namespace bw {

frmSettings::frmSettings(App& app, QWidget* parent) : QDialog(parent), m_app(app) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    auto* lay = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_tree = Named(new QTreeWidget(this), "tvSettings");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    left->addWidget(m_tree, 1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    left->addLayout(buttons);
    lay->addLayout(left);

    m_stack = new QStackedWidget(this);
    // Array order sets both the tree order and the stack index. Pages that button handlers reach
    // are also kept in named members.
    const std::pair<const char*, SettingsPage*> nodes[] = {
        {"Default Settings", new RuleHeaderPage(m_stack)},
        {"Version Info", m_version = new VersionPage(m_stack)},
        {"Sensor Settings", m_sensor = new SensorDefaultsPage(m_stack)},
        {"Upload Settings", m_upload = new UploadPage(m_stack)},
        {"Policy Editor Settings", new EditorOptionsPage(app.log, m_stack)},
        {"Policy Manager Settings", m_manager = new ManagerPage(app.log, m_stack)},
        {"Reference Settings", m_reference = new ReferencePage(m_stack)},
        {"External Applications", new ExternalAppsPage(m_stack)},
    };
    // Tree item, stack page and m_pages entry are added together, so a top-level item's index is
    // its page's stack index.
    for (const auto& [caption, page] : nodes) {
        new QTreeWidgetItem(m_tree, {QString::fromLatin1(caption)});
        m_stack->addWidget(page);
        m_pages.push_back(page);
        page->load(app.settings);
    }
    m_stack->setMinimumSize(Twips(4935), Twips(4215));
    lay->addWidget(m_stack, 1);
    // Wide enough for the longest node caption in the font in use.
    m_tree->setFixedWidth(
        std::max(Twips(2000), static_cast<QAbstractItemView*>(m_tree)->sizeHintForColumn(0) +
                                  2 * m_tree->frameWidth() + 8));

    // it is null when the tree loses its current item, and then the shown page stays as it is.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
        if (it) m_stack->setCurrentIndex(m_tree->indexOfTopLevelItem(it));
    });
    connect(ok, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // m_manager->browse calls through browseSnortExe at click time, so a later replacement takes
    // effect; an empty function gives an empty string.
    browseSnortExe = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Browse for Snort EXE"),
                                            QStringLiteral("snort"),
                                            QStringLiteral("Snort.snort (snort *.exe);;All Files (*)"));
    };
    m_manager->browse = [this] { return browseSnortExe ? browseSnortExe() : QString(); };
    // Selecting the node also switches the stack through the currentItemChanged handler above.
    showPage(QStringLiteral("Default Settings"));
    resize(Twips(7380), Twips(5550));
    // The size is fixed, but never below the layout's minimum size hint.
    setFixedSize(size().expandedTo(minimumSizeHint()));
    CenterOnScreen(this);
}

void frmSettings::showPage(const QString& node) {
    // Only an exact caption match is used, and the first one wins; an unknown caption leaves the
    // selection unchanged.
    const auto found = m_tree->findItems(node, Qt::MatchExactly);
    if (!found.isEmpty()) m_tree->setCurrentItem(found.front());
}

QString frmSettings::currentPage() const {
    QTreeWidgetItem* it = m_tree->currentItem();
    // An empty string when no node is selected.
    return it ? it->text(0) : QString();
}

void frmSettings::chkFTP_Click() {
    m_sensor->encryptionClicked();
}
void frmSettings::cmbftpProto_Click() {
    m_sensor->protocolPicked();
}
void frmSettings::cmdBrowse_Click() {
    m_manager->browseClicked();
}
void frmSettings::cmdVerAdd_Click() {
    m_version->addVersion();
}
void frmSettings::cmdVerEdit_Click() {
    m_version->editVersion();
}
void frmSettings::cmdVerDelete_Click() {
    m_version->deleteVersion();
}
void frmSettings::cmdUploadAdd_Click() {
    m_upload->addFile();
}
void frmSettings::cmdUploadDelete_Click() {
    m_upload->deleteFile();
}
void frmSettings::cmdScriptAdd_Click() {
    m_upload->addScript();
}
void frmSettings::cmdScriptEdit_Click() {
    m_upload->editScript();
}
void frmSettings::cmdScriptDelete_Click() {
    m_upload->deleteScript();
}
void frmSettings::cmdRefAdd_Click() {
    m_reference->addReference();
}
void frmSettings::cmdRefEdit_Click() {
    m_reference->editReference();
}
void frmSettings::cmdRefDelete_Click() {
    m_reference->deleteReference();
}

void frmSettings::cmdOK_Click() {
    // The check runs before any page saves, and returning leaves the dialog open with settings
    // untouched.
    if (!m_sensor->passwordsMatch()) {
        m_app.prompter().message("Passwords do not match", "Error", MsgIcon::Critical, MsgButtons::OK);
        return;
    }
    AppSettings copy = m_app.settings;
    bool complete = true;
    // Pages save in array order into the copy, and saving stops at the first page that returns
    // false.
    for (SettingsPage* page : m_pages)
        if (!(complete = page->save(copy))) break;
    // The copy is stored even when saving stopped early, holding the changes of the pages saved
    // before that point.
    m_app.settings = std::move(copy);
    // A copy that stopped early brings back no tab.
    if (complete && onAcidTab) onAcidTab();
    accept();
}

} // namespace bw
