#pragma once
#include <memory>
#include <string>
#include <vector>

#include "GuiSupport.h"
#include "editor/EditorModel.h"
#include "rules/Policy.h"
#include "rules/PolicyIO.h"
#include "rules/RuleParser.h"

namespace bw::test {

// An App with an open policy and the editor model over it, for the windows and pages of the
// policy editor. Questions go to the scripted prompter.
struct EditorGuiFixture : GuiFixture {
    std::unique_ptr<EditorModel> model;

    EditorGuiFixture() {
        app.settings.LogLocal = 2; // keep verbose entries
        app.openPolicy = std::make_shared<Policy>();
        Policy& p = policy();
        p.env = PolicyEnv{&prompter, &app.log, &app.settings, true};
        p.Name = "Test";
        p.ConfPath = dir.file("snort.conf");
        p.PolicyDir = dir.str() + "/";
        p.Loaded = true;
        p.Config.Variables = {{"HOME_NET", "any", true}, {"EXTERNAL_NET", "any", true}};
        model = std::make_unique<EditorModel>(p, app.settings);
    }
    Policy& policy() { return *app.openPolicy; }
    EditorModel& m() { return *model; }

    // Appends a group whose rules are full rule lines ("#" in front for a disabled one).
    std::size_t group(const std::string& name, const std::vector<std::string>& rules, bool included = true) {
        policy().Groups.emplace_back().Name = name;
        policy().Groups.back().Included = included;
        const std::size_t g = policy().Groups.size() - 1;
        for (const auto& r : rules)
            FillRuleArrAt(policy(), g, r, false);
        return g;
    }
    // A rule line with the given name and sid.
    static std::string rule(const std::string& msg, int sid, bool enabled = true) {
        return std::string(enabled ? "" : "#") + "alert tcp $EXTERNAL_NET any -> $HOME_NET 80 (msg:\"" + msg +
               "\"; sid:" + std::to_string(sid) + "; rev:1;)";
    }
};

} // namespace bw::test
