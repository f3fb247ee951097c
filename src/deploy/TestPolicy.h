#pragma once
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "deploy/DeployContext.h"
#include "rules/SnortTest.h"

namespace bw {

struct TestPolicyOutcome {
    int tested = 0;
    int failed = 0;
    bool stopped = false; // no Snort executable or a missing policy file
    std::vector<DeployEvent> events;
};

// "Test Policy": runs Snort's configuration test (-T) on each policy position in turn. A policy
// fails when Snort printed an ERROR line (even with exit status 0) or ended with a signal or a
// non-zero status (even without one); it gets snort.test.log in its folder and the question
// whether to view it.
TestPolicyOutcome TestPolicies(const App& app, const DeployContext& ctx,
                               const std::vector<size_t>& positions);
// The same over copies of the policy records and the Snort executable's path ("SnortEXELoc"), so
// it may run on a worker thread.
TestPolicyOutcome TestPolicies(const std::vector<PolicyEntry>& policies, const std::string& snortExe,
                               const DeployContext& ctx, const std::vector<size_t>& positions);

} // namespace bw
