#pragma once
#include <functional>

#include <QDialog>

#include "editor/SmallEditors.h"

class QLineEdit;

namespace bw {

// The classification dialog ("Add Classification" / "Edit Classification"). OK hands the three
// texts to the owner's action, which says whether the dialog may close.
class frmModClass : public QDialog {
    Q_OBJECT
  public:
    using OkAction = std::function<bool(ClassificationDialog&)>;
    frmModClass(ClassificationDialog state, OkAction onOk, QWidget* parent = nullptr);
    // Whether the name box takes typing (a classification asked for by name keeps that name).
    void setNameEditable(bool editable);
    const ClassificationDialog& state() const { return m_state; }

  public slots:
    void cmdOK_Click();

  private:
    ClassificationDialog m_state;
    OkAction m_onOk;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_desc = nullptr;
    QLineEdit* m_pri = nullptr;
};

} // namespace bw
