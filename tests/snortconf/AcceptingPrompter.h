#pragma once
// A prompter for whole real policies, which hold duplicate includes that the group reader
// reports: every box is acknowledged and counted, every dialog is closed.
#include <string>
#include <vector>

#include "platform/QuietPrompter.h"

namespace bw::test {

class AcceptingPrompter : public QuietPrompter {
  public:
    MsgAnswer message(const std::string& text, const std::string&, MsgIcon, MsgButtons) override {
        messages.push_back(text);
        return MsgAnswer::OK;
    }
    std::vector<std::string> messages;
};

} // namespace bw::test
