#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace bw {

class Prompter;

// The batch window: rules pasted as text and the target they go to. The policy editor lists its
// groups as targets and merges on "Add" (work); the main window lists only "local.rules" and
// reads text() once exec() returns Accepted.
class frmBatchAdd : public QDialog {
    Q_OBJECT
  public:
    // selected: the target chosen when the window opens, -1 for none.
    frmBatchAdd(Prompter* prompter, const QString& title, const QStringList& targets, int selected,
                QWidget* parent = nullptr);

    // Run by "Add" once its checks pass, with the window hidden; the window then closes. Without
    // it "Add" only checks and closes.
    std::function<void(const std::string& text, std::size_t target)> work;

    std::string text() const;
    std::optional<std::size_t> target() const;

  public slots:
    void cmdAdd_Click();
    void cmdCancel_Click();

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    Prompter* m_prompter;
    QPlainTextEdit* m_text1 = nullptr;
    QLabel* m_label = nullptr;
    QComboBox* m_combo1 = nullptr;
    QPushButton* m_cmdAdd = nullptr;
    QPushButton* m_cmdCancel = nullptr;
};

} // namespace bw
