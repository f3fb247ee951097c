#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bw {

struct App;
struct Policy;
class Prompter;

// The target list of the batch window in the main window's use.
inline constexpr const char* kBatchLocalRules = "local.rules";

// "Add"'s two checks: some text, and a chosen target. Shows the box of the first that fails
// and returns false (the window stays open).
bool BatchAddInputOk(Prompter& prompter, const std::string& text, std::optional<std::size_t> target);

// The rule texts of the batch text: blank lines skipped, a line ending in "\" continued on the
// next; a last unfinished continuation is dropped.
std::vector<std::string> BatchRuleTexts(const std::string& text);

// The policy editor's "Add": the checks, then every rule text merged into the group at target.
// showReport, when given, shows the report window over app.MergeReport. False when the
// checks kept the window open.
bool BatchAdd(App& app, Policy& policy, const std::string& text, std::optional<std::size_t> target,
              const std::function<void()>& showReport = {});

// "Add Rule to Selected Policies": appends the text and a line ending to local.rules of every
// selected policy with a name, in list order. A local.rules that is missing or cannot be opened
// stops the run there. Returns the positions of the policies written.
std::vector<std::size_t> AddRuleToSelectedPolicies(App& app, const std::vector<std::size_t>& selected,
                                                   const std::string& text);

} // namespace bw
