#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace bw {

struct App;
class EditorModel;

// "Group Information": the right pane's page for a group node.
class FrGroupInfo : public QWidget {
    Q_OBJECT
  public:
    FrGroupInfo(EditorModel& editor, QWidget* parent = nullptr);
    // Shows a group's information (EditorModel::GroupInformation).
    void showGroup(std::size_t group);
    std::optional<std::size_t> group() const { return m_group; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    EditorModel& m_editor;
    std::optional<std::size_t> m_group;
    QLabel* m_lblGroupName = nullptr;
    QLabel* m_lblDateMod = nullptr;
    QLabel* m_lblRules = nullptr;
    QLabel* m_lblActiveRules = nullptr;
    QLineEdit* m_txtGroupDir = nullptr;
    QPushButton* m_cmdSetAll = nullptr;
    QLabel* m_lblDescription = nullptr;
    QPlainTextEdit* m_Text1 = nullptr;
};

// The rule editor: one box per field of the rule, written back by "Apply Changes". The boxes
// mirror RuleEditor::fields; every edit copies them there and marks the rule editor changed.
class frmSignature : public QWidget {
    Q_OBJECT
  public:
    frmSignature(App& app, EditorModel& editor, QWidget* parent = nullptr);
    // Shows the rule editor's fields and access (after a rule was loaded or the editor cleared).
    void load();
    // "Apply Changes".
    void apply();
    QMenu* refMenu() const { return m_refMenu; }
    // Pops up "RefMenu" for a row of lvRef (nullopt: the empty part of the list).
    void popupRefMenu(std::optional<int> row, const QPoint& globalPos);

  signals:
    // The reference list changed, so the reference tabs may have to follow.
    void referencesChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void edited();
    void store();
    void fillList(QComboBox* box, const std::vector<std::string>& items);
    void fillReferences();
    void addReference();
    void editReference();
    void deleteReference();
    std::optional<std::size_t> selectedReference() const;

    App& m_app;
    EditorModel& m_editor;
    bool m_loading = false;

    QLineEdit* m_txtName = nullptr;
    QLineEdit* m_txtSID = nullptr;
    QLineEdit* m_txtRev = nullptr;
    QLabel* m_lblIDMEF = nullptr;
    QComboBox* m_cmbIDMEF = nullptr;
    QTreeWidget* m_lvRef = nullptr;
    QComboBox* m_cmbAction = nullptr;
    QComboBox* m_cmbProto = nullptr;
    QComboBox* m_cmbClass = nullptr;
    QLineEdit* m_txtPriority = nullptr;
    QComboBox* m_cmbIP1 = nullptr;
    QLineEdit* m_txtPort1 = nullptr;
    QComboBox* m_cmbDir = nullptr;
    QComboBox* m_cmbIP2 = nullptr;
    QLineEdit* m_txtPort2 = nullptr;
    QPlainTextEdit* m_txtSig = nullptr;
    QPlainTextEdit* m_txtRuleInfo = nullptr;
    QPushButton* m_cmdAppRuleSig = nullptr;
    QMenu* m_refMenu = nullptr;
    QAction* m_mnuAddRef = nullptr;
    QAction* m_mnuDelRef = nullptr;
    QAction* m_mnuEditRef = nullptr;
};

} // namespace bw
