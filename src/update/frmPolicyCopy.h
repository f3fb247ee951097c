#pragma once
#include <functional>

#include <QDialog>

#include "app/App.h"

class QLineEdit;

namespace bw {

// "Copy Policy": copies the selected policy's directory and adds a record for the copy.
class frmPolicyCopy : public QDialog {
    Q_OBJECT
  public:
    frmPolicyCopy(App& app, int source, QWidget* parent = nullptr);
    // The folder picker of "Browse"; returns an empty text when cancelled. Tests replace it.
    std::function<QString(const QString& start)> browseFolder;

  public slots:
    void cmdCopy_Click();
    void cmdBrowse_Click();

  private:
    App& m_app;
    int m_source;
    QLineEdit *m_txtName = nullptr, *m_txtDir = nullptr;
};

} // namespace bw
