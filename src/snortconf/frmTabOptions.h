#pragma once
#include <memory>

#include "ui/PageBuilder.h"
#include "ui/PolicyPage.h"

class QTreeWidget;

namespace bw {

// The "Options" page: one control per row of the configuration option table (its control name
// and caption come from the row), the rule order, the checksum mode and the policy's reference
// list. Every change goes straight into the open policy and marks it changed.
class frmTabOptions : public PolicyPage {
  public:
    frmTabOptions(App& app, EditorModel& editor, QWidget* parent = nullptr);
    ~frmTabOptions() override;
    void fill() override;

  private:
    void fillRuleOrder(int select);
    void fillRefs(int select);
    void refDialog(bool edit);

    std::unique_ptr<PageBuilder> m_form;
    QTreeWidget* m_lvRuleOrder = nullptr;
    QTreeWidget* m_lvRef = nullptr;
};

} // namespace bw
