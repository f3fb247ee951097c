#pragma once
#include "ui/PolicyPage.h"

class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace bw {

// The "Custom Actions" page: the custom rule types as a checkable, renamable tree with the
// selected type's body beside it, and the custom lines of snort.conf in one text box.
class frmTabCustom : public PolicyPage {
  public:
    frmTabCustom(App& app, EditorModel& editor, QWidget* parent = nullptr);
    void fill() override;

  private:
    void fillTree(int select);
    void showBody();
    int selectedType() const;
    void nodeChanged(QTreeWidgetItem* item, int column);

    QTreeWidget* m_pve = nullptr;
    QPlainTextEdit* m_tbRules = nullptr;
    QPlainTextEdit* m_txtLines = nullptr;
    bool m_filling = false;
};

} // namespace bw
