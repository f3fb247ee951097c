#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace bw {

// Puts no question to anyone. Every box gets the cautious answer of its buttons (OK for a lone
// OK, No for Yes/No, Abort for Abort/Retry/Ignore, Cancel otherwise) or the one answer it was
// made with; every input and dialog is closed. The command line, the tests and the benchmarks
// use it, and the program falls back on it wherever no window program is attached.
class QuietPrompter : public Prompter {
  public:
    QuietPrompter() = default;
    explicit QuietPrompter(MsgAnswer fixed) : m_fixed(fixed) {}

    static MsgAnswer Cautious(MsgButtons buttons) {
        switch (buttons) {
        case MsgButtons::OK:
            return MsgAnswer::OK;
        case MsgButtons::YesNo:
            return MsgAnswer::No;
        case MsgButtons::AbortRetryIgnore:
            return MsgAnswer::Abort;
        default:
            return MsgAnswer::Cancel;
        }
    }

    MsgAnswer message(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) override {
        return m_fixed ? *m_fixed : Cautious(buttons);
    }
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> password(const std::string&) override { return std::nullopt; }
    NewVarAnswer askNewVariable(const std::string&, const std::vector<std::string>&) override { return {}; }
    NewClassAnswer askNewClass(const std::string&, const std::vector<std::string>&) override { return {}; }
    bool editClassification(ClassificationFields&, const std::string&, bool) override { return false; }

  private:
    std::optional<MsgAnswer> m_fixed;
};

// The prompter of a run that has none attached. It keeps no state, so any thread may use it.
inline Prompter& DefaultPrompter() {
    static QuietPrompter quiet;
    return quiet;
}

} // namespace bw
