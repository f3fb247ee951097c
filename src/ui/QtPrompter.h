#pragma once
#include <functional>

#include "platform/Prompter.h"

class QWidget;

namespace bw {

// Puts the program's questions to the user with real dialogs. Messages, input and password
// questions may come from a worker thread; they are shown on the GUI thread.
class QtPrompter : public Prompter {
  public:
    explicit QtPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    // The window questions go over when no window of the program is active.
    void setParent(QWidget* parent) { m_parent = parent; }
    // The window the next question goes over.
    QWidget* owner() const;
    // Tells long work whether the policy editor is still shown.
    std::function<bool()> editorShown;

    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& defaultText) override;
    std::optional<std::string> password(const std::string& context) override;
    NewVarAnswer askNewVariable(const std::string& unknownName,
                                const std::vector<std::string>& choices) override;
    NewClassAnswer askNewClass(const std::string& unknownClass,
                               const std::vector<std::string>& choices) override;
    bool editClassification(ClassificationFields& fields, const std::string& title,
                            bool nameEditable) override;
    void processEvents() override;
    bool editorOpen() override { return editorShown ? editorShown() : true; }

  private:
    MsgAnswer messageHere(const std::string& text, const std::string& title, MsgIcon icon,
                          MsgButtons buttons);
    std::optional<std::string> inputHere(const std::string& prompt, const std::string& title,
                                         const std::string& defaultText);
    std::optional<std::string> passwordHere(const std::string& context);

    QWidget* m_parent = nullptr;
};

} // namespace bw
