/*
 * Finds the test data folder and reads this process's resident memory from /proc/self/status.
 */
#include "BenchSupport.h"

#include <cstdlib>
#include <fstream>

namespace bw::bench {

std::string TestDataDir() {
    if (const char* env = std::getenv("BRACKWELL_TESTDATA")) return env;
    return BRACKWELL_TESTDATA_DIR;
}

static std::size_t statusField(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    std::string k = std::string(key) + ":";
    while (std::getline(in, line)) {
        // Only a line beginning with the key and a colon matches; its kB figure times 1024 gives
        // bytes, and a missing key returns 0.
        if (line.rfind(k, 0) == 0) return std::strtoull(line.c_str() + k.size(), nullptr, 10) * 1024;
    }
    return 0;
}

std::size_t PeakRssBytes() { return statusField("VmHWM"); }
std::size_t CurrentRssBytes() { return statusField("VmRSS"); }

} // namespace bw::bench
