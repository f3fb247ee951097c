#pragma once
#include <string>

#include <QDialog>

#include "app/App.h"

class QListView;
class QPushButton;
class QStringListModel;

namespace bw {

// The new-rules report window: the lines of app.MergeReport, "OK" and "Save".
class frmMergeRules : public QDialog {
    Q_OBJECT
  public:
    frmMergeRules(App& app, const std::string& caption, QWidget* parent = nullptr);

    // The folder "Save" writes the report file into; the per-user data folder unless changed.
    std::string saveDir;

  public slots:
    void cmdSave_Click();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    App& m_app;
    QListView* m_list = nullptr;
    QStringListModel* m_lines = nullptr;
    QPushButton *m_cmdOK = nullptr, *m_cmdSave = nullptr;
};

// The report window with a caption of the caller's (a merge's summary, the check's title).
void ShowMergeReport(App& app, const std::string& caption, QWidget* parent);

} // namespace bw
