#include "app/frmSettings.h"

#include <charconv>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/frmCustomScript.h"
#include "platform/Prompter.h"
#include "ui/UiUtil.h"
#include "update/frmUpdateLoc.h"

namespace bw {

namespace {

const char* const kNodes[] = {"Default Settings",   "Version Info",           "Sensor Settings",
                              "Upload Settings",    "Policy Editor Settings", "Policy Manager Settings",
                              "Reference Settings", "External Applications"};

QComboBox* PickList(QWidget* parent, const char* name, const QStringList& items, bool editable = false) {
    auto* c = Named(new QComboBox(parent), name);
    c->addItems(items);
    c->setEditable(editable);
    return c;
}

QTreeWidget* TwoColumns(QWidget* parent, const char* name, const QString& a, const QString& b) {
    auto* t = Named(new QTreeWidget(parent), name);
    t->setColumnCount(2);
    t->setHeaderLabels({a, b});
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setAllColumnsShowFocus(true);
    return t;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QPushButton(caption, parent), name);
}

// The page frame: a caption above the page's controls.
QGroupBox* Page(QWidget* parent, const QString& caption) {
    auto* g = new QGroupBox(caption, parent);
    return g;
}

void SetPicked(QComboBox* c, const std::string& value) {
    const int i = c->findText(Q(value));
    if (i >= 0)
        c->setCurrentIndex(i);
    else if (c->isEditable())
        c->setEditText(Q(value));
    else if (!value.empty()) {
        c->addItem(Q(value));
        c->setCurrentIndex(c->count() - 1);
    } else {
        c->setCurrentIndex(-1);
    }
}

// The port box's text as an integer; nullopt when it is not a number.
std::optional<int> ParsePort(const QString& text) {
    const std::string t = TrimSpacesQ(text);
    int n = 0;
    const char* b = t.data();
    const char* e = t.data() + t.size();
    if (b != e && *b == '+') ++b;
    const auto [end, ec] = std::from_chars(b, e, n);
    if (t.empty() || ec != std::errc() || end != e) return std::nullopt;
    return n;
}

void DeleteCurrent(QTreeWidget* list) {
    if (QTreeWidgetItem* it = list->currentItem()) delete it;
}

} // namespace

frmSettings::frmSettings(App& app, QWidget* parent) : QDialog(parent), m_app(app) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    auto* lay = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_tree = Named(new QTreeWidget(this), "tvSettings");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    for (const char* n : kNodes)
        new QTreeWidgetItem(m_tree, {QString::fromLatin1(n)});
    left->addWidget(m_tree, 1);
    auto* ok = Button(this, "cmdOK", QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = Button(this, "cmdCancel", QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    left->addLayout(buttons);
    lay->addLayout(left);
    // Wide enough for the longest node caption in the font in use.
    m_tree->setFixedWidth(
        std::max(Twips(2000), static_cast<QAbstractItemView*>(m_tree)->sizeHintForColumn(0) +
                                  2 * m_tree->frameWidth() + 8));

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildDefaultPage());
    m_pages->addWidget(buildVersionPage());
    m_pages->addWidget(buildSensorPage());
    m_pages->addWidget(buildUploadPage());
    m_pages->addWidget(buildEditorPage());
    m_pages->addWidget(buildManagerPage());
    m_pages->addWidget(buildReferencePage());
    m_pages->addWidget(buildExternalPage());
    m_pages->setMinimumSize(Twips(4935), Twips(4215));
    lay->addWidget(m_pages, 1);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
        if (it) m_pages->setCurrentIndex(m_tree->indexOfTopLevelItem(it));
    });
    connect(ok, &QPushButton::clicked, this, &frmSettings::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    browseSnortExe = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Browse for Snort EXE"),
                                            QStringLiteral("snort"),
                                            QStringLiteral("Snort.snort (snort *.exe);;All Files (*)"));
    };
    fill();
    showPage(QStringLiteral("Default Settings"));
    resize(Twips(7380), Twips(5550));
    setFixedSize(size().expandedTo(minimumSizeHint()));
    CenterOnScreen(this);
}

QWidget* frmSettings::buildDefaultPage() {
    auto* g = Page(this, QStringLiteral("Default Signature Settings"));
    auto* f = new QFormLayout(g);
    m_cmbAction = PickList(g, "cmbAction", {"log", "alert", "pass", "activate", "dynamic"});
    m_cmbProto = PickList(g, "cmbProto", {"tcp", "udp", "icmp", "ip", "arp"});
    m_txtIP1 = Named(new QLineEdit(g), "txtIP1");
    m_txtPort1 = Named(new QLineEdit(g), "txtPort1");
    m_cmbDir = PickList(g, "cmbDir", {"<>", "->"});
    m_txtIP2 = Named(new QLineEdit(g), "txtIP2");
    m_txtPort2 = Named(new QLineEdit(g), "txtPort2");
    f->addRow(QStringLiteral("Action"), m_cmbAction);
    f->addRow(QStringLiteral("Protocol"), m_cmbProto);
    f->addRow(QStringLiteral("IP/Mask"), m_txtIP1);
    f->addRow(QStringLiteral("Port"), m_txtPort1);
    f->addRow(QStringLiteral("Direction"), m_cmbDir);
    f->addRow(QStringLiteral("IP/Mask"), m_txtIP2);
    f->addRow(QStringLiteral("Port"), m_txtPort2);
    return g;
}

QWidget* frmSettings::buildVersionPage() {
    auto* g = Page(this, QStringLiteral("IDS Version Info"));
    auto* v = new QVBoxLayout(g);
    auto* f = new QFormLayout;
    m_cmbVerDefault = PickList(g, "cmbVerDefault", {}, true);
    m_cmbVerDefault->installEventFilter(this);
    f->addRow(QStringLiteral("Default Version:"), m_cmbVerDefault);
    v->addLayout(f);
    m_lvSnortVer =
        TwoColumns(g, "lvSnortVer", QStringLiteral("IDS Version"), QStringLiteral("Update Location"));
    v->addWidget(m_lvSnortVer, 1);
    auto* row = new QHBoxLayout;
    auto* add = Button(g, "cmdVerAdd", QStringLiteral("Add"));
    auto* edit = Button(g, "cmdVerEdit", QStringLiteral("Edit"));
    auto* del = Button(g, "cmdVerDelete", QStringLiteral("Delete"));
    row->addStretch(1);
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(del);
    v->addLayout(row);
    // The code is put into the locations only when they are fetched, so it is typed once, here.
    auto* code = new QFormLayout;
    m_txtOinkcode = Named(new QLineEdit(g), "txtOinkcode");
    m_txtOinkcode->setEchoMode(QLineEdit::Password);
    m_txtOinkcode->setToolTip(
        QStringLiteral("Replaces <oinkcode here> in the locations when rules are downloaded"));
    code->addRow(QStringLiteral("Oinkcode:"), m_txtOinkcode);
    v->addLayout(code);
    connect(add, &QPushButton::clicked, this, &frmSettings::cmdVerAdd_Click);
    connect(edit, &QPushButton::clicked, this, &frmSettings::cmdVerEdit_Click);
    connect(del, &QPushButton::clicked, this, &frmSettings::cmdVerDelete_Click);
    return g;
}

QWidget* frmSettings::buildSensorPage() {
    auto* g = Page(this, QStringLiteral("Sensor Settings"));
    auto* v = new QVBoxLayout(g);
    auto* inner = new QGroupBox(QStringLiteral("Default Sensor Settings"), g);
    auto* f = new QFormLayout(inner);
    m_txtUsername = Named(new QLineEdit(inner), "txtUsername");
    m_txtPassword = Named(new QLineEdit(inner), "txtPassword");
    m_txtPassword->setEchoMode(QLineEdit::Password);
    m_txtPassword2 = Named(new QLineEdit(inner), "txtPassword2");
    m_txtPassword2->setEchoMode(QLineEdit::Password);
    m_txtDir = Named(new QLineEdit(inner), "txtDir");
    m_txtPort = Named(new QLineEdit(inner), "txtPort");
    m_cmbftpProto = PickList(inner, "cmbftpProto", {"ftp", "scp"});
    m_chkFTP = Named(new QCheckBox(QStringLiteral("Save Password using Encryption?"), inner), "chkFTP");
    f->addRow(QStringLiteral("Username:"), m_txtUsername);
    f->addRow(QStringLiteral("Password:"), m_txtPassword);
    f->addRow(QStringLiteral("Password(Confirm):"), m_txtPassword2);
    f->addRow(QStringLiteral("Upload Directory:"), m_txtDir);
    f->addRow(QStringLiteral("Port:"), m_txtPort);
    f->addRow(QStringLiteral("Upload Protocol:"), m_cmbftpProto);
    f->addRow(m_chkFTP);
    v->addWidget(inner);
    v->addStretch(1);
    connect(m_chkFTP, &QCheckBox::clicked, this, &frmSettings::chkFTP_Click);
    connect(m_cmbftpProto, &QComboBox::activated, this, &frmSettings::cmbftpProto_Click);
    return g;
}

QWidget* frmSettings::buildUploadPage() {
    auto* g = Page(this, QStringLiteral("Upload Settings"));
    auto* v = new QVBoxLayout(g);
    auto* files = new QGroupBox(QStringLiteral("Files to Upload when updating Policy:"), g);
    auto* fl = new QHBoxLayout(files);
    m_lvUpload = Named(new QListWidget(files), "lvUpload");
    fl->addWidget(m_lvUpload, 1);
    auto* fb = new QVBoxLayout;
    auto* fadd = Button(files, "cmdUploadAdd", QStringLiteral("Add"));
    auto* fdel = Button(files, "cmdUploadDelete", QStringLiteral("Delete"));
    fb->addWidget(fadd);
    fb->addWidget(fdel);
    fb->addStretch(1);
    fl->addLayout(fb);
    v->addWidget(files, 1);
    auto* scripts = new QGroupBox(QStringLiteral("Custom Upload Scripts"), g);
    auto* sl = new QHBoxLayout(scripts);
    m_lvScripts = TwoColumns(scripts, "lvScripts", QStringLiteral("Name"), QStringLiteral("Command"));
    sl->addWidget(m_lvScripts, 1);
    auto* sb = new QVBoxLayout;
    auto* sadd = Button(scripts, "cmdScriptAdd", QStringLiteral("Add"));
    auto* sedit = Button(scripts, "cmdScriptEdit", QStringLiteral("Edit"));
    auto* sdel = Button(scripts, "cmdScriptDelete", QStringLiteral("Delete"));
    sb->addWidget(sadd);
    sb->addWidget(sedit);
    sb->addWidget(sdel);
    sb->addStretch(1);
    sl->addLayout(sb);
    v->addWidget(scripts, 1);
    connect(fadd, &QPushButton::clicked, this, &frmSettings::cmdUploadAdd_Click);
    connect(fdel, &QPushButton::clicked, this, &frmSettings::cmdUploadDelete_Click);
    connect(sadd, &QPushButton::clicked, this, &frmSettings::cmdScriptAdd_Click);
    connect(sedit, &QPushButton::clicked, this, &frmSettings::cmdScriptEdit_Click);
    connect(sdel, &QPushButton::clicked, this, &frmSettings::cmdScriptDelete_Click);
    return g;
}

QWidget* frmSettings::buildEditorPage() {
    auto* g = Page(this, QStringLiteral("Policy Editor Settings"));
    auto* v = new QVBoxLayout(g);
    m_chkSIDREV =
        Named(new QCheckBox(QStringLiteral("Ability to Modify Snort ID and Revision"), g), "chkSIDREV");
    m_chkMergeClass = Named(new QCheckBox(QStringLiteral("Prompt when merging in new Classifications"), g),
                            "chkMergeClass");
    m_chkPolUpdates = Named(new QCheckBox(QStringLiteral("Check for Policy updates when loading Policy"), g),
                            "chkPolUpdates");
    m_chkPolEditToolTips = Named(new QCheckBox(QStringLiteral("Enable Tools Tips"), g), "chkPolEditToolTips");
    m_chkPolEditToolTips->setVisible(false);
    v->addWidget(m_chkSIDREV);
    v->addWidget(m_chkMergeClass);
    v->addWidget(m_chkPolUpdates);
    v->addWidget(m_chkPolEditToolTips);
    v->addStretch(1);
    connect(m_chkSIDREV, &QCheckBox::clicked, this, [this] {
        logCheck(m_chkSIDREV, "Policy Editor Setting: Ability to Modify Snort ID and Revision is Enabled",
                 "Policy Editor Setting: Ability to Modify Snort ID and Revision is Disabled");
    });
    connect(m_chkMergeClass, &QCheckBox::clicked, this, [this] {
        logCheck(m_chkMergeClass,
                 "Policy Editor Setting: Prompt when merging in new Classifications is Enabled",
                 "Policy Editor Setting: Prompt when merging in new Classifications is Disabled");
    });
    connect(m_chkPolUpdates, &QCheckBox::clicked, this, [this] {
        logCheck(m_chkPolUpdates,
                 "Policy Editor Setting: Check for Policy Updates when loading Policy is Enabled",
                 "Policy Editor Setting: Check for Policy Updates when loading Policy is Disabled");
    });
    return g;
}

QWidget* frmSettings::buildManagerPage() {
    auto* g = Page(this, QStringLiteral("Policy Manager Settings"));
    auto* v = new QVBoxLayout(g);
    m_chkNewBrackwell =
        Named(new QCheckBox(QStringLiteral("Check for New versions of Brackwell on Startup"), g),
              "chkNewBrackwell");
    m_chkMinSystray =
        Named(new QCheckBox(QStringLiteral("Minimize Brackwell in Systray"), g), "chkMinSystray");
    v->addWidget(m_chkNewBrackwell);
    v->addWidget(m_chkMinSystray);
    auto* f = new QFormLayout;
    m_cmbFileFormat = PickList(g, "cmbFileFormat", {"Windows", "Unix"}, true);
    m_cmbLogLocal = PickList(g, "cmbLogLocal", {"Disabled", "Basic", "Verbose"});
    m_cmbLogNT = PickList(g, "cmbLogNT", {"Disabled", "Basic"});
    f->addRow(QStringLiteral("Policy Format"), m_cmbFileFormat);
    f->addRow(QStringLiteral("Local Logging"), m_cmbLogLocal);
    f->addRow(QStringLiteral("NT Event Log"), m_cmbLogNT);
    v->addLayout(f);
    v->addWidget(new QLabel(QStringLiteral("Snort EXE used for Testing:"), g));
    auto* row = new QHBoxLayout;
    m_txtSnortEXE = Named(new QLineEdit(g), "txtSnortEXE");
    auto* browse = Button(g, "cmdBrowse", QStringLiteral("Browse"));
    row->addWidget(m_txtSnortEXE, 1);
    row->addWidget(browse);
    v->addLayout(row);
    v->addWidget(new QLabel(QStringLiteral("Acid/Base URL"), g));
    m_txtURL = Named(new QLineEdit(g), "txtURL");
    m_txtURL->setToolTip(QStringLiteral("If using Acid, Put the acid url in this box"));
    v->addWidget(m_txtURL);
    v->addStretch(1);
    connect(browse, &QPushButton::clicked, this, &frmSettings::cmdBrowse_Click);
    connect(m_chkNewBrackwell, &QCheckBox::clicked, this, [this] {
        logCheck(m_chkNewBrackwell, "Enabled Check for New Versions of Brackwell on Startup",
                 "Disabled Check for New Versions of Brackwell on Startup");
    });
    connect(m_chkMinSystray, &QCheckBox::clicked, this, [this] {
        logCheck(m_chkMinSystray, "Enabled Minimise Brackwell in System Tray",
                 "Disabled Minimise Brackwell in System Tray");
    });
    return g;
}

QWidget* frmSettings::buildReferencePage() {
    auto* g = Page(this, QStringLiteral("Reference Settings"));
    auto* v = new QVBoxLayout(g);
    m_lvRef = TwoColumns(g, "lvRef", QStringLiteral("Type"), QStringLiteral("Base URL"));
    v->addWidget(m_lvRef, 1);
    auto* row = new QHBoxLayout;
    auto* add = Button(g, "cmdRefAdd", QStringLiteral("Add"));
    auto* edit = Button(g, "cmdRefEdit", QStringLiteral("Edit"));
    auto* del = Button(g, "cmdRefDelete", QStringLiteral("Delete"));
    row->addStretch(1);
    row->addWidget(add);
    row->addWidget(edit);
    row->addWidget(del);
    v->addLayout(row);
    connect(add, &QPushButton::clicked, this, &frmSettings::cmdRefAdd_Click);
    connect(edit, &QPushButton::clicked, this, &frmSettings::cmdRefEdit_Click);
    connect(del, &QPushButton::clicked, this, &frmSettings::cmdRefDelete_Click);
    return g;
}

QWidget* frmSettings::buildExternalPage() {
    auto* g = Page(this, QStringLiteral("External Applications"));
    auto* v = new QVBoxLayout(g);
    auto frame = [g, v](const QString& caption, QLineEdit* box, const QString& label) {
        auto* f = new QGroupBox(caption, g);
        auto* fl = new QFormLayout(f);
        fl->setContentsMargins(6, 2, 6, 4);
        if (label.isEmpty())
            fl->addRow(box);
        else
            fl->addRow(label, box);
        v->addWidget(f);
    };
    m_txtCLIPutty = Named(new QLineEdit(g), "txtCLIPutty");
    m_txtCLIttssh = Named(new QLineEdit(g), "txtCLIttssh");
    m_txtCLIscrt = Named(new QLineEdit(g), "txtCLIscrt");
    m_txtCLIvcp = Named(new QLineEdit(g), "txtCLIvcp");
    m_txtCLIvcpOptions = Named(new QLineEdit(g), "txtCLIvcpOptions");
    frame(QStringLiteral("Putty"), m_txtCLIPutty, QStringLiteral("Options"));
    frame(QStringLiteral("TerraTerm"), m_txtCLIttssh, {});
    frame(QStringLiteral("SecureCRT"), m_txtCLIscrt, {});
    auto* f = new QFormLayout;
    f->setRowWrapPolicy(QFormLayout::WrapAllRows);
    f->addRow(QStringLiteral("VCP Location and filename"), m_txtCLIvcp);
    f->addRow(QStringLiteral("VCP Command Line Options"), m_txtCLIvcpOptions);
    v->addLayout(f);
    v->addStretch(1);
    return g;
}

void frmSettings::fill() {
    const AppSettings& s = m_app.settings;
    SetPicked(m_cmbAction, s.Action);
    SetPicked(m_cmbProto, s.Proto);
    m_txtIP1->setText(Q(s.IP1));
    m_txtPort1->setText(Q(s.IP1Port));
    SetPicked(m_cmbDir, s.Direction);
    m_txtIP2->setText(Q(s.IP2));
    m_txtPort2->setText(Q(s.IP2Port));

    for (const IdsVersion& v : s.IDSVers) {
        if (v.Name.empty()) continue;
        new QTreeWidgetItem(m_lvSnortVer, {Q(v.Name), Q(v.Location)});
        m_cmbVerDefault->addItem(Q(v.Name));
    }
    m_cmbVerDefault->setEditText(Q(s.DefaultIDS));
    m_txtOinkcode->setText(Q(s.Oinkcode));

    m_txtUsername->setText(Q(s.User));
    m_txtPassword->setText(Q(s.Pass));
    m_txtPassword2->setText(Q(s.Pass));
    m_txtDir->setText(Q(s.Dir));
    m_txtPort->setText(QString::number(s.Port));
    SetPicked(m_cmbftpProto, s.FTPProto);
    m_chkFTP->setChecked(s.FTP == 1);
    m_txtPassword->setEnabled(s.FTP == 1);
    m_txtPassword2->setEnabled(s.FTP == 1);

    for (const std::string& f : s.Files)
        if (!TrimSpaces(f).empty()) {
            auto* it = new QListWidgetItem(Q(f), m_lvUpload);
            it->setFlags(it->flags() | Qt::ItemIsEditable);
        }
    for (const UploadScript& sc : s.Scripts)
        if (!TrimSpaces(sc.ScriptName).empty() && !TrimSpaces(sc.ScriptCmd).empty())
            new QTreeWidgetItem(m_lvScripts, {Q(sc.ScriptName), Q(sc.ScriptCmd)});

    m_chkSIDREV->setChecked(s.SidRev);
    m_chkMergeClass->setChecked(s.MergeClass);
    m_chkPolUpdates->setChecked(s.chkPolUpdates);
    m_chkPolEditToolTips->setChecked(s.ToolTips);
    m_chkNewBrackwell->setChecked(s.chkNewRev);
    m_chkMinSystray->setChecked(s.chkMinSystray);
    m_cmbFileFormat->setCurrentIndex(s.FileFormat == LineEnding::CRLF ? 0 : 1);
    m_cmbLogLocal->setCurrentIndex(s.LogLocal >= 0 && s.LogLocal < 3 ? s.LogLocal : -1);
    m_cmbLogNT->setCurrentIndex(s.LogNT >= 0 && s.LogNT < 2 ? s.LogNT : -1);
    m_txtSnortEXE->setText(Q(s.SnortEXELoc));
    m_txtURL->setText(Q(s.AcidURL));

    for (const ReferenceType& r : s.RefTypes)
        if (!TrimSpaces(r.Type).empty() || !TrimSpaces(r.URL).empty())
            new QTreeWidgetItem(m_lvRef, {Q(r.Type), Q(r.URL)});

    m_txtCLIPutty->setText(Q(s.PuttyCLI));
    m_txtCLIttssh->setText(Q(s.TerraTermCLI));
    m_txtCLIscrt->setText(Q(s.SecureCRTCLI));
    m_txtCLIvcp->setText(Q(s.VcpCLI));
    m_txtCLIvcpOptions->setText(Q(s.VcpOptions));
}

void frmSettings::showPage(const QString& node) {
    const auto found = m_tree->findItems(node, Qt::MatchExactly);
    if (!found.isEmpty()) m_tree->setCurrentItem(found.front());
}

QString frmSettings::currentPage() const {
    QTreeWidgetItem* it = m_tree->currentItem();
    return it ? it->text(0) : QString();
}

bool frmSettings::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_cmbVerDefault && e->type() == QEvent::FocusIn) {
        const QString keep = m_cmbVerDefault->currentText();
        m_cmbVerDefault->clear();
        for (int i = 0; i < m_lvSnortVer->topLevelItemCount(); ++i) {
            const QString name = m_lvSnortVer->topLevelItem(i)->text(0);
            if (!name.isEmpty()) m_cmbVerDefault->addItem(name);
        }
        m_cmbVerDefault->setEditText(keep);
    }
    return QDialog::eventFilter(watched, e);
}

void frmSettings::logCheck(QCheckBox* box, const std::string& on, const std::string& off) {
    m_app.log.LogEvent(box->isChecked() ? on : off, 2, "Information", true);
}

void frmSettings::chkFTP_Click() {
    const bool on = m_chkFTP->isChecked();
    for (QLineEdit* b : {m_txtPassword, m_txtPassword2}) {
        b->setEnabled(on);
        if (!on) b->clear();
    }
}

void frmSettings::cmbftpProto_Click() {
    m_txtPort->setText(m_cmbftpProto->currentText() == QLatin1String("scp") ? QStringLiteral("22")
                                                                            : QStringLiteral("21"));
}

void frmSettings::cmdBrowse_Click() {
    const QString f = browseSnortExe ? browseSnortExe() : QString();
    if (!f.isEmpty()) m_txtSnortEXE->setText(f);
}

namespace {

// Puts a (name, value) row into a two-column list: into the row being edited, or as a new last
// row; either way it becomes the selected one.
void PutRow(QTreeWidget* list, QTreeWidgetItem* edited, const QString& name, const QString& value) {
    if (!edited) edited = new QTreeWidgetItem(list);
    edited->setText(0, name);
    edited->setText(1, value);
    list->setCurrentItem(edited);
}

} // namespace

void frmSettings::openNameValue(QTreeWidget* list, const QString& caption, const QString& label, bool edit) {
    QTreeWidgetItem* current = edit ? list->currentItem() : nullptr;
    if (edit && !current) return;
    frmCustomScript dlg(caption, label, this, current ? current->text(0) : QString(),
                        current ? current->text(1) : QString());
    if (dlg.exec() == QDialog::Accepted) PutRow(list, current, dlg.name(), dlg.value());
}

void frmSettings::openUpdateLoc(bool edit) {
    QTreeWidgetItem* current = edit ? m_lvSnortVer->currentItem() : nullptr;
    if (edit && !current) return;
    QStringList known;
    for (int i = 0; i < m_lvSnortVer->topLevelItemCount(); ++i)
        known << m_lvSnortVer->topLevelItem(i)->text(1);
    frmUpdateLoc dlg(known,
                     edit ? QStringLiteral("Edit Snort Rules Location")
                          : QStringLiteral("Add Snort Rules Location"),
                     this, current ? current->text(0) : QString(), current ? current->text(1) : QString());
    if (dlg.exec() == QDialog::Accepted) PutRow(m_lvSnortVer, current, dlg.name(), dlg.location());
}

void frmSettings::cmdVerAdd_Click() {
    openUpdateLoc(false);
}
void frmSettings::cmdVerEdit_Click() {
    openUpdateLoc(true);
}
void frmSettings::cmdVerDelete_Click() {
    DeleteCurrent(m_lvSnortVer);
}

void frmSettings::cmdUploadAdd_Click() {
    auto* it = new QListWidgetItem(QStringLiteral("<upload file>"), m_lvUpload);
    it->setFlags(it->flags() | Qt::ItemIsEditable);
    m_lvUpload->setCurrentItem(it);
    if (isVisible()) m_lvUpload->editItem(it);
}
void frmSettings::cmdUploadDelete_Click() {
    delete m_lvUpload->currentItem();
}

void frmSettings::cmdScriptAdd_Click() {
    openNameValue(m_lvScripts, QStringLiteral("Add Custom Script"), QStringLiteral("Command"), false);
}
void frmSettings::cmdScriptEdit_Click() {
    if (m_lvScripts->topLevelItemCount() == 0 || !m_lvScripts->currentItem()) return;
    openNameValue(m_lvScripts, QStringLiteral("Edit Custom Script"), QStringLiteral("Command"), true);
}
void frmSettings::cmdScriptDelete_Click() {
    if (m_lvScripts->topLevelItemCount() > 0) DeleteCurrent(m_lvScripts);
}

void frmSettings::cmdRefAdd_Click() {
    openNameValue(m_lvRef, QStringLiteral("Add Reference"), QStringLiteral("Base URL"), false);
}
void frmSettings::cmdRefEdit_Click() {
    if (m_lvRef->topLevelItemCount() == 0 || !m_lvRef->currentItem()) return;
    openNameValue(m_lvRef, QStringLiteral("Edit Reference"), QStringLiteral("Base URL"), true);
}
void frmSettings::cmdRefDelete_Click() {
    if (m_lvRef->topLevelItemCount() > 0) DeleteCurrent(m_lvRef);
}

void frmSettings::cmdOK_Click() {
    if (m_txtPassword->text() != m_txtPassword2->text()) {
        m_app.prompter().message("Passwords do not match", "Error", MsgIcon::Critical, MsgButtons::OK);
        return;
    }
    AppSettings& s = m_app.settings;
    s.Action = S(m_cmbAction->currentText());
    s.Proto = S(m_cmbProto->currentText());
    s.IP1 = S(m_txtIP1->text());
    s.IP1Port = S(m_txtPort1->text());
    s.Direction = S(m_cmbDir->currentText());
    s.IP2 = S(m_txtIP2->text());
    s.IP2Port = S(m_txtPort2->text());
    s.DefaultIDS = S(m_cmbVerDefault->currentText());
    s.IDSVers.clear();
    for (int i = 0; i < m_lvSnortVer->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = m_lvSnortVer->topLevelItem(i);
        s.IDSVers.push_back({S(it->text(0)), S(it->text(1))});
    }
    s.Oinkcode = TrimSpacesQ(m_txtOinkcode->text());
    s.User = S(m_txtUsername->text());
    s.Pass = S(m_txtPassword->text());
    s.Dir = S(m_txtDir->text());
    const auto port = ParsePort(m_txtPort->text());
    if (!port) {
        // A port that is not a number ends the copy here; the later settings keep their values.
        accept();
        return;
    }
    s.Port = *port;
    s.FTP = m_chkFTP->isChecked() ? 1 : 0;
    s.FTPProto = S(m_cmbftpProto->currentText());
    s.Files.clear();
    for (int i = 0; i < m_lvUpload->count(); ++i)
        s.Files.push_back(S(m_lvUpload->item(i)->text()));
    if (s.Files.empty()) s.Files.emplace_back();
    s.Scripts.clear();
    for (int i = 0; i < m_lvScripts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = m_lvScripts->topLevelItem(i);
        s.Scripts.push_back({S(it->text(0)), S(it->text(1))});
    }
    if (s.Scripts.empty()) s.Scripts.emplace_back();
    s.ToolTips = m_chkPolEditToolTips->isChecked();
    s.SidRev = m_chkSIDREV->isChecked();
    s.MergeClass = m_chkMergeClass->isChecked();
    s.chkNewRev = m_chkNewBrackwell->isChecked();
    s.chkMinSystray = m_chkMinSystray->isChecked();
    s.chkPolUpdates = m_chkPolUpdates->isChecked();
    s.LogLocal = m_cmbLogLocal->currentIndex();
    s.LogNT = m_cmbLogNT->currentIndex();
    s.PuttyCLI = S(m_txtCLIPutty->text());
    s.SecureCRTCLI = S(m_txtCLIscrt->text());
    s.TerraTermCLI = S(m_txtCLIttssh->text());
    s.VcpCLI = S(m_txtCLIvcp->text());
    s.VcpOptions = S(m_txtCLIvcpOptions->text());
    s.SnortEXELoc = S(m_txtSnortEXE->text());
    // An empty box is no address; "http://" alone would show an empty events page.
    const std::string url = TrimSpacesQ(m_txtURL->text());
    s.AcidURL = !IsWebAddress(url) ? std::string() : url.rfind("http", 0) == 0 ? url : "http://" + url;
    s.FileFormat =
        m_cmbFileFormat->currentText() == QLatin1String("Windows") ? LineEnding::CRLF : LineEnding::LF;
    const int refs = m_lvRef->topLevelItemCount();
    s.RefTypes.assign(static_cast<size_t>(std::max(1, refs)), ReferenceType{});
    for (int i = 0; i < refs; ++i) {
        const QTreeWidgetItem* it = m_lvRef->topLevelItem(i);
        if (!TrimSpacesQ(it->text(0)).empty() && !TrimSpacesQ(it->text(1)).empty())
            s.RefTypes[static_cast<size_t>(i)] = {S(it->text(0)), S(it->text(1))};
    }
    if (onAcidTab) onAcidTab();
    accept();
}

} // namespace bw
