#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "editor/SmallEditors.h"

class QComboBox;
class QLineEdit;

namespace bw {

// The reference dialog ("Add Reference" / "Edit Reference") over a rule's reference list: the
// type keywords to offer and the owner's OK action, which says whether the dialog may close.
class frmAddReference : public QDialog {
    Q_OBJECT
  public:
    using OkAction = std::function<bool(ReferenceDialog&)>;
    frmAddReference(ReferenceDialog state, const std::vector<std::string>& types, OkAction onOk,
                    QWidget* parent = nullptr);
    const ReferenceDialog& state() const { return m_state; }

  public slots:
    void cmdOK_Click();

  private:
    ReferenceDialog m_state;
    OkAction m_onOk;
    QComboBox* m_type = nullptr;
    QLineEdit* m_value = nullptr;
};

} // namespace bw
