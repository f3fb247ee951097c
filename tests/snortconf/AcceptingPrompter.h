#pragma once
// A prompter for whole real policies, which hold duplicate includes that the group reader
// reports: every box is acknowledged and counted, every dialog is closed.
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace bw::test {

class AcceptingPrompter : public Prompter {
  public:
    MsgAnswer message(const std::string& text, const std::string&, MsgIcon, MsgButtons) override {
        messages.push_back(text);
        return MsgAnswer::OK;
    }
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> password(const std::string&) override { return std::nullopt; }
    NewVarAnswer askNewVariable(const std::string&, const std::vector<std::string>&) override { return {}; }
    NewClassAnswer askNewClass(const std::string&, const std::vector<std::string>&) override { return {}; }
    bool editClassification(ClassificationFields&, const std::string&, bool) override { return false; }
    std::vector<std::string> messages;
};

} // namespace bw::test
