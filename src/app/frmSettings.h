#pragma once
#include <functional>
#include <vector>

#include <QDialog>

#include "app/App.h"

class QStackedWidget;
class QTreeWidget;

namespace bw {

class ManagerPage;
class ReferencePage;
class SensorDefaultsPage;
class SettingsPage;
class UploadPage;
class VersionPage;

// "Settings": a tree of page names beside the pages. Each page shows app.settings; OK has every
// page write its controls into a copy of the settings and puts the copy in their place.
class frmSettings : public QDialog {
    Q_OBJECT
  public:
    explicit frmSettings(App& app, QWidget* parent = nullptr);

    // Called by OK when the main window should get its events tab back.
    std::function<void()> onAcidTab;
    // The file picker of "Browse"; returns an empty text when cancelled. Tests replace it.
    std::function<QString()> browseSnortExe;

    // Shows the page of the tree node with this caption.
    void showPage(const QString& node);
    QString currentPage() const;

  public slots:
    void cmdOK_Click();
    void chkFTP_Click();
    void cmbftpProto_Click();
    void cmdBrowse_Click();
    void cmdVerAdd_Click();
    void cmdVerEdit_Click();
    void cmdVerDelete_Click();
    void cmdUploadAdd_Click();
    void cmdUploadDelete_Click();
    void cmdScriptAdd_Click();
    void cmdScriptEdit_Click();
    void cmdScriptDelete_Click();
    void cmdRefAdd_Click();
    void cmdRefEdit_Click();
    void cmdRefDelete_Click();

  private:
    App& m_app;
    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_stack = nullptr;
    // In the tree's order, which is also the order OK copies them in.
    std::vector<SettingsPage*> m_pages;
    VersionPage* m_version = nullptr;
    SensorDefaultsPage* m_sensor = nullptr;
    UploadPage* m_upload = nullptr;
    ManagerPage* m_manager = nullptr;
    ReferencePage* m_reference = nullptr;
};

} // namespace bw
