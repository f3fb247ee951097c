#pragma once
#include <string>
#include <vector>

#include "UpdateTestSupport.h"

namespace bw::test {

// The snort-2.9 of BRACKWELL_SNORT_BIN, or empty when that is unset or holds none.
std::string SnortBin();

// A copy of conf ready for this machine's Snort: its dynamic modules named, the sensor's dynamic
// rules folder left out, sensor paths (absolute *_PATH variables) pointed at the conf's folder,
// includes of files that are not there commented out, and extra include lines added.
void PrepareForSnort(const std::string& conf, const std::vector<std::string>& extra = {});

// Snort's count of the rules it read, or -1 with its output when it refused the conf.
int SnortRulesRead(const std::string& snort, const std::string& conf, std::string* output);

// The active rule lines of the files, counted the way Snort reads them.
int ActiveRuleLines(const std::vector<std::string>& files);

// The stock 2.9.7.0 configuration as a deployed policy's: flat in dir, with the reputation lists,
// its network named (rules of the form ![$SMTP_SERVERS,...] need one) and the sensor's folders.
void MakeStockPolicy29(const std::string& dir);

// A program with one policy, "alpha", made by MakeStockPolicy29 and filled from rule sets served
// on 127.0.0.1.
struct FillEnv : UpdateEnv {
    FillEnv();
    std::string siteDir = tmp.file("site");
    std::string policyDir = tmp.file("alpha");
    TestHttpServer server;
    // Serves the archive as the policy's version and fills (or resets) the policy from it; a
    // failure box is acknowledged.
    bool fill(const std::string& archivePath, bool reset);
};

} // namespace bw::test
