#pragma once
#include <functional>
#include <memory>
#include <thread>

#include <QDialog>

#include "app/App.h"
#include "update/PolicyDiff.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QTableView;

namespace bw {

class PolicyDiffFilter;
class PolicyDiffModel;

// "Compare with...": the rules (by gid:sid) and snort.conf lines in which the selected policy
// differs from another listed policy or from itself as it was before one of its snapshots. The
// comparison runs on a worker thread; the table sorts and filters like the merge review's, and
// "Save" writes it as CSV or JSON.
class frmCompare : public QDialog {
    Q_OBJECT
  public:
    frmCompare(App& app, int policy, QWidget* parent = nullptr);
    ~frmCompare() override;

    // Asks where "Save" writes the differences; an empty answer saves nothing.
    std::function<QString()> chooseReportFile;
    // True while a comparison is being made.
    bool busy() const { return m_busy; }
    const PolicyDifferences* differences() const { return m_diff.get(); }

  public slots:
    void compare();
    void cmdSave_Click();

  signals:
    void compared();

  private:
    void showResult(std::shared_ptr<PolicyDifferences> diff, int generation);
    App& m_app;
    std::string m_conf; // the selected policy's snort.conf
    QComboBox *m_cmbWith = nullptr, *m_cmbKind = nullptr;
    QLabel* m_lblCounts = nullptr;
    QLineEdit* m_txtFilter = nullptr;
    QTableView* m_table = nullptr;
    QStringListModel* m_confLines = nullptr;
    QPushButton* m_cmdSave = nullptr;
    PolicyDiffModel* m_model = nullptr;
    PolicyDiffFilter* m_filter = nullptr;
    std::shared_ptr<PolicyDifferences> m_diff;
    std::thread m_worker;
    int m_generation = 0;
    bool m_busy = false;
};

} // namespace bw
