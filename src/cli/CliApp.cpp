#include "cli/CliApp.h"

#include <iostream>

#include "app/SettingsIO.h"

namespace bw::cli {

namespace {

// Tabs and line breaks inside a field would break the one-line-per-record output.
std::string Field(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

void PrintRow(const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) std::cout << '\t';
        std::cout << Field(fields[i]);
    }
    std::cout << '\n';
}

} // namespace

MsgAnswer NoQuestionsPrompter::message(const std::string&, const std::string&, MsgIcon, MsgButtons buttons) {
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

bool OpenSession(CliSession& s, std::string& error) {
    s.paths = DataPaths::FromEnvironment();
    s.store = std::make_unique<IniSettingsStore>(s.paths.settingsFile);
    if (!s.store->loadError().empty()) {
        error = s.store->loadError();
        return false;
    }
    s.app.platform.store = s.store.get();
    s.app.platform.prompter = &s.prompter;
    s.app.dataDir = s.paths.dataDir;
    s.app.installDataDir = s.paths.installDataDir;
    GetSettings(s.app);
    return true;
}

int RunList(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "policies" && args[0] != "sensors")) {
        std::cerr << "brackwell-cli: usage: list policies|sensors\n";
        return 2;
    }
    CliSession s;
    std::string error;
    if (!OpenSession(s, error)) {
        std::cerr << "brackwell-cli: " << error << "\n";
        return 1;
    }
    const App& app = s.app;
    if (args[0] == "policies") {
        // Columns of the policy list: Policy Name, Location, IDS System, Description, Ruleset Version.
        for (size_t i = 0; i < app.policies.size(); ++i) {
            const PolicyEntry& p = app.policies[i];
            PrintRow({std::to_string(i), p.Name, p.Dir, p.IDS, p.Desc, SingleText(p.Ver)});
        }
    } else {
        // Columns of the sensor list: Name, Policy Status, Policy, IP Address, Version, Info. A policy
        // that no longer exists shows as empty, as in the window.
        for (size_t j = 0; j < app.sensors.size(); ++j) {
            const SensorEntry& e = app.sensors[j];
            bool known = false;
            for (const auto& p : app.policies)
                known = known || p.Name == e.Policy;
            PrintRow(
                {std::to_string(j), e.Name, e.Status, known ? e.Policy : std::string(), e.IP, e.IDS, e.Info});
        }
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "brackwell-cli: cannot write the list\n";
        return 1;
    }
    return 0;
}

} // namespace bw::cli
