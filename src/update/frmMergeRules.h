#pragma once
#include <functional>
#include <string>

#include <QDialog>

#include "app/App.h"
#include "update/ChangeSet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStringListModel;
class QTableView;

namespace bw {

class ChangeSetFilter;
class ChangeSetModel;

// The new-rules report window. Over app.MergeReport: its lines, "OK" and "Save". Over a merge's
// change set (the review before the merge lands): the changes as a table that sorts and filters,
// their counts, "Apply", "Cancel" and "Save" (as CSV or JSON).
class frmMergeRules : public QDialog {
    Q_OBJECT
  public:
    frmMergeRules(App& app, const std::string& caption, QWidget* parent = nullptr);
    frmMergeRules(App& app, const std::string& caption, const ChangeSet& changes, QWidget* parent = nullptr);

    // The folder "Save" writes the report file into; the per-user data folder unless changed.
    std::string saveDir;
    // Asks where the review's "Save" writes the change set; an empty answer saves nothing.
    std::function<QString()> chooseReportFile;

  public slots:
    void cmdSave_Click();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void saveChanges();
    void kindChosen();

    App& m_app;
    const ChangeSet* m_changes = nullptr;
    QListView* m_list = nullptr;
    QStringListModel* m_lines = nullptr;
    QPushButton *m_cmdOK = nullptr, *m_cmdSave = nullptr;
    ChangeSetModel* m_model = nullptr;
    ChangeSetFilter* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QComboBox *m_cmbKind = nullptr, *m_cmbGroup = nullptr;
    QLineEdit* m_txtFilter = nullptr;
};

// The report window with a caption of the caller's (a merge's summary, the check's title).
void ShowMergeReport(App& app, const std::string& caption, QWidget* parent);

// The review of a merge's change set before anything lands: true when "Apply" closed it.
bool ReviewMergeChanges(App& app, const std::string& caption, const ChangeSet& changes, QWidget* parent);

} // namespace bw
