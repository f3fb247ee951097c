#pragma once
#include <functional>

#include <QGroupBox>

#include "app/AppSettings.h"
#include "ui/PageBuilder.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace bw {

class EventLog;

// One page of the Settings window. load() shows the values of a settings record; save() writes
// the page's controls into one (the window's copy) and gives false when a value cannot be taken,
// which ends the copy there: the fields after it, on this page and the later ones, stay as they
// were.
class SettingsPage : public QGroupBox {
  public:
    void load(const AppSettings& s);
    bool save(AppSettings& s);

  protected:
    SettingsPage(const QString& caption, QWidget* parent);
    // The record being loaded or saved, as the controls bound through m_b reach it.
    AppSettings& record() { return *m_record; }
    template <typename T> PageBuilder::Field<T> field(T AppSettings::*member) {
        return [this, member]() -> T& { return record().*member; };
    }
    // What no bound control holds: the lists, and values kept in another form than shown. The
    // lists are shown before the bound controls.
    virtual void loadRest(const AppSettings&) {}
    virtual void saveRest(AppSettings&) {}

    PageBuilder m_b;

  private:
    AppSettings* m_record = nullptr;
};

// "Default Settings": the rule header a new rule starts with.
class RuleHeaderPage : public SettingsPage {
  public:
    explicit RuleHeaderPage(QWidget* parent);
};

// "Version Info": the IDS versions with their update locations, and the oinkcode.
class VersionPage : public SettingsPage {
  public:
    explicit VersionPage(QWidget* parent);
    void addVersion();
    void editVersion();
    void deleteVersion();

  protected:
    void loadRest(const AppSettings& s) override;
    void saveRest(AppSettings& s) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void openUpdateLoc(bool edit);
    QComboBox* m_cmbVerDefault = nullptr;
    QTreeWidget* m_lvSnortVer = nullptr;
};

// "Sensor Settings": the defaults for a new sensor.
class SensorDefaultsPage : public SettingsPage {
  public:
    explicit SensorDefaultsPage(QWidget* parent);
    bool passwordsMatch() const;
    // Clearing "Save Password using Encryption?" disables and empties both password boxes.
    void encryptionClicked();
    // Picking a protocol puts its usual port in the port box.
    void protocolPicked();

  protected:
    void loadRest(const AppSettings& s) override;

  private:
    QLineEdit *m_txtPassword = nullptr, *m_txtPassword2 = nullptr, *m_txtPort = nullptr;
    QComboBox* m_cmbftpProto = nullptr;
    QCheckBox* m_chkFTP = nullptr;
};

// "Upload Settings": the extra files an upload sends and the custom upload scripts.
class UploadPage : public SettingsPage {
  public:
    explicit UploadPage(QWidget* parent);
    void addFile();
    void deleteFile();
    void addScript();
    void editScript();
    void deleteScript();

  protected:
    void loadRest(const AppSettings& s) override;
    void saveRest(AppSettings& s) override;

  private:
    QListWidget* m_lvUpload = nullptr;
    QTreeWidget* m_lvScripts = nullptr;
};

// "Policy Editor Settings".
class EditorOptionsPage : public SettingsPage {
  public:
    EditorOptionsPage(EventLog& log, QWidget* parent);
};

// "Policy Manager Settings": start-up options, the policy format, logging, the policy history, the
// Snort used for tests and the events address.
class ManagerPage : public SettingsPage {
  public:
    ManagerPage(EventLog& log, QWidget* parent);
    // The file picker of "Browse"; an empty text when cancelled.
    std::function<QString()> browse;
    void browseClicked();

  protected:
    void loadRest(const AppSettings& s) override;
    void saveRest(AppSettings& s) override;

  private:
    QComboBox* m_cmbFileFormat = nullptr;
    QLineEdit* m_txtSnortEXE = nullptr;
};

// "Reference Settings": the reference types and their base addresses.
class ReferencePage : public SettingsPage {
  public:
    explicit ReferencePage(QWidget* parent);
    void addReference();
    void editReference();
    void deleteReference();

  protected:
    void loadRest(const AppSettings& s) override;
    void saveRest(AppSettings& s) override;

  private:
    QTreeWidget* m_lvRef = nullptr;
};

// "External Applications": the command lines of the terminal clients and vcp.
class ExternalAppsPage : public SettingsPage {
  public:
    explicit ExternalAppsPage(QWidget* parent);
};

} // namespace bw
