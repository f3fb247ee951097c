/*
 * Tests for the add and edit sensor dialog. The fixture gives the app one policy, a process
 * runner, one upload script, a default user and a VCP CLI path that is never created. Each test
 * gets a form state from BeginAddSensor or BeginEditSensor and builds frmAddSensor from it. It
 * then drives the controls by object name and presses OK. The prompter in the fixture records
 * every message box and replies with queued answers, so the tests can check both the error text
 * and whether the dialog was accepted.
 */
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "deploy/SensorOps.h"
#include "deploy/frmAddSensor.h"
#include "platform/PosixProcessRunner.h"

namespace bw::test {

namespace {

struct SensorDialog : ::testing::Test {
    GuiFixture fx;
    PosixProcessRunner runner;
    SensorDialog() {
        PolicyEntry web;
        web.Name = "Web";
        web.Dir = "/tmp/web/snort.conf";
        fx.app.policies = {web};
        fx.app.platform.processes = &runner;
        fx.app.settings.Scripts = {{"rsync", "rsync -a"}};
        fx.app.settings.User = "snort";
        // This names a file in the fixture directory that no test creates, so choosing "vcp" fails
        // the existence check on OK.
        fx.app.settings.VcpCLI = fx.dir.file("no-such-vcp");
    }
    std::unique_ptr<frmAddSensor> openAdd() {
        auto form = BeginAddSensor(fx.app);
        EXPECT_TRUE(form.has_value());
        return std::make_unique<frmAddSensor>(fx.app, *form);
    }
    template <typename W> W* ctl(QWidget& d, const char* name) { return Find<W>(&d, name); }
    // Setting the combo text and then calling cmdProto_Click directly makes the dialog apply the
    // chosen method's defaults and enable its boxes.
    void pick(frmAddSensor& d, const char* method) {
        ctl<QComboBox>(d, "cmbProto")->setCurrentText(QString::fromLatin1(method));
        d.cmbProto_Click();
    }
    // Presses OK expecting one error box; returns its text.
    std::string okFails(frmAddSensor& d) {
        // Clearing old prompts first means the check for exactly one prompt counts only this
        // press. The queued OK answers the error box.
        fx.prompter.prompts.clear();
        fx.prompter.answer(MsgAnswer::OK);
        d.cmdOK_Click();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(fx.prompter.prompts.size(), 1u);
        // Falls back to "" when no box appeared, so the test fails on the text comparison without
        // indexing an empty list.
        return fx.prompter.prompts.empty() ? "" : fx.prompter.prompts[0].text;
    }
};

} // namespace

// The VCP executable is checked before the empty boxes: with the name still empty, the first error
// is about the missing CLI. Later the order is name, IP, password match, then user.
TEST_F(SensorDialog, OkChecksInOrder) {
    auto d = openAdd();
    EXPECT_EQ(d->windowTitle(), "Add Sensor");
    EXPECT_EQ(ctl<QLineEdit>(*d, "txtUser")->text(), "snort");
    EXPECT_EQ(ctl<QComboBox>(*d, "cmbProto")->currentText(), "scp");
    pick(*d, "vcp");
    EXPECT_TRUE(ctl<QLineEdit>(*d, "txtVCPOptions")->isEnabled());
    EXPECT_EQ(okFails(*d),
              fx.app.settings.VcpCLI + " does not exist\nPlease configure this in the Settings Window.");
    pick(*d, "ftp");
    EXPECT_FALSE(ctl<QLineEdit>(*d, "txtVCPOptions")->isEnabled());
    EXPECT_EQ(ctl<QLineEdit>(*d, "txtPort")->text(), "21");
    // The message names the first empty box and the cursor goes there.
    EXPECT_EQ(okFails(*d), "You must complete the form: Sensor Name is empty.");
    EXPECT_EQ(d->focusWidget(), ctl<QLineEdit>(*d, "txtName"));
    ctl<QLineEdit>(*d, "txtName")->setText("edge");
    EXPECT_EQ(okFails(*d), "You must complete the form: IP Address of Sensor is empty.");
    EXPECT_EQ(d->focusWidget(), ctl<QLineEdit>(*d, "txtIP"));
    ctl<QLineEdit>(*d, "txtIP")->setText("10.1.1.1");
    ctl<QComboBox>(*d, "cmbPolicy")->setCurrentText("Web");
    ctl<QLineEdit>(*d, "txtPass")->setText("a");
    ctl<QLineEdit>(*d, "txtPassConfirm")->setText("b");
    EXPECT_EQ(okFails(*d), "Passwords do not match");
    ctl<QLineEdit>(*d, "txtPassConfirm")->setText("a");
    ctl<QLineEdit>(*d, "txtUser")->clear();
    EXPECT_EQ(okFails(*d), "You must enter a Username.");
    ctl<QLineEdit>(*d, "txtUser")->setText("snort");
    // A directory given without a trailing slash is stored with one, as "snort" becomes "snort/".
    ctl<QLineEdit>(*d, "txtDir")->setText("snort");
    fx.prompter.prompts.clear();
    d->cmdOK_Click();
    EXPECT_TRUE(fx.prompter.prompts.empty());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_EQ(fx.app.sensors.size(), 1u);
    EXPECT_EQ(fx.app.sensors[0].Dir, "snort/");
    EXPECT_EQ(fx.app.sensors[0].Port, 21);
    EXPECT_EQ(fx.app.sensors[0].Status, "Updated");
    EXPECT_EQ(fx.app.log.entries().back().Description, "Added New Sensor: edge");
}

// "rsync" comes from settings.Scripts. Choosing it clears the port, user, password and directory
// boxes but leaves them enabled, and OK then accepts an empty user.
TEST_F(SensorDialog, AnUploadScriptEmptiesTheTransferBoxes) {
    auto d = openAdd();
    ctl<QLineEdit>(*d, "txtName")->setText("edge");
    ctl<QLineEdit>(*d, "txtIP")->setText("10.1.1.1");
    ctl<QComboBox>(*d, "cmbPolicy")->setCurrentText("Web");
    pick(*d, "rsync");
    for (const char* box : {"txtPort", "txtUser", "txtPass", "txtPassConfirm", "txtDir"}) {
        EXPECT_EQ(ctl<QLineEdit>(*d, box)->text(), "") << box;
        EXPECT_TRUE(ctl<QLineEdit>(*d, box)->isEnabled()) << box;
    }
    d->cmdOK_Click(); // an empty user is fine for a script
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_EQ(fx.app.sensors.size(), 1u);
    EXPECT_EQ(fx.app.sensors[0].Proto, "rsync");
}

// Editing an scp sensor sets setupTestWanted. The "Setup SCP" question comes on OK, and answering
// Cancel skips the test but still accepts the dialog and sets Status from "Current" to "Updated".
TEST_F(SensorDialog, EditingAnScpSensorOffersTheSetupTest) {
    SensorEntry core;
    core.IP = "127.0.0.1";
    core.Name = "core";
    core.Port = 22;
    core.Proto = "scp";
    core.User = "u";
    core.Policy = "Web";
    core.Status = "Current";
    core.IDS = "Snort 2.3.2";
    fx.app.sensors = {core};
    auto form = BeginEditSensor(fx.app, 0);
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->setupTestWanted);
    frmAddSensor d(fx.app, *form);
    EXPECT_TRUE(d.form().setupTestWanted);
    EXPECT_EQ(d.windowTitle(), "Edit Sensor");
    EXPECT_EQ(ctl<QLineEdit>(d, "txtIP")->text(), "127.0.0.1");
    fx.prompter.answer(MsgAnswer::Cancel); // "Setup SCP": skip the test
    d.cmdOK_Click();
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].title, "Setup SCP");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(fx.app.sensors[0].Status, "Updated");
    EXPECT_EQ(fx.app.log.entries().back().Description, "Modified Sensor: core");
}

// With FTP set to 0, both password boxes are disabled and the stored Pass is not copied into them.
TEST_F(SensorDialog, WithoutStoredPasswordsBothBoxesAreDisabled) {
    fx.app.settings.FTP = 0;
    fx.app.settings.Pass = "kept";
    auto d = openAdd();
    EXPECT_FALSE(ctl<QLineEdit>(*d, "txtPass")->isEnabled());
    EXPECT_FALSE(ctl<QLineEdit>(*d, "txtPassConfirm")->isEnabled());
    EXPECT_EQ(ctl<QLineEdit>(*d, "txtPass")->text(), "");
}

} // namespace bw::test
