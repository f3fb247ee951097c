#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/DataPaths.h"
#include "platform/IniSettingsStore.h"
#include "platform/Prompter.h"

namespace bw::cli {

// Puts no question to anyone: every box gets its cautious answer (No, Cancel, OK for a lone OK),
// every input and dialog is closed. The command line runs without a terminal as well as with one.
class NoQuestionsPrompter : public Prompter {
  public:
    MsgAnswer message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override;
    std::optional<std::string> input(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> password(const std::string&) override { return std::nullopt; }
    NewVarAnswer askNewVariable(const std::string&, const std::vector<std::string>&) override { return {}; }
    NewClassAnswer askNewClass(const std::string&, const std::vector<std::string>&) override { return {}; }
    bool editClassification(ClassificationFields&, const std::string&, bool) override { return false; }
};

// The program's state loaded as the main window loads it: paths from the environment, the settings
// file, GetSettings with no questions.
struct CliSession {
    DataPaths paths;
    std::unique_ptr<IniSettingsStore> store;
    NoQuestionsPrompter prompter;
    App app;
};

// False with a reason when the settings file exists but cannot be read.
bool OpenSession(CliSession& session, std::string& error);

// "list policies" / "list sensors": one line per record, tab-separated.
int RunList(const std::vector<std::string>& args);

} // namespace bw::cli
