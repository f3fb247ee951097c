/*
 * Qt dialog for adding or editing a sensor, built around a SensorForm that holds the text and the
 * enabled and greyed states. showForm copies the form into the widgets, and readForm copies the
 * widgets back. Handlers read the widgets, let the SensorOps functions change the form, then show
 * it again. m_filling is raised while showForm fills the boxes, so the change signals that this
 * causes do not feed back into the form. OK closes the dialog only when SubmitSensor stores the
 * sensor.
 */
#include "deploy/frmAddSensor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Prompter.h"
#include "ui/UiUtil.h"

namespace bw {

namespace {

// Greyed but still editable, as the boxes an upload script does not use.
void Grey(QLineEdit* box, bool grey) {
    // Starts from the style's standard palette each time, so ungreying restores the normal base
    // colour. Greying paints the text area in the window colour without disabling the box.
    QPalette pal = box->style()->standardPalette();
    if (grey) pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    box->setPalette(pal);
}

void SetCombo(QComboBox* c, const std::string& text) {
    // An editable box takes the text as given even when no item matches it. A fixed box selects
    // the matching item, and an unknown text leaves it with no current item (index -1).
    const int i = c->findText(Q(text));
    if (c->isEditable())
        c->setEditText(Q(text));
    else
        c->setCurrentIndex(i);
}

} // namespace

frmAddSensor::frmAddSensor(App& app, SensorForm form, QWidget* parent)
    : QDialog(parent), m_app(app), m_form(std::move(form)) {
    setObjectName(QStringLiteral("frmAddSensor"));
    setWindowTitle(m_form.editing ? QStringLiteral("Edit Sensor") : QStringLiteral("Add Sensor"));
    setModal(true);
    auto* lay = new QVBoxLayout(this);

    auto* info = new QGroupBox(QStringLiteral("Sensor Information"), this);
    auto* fi = new QFormLayout(info);
    m_txtName = Named(new QLineEdit(info), "txtName");
    m_txtIP = Named(new QLineEdit(info), "txtIP");
    auto* resolve = Named(new QPushButton(QStringLiteral("Resolve"), info), "cmdResolve");
    auto* ipRow = new QHBoxLayout;
    ipRow->addWidget(m_txtIP, 1);
    ipRow->addWidget(resolve);
    m_cmbIDS = Named(new QComboBox(info), "cmbIDS");
    m_cmbPolicy = Named(new QComboBox(info), "cmbPolicy");
    fi->addRow(QStringLiteral("Sensor Name:"), m_txtName);
    fi->addRow(QStringLiteral("IP Address of Sensor:"), ipRow);
    fi->addRow(QStringLiteral("IDS System:"), m_cmbIDS);
    fi->addRow(QStringLiteral("Policy:"), m_cmbPolicy);
    lay->addWidget(info);

    auto* up = new QGroupBox(QStringLiteral("Upload Information"), this);
    auto* fu = new QFormLayout(up);
    m_cmbProto = Named(new QComboBox(up), "cmbProto");
    // Editable so that a method missing from the pick list can be typed.
    m_cmbProto->setEditable(true);
    m_txtPort = Named(new QLineEdit(up), "txtPort");
    m_txtUser = Named(new QLineEdit(up), "txtUser");
    m_txtPass = Named(new QLineEdit(up), "txtPass");
    m_txtPass->setEchoMode(QLineEdit::Password);
    m_txtPassConfirm = Named(new QLineEdit(up), "txtPassConfirm");
    m_txtPassConfirm->setEchoMode(QLineEdit::Password);
    m_txtDir = Named(new QLineEdit(up), "txtDir");
    m_txtVCPOptions = Named(new QLineEdit(up), "txtVCPOptions");
    m_txtKeyFile = Named(new QLineEdit(up), "txtKeyFile");
    m_txtKeyFile->setPlaceholderText(QStringLiteral("none: password or SSH agent"));
    fu->addRow(QStringLiteral("Upload Protocol:"), m_cmbProto);
    fu->addRow(QStringLiteral("Port:"), m_txtPort);
    fu->addRow(QStringLiteral("Username:"), m_txtUser);
    fu->addRow(QStringLiteral("Password:"), m_txtPass);
    fu->addRow(QStringLiteral("Password(Confirm):"), m_txtPassConfirm);
    fu->addRow(QStringLiteral("Upload Directory:"), m_txtDir);
    fu->addRow(QStringLiteral("VCP Options"), m_txtVCPOptions);
    fu->addRow(QStringLiteral("Private Key File (.ppk):"), m_txtKeyFile);
    lay->addWidget(up);

    auto* rs = new QGroupBox(QStringLiteral("Restart Settings"), this);
    auto* fr = new QFormLayout(rs);
    m_chkRestart = Named(new QCheckBox(QStringLiteral("Restart after Upload"), rs), "chkRestart");
    m_cmbRestart = Named(new QComboBox(rs), "cmbRestart");
    m_cmbRestart->addItem(QStringLiteral("PLink (Putty)"));
    m_txtRestartScript = Named(new QLineEdit(rs), "txtRestartScript");
    fr->addRow(m_chkRestart);
    fr->addRow(QStringLiteral("Application:"), m_cmbRestart);
    fr->addRow(QStringLiteral("Script:"), m_txtRestartScript);
    lay->addWidget(rs);

    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    auto* row = ButtonBox(this, ok, cancel);
    lay->addWidget(row);

    // The lists are filled before showForm so that SetCombo can find the form's IDS, policy and
    // method among the items.
    const SensorFormLists lists = SensorDialogLists(m_app);
    for (const auto& s : lists.ids)
        m_cmbIDS->addItem(Q(s));
    for (const auto& s : lists.protos)
        m_cmbProto->addItem(Q(s));
    for (const auto& s : lists.policies)
        m_cmbPolicy->addItem(Q(s));

    showForm();
    // Typing in the address box goes straight to AddressTyped, while text set by showForm is
    // ignored.
    connect(m_txtIP, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!m_filling) AddressTyped(m_form, S(t));
    });
    // activated fires only on a user's pick, not when code sets the text.
    connect(m_cmbProto, &QComboBox::activated, this, &frmAddSensor::cmbProto_Click);
    // Each edit of the method text is copied into the form at once, except during showForm.
    connect(m_cmbProto, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!m_filling) m_form.Proto = S(t);
    });
    connect(resolve, &QPushButton::clicked, this, &frmAddSensor::cmdResolve_Click);
    connect(ok, &QPushButton::clicked, this, &frmAddSensor::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(Twips(6000), sizeHint().height());
    CenterOnScreen(this);
}

void frmAddSensor::showForm() {
    // Raised for the whole fill, including applyStates, and lowered at the end so that later edits
    // by the user reach the form again.
    m_filling = true;
    m_txtName->setText(Q(m_form.Name));
    m_txtIP->setText(Q(m_form.IP));
    SetCombo(m_cmbIDS, m_form.IDS);
    SetCombo(m_cmbPolicy, m_form.Policy);
    SetCombo(m_cmbProto, m_form.Proto);
    m_txtPort->setText(Q(m_form.Port));
    m_txtUser->setText(Q(m_form.User));
    m_txtPass->setText(Q(m_form.Pass));
    m_txtPassConfirm->setText(Q(m_form.PassConfirm));
    m_txtDir->setText(Q(m_form.Dir));
    m_txtVCPOptions->setText(Q(m_form.vcpOptions));
    m_txtKeyFile->setText(Q(m_form.KeyFile));
    m_chkRestart->setChecked(m_form.Restart);
    // An empty restart application keeps the combo's current item instead of clearing it.
    if (!m_form.RestartApp.empty()) SetCombo(m_cmbRestart, m_form.RestartApp);
    m_txtRestartScript->setText(Q(m_form.RestartScript));
    applyStates();
    m_filling = false;
}

void frmAddSensor::applyStates() {
    m_txtPass->setEnabled(m_form.passEnabled);
    m_txtPassConfirm->setEnabled(m_form.passEnabled);
    m_txtVCPOptions->setEnabled(m_form.vcpEnabled);
    // The password boxes are disabled by passEnabled and, separately, greyed by scriptFields; a
    // greyed box stays editable.
    for (QLineEdit* b : {m_txtPort, m_txtUser, m_txtPass, m_txtPassConfirm, m_txtDir})
        Grey(b, m_form.scriptFields);
    // The vcp options box is greyed whenever it is disabled.
    Grey(m_txtVCPOptions, !m_form.vcpEnabled);
}

void frmAddSensor::readForm() {
    m_form.Name = S(m_txtName->text());
    m_form.IP = S(m_txtIP->text());
    m_form.IDS = S(m_cmbIDS->currentText());
    m_form.Policy = S(m_cmbPolicy->currentText());
    m_form.Proto = S(m_cmbProto->currentText());
    m_form.Port = S(m_txtPort->text());
    m_form.User = S(m_txtUser->text());
    m_form.Pass = S(m_txtPass->text());
    m_form.PassConfirm = S(m_txtPassConfirm->text());
    m_form.Dir = S(m_txtDir->text());
    m_form.vcpOptions = S(m_txtVCPOptions->text());
    m_form.KeyFile = S(m_txtKeyFile->text());
    m_form.Restart = m_chkRestart->isChecked();
    m_form.RestartApp = S(m_cmbRestart->currentText());
    m_form.RestartScript = S(m_txtRestartScript->text());
}

void frmAddSensor::cmbProto_Click() {
    // The widgets are read first so that edits in other boxes survive the method change;
    // ChooseMethod then rewrites the form, and the form is shown again.
    readForm();
    ChooseMethod(m_form, m_app.settings, S(m_cmbProto->currentText()));
    showForm();
}

void frmAddSensor::cmdResolve_Click() {
    // Without a resolver the button does nothing. The replaced text fires textChanged, so
    // AddressTyped sees the resolved address.
    if (!m_app.platform.resolver) return;
    m_txtIP->setText(Q(ResolveAddress(*m_app.platform.resolver, m_app.prompter(), S(m_txtIP->text()))));
}

void frmAddSensor::cmdOK_Click() {
    readForm();
    // A new DeployContext is built from the App on each OK and passed to SubmitSensor.
    if (SubmitSensor(m_app, DeployContext::FromApp(m_app), m_form)) {
        accept();
        return;
    }
    // On failure the form is shown again, because validation may have changed it (the directory is
    // normalised).
    showForm();
    // The cursor goes to the box the message named.
    if (const auto missing = MissingSensorField(m_form)) {
        // The boxes are ordered as SensorField, so the enum value indexes the matching box.
        QWidget* const boxes[] = {m_txtName, m_txtIP, m_cmbIDS, m_cmbPolicy};
        boxes[static_cast<int>(*missing)]->setFocus();
    }
}

} // namespace bw
