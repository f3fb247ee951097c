#pragma once
#include <atomic>
#include <functional>

#include <QDialog>

#include "app/App.h"
#include "update/RuleSetDownload.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace bw {

// "Merge Rules into Policy": the rule-set type and where it comes from. "Merge" fetches and
// unpacks as needed and sets app.MergeSource; the editor's command then runs the merge.
class frmMerge : public QDialog {
    Q_OBJECT
  public:
    frmMerge(App& app, const PolicyEntry& policy, QWidget* parent = nullptr);
    // What the editor runs next; None after Cancel, Escape, closing or a cancelled download.
    MergeKind kind() const { return m_kind; }
    // The file-open dialog of "Browse"; returns an empty text when cancelled. Tests replace it.
    std::function<QString()> browseFile;

  public slots:
    void cmdMerge_Click();
    void cmdBrowse_Click();
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void locationChanged();

    App& m_app;
    const PolicyEntry& m_policy;
    MergeKind m_kind = MergeKind::None;
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
    QComboBox *m_cmbType = nullptr, *m_cmbLoc = nullptr;
    QLabel* m_lblName = nullptr;
    QLineEdit* m_txtName = nullptr;
    QPushButton *m_cmdBrowse = nullptr, *m_cmdMerge = nullptr;
};

} // namespace bw
