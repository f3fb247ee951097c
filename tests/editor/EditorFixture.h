#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/EventLog.h"
#include "editor/EditorModel.h"
#include "rules/Policy.h"
#include "rules/RuleParser.h"
#include "support/ScriptedPrompter.h"

namespace bw::test {

// A rule line with the given name, sid and state; port and address vary with the sid.
inline std::string RuleLine(const std::string& msg, int sid, bool enabled = true,
                            const std::string& extra = {}) {
    return std::string(enabled ? "" : "#") + "alert tcp $EXTERNAL_NET any -> $HOME_NET " +
           std::to_string(80 + sid % 3) + " (msg:\"" + msg + "\"; " + extra + "sid:" + std::to_string(sid) +
           "; rev:1;)";
}

// An open policy in memory with an editor over it; every question goes to the script.
struct EditorEnv {
    ScriptedPrompter prompter;
    AppSettings settings;
    EventLog log;
    Policy policy;
    std::unique_ptr<EditorModel> model;

    EditorEnv() {
        settings.LogLocal = 2; // keep verbose entries
        log.attach(&settings, nullptr, &prompter);
        log.clock = [] { return std::pair<std::string, std::string>{"01/02/26", "10:00 AM"}; };
        policy.env = PolicyEnv{&prompter, &log, &settings, true};
        policy.Name = "Test";
        policy.Config.Variables = {{"HOME_NET", "any", true}, {"EXTERNAL_NET", "any", true}};
        model = std::make_unique<EditorModel>(policy, settings);
    }
    // Appends a group with rules; each rule text is a full rule line.
    std::size_t group(const std::string& name, const std::vector<std::string>& rules, bool included = true) {
        policy.Groups.emplace_back().Name = name;
        policy.Groups.back().Included = included;
        const std::size_t g = policy.Groups.size() - 1;
        for (const auto& r : rules)
            FillRuleArrAt(policy, g, r, false);
        return g;
    }
    // A group of n enabled rules named <name>-0 ... with sids from base.
    std::size_t numbered(const std::string& name, int n, int base) {
        std::vector<std::string> rules;
        for (int i = 0; i < n; ++i)
            rules.push_back(RuleLine(name + "-" + std::to_string(i), base + i));
        return group(name, rules);
    }
    EditorModel& m() { return *model; }
    RuleEntry& rule(std::size_t g, std::size_t r) { return policy.Groups[g].Rules[r]; }
    std::vector<std::string> msgs(std::size_t g) const {
        std::vector<std::string> out;
        for (const auto& r : policy.Groups[g].Rules)
            out.push_back(r.Msg);
        return out;
    }
    std::vector<std::string> logged() const {
        std::vector<std::string> out;
        for (const auto& e : log.entries())
            out.push_back(e.Description);
        return out;
    }
};

} // namespace bw::test
