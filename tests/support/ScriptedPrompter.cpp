/*
 * Each prompt method first appends a PromptRecord, then calls take to pop the answer queued for
 * that kind, so prompts lists every prompt, even ones that fail. When the queue is empty or its
 * front is of another kind, the test fails without stopping and the method returns a fallback. The
 * fallbacks are OK or Cancel for a message, nullopt for input and password, a value-initialized
 * answer for the new-variable and new-class questions, and false for the classification edit.
 */
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace bw::test {

// The caller must push its record first, because the failure text reports prompts.back().
bool ScriptedPrompter::take(const std::string& kind, Answer& out) {
    const PromptRecord& last = prompts.back();
    if (m_queue.empty()) {
        ADD_FAILURE() << "unexpected " << kind << " prompt: title \"" << last.title << "\", text \"" << last.text
                      << "\"";
        return false;
    }
    // A mismatched answer is not popped, so it stays at the front for the next prompt.
    if (m_queue.front().first != kind) {
        ADD_FAILURE() << "expected a " << m_queue.front().first << " prompt, got " << kind << ": title \""
                      << last.title << "\", text \"" << last.text << "\"";
        return false;
    }
    out = std::move(m_queue.front().second);
    m_queue.pop_front();
    return true;
}

MsgAnswer ScriptedPrompter::message(const std::string& text, const std::string& title, MsgIcon icon,
                                    MsgButtons buttons) {
    prompts.push_back({"message", text, title, icon, buttons, {}});
    Answer a;
    // The fallback is OK when OK is the only button, and Cancel otherwise.
    if (!take("message", a)) return buttons == MsgButtons::OK ? MsgAnswer::OK : MsgAnswer::Cancel;
    // Each answer method pairs its kind with one variant alternative, so after the kind check
    // std::get finds the right type.
    return std::get<MsgAnswer>(a);
}

std::optional<std::string> ScriptedPrompter::input(const std::string& prompt, const std::string& title,
                                                   const std::string& defaultText) {
    prompts.push_back({"input", prompt, title, MsgIcon::None, MsgButtons::OKCancel, {defaultText}});
    Answer a;
    if (!take("input", a)) return std::nullopt;
    return std::get<std::optional<std::string>>(a);
}

std::optional<std::string> ScriptedPrompter::password(const std::string& context) {
    prompts.push_back({"password", context, "Enter Password", MsgIcon::None, MsgButtons::OK, {}});
    Answer a;
    if (!take("password", a)) return std::nullopt;
    return std::get<std::optional<std::string>>(a);
}

NewVarAnswer ScriptedPrompter::askNewVariable(const std::string& name, const std::vector<std::string>& choices) {
    prompts.push_back({"newvar", name, "Variables does not Exist", MsgIcon::None, MsgButtons::OK, choices});
    Answer a;
    if (!take("newvar", a)) return {};
    return std::get<NewVarAnswer>(a);
}

NewClassAnswer ScriptedPrompter::askNewClass(const std::string& name, const std::vector<std::string>& choices) {
    prompts.push_back({"newclass", name, "Classification", MsgIcon::None, MsgButtons::OK, choices});
    Answer a;
    if (!take("newclass", a)) return {};
    return std::get<NewClassAnswer>(a);
}

bool ScriptedPrompter::editClassification(ClassificationFields& fields, const std::string& title,
                                          bool nameEditable) {
    // The choices slot carries "editable" or "fixed", so tests can check the nameEditable flag.
    prompts.push_back({"classification", fields.name, title, MsgIcon::None, MsgButtons::OKCancel,
                       {nameEditable ? "editable" : "fixed"}});
    Answer a;
    if (!take("classification", a)) return false;
    auto& e = std::get<ClassEdit>(a);
    // The caller's fields are overwritten only when the scripted edit is accepted; a cancel leaves
    // them unchanged.
    if (e.ok) fields = e.fields;
    return e.ok;
}

} // namespace bw::test
