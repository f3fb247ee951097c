/*
 * Drives the settings dialog and its two small entry dialogs through their click handlers on a GUI
 * fixture's application, checking what the dialog shows from the stored settings and what OK
 * writes back. Each test builds a frmSettings from fx.app, changes controls found by object name,
 * calls a handler such as cmdOK_Click, then reads fx.app.settings. Modal dialogs are answered by
 * WhenModal callbacks registered before the click that opens them. Messages go to the fixture's
 * prompter, whose answer must be queued before the call that asks.
 */
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "app/SettingsIO.h"
#include "app/frmCustomScript.h"
#include "app/frmSettings.h"
#include "update/frmUpdateLoc.h"

namespace bw::test {

namespace {

// Seeds every test with the same settings. The second upload file is only spaces and the second
// script has no name, so a loaded dialog lists one row of each; LogLocal 2 is shown as Verbose.
struct SettingsWindow : ::testing::Test {
    GuiFixture fx;
    SettingsWindow() {
        AppSettings& s = fx.app.settings;
        s.User = "admin";
        s.Pass = "secret";
        s.Port = 22;
        s.Files = {"/etc/snort/extra.conf", "  "};
        s.Scripts = {{"rsync", "rsync -a"}, {"", "orphan"}};
        s.AcidURL = "";
        s.LogLocal = 2;
    }
    // Shorthand for Find on the dialog, by widget type and object name.
    template <typename W> W* ctl(frmSettings& d, const char* name) { return Find<W>(&d, name); }
};

} // namespace

// Action is set before the dialog exists, so the combo must keep a value that is not among its
// items rather than fall back to one of them. The confirm box opens filled with the stored
// password.
TEST_F(SettingsWindow, FillShowsTheRecordsAndOkCopiesThemBack) {
    fx.app.settings.Action = "drop"; // not one of the list's items
    frmSettings d(fx.app);
    EXPECT_EQ(d.windowTitle(), "Settings");
    EXPECT_EQ(d.currentPage(), "Default Settings");
    EXPECT_EQ(ctl<QLineEdit>(d, "txtPassword2")->text(), "secret");
    EXPECT_EQ(ctl<QListWidget>(d, "lvUpload")->count(), 1);
    EXPECT_EQ(ctl<QTreeWidget>(d, "lvScripts")->topLevelItemCount(), 1);
    // lvRef shows 6 rows although the fixture sets no RefTypes.
    EXPECT_EQ(ctl<QTreeWidget>(d, "lvRef")->topLevelItemCount(), 6);
    EXPECT_EQ(ctl<QComboBox>(d, "cmbLogLocal")->currentText(), "Verbose");
    // Unix line endings unless the settings say Windows.
    EXPECT_EQ(ctl<QComboBox>(d, "cmbFileFormat")->currentText(), "Unix");
    EXPECT_EQ(ctl<QComboBox>(d, "cmbAction")->currentText(), "drop");

    ctl<QLineEdit>(d, "txtUsername")->setText("root");
    // Lower-case "windows" is typed so the test shows the comparison on OK is exact: anything but
    // "Windows" stores LF.
    ctl<QComboBox>(d, "cmbFileFormat")->setEditText("windows");
    ctl<QLineEdit>(d, "txtURL")->setText("acid.example.org/acid");
    bool acid = false;
    // OK calls onAcidTab once an address is set; the flag records that call.
    d.onAcidTab = [&] { acid = true; };
    d.cmdOK_Click();
    const AppSettings& s = fx.app.settings;
    EXPECT_EQ(s.User, "root");
    // The spaces-only upload entry is dropped on the way back, leaving one path.
    EXPECT_EQ(s.Files, std::vector<std::string>({"/etc/snort/extra.conf"}));
    // The script with an empty name was never listed, so it is gone after OK.
    ASSERT_EQ(s.Scripts.size(), 1u);
    EXPECT_EQ(s.Scripts[0].ScriptName, "rsync");
    // Anything but exactly "Windows" gives LF.
    EXPECT_EQ(s.FileFormat, LineEnding::LF);
    EXPECT_EQ(s.AcidURL, "http://acid.example.org/acid");
    EXPECT_EQ(s.Action, "drop");
    EXPECT_TRUE(acid);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// txtOinkcode echoes as a password field, and OK trims surrounding spaces before storing the code.
TEST_F(SettingsWindow, OinkcodeIsAHiddenFieldCopiedBackTrimmed) {
    fx.app.settings.Oinkcode = "old";
    frmSettings d(fx.app);
    auto* code = ctl<QLineEdit>(d, "txtOinkcode");
    EXPECT_EQ(code->echoMode(), QLineEdit::Password);
    EXPECT_EQ(code->text(), "old");
    code->setText(" 0a1b2c ");
    d.cmdOK_Click();
    EXPECT_EQ(fx.app.settings.Oinkcode, "0a1b2c");
    // The locations keep their placeholder.
    EXPECT_EQ(fx.app.settings.IDSVers, BuiltInIdsVersions());
}

// reject must leave settings equal to the copy taken before the dialog existed, even after a text
// edit and a check box click.
TEST_F(SettingsWindow, CancelCopiesNothing) {
    const AppSettings before = fx.app.settings;
    frmSettings d(fx.app);
    ctl<QLineEdit>(d, "txtUsername")->setText("root");
    ctl<QCheckBox>(d, "chkMinSystray")->click();
    d.reject();
    EXPECT_EQ(fx.app.settings, before);
}

// A confirm password that differs from the password makes OK show one error and return without
// closing or copying; the queued OK answer closes that message. show() comes first so isVisible
// can prove the window stayed open.
TEST_F(SettingsWindow, DifferentPasswordsKeepTheWindowOpen) {
    frmSettings d(fx.app);
    d.show();
    ctl<QLineEdit>(d, "txtPassword2")->setText("other");
    fx.prompter.answer(MsgAnswer::OK);
    d.cmdOK_Click();
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].text, "Passwords do not match");
    EXPECT_EQ(fx.prompter.prompts[0].title, "Error");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(fx.app.settings.Pass, "secret");
}

// OK copies the fields in page order and stops at a port that does not parse. txtDir, set before
// the port, reaches settings; the protocol and PuttyCLI, after it, keep their old values, and
// onAcidTab is not called. The dialog still ends as accepted.
TEST_F(SettingsWindow, APortThatIsNoNumberStopsTheCopyThere) {
    frmSettings d(fx.app);
    ctl<QLineEdit>(d, "txtDir")->setText("/snort/"); // before the port: taken
    ctl<QLineEdit>(d, "txtPort")->setText("twenty");
    // After the port, on its page and on later ones: kept.
    ctl<QComboBox>(d, "cmbftpProto")->setCurrentText("ftp");
    ctl<QLineEdit>(d, "txtCLIPutty")->setText("putty -x");
    bool acid = false;
    d.onAcidTab = [&] { acid = true; };
    d.cmdOK_Click();
    EXPECT_EQ(fx.app.settings.Dir, "/snort/");
    EXPECT_EQ(fx.app.settings.Port, 22);
    // scp and "putty -ssh" are the values already stored, so unchanged values show the copy never
    // reached these fields.
    EXPECT_EQ(fx.app.settings.FTPProto, "scp");
    EXPECT_EQ(fx.app.settings.PuttyCLI, "putty -ssh");
    EXPECT_FALSE(acid);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Settings are loaded from ini text, so HistoryKeep comes from the file. The spin box's label is
// found through its buddy link, and the box must be visible once its page is shown.
TEST_F(SettingsWindow, PolicySnapshotsKeptIsSetOnThePolicyManagerPage) {
    fx.load("[Settings]\nchkNewRev=False\nHistoryKeep=4\n");
    frmSettings d(fx.app);
    auto* keep = ctl<QSpinBox>(d, "txtHistoryKeep");
    EXPECT_EQ(keep->value(), 4);
    EXPECT_EQ(keep->minimum(), 0);
    const auto labels = d.findChildren<QLabel*>();
    const auto label =
        std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == keep; });
    ASSERT_NE(label, labels.end());
    EXPECT_EQ((*label)->text(), "Policy snapshots kept:");
    d.showPage("Policy Manager Settings");
    EXPECT_TRUE(keep->isVisibleTo(&d));

    // Zero is the spin box's minimum and must survive both the dialog and saving, written as
    // HistoryKeep=0 on a line of its own.
    keep->setValue(0); // none kept
    d.cmdOK_Click();
    EXPECT_EQ(fx.app.settings.HistoryKeep, 0);
    ASSERT_TRUE(SaveSettings(fx.app));
    // The store is flushed before the file is read, so the file holds what SaveSettings wrote.
    fx.store->flush();
    EXPECT_NE(ReadFile(fx.settingsFile()).find("\nHistoryKeep=0\n"), std::string::npos);
}

// Clicking chkFTP disables the password box and clears it at once, so OK stores an empty password
// and FTP 0.
TEST_F(SettingsWindow, ClearingEncryptionEmptiesThePasswords) {
    frmSettings d(fx.app);
    auto* chk = ctl<QCheckBox>(d, "chkFTP");
    chk->click();
    EXPECT_FALSE(ctl<QLineEdit>(d, "txtPassword")->isEnabled());
    EXPECT_EQ(ctl<QLineEdit>(d, "txtPassword")->text(), "");
    d.cmdOK_Click();
    EXPECT_EQ(fx.app.settings.Pass, "");
    EXPECT_EQ(fx.app.settings.FTP, 0);
}

// Picking ftp and then scp sets the port to 21 and then 22; cmbftpProto_Click is called by hand
// after each setCurrentText.
TEST_F(SettingsWindow, ControlEvents) {
    frmSettings d(fx.app);
    auto* proto = ctl<QComboBox>(d, "cmbftpProto");
    proto->setCurrentText("ftp");
    d.cmbftpProto_Click();
    EXPECT_EQ(ctl<QLineEdit>(d, "txtPort")->text(), "21");
    proto->setCurrentText("scp");
    d.cmbftpProto_Click();
    EXPECT_EQ(ctl<QLineEdit>(d, "txtPort")->text(), "22");

    // browseSnortExe supplies the chosen path; an empty string leaves txtSnortEXE as it was.
    d.browseSnortExe = [] { return QString(); };
    d.cmdBrowse_Click();
    EXPECT_EQ(ctl<QLineEdit>(d, "txtSnortEXE")->text(), "");
    d.browseSnortExe = [] { return QStringLiteral("/usr/sbin/snort"); };
    d.cmdBrowse_Click();
    EXPECT_EQ(ctl<QLineEdit>(d, "txtSnortEXE")->text(), "/usr/sbin/snort");

    // Each check box click is a verbose information entry.
    ctl<QCheckBox>(d, "chkMinSystray")->click();
    ctl<QCheckBox>(d, "chkSIDREV")->click();
    // Nothing earlier in this test writes to the log, so the two clicks give exactly two entries,
    // in click order.
    const auto& log = fx.app.log.entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Description, "Enabled Minimise Brackwell in System Tray");
    EXPECT_EQ(log[1].Description,
              "Policy Editor Setting: Ability to Modify Snort ID and Revision is Enabled");

    auto* upload = ctl<QListWidget>(d, "lvUpload");
    // Add appends a placeholder row and selects it; with the fixture's one file that makes two
    // rows, and two deletes at row 0 empty the list.
    d.cmdUploadAdd_Click();
    EXPECT_EQ(upload->currentItem()->text(), "<upload file>");
    upload->setCurrentRow(0);
    d.cmdUploadDelete_Click();
    d.cmdUploadDelete_Click();
    EXPECT_EQ(upload->count(), 0);
    // With no rows left, OK stores a single empty string rather than an empty vector.
    d.cmdOK_Click();
    // No upload files left: one empty entry, which the store omits.
    EXPECT_EQ(fx.app.settings.Files, std::vector<std::string>({""}));
}

// A reference type with an empty URL keeps its row but comes back with an empty name, so the rows
// after it keep their indexes.
TEST_F(SettingsWindow, ReferenceRowsKeepTheirPositions) {
    fx.app.settings.RefTypes = {{"bugtraq", "http://b/"}, {"cve", ""}, {"url", "http://"}};
    frmSettings d(fx.app);
    EXPECT_EQ(ctl<QTreeWidget>(d, "lvRef")->topLevelItemCount(), 3);
    d.cmdOK_Click();
    const std::vector<ReferenceType> want = {{"bugtraq", "http://b/"}, {"", ""}, {"url", "http://"}};
    EXPECT_EQ(fx.app.settings.RefTypes, want);
}

// frmCustomScript takes the title and the second label's text. OK with a spaces-only value leaves
// it unaccepted; a filled value accepts it and exposes both fields. The edit form takes its
// starting name and value after the parent.
TEST_F(SettingsWindow, NameAndValueDialogReturnsItsValuesAndRefusesBlanks) {
    frmCustomScript add("Add Reference", "Base URL");
    EXPECT_EQ(Find<QLabel>(&add, "Label2")->text(), "Base URL");
    add.nameBox()->setText("osvdb");
    add.valueBox()->setText("   ");
    add.cmdOk_Click(); // blank value: nothing happens
    EXPECT_NE(add.result(), QDialog::Accepted);
    add.valueBox()->setText("http://osvdb/");
    add.cmdOk_Click();
    EXPECT_EQ(add.result(), QDialog::Accepted);
    EXPECT_EQ(add.name(), "osvdb");
    EXPECT_EQ(add.value(), "http://osvdb/");

    frmCustomScript edit("Edit Reference", "Base URL", nullptr, "osvdb", "http://osvdb/");
    EXPECT_EQ(edit.nameBox()->text(), "osvdb");
    EXPECT_EQ(edit.valueBox()->text(), "http://osvdb/");
}

// Add appends the dialog's row at the end and makes it current, which is why Edit right after
// opens on that row with its name filled and replaces the value in column 1.
TEST_F(SettingsWindow, ReferenceRowsAreAddedAndEditedThroughTheDialog) {
    frmSettings d(fx.app);
    auto* refs = ctl<QTreeWidget>(d, "lvRef");
    const int before = refs->topLevelItemCount();
    WhenModal<frmCustomScript>([](frmCustomScript& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Add Reference");
        dlg.nameBox()->setText("osvdb");
        dlg.valueBox()->setText("http://osvdb/");
        dlg.cmdOk_Click();
    });
    d.cmdRefAdd_Click();
    ASSERT_EQ(refs->topLevelItemCount(), before + 1);
    EXPECT_EQ(refs->currentItem(), refs->topLevelItem(before));
    WhenModal<frmCustomScript>([](frmCustomScript& dlg) {
        EXPECT_EQ(dlg.nameBox()->text(), "osvdb");
        dlg.valueBox()->setText("http://new/");
        dlg.cmdOk_Click();
    });
    d.cmdRefEdit_Click();
    EXPECT_EQ(refs->topLevelItemCount(), before + 1);
    EXPECT_EQ(refs->topLevelItem(before)->text(1), "http://new/");
}

// Edit opens on the current row, so one is set first; the dialog is titled for a custom script,
// prefilled from that row, and writes its value back into column 1.
TEST_F(SettingsWindow, ScriptsEditOpensTheDialogOnTheSelectedRow) {
    frmSettings d(fx.app);
    auto* scripts = ctl<QTreeWidget>(d, "lvScripts");
    scripts->setCurrentItem(scripts->topLevelItem(0));
    WhenModal<frmCustomScript>([](frmCustomScript& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Edit Custom Script");
        EXPECT_EQ(dlg.nameBox()->text(), "rsync");
        dlg.valueBox()->setText("rsync -az");
        dlg.cmdOk_Click();
    });
    d.cmdScriptEdit_Click();
    EXPECT_EQ(scripts->topLevelItem(0)->text(1), "rsync -az");
}

// The known list holds a duplicate; the combo offers each location once, in first-seen order, and
// both boxes start empty. A spaces-only location or a spaces-only name leaves the dialog
// unaccepted.
TEST_F(SettingsWindow, UpdateLocationDialogOffersEachLocationOnceAndRefusesBlanks) {
    const QStringList known = {"http://127.0.0.1/a.tar.gz", "http://127.0.0.1/b.tar.gz",
                               "http://127.0.0.1/b.tar.gz"};
    frmUpdateLoc add(known, "Add Snort Rules Location");
    QStringList offered;
    for (int i = 0; i < add.locationBox()->count(); ++i)
        offered << add.locationBox()->itemText(i);
    EXPECT_EQ(offered, QStringList({"http://127.0.0.1/a.tar.gz", "http://127.0.0.1/b.tar.gz"}));
    EXPECT_EQ(add.nameBox()->text(), "");
    EXPECT_EQ(add.locationBox()->currentText(), "");
    struct Blank {
        const char *name, *location;
    } blanks[] = {{"Snort 2.4.0", "  "}, {" ", "http://127.0.0.1/c.tar.gz"}};
    for (const Blank& b : blanks) {
        add.nameBox()->setText(b.name);
        add.locationBox()->setEditText(b.location);
        add.cmdOK_Click();
        EXPECT_NE(add.result(), QDialog::Accepted) << b.name << b.location;
    }
    add.nameBox()->setText("Snort 2.4.0");
    add.locationBox()->setEditText("http://127.0.0.1/c.tar.gz");
    add.cmdOK_Click();
    EXPECT_EQ(add.result(), QDialog::Accepted);
    EXPECT_EQ(add.name(), "Snort 2.4.0");
    EXPECT_EQ(add.location(), "http://127.0.0.1/c.tar.gz");

    frmUpdateLoc edit(known, "Edit Snort Rules Location", nullptr, "Snort 2.3.2",
                      "http://127.0.0.1/b.tar.gz");
    EXPECT_EQ(edit.nameBox()->text(), "Snort 2.3.2");
    EXPECT_EQ(edit.locationBox()->currentText(), "http://127.0.0.1/b.tar.gz");
    // location() reads the combo's current choice, not the starting value.
    edit.locationBox()->setCurrentIndex(edit.locationBox()->findText("http://127.0.0.1/a.tar.gz"));
    EXPECT_EQ(edit.location(), "http://127.0.0.1/a.tar.gz");
}

// Add appends after the built-in versions, and Edit on row 0 renames the first built-in entry;
// after OK, IDSVers is the built-in list plus one, renamed first and added last.
TEST_F(SettingsWindow, VersionAddAndEditOpenTheUpdateLocationDialog) {
    frmSettings d(fx.app);
    auto* versions = ctl<QTreeWidget>(d, "lvSnortVer");
    WhenModal<frmUpdateLoc>([](frmUpdateLoc& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Add Snort Rules Location");
        dlg.nameBox()->setText("Snort 2.4.0");
        dlg.locationBox()->setEditText("http://127.0.0.1/snortrules-2.4.tar.gz");
        dlg.cmdOK_Click();
    });
    d.cmdVerAdd_Click();
    versions->setCurrentItem(versions->topLevelItem(0));
    WhenModal<frmUpdateLoc>([](frmUpdateLoc& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Edit Snort Rules Location");
        EXPECT_EQ(dlg.nameBox()->text(), "Snort 2.1.2");
        dlg.nameBox()->setText("Snort 2.1.2 (old)");
        dlg.cmdOK_Click();
    });
    d.cmdVerEdit_Click();
    d.cmdOK_Click();
    const std::vector<IdsVersion>& v = fx.app.settings.IDSVers;
    ASSERT_EQ(v.size(), BuiltInIdsVersions().size() + 1);
    EXPECT_EQ(v[0].Name, "Snort 2.1.2 (old)");
    EXPECT_EQ(v.back(), (IdsVersion{"Snort 2.4.0", "http://127.0.0.1/snortrules-2.4.tar.gz"}));
}

} // namespace bw::test
