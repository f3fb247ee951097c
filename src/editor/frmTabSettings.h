#pragma once
#include "editor/EditorModel.h"
#include "ui/PolicyPage.h"

class QLineEdit;
class QTreeWidget;

namespace bw {

// The "Settings" page: the policy's variables and classifications, each list in the model's
// order, edited through the Name/Value and classification dialogs.
class frmTabSettings : public PolicyPage {
  public:
    frmTabSettings(App& app, EditorModel& editor, QWidget* parent = nullptr);
    void fill() override;

  private:
    void fillVars(int select);
    void fillClasses(int select);
    void varAdd();
    void varEdit();
    void classAdd();
    void classEdit();

    QTreeWidget* m_lvVar = nullptr;
    QTreeWidget* m_lvClass = nullptr;
    QLineEdit* m_txtClassDir = nullptr;
    HeaderSort m_varSort;
    HeaderSort m_classSort;
    bool m_filling = false;
};

} // namespace bw
