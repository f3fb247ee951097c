/*
 * Builds the pages of the Settings window, each binding its controls to AppSettings fields through
 * PageBuilder and record(). load() first runs loadRest for what no bound control holds, then
 * points record() at a local copy while the builder fills the controls. save() points record() at
 * the caller's record, lets the builder store, and runs saveRest only when storing succeeded.
 * Lists of versions, upload files, scripts and references live in list widgets, are edited through
 * small dialogs, and are rewritten whole on save. The helpers in the anonymous namespace build
 * those lists, their button rows and frames, and the click logging.
 */
#include "app/pageSettings.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/EventLog.h"
#include "app/frmCustomScript.h"
#include "ui/UiUtil.h"
#include "update/frmUpdateLoc.h"

namespace bw {

namespace {

// A flat table: without root decoration the rows show no expand markers, and focus covers both
// columns.
QTreeWidget* TwoColumns(const char* name, const QString& a, const QString& b) {
    auto* t = Named(new QTreeWidget, name);
    t->setColumnCount(2);
    t->setHeaderLabels({a, b});
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setAllColumnsShowFocus(true);
    return t;
}

// One button: its object name, its Latin-1 caption, and what a click runs.
struct ButtonRow {
    const char* name;
    const char* caption;
    std::function<void()> clicked;
};

// The buttons of a list: in a row, right-aligned (below the list), or in a column (beside it).
QWidget* Buttons(std::initializer_list<ButtonRow> rows, Qt::Orientation orientation) {
    auto* holder = new QWidget;
    // The cast gives both arms of the conditional one type, QBoxLayout*.
    QBoxLayout* lay = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(holder))
                                                    : new QVBoxLayout(holder);
    lay->setContentsMargins(0, 0, 0, 0);
    // The leading stretch pushes a row of buttons to the right; in a column, the trailing stretch
    // below keeps them at the top.
    if (orientation == Qt::Horizontal) lay->addStretch(1);
    for (const ButtonRow& r : rows) {
        auto* b = Named(new QPushButton(QString::fromLatin1(r.caption)), r.name);
        // The button is the connection's context, so the functor is dropped together with the
        // button.
        QObject::connect(b, &QPushButton::clicked, b, r.clicked);
        lay->addWidget(b);
    }
    if (orientation == Qt::Vertical) lay->addStretch(1);
    return holder;
}

// A titled frame holding a list with its buttons in a column beside it.
QGroupBox* ListFrame(const QString& caption, QWidget* list, QWidget* buttons) {
    auto* box = new QGroupBox(caption);
    auto* lay = new QHBoxLayout(box);
    lay->addWidget(list, 1);
    lay->addWidget(buttons);
    return box;
}

// Logs each click of a check box as a verbose information entry.
void LogClicks(EventLog& log, QCheckBox* box, std::string on, std::string off) {
    // The log is captured by reference, so it must outlive the check box; the two texts are moved
    // into the lambda.
    QObject::connect(box, &QCheckBox::clicked, box, [&log, box, on = std::move(on), off = std::move(off)] {
        log.info(box->isChecked() ? on : off, true);
    });
}

void DeleteCurrent(QTreeWidget* list) {
    // Deleting an item takes it out of its tree; with no current item this deletes a null pointer,
    // which does nothing.
    delete list->currentItem();
}

// Puts a (name, value) row into a two-column list: into the row being edited, or as a new last
// row; either way it becomes the selected one.
void PutRow(QTreeWidget* list, QTreeWidgetItem* edited, const QString& name, const QString& value) {
    // A new item made with the list as parent is appended as its last top-level row.
    if (!edited) edited = new QTreeWidgetItem(list);
    edited->setText(0, name);
    edited->setText(1, value);
    list->setCurrentItem(edited);
}

// Opens the name-and-value dialog on a new row or on the selected one.
void OpenNameValue(QTreeWidget* list, const QString& caption, const QString& label, bool edit) {
    QTreeWidgetItem* current = edit ? list->currentItem() : nullptr;
    // Edit with nothing selected opens no dialog.
    if (edit && !current) return;
    // A new row starts the dialog with an empty name and value; an edited one starts with its two
    // columns.
    frmCustomScript dlg(caption, label, list->window(), current ? current->text(0) : QString(),
                        current ? current->text(1) : QString());
    // Nothing changes unless the dialog is accepted.
    if (dlg.exec() == QDialog::Accepted) PutRow(list, current, dlg.name(), dlg.value());
}

} // namespace

SettingsPage::SettingsPage(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), m_b(this, 1, PageBuilder::Binding::OnStore) {}

// loadRest runs before the bound controls are filled; VersionPage depends on this to put its
// default's choices in before the default's text is shown.
void SettingsPage::load(const AppSettings& s) {
    loadRest(s);
    // The bound controls read through record(); filling only reads, from a copy.
    AppSettings shown = s;
    m_record = &shown;
    m_b.fill();
    m_record = nullptr;
}

// The controls write straight into the caller's record. If store() gives false, saveRest is
// skipped, so the lists and derived values keep their old contents and the false tells the caller
// to stop.
bool SettingsPage::save(AppSettings& s) {
    m_record = &s;
    const bool stored = m_b.store();
    m_record = nullptr;
    if (stored) saveRest(s);
    return stored;
}

// ---- Default Settings

RuleHeaderPage::RuleHeaderPage(QWidget* parent)
    : SettingsPage(QStringLiteral("Default Signature Settings"), parent) {
    m_b.pick("cmbAction", QStringLiteral("Action"), {"log", "alert", "pass", "activate", "dynamic"},
             field(&AppSettings::Action));
    m_b.pick("cmbProto", QStringLiteral("Protocol"), {"tcp", "udp", "icmp", "ip", "arp"},
             field(&AppSettings::Proto));
    m_b.text("txtIP1", QStringLiteral("IP/Mask"), field(&AppSettings::IP1));
    m_b.text("txtPort1", QStringLiteral("Port"), field(&AppSettings::IP1Port));
    m_b.pick("cmbDir", QStringLiteral("Direction"), {"<>", "->"}, field(&AppSettings::Direction));
    m_b.text("txtIP2", QStringLiteral("IP/Mask"), field(&AppSettings::IP2));
    m_b.text("txtPort2", QStringLiteral("Port"), field(&AppSettings::IP2Port));
    m_b.stretch();
}

// ---- Version Info

VersionPage::VersionPage(QWidget* parent) : SettingsPage(QStringLiteral("IDS Version Info"), parent) {
    // The default's choice starts with no items; loadRest and the focus-in refresh supply them.
    m_cmbVerDefault =
        m_b.choice("cmbVerDefault", QStringLiteral("Default Version:"), {}, field(&AppSettings::DefaultIDS));
    m_cmbVerDefault->installEventFilter(this);
    m_lvSnortVer = m_b.add(
        TwoColumns("lvSnortVer", QStringLiteral("IDS Version"), QStringLiteral("Update Location")), {}, true);
    // Add, Edit and Delete sit right-aligned below the versions list.
    m_b.add(Buttons({{"cmdVerAdd", "Add", [this] { addVersion(); }},
                     {"cmdVerEdit", "Edit", [this] { editVersion(); }},
                     {"cmdVerDelete", "Delete", [this] { deleteVersion(); }}},
                    Qt::Horizontal));
    // The code is put into the locations only when they are fetched, so it is typed once, here.
    QLineEdit* code = m_b.text("txtOinkcode", QStringLiteral("Oinkcode:"), field(&AppSettings::Oinkcode));
    // Hidden like a password; the bound value is still stored as typed.
    code->setEchoMode(QLineEdit::Password);
    code->setToolTip(QStringLiteral("Replaces <oinkcode here> in the locations when rules are downloaded"));
}

void VersionPage::loadRest(const AppSettings& s) {
    // The default's choices go in first: adding the first item would replace the text shown.
    for (const IdsVersion& v : s.IDSVers) {
        // Rows with an empty name are left out of both the list and the default's choices.
        if (v.Name.empty()) continue;
        new QTreeWidgetItem(m_lvSnortVer, {Q(v.Name), Q(v.Location)});
        m_cmbVerDefault->addItem(Q(v.Name));
    }
}

void VersionPage::saveRest(AppSettings& s) {
    // The versions are rebuilt in row order. Rows with an empty name are written too, and the next
    // load leaves them out.
    s.IDSVers.clear();
    for (int i = 0; i < m_lvSnortVer->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = m_lvSnortVer->topLevelItem(i);
        s.IDSVers.push_back({S(it->text(0)), S(it->text(1))});
    }
    // saveRest runs after store(), so the code typed in the box is already in s and is only
    // trimmed here.
    s.Oinkcode = TrimSpaces(s.Oinkcode);
}

bool VersionPage::eventFilter(QObject* watched, QEvent* e) {
    // The default's choices follow the list as it is edited.
    if (watched == m_cmbVerDefault && e->type() == QEvent::FocusIn) {
        const QString keep = m_cmbVerDefault->currentText();
        m_cmbVerDefault->clear();
        for (int i = 0; i < m_lvSnortVer->topLevelItemCount(); ++i) {
            const QString name = m_lvSnortVer->topLevelItem(i)->text(0);
            if (!name.isEmpty()) m_cmbVerDefault->addItem(name);
        }
        // clear() dropped the text that was shown; it is put back, even if that name is no longer
        // in the list.
        m_cmbVerDefault->setEditText(keep);
    }
    // The event is not consumed: the base result is returned, so the combo box still gets its
    // focus.
    return SettingsPage::eventFilter(watched, e);
}

void VersionPage::openUpdateLoc(bool edit) {
    QTreeWidgetItem* current = edit ? m_lvSnortVer->currentItem() : nullptr;
    if (edit && !current) return;
    // The dialog receives every row's location, including the row being edited.
    QStringList known;
    for (int i = 0; i < m_lvSnortVer->topLevelItemCount(); ++i)
        known << m_lvSnortVer->topLevelItem(i)->text(1);
    frmUpdateLoc dlg(
        known,
        edit ? QStringLiteral("Edit Snort Rules Location") : QStringLiteral("Add Snort Rules Location"),
        window(), current ? current->text(0) : QString(), current ? current->text(1) : QString());
    // An accepted dialog rewrites the edited row, or appends a new one, with its name and
    // location.
    if (dlg.exec() == QDialog::Accepted) PutRow(m_lvSnortVer, current, dlg.name(), dlg.location());
}

void VersionPage::addVersion() {
    openUpdateLoc(false);
}
void VersionPage::editVersion() {
    openUpdateLoc(true);
}
void VersionPage::deleteVersion() {
    DeleteCurrent(m_lvSnortVer);
}

// ---- Sensor Settings

SensorDefaultsPage::SensorDefaultsPage(QWidget* parent)
    : SettingsPage(QStringLiteral("Sensor Settings"), parent) {
    m_b.frame(nullptr, QStringLiteral("Default Sensor Settings"));
    m_b.text("txtUsername", QStringLiteral("Username:"), field(&AppSettings::User));
    m_txtPassword = m_b.text("txtPassword", QStringLiteral("Password:"), field(&AppSettings::Pass));
    m_txtPassword->setEchoMode(QLineEdit::Password);
    // The confirm box is not bound: loadRest fills it and passwordsMatch compares it, but it is
    // never stored.
    m_txtPassword2 = m_b.add(Named(new QLineEdit, "txtPassword2"), QStringLiteral("Password(Confirm):"));
    m_txtPassword2->setEchoMode(QLineEdit::Password);
    m_b.text("txtDir", QStringLiteral("Upload Directory:"), field(&AppSettings::Dir));
    // A port that is not a number ends the copy here.
    m_txtPort = m_b.integer("txtPort", QStringLiteral("Port:"), field(&AppSettings::Port));
    m_cmbftpProto = m_b.pick("cmbftpProto", QStringLiteral("Upload Protocol:"), {"ftp", "scp"},
                             field(&AppSettings::FTPProto));
    // "FTP" 1 keeps the sensors' passwords in the settings file; anything else shows as clear.
    m_chkFTP = m_b.check(
        "chkFTP", QStringLiteral("Save Password using Encryption?"), [this] { return record().FTP == 1; },
        [this](bool on) { record().FTP = on ? 1 : 0; });
    // The two password boxes are enabled by the encryption check box.
    m_b.enableWith(m_chkFTP, {m_txtPassword, m_txtPassword2});
    m_b.endFrame();
    m_b.stretch();
    connect(m_chkFTP, &QCheckBox::clicked, this, &SensorDefaultsPage::encryptionClicked);
    // QComboBox::activated fires only on the user's pick, so loading a saved protocol leaves the
    // saved port untouched.
    connect(m_cmbftpProto, &QComboBox::activated, this, &SensorDefaultsPage::protocolPicked);
}

void SensorDefaultsPage::loadRest(const AppSettings& s) {
    // The confirm box starts equal to the stored password, so an untouched page passes
    // passwordsMatch.
    m_txtPassword2->setText(Q(s.Pass));
}

bool SensorDefaultsPage::passwordsMatch() const {
    // An exact text comparison; two empty boxes match.
    return m_txtPassword->text() == m_txtPassword2->text();
}

void SensorDefaultsPage::encryptionClicked() {
    const bool on = m_chkFTP->isChecked();
    for (QLineEdit* b : {m_txtPassword, m_txtPassword2}) {
        b->setEnabled(on);
        // Clearing the check box empties both boxes, so they still match and an empty password is
        // stored.
        if (!on) b->clear();
    }
}

void SensorDefaultsPage::protocolPicked() {
    // "scp" gives 22; any other text, including "ftp", gives 21.
    m_txtPort->setText(m_cmbftpProto->currentText() == QLatin1String("scp") ? QStringLiteral("22")
                                                                            : QStringLiteral("21"));
}

// ---- Upload Settings

UploadPage::UploadPage(QWidget* parent) : SettingsPage(QStringLiteral("Upload Settings"), parent) {
    m_lvUpload = Named(new QListWidget, "lvUpload");
    m_b.add(ListFrame(QStringLiteral("Files to Upload when updating Policy:"), m_lvUpload,
                      Buttons({{"cmdUploadAdd", "Add", [this] { addFile(); }},
                               {"cmdUploadDelete", "Delete", [this] { deleteFile(); }}},
                              Qt::Vertical)),
            {}, true);
    m_lvScripts = TwoColumns("lvScripts", QStringLiteral("Name"), QStringLiteral("Command"));
    m_b.add(ListFrame(QStringLiteral("Custom Upload Scripts"), m_lvScripts,
                      Buttons({{"cmdScriptAdd", "Add", [this] { addScript(); }},
                               {"cmdScriptEdit", "Edit", [this] { editScript(); }},
                               {"cmdScriptDelete", "Delete", [this] { deleteScript(); }}},
                              Qt::Vertical)),
            {}, true);
}

void UploadPage::loadRest(const AppSettings& s) {
    // Entries blank after trimming are dropped, including the one blank entry saveRest keeps for
    // an empty list.
    for (const std::string& f : s.Files)
        if (!TrimSpaces(f).empty()) {
            auto* it = new QListWidgetItem(Q(f), m_lvUpload);
            // Each file row can be edited in place in the list.
            it->setFlags(it->flags() | Qt::ItemIsEditable);
        }
    // A script is shown only when both its name and its command are not blank.
    for (const UploadScript& sc : s.Scripts)
        if (!TrimSpaces(sc.ScriptName).empty() && !TrimSpaces(sc.ScriptCmd).empty())
            new QTreeWidgetItem(m_lvScripts, {Q(sc.ScriptName), Q(sc.ScriptCmd)});
}

void UploadPage::saveRest(AppSettings& s) {
    // An empty list is kept as one blank entry, which the settings file leaves out.
    s.Files.clear();
    for (int i = 0; i < m_lvUpload->count(); ++i)
        s.Files.push_back(S(m_lvUpload->item(i)->text()));
    if (s.Files.empty()) s.Files.emplace_back();
    s.Scripts.clear();
    for (int i = 0; i < m_lvScripts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = m_lvScripts->topLevelItem(i);
        s.Scripts.push_back({S(it->text(0)), S(it->text(1))});
    }
    // Likewise an empty scripts list is stored as one default-built entry.
    if (s.Scripts.empty()) s.Scripts.emplace_back();
}

void UploadPage::addFile() {
    // A new file row starts as a placeholder text and becomes the selected row.
    auto* it = new QListWidgetItem(QStringLiteral("<upload file>"), m_lvUpload);
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    m_lvUpload->setCurrentItem(it);
    // The in-place editor opens only while the window is shown; otherwise the row is just added.
    if (window()->isVisible()) m_lvUpload->editItem(it);
}
void UploadPage::deleteFile() {
    delete m_lvUpload->currentItem();
}
void UploadPage::addScript() {
    OpenNameValue(m_lvScripts, QStringLiteral("Add Custom Script"), QStringLiteral("Command"), false);
}
void UploadPage::editScript() {
    // Editing needs a row and a selection; otherwise no dialog opens.
    if (m_lvScripts->topLevelItemCount() == 0 || !m_lvScripts->currentItem()) return;
    OpenNameValue(m_lvScripts, QStringLiteral("Edit Custom Script"), QStringLiteral("Command"), true);
}
void UploadPage::deleteScript() {
    // With rows present, the current one is deleted; if none is selected, nothing happens.
    if (m_lvScripts->topLevelItemCount() > 0) DeleteCurrent(m_lvScripts);
}

// ---- Policy Editor Settings

EditorOptionsPage::EditorOptionsPage(EventLog& log, QWidget* parent)
    : SettingsPage(QStringLiteral("Policy Editor Settings"), parent) {
    const std::string setting = "Policy Editor Setting: ";
    struct Row {
        const char* name;
        const char* caption;
        bool AppSettings::*field;
        const char* logged = nullptr; // the setting as the log names it, when not its caption
    };
    // Each row makes a bound check box whose clicks are logged.
    static const Row rows[] = {
        {"chkSIDREV", "Ability to Modify Snort ID and Revision", &AppSettings::SidRev},
        {"chkMergeClass", "Prompt when merging in new Classifications", &AppSettings::MergeClass},
        {"chkPolUpdates", "Check for Policy updates when loading Policy", &AppSettings::chkPolUpdates,
         "Check for Policy Updates when loading Policy"},
    };
    for (const Row& r : rows) {
        QCheckBox* box = m_b.check(r.name, QString::fromLatin1(r.caption), field(r.field));
        // The log names the setting by its logged text when given, else by its caption, e.g.
        // "Policy Editor Setting: Prompt when merging in new Classifications is Enabled".
        const std::string what = setting + (r.logged ? r.logged : r.caption);
        LogClicks(log, box, what + " is Enabled", what + " is Disabled");
    }
    // The tooltips setting stays bound, so it is still loaded and stored, but its box is hidden.
    m_b.check("chkPolEditToolTips", QStringLiteral("Enable Tools Tips"), field(&AppSettings::ToolTips))
        ->setVisible(false);
    m_b.stretch();
}

// ---- Policy Manager Settings

ManagerPage::ManagerPage(EventLog& log, QWidget* parent)
    : SettingsPage(QStringLiteral("Policy Manager Settings"), parent) {
    // The logged texts differ from the captions in their words, e.g. "Minimise" and "System Tray".
    LogClicks(log,
              m_b.check("chkNewBrackwell", QStringLiteral("Check for New versions of Brackwell on Startup"),
                        field(&AppSettings::chkNewRev)),
              "Enabled Check for New Versions of Brackwell on Startup",
              "Disabled Check for New Versions of Brackwell on Startup");
    LogClicks(log,
              m_b.check("chkMinSystray", QStringLiteral("Minimize Brackwell in Systray"),
                        field(&AppSettings::chkMinSystray)),
              "Enabled Minimise Brackwell in System Tray", "Disabled Minimise Brackwell in System Tray");
    // Editable, but only exactly "Windows" gives CR LF.
    m_cmbFileFormat = Named(new QComboBox, "cmbFileFormat");
    // The order matters: loadRest picks index 0 for CRLF and 1 for anything else.
    m_cmbFileFormat->addItems({"Windows", "Unix"});
    m_cmbFileFormat->setEditable(true);
    // Not bound: loadRest and saveRest translate it to and from the line ending.
    m_b.add(m_cmbFileFormat, QStringLiteral("Policy Format"));
    m_b.choiceIndex("cmbLogLocal", QStringLiteral("Local Logging"), {"Disabled", "Basic", "Verbose"},
                    field(&AppSettings::LogLocal));
    m_b.choiceIndex("cmbLogNT", QStringLiteral("NT Event Log"), {"Disabled", "Basic"},
                    field(&AppSettings::LogNT));
    // Kept between 0 and 999.
    m_b.spin("txtHistoryKeep", QStringLiteral("Policy snapshots kept:"), field(&AppSettings::HistoryKeep), 0,
             999)
        ->setToolTip(QStringLiteral("Earlier files of a policy kept in its folder's history; 0 keeps none"));

    m_b.note(QStringLiteral("Snort EXE used for Testing:"));
    auto* row = new QWidget;
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    // The path box is bound through bind() and laid out by hand in a row with Browse.
    m_txtSnortEXE = m_b.bind(Named(new QLineEdit, "txtSnortEXE"), field(&AppSettings::SnortEXELoc));
    auto* cmdBrowse = Named(new QPushButton(QStringLiteral("Browse")), "cmdBrowse");
    lay->addWidget(m_txtSnortEXE, 1);
    lay->addWidget(cmdBrowse);
    m_b.add(row);
    connect(cmdBrowse, &QPushButton::clicked, this, &ManagerPage::browseClicked);

    m_b.note(QStringLiteral("Acid/Base URL"));
    m_b.text("txtURL", {}, field(&AppSettings::AcidURL))
        ->setToolTip(QStringLiteral("If using Acid, Put the acid url in this box"));
    m_b.stretch();
}

void ManagerPage::loadRest(const AppSettings& s) {
    // CRLF shows as "Windows"; every other line ending shows as "Unix".
    m_cmbFileFormat->setCurrentIndex(s.FileFormat == LineEnding::CRLF ? 0 : 1);
}

void ManagerPage::saveRest(AppSettings& s) {
    // The text is compared exactly, so a typed "windows" or "Win" saves LF.
    s.FileFormat =
        m_cmbFileFormat->currentText() == QLatin1String("Windows") ? LineEnding::CRLF : LineEnding::LF;
    // An empty box is no address; "http://" alone would show an empty events page.
    const std::string url = TrimSpaces(s.AcidURL);
    s.AcidURL = !IsWebAddress(url) ? std::string() : url.rfind("http", 0) == 0 ? url : "http://" + url;
}

void ManagerPage::browseClicked() {
    // Without a browse function, or when it returns an empty text, the path box keeps its text.
    const QString f = browse ? browse() : QString();
    if (!f.isEmpty()) m_txtSnortEXE->setText(f);
}

// ---- Reference Settings

ReferencePage::ReferencePage(QWidget* parent) : SettingsPage(QStringLiteral("Reference Settings"), parent) {
    m_lvRef = m_b.add(TwoColumns("lvRef", QStringLiteral("Type"), QStringLiteral("Base URL")), {}, true);
    m_b.add(Buttons({{"cmdRefAdd", "Add", [this] { addReference(); }},
                     {"cmdRefEdit", "Edit", [this] { editReference(); }},
                     {"cmdRefDelete", "Delete", [this] { deleteReference(); }}},
                    Qt::Horizontal));
}

void ReferencePage::loadRest(const AppSettings& s) {
    // A row is shown when either its type or its address is not blank.
    for (const ReferenceType& r : s.RefTypes)
        if (!TrimSpaces(r.Type).empty() || !TrimSpaces(r.URL).empty())
            new QTreeWidgetItem(m_lvRef, {Q(r.Type), Q(r.URL)});
}

void ReferencePage::saveRest(AppSettings& s) {
    // A row without both parts keeps its position as an empty entry.
    const int refs = m_lvRef->topLevelItemCount();
    // One empty entry per row, and at least one: three rows with the second missing its address
    // give [full, empty, full]; no rows give a single empty entry.
    s.RefTypes.assign(static_cast<size_t>(std::max(1, refs)), ReferenceType{});
    for (int i = 0; i < refs; ++i) {
        const QTreeWidgetItem* it = m_lvRef->topLevelItem(i);
        // The check trims, but the stored texts are the rows' untrimmed texts.
        if (!TrimSpacesQ(it->text(0)).empty() && !TrimSpacesQ(it->text(1)).empty())
            s.RefTypes[static_cast<size_t>(i)] = {S(it->text(0)), S(it->text(1))};
    }
}

void ReferencePage::addReference() {
    OpenNameValue(m_lvRef, QStringLiteral("Add Reference"), QStringLiteral("Base URL"), false);
}
void ReferencePage::editReference() {
    // Editing needs a row and a selection; otherwise no dialog opens.
    if (m_lvRef->topLevelItemCount() == 0 || !m_lvRef->currentItem()) return;
    OpenNameValue(m_lvRef, QStringLiteral("Edit Reference"), QStringLiteral("Base URL"), true);
}
void ReferencePage::deleteReference() {
    // With rows present, the current one is deleted; if none is selected, nothing happens.
    if (m_lvRef->topLevelItemCount() > 0) DeleteCurrent(m_lvRef);
}

// ---- External Applications

ExternalAppsPage::ExternalAppsPage(QWidget* parent)
    : SettingsPage(QStringLiteral("External Applications"), parent) {
    struct Client {
        const char* frame;
        const char* name;
        const char* caption;
        std::string AppSettings::*field;
    };
    // Each client gets its own titled frame with one bound box; only Putty's box has a caption.
    static const Client clients[] = {
        {"Putty", "txtCLIPutty", "Options", &AppSettings::PuttyCLI},
        {"TerraTerm", "txtCLIttssh", "", &AppSettings::TerraTermCLI},
        {"SecureCRT", "txtCLIscrt", "", &AppSettings::SecureCRTCLI},
    };
    for (const Client& c : clients) {
        // Each client's frame gets tighter inner margins than the default.
        m_b.frame(nullptr, QString::fromLatin1(c.frame))->layout()->setContentsMargins(6, 2, 6, 4);
        m_b.text(c.name, QString::fromLatin1(c.caption), field(c.field));
    }
    // One endFrame follows the loop; the vcp boxes below it get no frame.
    m_b.endFrame();
    // The captions above their boxes.
    m_b.note(QStringLiteral("VCP Location and filename"));
    m_b.text("txtCLIvcp", {}, field(&AppSettings::VcpCLI));
    m_b.note(QStringLiteral("VCP Command Line Options"));
    m_b.text("txtCLIvcpOptions", {}, field(&AppSettings::VcpOptions));
    m_b.stretch();
}

} // namespace bw
