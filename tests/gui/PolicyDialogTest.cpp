/*
 * Tests the add/edit, copy and reset policy dialogs against a temporary policy folder and a list
 * of two policy entries. The fixture writes a small policy for the first entry (snort.conf, one
 * rules file, a nested file) and does not create the second entry's folder. Prompts are answered
 * ahead of time through the fixture's prompter and recorded, so each refusal is read back as the
 * one box its handler raised. The success paths check the policy list, the log and the files
 * copied or replaced.
 */
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "GuiSupport.h"
#include "update/PolicyLifecycle.h"
#include "update/frmPolicyCopy.h"
#include "update/frmPolicyNew.h"
#include "update/frmResetPolicy.h"

namespace bw::test {

namespace fs = std::filesystem;

namespace {

struct PolicyDialogs : ::testing::Test {
    GuiFixture fx;
    std::string webDir;
    PolicyDialogs() {
        webDir = fx.dir.file("web");
        fs::create_directories(webDir + "/sub");
        WriteFile(webDir + "/snort.conf", "include $RULE_PATH/web.rules\n");
        WriteFile(webDir + "/web.rules", "alert tcp any any -> any 80 (msg:\"x\"; sid:1;)\n");
        WriteFile(webDir + "/sub/extra.txt", "x");
        // Entry 0 is Web with a real folder; entry 1 points into dmz, which exists only where a
        // test creates it. The dialogs are given these indices.
        fx.app.policies.resize(2);
        fx.app.policies[0].Name = "Web";
        fx.app.policies[0].Dir = webDir + "/snort.conf";
        fx.app.policies[0].IDS = "Snort 2.3.2";
        fx.app.policies[0].Ver = 2.3f;
        fx.app.policies[1].Name = "Dmz";
        fx.app.policies[1].Dir = fx.dir.file("dmz") + "/snort.conf";
    }
    template <typename W> W* ctl(QWidget& d, const char* name) { return Find<W>(&d, name); }
    // Presses OK (or Copy) expecting one box; returns "title: text".
    template <typename D> std::string refused(D& d, void (D::*ok)()) {
        // Clears earlier prompts so the single recorded one belongs to this press, and answers OK
        // to the error box; the handler is then called through the member pointer so one helper
        // serves both dialog types.
        fx.prompter.prompts.clear();
        fx.prompter.answer(MsgAnswer::OK);
        (d.*ok)();
        // A refused press must leave the dialog not accepted.
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(fx.prompter.prompts.size(), 1u);
        return fx.prompter.prompts.empty()
                   ? ""
                   : fx.prompter.prompts[0].title + ": " + fx.prompter.prompts[0].text;
    }
};

} // namespace

TEST_F(PolicyDialogs, AddChecksNameVersionAndLocation) {
    // Index -1 opens the dialog in add mode, where the list of policies to update from is hidden.
    frmPolicyNew d(fx.app, -1);
    EXPECT_EQ(d.windowTitle(), "Add New Policy");
    EXPECT_EQ(ctl<QComboBox>(d, "cmbIDS")->currentText(), "Snort 2.3.2");
    EXPECT_FALSE(ctl<QComboBox>(d, "cmbPolTo")->isVisibleTo(&d));
    ctl<QLineEdit>(d, "txtName")->setText("web"); // same name in other letters
    EXPECT_EQ(refused(d, &frmPolicyNew::cmdOK_Click), "Error: Policy Name already Exists");
    ctl<QLineEdit>(d, "txtName")->setText("Lab");
    // The refusals come in a fixed order: duplicate name first, then a missing version, then the
    // empty location.
    ctl<QComboBox>(d, "cmbIDS")->setCurrentIndex(-1);
    EXPECT_EQ(refused(d, &frmPolicyNew::cmdOK_Click), "Error: Policy Version does not Exist.");
    // A valid version with an empty location reaches the third refusal.
    ctl<QComboBox>(d, "cmbIDS")->setCurrentText("Snort 2.2.0");
    EXPECT_EQ(refused(d, &frmPolicyNew::cmdOK_Click), "Error: Fill in Name and Location of Policy");

    // A location ending in a separator gets snort.conf; a missing directory is offered.
    const std::string lab = fx.dir.file("lab");
    // The trailing separator makes the dialog append snort.conf to the folder. Because lab does
    // not exist the dialog asks once, and the queued Yes lets it create the folder before adding
    // the entry.
    ctl<QLineEdit>(d, "txtLoc")->setText(QString::fromStdString(lab + "/"));
    fx.prompter.prompts.clear();
    fx.prompter.answer(MsgAnswer::Yes);
    d.cmdOK_Click();
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].title, "Directory does not Exist");
    EXPECT_EQ(fx.prompter.prompts[0].text,
              "The directory " + lab + " does not exist.\nWould you like to create it now?");
    EXPECT_TRUE(fs::is_directory(lab));
    EXPECT_TRUE(d.added());
    ASSERT_EQ(fx.app.policies.size(), 3u);
    EXPECT_EQ(fx.app.policies[2].Dir, lab + "/snort.conf");
    EXPECT_EQ(fx.app.policies[2].IDS, "Snort 2.2.0");
    // A new entry starts with QuickCheck off and Ver at 0 whichever version is picked.
    EXPECT_FALSE(fx.app.policies[2].QuickCheck);
    EXPECT_EQ(fx.app.policies[2].Ver, 0.0f);
}

TEST_F(PolicyDialogs, EditKeepsItsOwnNameAndListsOtherPolicies) {
    // Index 0 edits Web; its own name does not count as a duplicate.
    frmPolicyNew d(fx.app, 0);
    EXPECT_EQ(d.windowTitle(), "Edit Policy");
    EXPECT_EQ(ctl<QLineEdit>(d, "txtName")->text(), "Web");
    auto* loc = ctl<QComboBox>(d, "cmbPolLoc");
    // Choosing Local shows cmbPolTo, which lists every policy except the one being edited, so only
    // Dmz here.
    loc->setCurrentText("Local");
    auto* to = ctl<QComboBox>(d, "cmbPolTo");
    EXPECT_TRUE(to->isVisibleTo(&d));
    ASSERT_EQ(to->count(), 1);
    EXPECT_EQ(to->itemText(0), "Dmz");
    ctl<QLineEdit>(d, "txtDesc")->setText("front");
    EXPECT_FALSE(ctl<QCheckBox>(d, "chkDisableRemoved")->isChecked());
    ctl<QCheckBox>(d, "chkDisableRemoved")->setChecked(true);
    d.cmdOK_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(fx.app.policies[0].Desc, "front");
    EXPECT_TRUE(fx.app.policies[0].DisableRemoved);
    EXPECT_EQ(fx.app.policies[0].UpdateLoc, "Local");
    EXPECT_EQ(fx.app.policies[0].UpdatePol, "Dmz");
    EXPECT_EQ(fx.app.log.entries().back().Description, "Modified Policy: Web");
}

TEST_F(PolicyDialogs, CopyRefusals) {
    frmPolicyCopy d(fx.app, 0);
    // The original location is the folder of the policy's snort.conf with a trailing separator.
    EXPECT_EQ(Find<QLineEdit>(&d, "txtOrigLoc")->text().toStdString(), webDir + "/");
    auto* name = ctl<QLineEdit>(d, "txtName");
    auto* dir = ctl<QLineEdit>(d, "txtDir");
    // "DMZ" clashes with "Dmz" regardless of case, and the name is checked before the destination.
    name->setText("DMZ");
    dir->setText("/x");
    EXPECT_EQ(refused(d, &frmPolicyCopy::cmdCopy_Click), "Error: Policy Name already Exists");
    name->setText("Copy");
    dir->clear();
    EXPECT_EQ(
        refused(d, &frmPolicyCopy::cmdCopy_Click),
        "Error - From Not Complete: Plese fill in the New Policy Name and Location\nand then press Copy.");
    dir->setText(QString::fromStdString(webDir));
    EXPECT_EQ(
        refused(d, &frmPolicyCopy::cmdCopy_Click),
        "Error - Can't Copy To Itself: You can not copy into the same directory.You must select a different "
        "destination.");
    // dmz is not on disk in this test, so the refusal comes from entry 1's Dir in the list, not
    // from the folder.
    dir->setText(QString::fromStdString(fx.dir.file("dmz")));
    EXPECT_EQ(refused(d, &frmPolicyCopy::cmdCopy_Click), "Error: A policy already exists in this Directory");
    // A folder that already holds a snort.conf: answering No keeps the dialog.
    const std::string taken = fx.dir.file("taken");
    fs::create_directories(taken);
    WriteFile(taken + "/snort.conf", "");
    dir->setText(QString::fromStdString(taken));
    // No to the overwrite question returns without copying or adding an entry.
    fx.prompter.answer(MsgAnswer::No);
    d.cmdCopy_Click();
    EXPECT_EQ(fx.prompter.prompts.back().title, "Overwrite Policy?");
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(fx.app.policies.size(), 2u);
}

TEST_F(PolicyDialogs, CopyCopiesTheFolderAndAddsARecord) {
    frmPolicyCopy d(fx.app, 0);
    // A two-level destination that does not exist yet, given without a trailing separator; the
    // copy creates it and the entry still gets "/snort.conf".
    const std::string to = fx.dir.file("new/deeper");
    ctl<QLineEdit>(d, "txtName")->setText("Copy");
    ctl<QLineEdit>(d, "txtDir")->setText(QString::fromStdString(to)); // no trailing separator
    d.cmdCopy_Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_EQ(fx.app.policies.size(), 3u);
    const PolicyEntry& p = fx.app.policies[2];
    // The new entry takes IDS and Ver from the source but starts with an empty UpdateLoc and
    // QuickCheck off.
    EXPECT_EQ(p.Dir, to + "/snort.conf");
    EXPECT_EQ(p.IDS, "Snort 2.3.2");
    EXPECT_EQ(p.Ver, 2.3f);
    EXPECT_EQ(p.UpdateLoc, "");
    EXPECT_FALSE(p.QuickCheck);
    EXPECT_EQ(ReadFile(to + "/web.rules"), ReadFile(webDir + "/web.rules"));
    // Nested folders are copied too, not only the top-level files.
    EXPECT_TRUE(fs::exists(to + "/sub/extra.txt"));
    EXPECT_EQ(fx.app.log.entries().back().Description, "Copied Policy Web to Copy");
}

TEST_F(PolicyDialogs, ResetFromAnotherPolicyReplacesTheFolder) {
    const std::string dmz = fx.dir.file("dmz");
    // dmz gets its own stale files so the reset can be seen to remove them.
    fs::create_directories(dmz);
    WriteFile(dmz + "/snort.conf", "include stale.rules\n");
    WriteFile(dmz + "/stale.rules", "old");
    // Index 1 resets Dmz; with Local chosen, Web is the only other policy offered as the source.
    frmResetPolicy d(fx.app, 1);
    EXPECT_EQ(d.windowTitle(), "Reset Policy ");
    auto* to = ctl<QComboBox>(d, "cmbPolTo");
    EXPECT_EQ(to->currentText(), "Default");
    ctl<QComboBox>(d, "cmbPolLoc")->setCurrentText("Local");
    ASSERT_EQ(to->count(), 1);
    EXPECT_EQ(to->itemText(0), "Web");
    // Yes to the warning goes ahead: dmz's old files are removed and Web's files copied in.
    fx.prompter.answer(MsgAnswer::Yes);
    d.cmdOK_Click();
    EXPECT_EQ(fx.prompter.prompts.back().title, "Warning");
    EXPECT_FALSE(fs::exists(dmz + "/stale.rules"));
    EXPECT_EQ(ReadFile(dmz + "/web.rules"), ReadFile(webDir + "/web.rules"));
    EXPECT_EQ(fx.app.log.entries().back().Description, "Done Resetting Policy");
}

TEST_F(PolicyDialogs, ResetAnsweredNoLeavesTheFolder) {
    frmResetPolicy d(fx.app, 0);
    // No to the warning leaves the folder as it was.
    fx.prompter.answer(MsgAnswer::No);
    d.cmdOK_Click();
    EXPECT_TRUE(fs::exists(webDir + "/web.rules"));
}

} // namespace bw::test
