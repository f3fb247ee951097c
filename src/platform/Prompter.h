#pragma once
#include <optional>
#include <string>
#include <vector>

namespace bw {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgAnswer { OK, Cancel, Yes, No, Retry, Abort, Ignore };

// The answer of the unknown-variable dialog.
struct NewVarAnswer {
    enum class Choice { Change, Add, Closed } choice = Choice::Closed;
    std::string changeTo;  // with Change
};

// The answer of the unknown-classtype dialog.
struct NewClassAnswer {
    enum class Choice { Change, Add, Remove, Closed } choice = Choice::Closed;
    std::string changeTo;  // with Change
};

// The fields of the classification editor.
struct ClassificationFields {
    std::string name;
    std::string description;
    std::string priority;
};

// Every question the program puts to the user. The GUI answers with real dialogs,
// tests with a script.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                              MsgButtons buttons) = 0;
    // nullopt when cancelled.
    virtual std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                             const std::string& defaultText = {}) = 0;
    // The "Enter Password" window; nullopt when closed without OK.
    virtual std::optional<std::string> password(const std::string& context) = 0;
    virtual NewVarAnswer askNewVariable(const std::string& unknownName, const std::vector<std::string>& choices) = 0;
    virtual NewClassAnswer askNewClass(const std::string& unknownClass, const std::vector<std::string>& choices) = 0;
    // Classification editor; true when OK was pressed (fields then hold the edited values).
    virtual bool editClassification(ClassificationFields& fields, const std::string& title, bool nameEditable) = 0;
    // Lets the user interface handle pending events during long work.
    virtual void processEvents() {}
    // Whether the policy editor is still shown; long reads stop when it is not.
    virtual bool editorOpen() { return true; }
};

} // namespace bw
