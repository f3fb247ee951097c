/*
 * Tests for the policy editor's settings pages and the small add and edit dialogs they open.
 * MakePolicyPage builds a page for a tree node name, and fill loads the model into it. Buttons and
 * list rows are then driven by object name, and each result is checked against the policy model
 * and the activity log. A modal dialog is handled by a WhenModal callback placed before the click
 * or call that opens it. The callback fills the dialog and presses OK or Cancel while it is shown.
 * The rows and vars helpers flatten the list and the model into "|"-joined strings, so one
 * comparison checks both content and order.
 */
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "EditorGuiSupport.h"
#include "app/frmCustomScript.h"
#include "editor/frmAddReference.h"
#include "editor/frmAddSuppression.h"
#include "editor/frmAddVar.h"
#include "editor/frmModClass.h"
#include "editor/frmThresholdingAdd.h"
#include "snortconf/SideFiles.h"
#include "ui/EditorDialogs.h"
#include "ui/PolicyPage.h"
#include "ui/QtPrompter.h"
#include "ui/UiUtil.h"

namespace bw::test {

namespace {

struct SettingsPages : ::testing::Test {
    EditorGuiFixture fx;
    // Holds the page opened last; open replaces and deletes any earlier page.
    std::unique_ptr<PolicyPage> page;

    PolicyPage& open(const char* node) {
        page.reset(MakePolicyPage(node, fx.app, fx.m(), nullptr));
        EXPECT_TRUE(page);
        // Without fill the controls stay blank, and every check made through ctl would read empty
        // values.
        page->fill();
        return *page;
    }
    // Searches only the current page, so open must come first.
    template <typename W> W* ctl(const char* name) { return Find<W>(page.get(), name); }
    void click(const char* button) { ctl<QPushButton>(button)->click(); }
    void select(const char* list, int row) {
        auto* lv = ctl<QTreeWidget>(list);
        // Makes the row current the way a user click would; the page's Edit, Delete, Up and Down
        // buttons act on this row.
        lv->setCurrentItem(lv->topLevelItem(row));
    }
    // The texts of a list's rows, column c, joined by "|".
    std::string rows(const char* list, int c = 0) {
        std::string out;
        auto* lv = ctl<QTreeWidget>(list);
        for (int i = 0; i < lv->topLevelItemCount(); ++i)
            out += (i ? "|" : "") + S(lv->topLevelItem(i)->text(c));
        return out;
    }
    // Reads the model rather than the list, so tests can compare the model's order with what the
    // list shows.
    std::string vars() {
        std::string out;
        for (const auto& v : fx.policy().Config.Variables)
            out += (out.empty() ? "" : "|") + v.Name + "=" + v.Value;
        return out;
    }
    std::string lastLog() {
        return fx.app.log.entries().empty() ? "" : fx.app.log.entries().back().Description;
    }
};

// Fills a dialog's line edits by name and presses its OK button.
template <typename D> void FillAndOk(D& d, std::initializer_list<std::pair<const char*, QString>> boxes) {
    // Only the named boxes change; the others keep their text. A second call after a refused OK
    // can therefore supply just the missing field.
    for (const auto& [name, text] : boxes)
        Find<QLineEdit>(&d, name)->setText(text);
    // Clicks the real OK button so the dialog's own checks run.
    Find<QPushButton>(&d, "cmdOK")->click();
}

} // namespace

TEST_F(SettingsPages, VariablesAddEditDeleteMoveAndSortThroughTheButtons) {
    open("Settings");
    EXPECT_EQ(rows("lvVar"), "HOME_NET|EXTERNAL_NET");

    WhenModal<frmAddVar>([](frmAddVar& d) {
        EXPECT_EQ(d.windowTitle(), "Add Variable");
        // The spaces are trimmed in the model ("HTTP_PORTS=80"), but the log line keeps the raw
        // name, which gives two spaces after the colon.
        FillAndOk(d, {{"txtName", " HTTP_PORTS "}, {"txtValue", " 80 "}});
        EXPECT_FALSE(d.isVisible());
    });
    click("cmdVarAdd");
    EXPECT_EQ(vars(), "HOME_NET=any|EXTERNAL_NET=any|HTTP_PORTS=80");
    EXPECT_EQ(lastLog(), "Added Variable:  HTTP_PORTS ");
    EXPECT_EQ(rows("lvVar"), "HOME_NET|EXTERNAL_NET|HTTP_PORTS");

    // Edit keeps the enabled state; the row is switched off through its check box first.
    ctl<QTreeWidget>("lvVar")->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(fx.policy().Config.Variables[1].Enabled);
    select("lvVar", 1);
    WhenModal<frmAddVar>([](frmAddVar& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Variable");
        EXPECT_EQ(Find<QLineEdit>(&d, "txtName")->text(), "EXTERNAL_NET");
        // The name box comes in filled, so only the value is replaced.
        FillAndOk(d, {{"txtValue", "!$HOME_NET"}});
    });
    click("cmdVarEdit");
    EXPECT_EQ(fx.policy().Config.Variables[1].Value, "!$HOME_NET");
    EXPECT_FALSE(fx.policy().Config.Variables[1].Enabled);
    EXPECT_EQ(lastLog(), "Modified Variable: EXTERNAL_NET");

    // Cancel changes nothing.
    WhenModal<frmAddVar>([](frmAddVar& d) {
        Find<QLineEdit>(&d, "txtName")->setText("X");
        Find<QPushButton>(&d, "cmdCancel")->click();
    });
    click("cmdVarAdd");
    EXPECT_EQ(fx.policy().Config.Variables.size(), 3u);

    select("lvVar", 0);
    // Up on row 0 changes nothing. Down swaps rows 0 and 1, and the selection follows the moved
    // row to index 1.
    click("cmdVarUp"); // at the top nothing moves
    EXPECT_EQ(vars(), "HOME_NET=any|EXTERNAL_NET=!$HOME_NET|HTTP_PORTS=80");
    click("cmdVarDown");
    EXPECT_EQ(vars(), "EXTERNAL_NET=!$HOME_NET|HOME_NET=any|HTTP_PORTS=80");
    auto* lv = ctl<QTreeWidget>("lvVar");
    EXPECT_EQ(lv->indexOfTopLevelItem(lv->currentItem()), 1);
    EXPECT_EQ(lv->currentItem()->text(0), "HOME_NET");

    // "Value" ascending, then the same heading again reverses; the list shows the model's order.
    emit lv->header()->sectionClicked(1);
    EXPECT_EQ(vars(), "EXTERNAL_NET=!$HOME_NET|HTTP_PORTS=80|HOME_NET=any");
    emit lv->header()->sectionClicked(1);
    EXPECT_EQ(vars(), "HOME_NET=any|HTTP_PORTS=80|EXTERNAL_NET=!$HOME_NET");
    EXPECT_EQ(rows("lvVar"), "HOME_NET|HTTP_PORTS|EXTERNAL_NET");

    select("lvVar", 1);
    // Row 1 is HTTP_PORTS after the reversed sort, and deleting it marks the policy changed.
    click("cmdVarDelete");
    EXPECT_EQ(vars(), "HOME_NET=any|EXTERNAL_NET=!$HOME_NET");
    EXPECT_TRUE(fx.policy().PolicyChanged);
}

TEST_F(SettingsPages, ClassificationNeedsAllThreeBoxesAndEditsInPlace) {
    fx.policy().Config.Side.Classifications = {{"bad-unknown", "Potentially Bad Traffic", "2"}};
    open("Settings");
    // The directory box shows the placeholder "<Default>" here.
    EXPECT_EQ(ctl<QLineEdit>("txtClassDir")->text(), "<Default>");

    // This answers the single "Form not Complete" box that appears while the priority is still
    // empty.
    fx.prompter.answer(MsgAnswer::OK);
    WhenModal<frmModClass>([&](frmModClass& d) {
        EXPECT_EQ(d.windowTitle(), "Add Classification");
        FillAndOk(d, {{"txtName", "policy-violation"}, {"txtDesc", "Potential Corporate Privacy Violation"}});
        EXPECT_TRUE(d.isVisible()); // stays open for the missing priority
        FillAndOk(d, {{"txtPri", "1"}});
        EXPECT_FALSE(d.isVisible());
    });
    click("cmdClassAdd");
    ASSERT_EQ(fx.prompter.prompts.size(), 1u);
    EXPECT_EQ(fx.prompter.prompts[0].text, "Fill in all 3 variables");
    EXPECT_EQ(fx.prompter.prompts[0].title, "Form not Complete");
    ASSERT_EQ(fx.policy().Config.Side.Classifications.size(), 2u);
    EXPECT_EQ(fx.policy().Config.Side.Classifications[1],
              (Classification{"policy-violation", "Potential Corporate Privacy Violation", "1"}));
    // Unlike the variable log, this log line has no space after the colon.
    EXPECT_EQ(lastLog(), "Added Classification:policy-violation");

    select("lvClass", 0);
    WhenModal<frmModClass>([](frmModClass& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Classification");
        FillAndOk(d, {{"txtPri", "3"}});
    });
    click("cmdClassEdit");
    EXPECT_EQ(fx.policy().Config.Side.Classifications[0].Priority, "3");
    // Column 2 holds the priority: the edited first row now reads "3" and the added one "1".
    EXPECT_EQ(rows("lvClass", 2), "3|1");

    click("cmdClassDown");
    EXPECT_EQ(rows("lvClass"), "policy-violation|bad-unknown");
    // Calling the signal emits textEdited, which is what writes ClassificationDir; setText would
    // not emit it.
    ctl<QLineEdit>("txtClassDir")->textEdited("/etc/snort/");
    EXPECT_EQ(fx.policy().Config.Side.ClassificationDir, "/etc/snort/");
}

// The classification questions put while a policy is opened go through the same dialog.
TEST_F(SettingsPages, PrompterClassificationQuestionUsesTheDialog) {
    // A standalone QtPrompter opens the same frmModClass. editClassification returns true on OK
    // and copies the edited description back into fields, and it returns false on Cancel.
    QtPrompter prompter;
    ClassificationFields fields{"misc-activity", "Misc activity", "3"};
    WhenModal<frmModClass>([](frmModClass& d) {
        // The name box is read-only, so only description and priority can change here.
        EXPECT_TRUE(Find<QLineEdit>(&d, "txtName")->isReadOnly());
        FillAndOk(d, {{"txtDesc", "Miscellaneous activity"}});
    });
    EXPECT_TRUE(prompter.editClassification(fields, "Add Classification", false));
    EXPECT_EQ(fields.description, "Miscellaneous activity");
    WhenModal<frmModClass>([](frmModClass& d) { Find<QPushButton>(&d, "cmdCancel")->click(); });
    EXPECT_FALSE(prompter.editClassification(fields, "Add Classification", true));
}

TEST_F(SettingsPages, ThresholdAndSuppressionDialogsAddAndEdit) {
    auto& side = fx.policy().Config.Side;
    // The fields are gen, sig, type, track, count, seconds and enabled; the last one false shows
    // as an unchecked row.
    side.Thresholds = {{"1", "1851", "limit", "by_src", "1", "60", false}};
    open("Thresholding");
    EXPECT_EQ(rows("lvThresh", 1), "1851");
    EXPECT_EQ(ctl<QTreeWidget>("lvThresh")->topLevelItem(0)->checkState(0), Qt::Unchecked);

    WhenModal<frmThresholdingAdd>([](frmThresholdingAdd& d) {
        EXPECT_EQ(d.windowTitle(), "Add New Thresholding");
        Find<QComboBox>(&d, "cmbType")->setCurrentText("both");
        Find<QComboBox>(&d, "cmbTrack")->setCurrentText("by_dst");
        FillAndOk(d, {{"txtGenID", "1"}, {"txtSigID", "2003"}, {"txtCount", "5"}});
        // OK with the seconds box empty leaves the dialog open; the next FillAndOk adds only the
        // seconds.
        EXPECT_TRUE(d.isVisible()); // seconds missing
        FillAndOk(d, {{"txtSec", "30"}});
    });
    click("cmdThreshAdd");
    ASSERT_EQ(side.Thresholds.size(), 2u);
    // A newly added threshold is enabled.
    EXPECT_EQ(side.Thresholds[1], (ThresholdEntry{"1", "2003", "both", "by_dst", "5", "30", true}));

    select("lvThresh", 0);
    WhenModal<frmThresholdingAdd>([](frmThresholdingAdd& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Thresholding Entry");
        EXPECT_EQ(Find<QComboBox>(&d, "cmbType")->currentText(), "limit");
        FillAndOk(d, {{"txtCount", "10"}});
    });
    click("cmdThreshEdit");
    // Editing changes only the count and keeps the entry's enabled flag false.
    EXPECT_EQ(side.Thresholds[0], (ThresholdEntry{"1", "1851", "limit", "by_src", "10", "60", false}));

    WhenModal<frmAddSuppression>([](frmAddSuppression& d) {
        EXPECT_EQ(d.windowTitle(), "Add Suppression");
        // Track starts empty, and an entry with no track or ip formats to just the gen_id and
        // sig_id parts.
        EXPECT_EQ(Find<QComboBox>(&d, "cmbTrack")->currentText(), "");
        FillAndOk(d, {{"txtGenID", "1"}});
        EXPECT_TRUE(d.isVisible()); // sig_id missing
        FillAndOk(d, {{"txtSigID", "1852"}});
    });
    click("cmdSuppAdd");
    ASSERT_EQ(side.Suppressions.size(), 1u);
    EXPECT_EQ(FormatSuppressLine(side.Suppressions[0]), "suppress gen_id 1, sig_id 1852");

    select("lvSupp", 0);
    WhenModal<frmAddSuppression>([](frmAddSuppression& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Suppression Entry");
        Find<QComboBox>(&d, "cmbTrack")->setCurrentText("by_src");
        FillAndOk(d, {{"txtIP", "10.1.1.0/24"}});
    });
    click("cmdSuppEdit");
    // Once track and ip are set, both are appended to the suppress line in that order.
    EXPECT_EQ(FormatSuppressLine(side.Suppressions[0]),
              "suppress gen_id 1, sig_id 1852, track by_src, ip 10.1.1.0/24");

    // One click leaves ThresholdingEnabled true.
    ctl<QCheckBox>("cbEnabled")->click();
    EXPECT_TRUE(side.ThresholdingEnabled);
    ctl<QTreeWidget>("lvSupp")->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(side.Suppressions[0].Enabled);
    // Row 1 is the threshold added above, which leaves only the edited 1851 entry.
    select("lvThresh", 1);
    click("cmdThreshDelete");
    EXPECT_EQ(side.Thresholds.size(), 1u);
}

TEST_F(SettingsPages, ReferenceDialogAddsAndEditsTheRuleEditorsRows) {
    // The reference dialog edits the rule editor's reference rows, not a settings page.
    auto& refs = fx.m().ruleEditor().fields.lvRef;
    refs = {{"bugtraq", "1234"}};
    WhenModal<frmAddReference>([](frmAddReference& d) {
        EXPECT_EQ(d.windowTitle(), "Add Reference");
        auto* type = Find<QComboBox>(&d, "cmbType");
        EXPECT_GE(type->findText("cve"), 0);
        Find<QPushButton>(&d, "cmdOK")->click();
        // OK with no value keeps the dialog open.
        EXPECT_TRUE(d.isVisible()); // no value yet
        type->setCurrentText("cve");
        FillAndOk(d, {{"txtValue", "2004-0001"}});
    });
    // std::nullopt opens the dialog to add a row, and an index opens it to edit that row.
    EXPECT_TRUE(ShowReferenceDialog(fx.app, fx.m(), std::nullopt, nullptr));
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[1].System, "cve");
    EXPECT_EQ(refs[1].Id, "2004-0001");

    WhenModal<frmAddReference>([](frmAddReference& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Reference");
        EXPECT_EQ(Find<QComboBox>(&d, "cmbType")->currentText(), "bugtraq");
        FillAndOk(d, {{"txtValue", "5678"}});
    });
    EXPECT_TRUE(ShowReferenceDialog(fx.app, fx.m(), 0, nullptr));
    EXPECT_EQ(refs[0].Id, "5678");
    // Editing a reference marks the rule dirty.
    EXPECT_TRUE(fx.policy().RuleDirty);
    // With row 5 out of range no dialog opens, no WhenModal is waiting, and the call returns
    // false.
    EXPECT_FALSE(ShowReferenceDialog(fx.app, fx.m(), 5, nullptr)); // no such row: no dialog
}

TEST_F(SettingsPages, OptionsPageShowsTheModelAndWritesEachKindOfControlBack) {
    ConfigOptions& o = fx.policy().Config.Options;
    o.interface = "eth0";
    o.quiet = true;
    o.search_method = "ac";
    o.RuleOrder = {"pass", "alert", "log"};
    fx.policy().Config.Side.ReferenceTypes = {{"bugtraq", "http://www.securityfocus.com/bid/"}};
    open("Options");
    EXPECT_EQ(ctl<QLineEdit>("txti")->text(), "eth0");
    EXPECT_TRUE(ctl<QCheckBox>("chkq")->isChecked());
    EXPECT_EQ(ctl<QComboBox>("cmbSearchMethod")->currentText(), "ac");
    EXPECT_EQ(rows("lvRuleOrder"), "pass|alert|log");
    EXPECT_EQ(rows("lvRef", 1), "http://www.securityfocus.com/bid/");
    EXPECT_EQ(ctl<QLineEdit>("txtRefDir")->text(), "<Default>");
    // Filling the page from the model does not mark the policy changed.
    EXPECT_FALSE(fx.policy().PolicyChanged);

    ctl<QLineEdit>("txtl")->setText("C:\\Program Files\\Snort\\log");
    ctl<QCheckBox>("chkDisableDecodeAlerts")->click();
    ctl<QComboBox>("cmbSearchMethod")->setCurrentText("lowmem");
    ctl<QLineEdit>("txtThresholdMemcap")->setText("1048576");
    ctl<QCheckBox>("chkChecksum")->click();
    ctl<QCheckBox>("chkChecksumNOIP")->click();
    ctl<QCheckBox>("chkRuleOrder")->click();
    // Row 2 is "log". Two presses of Up bring it to the top, and the third does nothing, which
    // gives "log pass alert".
    select("lvRuleOrder", 2);
    click("cmdVarUp");
    click("cmdVarUp");
    click("cmdVarUp"); // already at the top
    EXPECT_TRUE(fx.policy().PolicyChanged);
    // Dump_Form writes a "#" line and then each set option in a fixed order, not the order of the
    // edits above. There is no newline after the last line. Checking chkChecksum and then
    // chkChecksumNOIP yields "checksum_mode: noip".
    EXPECT_EQ(Dump_Form(o, LineEnding::LF), "#\n"
                                            "config interface: eth0\n"
                                            "config disable_decode_alerts\n"
                                            "config logdir: C:\\Program Files\\Snort\\log\n"
                                            "config quiet\n"
                                            "config order: log pass alert\n"
                                            "config detection: search-method lowmem\n"
                                            "config threshold: memcap 1048576\n"
                                            "config checksum_mode: noip");
}

TEST_F(SettingsPages, OptionsPageReferenceListThroughTheNameValueDialog) {
    auto& refs = fx.policy().Config.Side.ReferenceTypes;
    open("Options");
    // Edit with an empty list opens nothing, which is why no WhenModal is set before it.
    click("cmdRefEdit"); // empty list: nothing opens
    // The generic name and value dialog is reused with its title and second label changed for
    // reference types.
    WhenModal<frmCustomScript>([](frmCustomScript& d) {
        EXPECT_EQ(d.windowTitle(), "Add Alert Reference");
        EXPECT_EQ(Find<QLabel>(&d, "Label2")->text(), "Base URL");
        d.nameBox()->setText("cve");
        d.valueBox()->setText("http://cve.mitre.org/cgi-bin/cvename.cgi?name=");
        d.cmdOk_Click();
    });
    click("cmdRefAdd");
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0].Type, "cve");
    select("lvRef", 0);
    WhenModal<frmCustomScript>([](frmCustomScript& d) {
        EXPECT_EQ(d.windowTitle(), "Edit Alert Reference");
        EXPECT_EQ(d.nameBox()->text(), "cve");
        d.nameBox()->setText("url");
        d.valueBox()->setText("http://");
        d.cmdOk_Click();
    });
    click("cmdRefEdit");
    EXPECT_EQ(refs[0], (ReferenceType{"url", "http://"}));
    // Row 0 stays selected after the edit, so Delete removes it and empties the list.
    click("cmdRefDelete");
    EXPECT_TRUE(refs.empty());
    // Here setText alone writes ReferenceDir.
    ctl<QLineEdit>("txtRefDir")->setText("/etc/snort/");
    EXPECT_EQ(fx.policy().Config.Side.ReferenceDir, "/etc/snort/");
}

TEST_F(SettingsPages, CustomRuleTypesAndLines) {
    auto& types = fx.policy().Config.RuleTypes;
    types = {{"suspicious", true, {"type alert", "output alert_fast: susp.alert"}}};
    fx.policy().Config.CustomLines = {"config detection: max_queue_events 5"};
    open("Custom Actions");
    auto* pve = ctl<QTreeWidget>("PVE");
    auto* body = ctl<QPlainTextEdit>("tbRules");
    ASSERT_EQ(pve->topLevelItemCount(), 1);
    EXPECT_EQ(pve->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(ctl<QPlainTextEdit>("txtLines")->toPlainText(), "config detection: max_queue_events 5");
    pve->setCurrentItem(pve->topLevelItem(0));
    // Selecting a type shows its Body lines joined with "\n".
    EXPECT_EQ(body->toPlainText(), "type alert\noutput alert_fast: susp.alert");

    // Add appends a disabled type named "<New_Custom_Rules>", makes it current and logs the
    // addition.
    click("cmdRulesAdd");
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[1].Name, "<New_Custom_Rules>");
    EXPECT_FALSE(types[1].Enabled);
    EXPECT_EQ(lastLog(), "Added new Custom Rule");
    QTreeWidgetItem* node = pve->topLevelItem(1);
    EXPECT_EQ(pve->currentItem(), node);
    EXPECT_EQ(node->checkState(0), Qt::Unchecked);
    // The new row's persistent editor is closed before its text is changed directly.
    pve->closePersistentEditor(node, 0);

    // Renaming to an empty label is refused, and the row's text goes back to the stored name.
    node->setText(0, ""); // an empty label keeps the name
    EXPECT_EQ(types[1].Name, "<New_Custom_Rules>");
    EXPECT_EQ(node->text(0), "<New_Custom_Rules>");
    node->setText(0, "watch");
    EXPECT_EQ(types[1].Name, "watch");
    node->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(types[1].Enabled);
    // The log text joins the message and the name with no space between them.
    EXPECT_EQ(lastLog(), "Enabled Custom Rulewatch");
    // The body box is split into lines with empty lines kept, and only the current type's Body
    // changes.
    body->setPlainText("type log\n\noutput log_tcpdump: watch.log");
    EXPECT_EQ(types[1].Body, (std::vector<std::string>{"type log", "", "output log_tcpdump: watch.log"}));
    EXPECT_EQ(types[0].Body.size(), 2u);

    pve->setCurrentItem(pve->topLevelItem(0));
    // Deleting the current type leaves "watch" and clears the body box.
    click("cmdRulesDelete");
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].Name, "watch");
    EXPECT_TRUE(body->toPlainText().isEmpty());

    fx.policy().PolicyChanged = false;
    // Custom lines are split on CRLF as well as LF, and editing them does not set PolicyChanged.
    ctl<QPlainTextEdit>("txtLines")->setPlainText("ipvar DNS_SERVERS [10.0.0.1]\r\nconfig flowbits_size: 64");
    EXPECT_EQ(fx.policy().Config.CustomLines,
              (std::vector<std::string>{"ipvar DNS_SERVERS [10.0.0.1]", "config flowbits_size: 64"}));
    EXPECT_FALSE(fx.policy().PolicyChanged);
}

} // namespace bw::test
