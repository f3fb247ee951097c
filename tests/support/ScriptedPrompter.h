#pragma once
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "platform/Prompter.h"

namespace bw::test {

// One prompt as the program put it.
struct PromptRecord {
    std::string kind;  // "message", "input", "password", "newvar", "newclass", "classification"
    std::string text;
    std::string title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::OK;
    std::vector<std::string> choices;
};

// Answers prompts from a queue and records every prompt. A prompt with no answer queued
// (or of another kind than the queued answer) fails the running test.
class ScriptedPrompter : public Prompter {
public:
    struct ClassEdit {
        bool ok = false;
        ClassificationFields fields;
    };
    using Answer = std::variant<MsgAnswer, std::optional<std::string>, NewVarAnswer, NewClassAnswer, ClassEdit>;

    // Queue answers in the order the prompts are expected.
    ScriptedPrompter& answer(MsgAnswer a) { return push("message", a); }
    ScriptedPrompter& answerInput(std::optional<std::string> s) { return push("input", std::move(s)); }
    ScriptedPrompter& answerPassword(std::optional<std::string> s) { return push("password", std::move(s)); }
    ScriptedPrompter& answerNewVar(NewVarAnswer a) { return push("newvar", std::move(a)); }
    ScriptedPrompter& answerNewClass(NewClassAnswer a) { return push("newclass", std::move(a)); }
    ScriptedPrompter& answerClassification(ClassEdit e) { return push("classification", std::move(e)); }

    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& title,
                                     const std::string& defaultText) override;
    std::optional<std::string> password(const std::string& context) override;
    NewVarAnswer askNewVariable(const std::string& name, const std::vector<std::string>& choices) override;
    NewClassAnswer askNewClass(const std::string& name, const std::vector<std::string>& choices) override;
    bool editClassification(ClassificationFields& fields, const std::string& title, bool nameEditable) override;
    void processEvents() override { ++processEventsCalls; }
    bool editorOpen() override { return editorIsOpen; }

    std::vector<PromptRecord> prompts;
    bool editorIsOpen = true;
    int processEventsCalls = 0;
    size_t pending() const { return m_queue.size(); }

private:
    ScriptedPrompter& push(const char* kind, Answer a) {
        m_queue.push_back({kind, std::move(a)});
        return *this;
    }
    bool take(const std::string& kind, Answer& out);
    std::deque<std::pair<std::string, Answer>> m_queue;
};

} // namespace bw::test
