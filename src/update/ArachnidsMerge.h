#pragma once
#include <string>

#include "update/MergeEngine.h"

namespace bw {

struct App;
struct Policy;

// Merges a Whitehats arachNIDS rules file (app.MergeSource) into the open policy: every rule
// whose arachNIDS id no rule of the policy references yet is added, to the group of its
// message's category (or "trojan", or the collecting group "arachNIDS"). Returns the count added.
int MergeArachnids(App& app, Policy& policy, const MergeHooks& hooks = {});

// The rule as it is merged: the message's IDS number and category taken off, the options
// joined by "; ". False when the line's message is not of the form IDSnnn/category_text.
bool RebuildArachnidsRule(const std::string& line, std::string& rebuilt, std::string& category);

// The arachNIDS id of a line ("reference: arachnids," followed by the id), or empty text.
std::string ArachnidsId(const std::string& line);

} // namespace bw
