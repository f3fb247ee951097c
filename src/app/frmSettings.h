#pragma once
#include <functional>

#include <QDialog>

#include "app/App.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace bw {

// "Settings": edits a copy of AppSettings; OK copies the controls back.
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

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QWidget* buildDefaultPage();
    QWidget* buildVersionPage();
    QWidget* buildSensorPage();
    QWidget* buildUploadPage();
    QWidget* buildEditorPage();
    QWidget* buildManagerPage();
    QWidget* buildReferencePage();
    QWidget* buildExternalPage();
    void fill();
    void logCheck(QCheckBox* box, const std::string& on, const std::string& off);
    void openNameValue(QTreeWidget* list, const QString& caption, const QString& label, bool edit);
    void openUpdateLoc(bool edit);

    App& m_app;
    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_pages = nullptr;
    QComboBox *m_cmbAction = nullptr, *m_cmbProto = nullptr, *m_cmbDir = nullptr;
    QLineEdit *m_txtIP1 = nullptr, *m_txtPort1 = nullptr, *m_txtIP2 = nullptr, *m_txtPort2 = nullptr;
    QComboBox* m_cmbVerDefault = nullptr;
    QTreeWidget* m_lvSnortVer = nullptr;
    QLineEdit* m_txtOinkcode = nullptr;
    QLineEdit *m_txtUsername = nullptr, *m_txtPassword = nullptr, *m_txtPassword2 = nullptr;
    QLineEdit *m_txtDir = nullptr, *m_txtPort = nullptr;
    QComboBox* m_cmbftpProto = nullptr;
    QCheckBox* m_chkFTP = nullptr;
    QListWidget* m_lvUpload = nullptr;
    QTreeWidget* m_lvScripts = nullptr;
    QCheckBox *m_chkSIDREV = nullptr, *m_chkMergeClass = nullptr, *m_chkPolUpdates = nullptr,
              *m_chkPolEditToolTips = nullptr;
    QCheckBox *m_chkNewBrackwell = nullptr, *m_chkMinSystray = nullptr;
    QComboBox *m_cmbFileFormat = nullptr, *m_cmbLogLocal = nullptr, *m_cmbLogNT = nullptr;
    QLineEdit *m_txtSnortEXE = nullptr, *m_txtURL = nullptr;
    QTreeWidget* m_lvRef = nullptr;
    QLineEdit *m_txtCLIPutty = nullptr, *m_txtCLIttssh = nullptr, *m_txtCLIscrt = nullptr;
    QLineEdit *m_txtCLIvcp = nullptr, *m_txtCLIvcpOptions = nullptr;
};

} // namespace bw
