#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Prompter.h"

namespace bw::bench {

std::string TestDataDir();
// Peak resident set size of this process so far, in bytes (VmHWM).
std::size_t PeakRssBytes();
// Current resident set size in bytes (VmRSS).
std::size_t CurrentRssBytes();

// Answers every message box with one answer and cancels every other question, so that a
// benchmark never waits for a user.
struct QuietPrompter : Prompter {
    explicit QuietPrompter(MsgAnswer answer = MsgAnswer::OK) : answer(answer) {}
    MsgAnswer message(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return answer; }
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> password(const std::string&) override { return std::nullopt; }
    NewVarAnswer askNewVariable(const std::string&, const std::vector<std::string>&) override { return {}; }
    NewClassAnswer askNewClass(const std::string&, const std::vector<std::string>&) override { return {}; }
    bool editClassification(ClassificationFields&, const std::string&, bool) override { return false; }
    MsgAnswer answer;
};

} // namespace bw::bench
