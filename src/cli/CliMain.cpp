#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/Version.h"
#include "cli/CliApp.h"
#include "cli/CliVerbs.h"

namespace {

void printHelp(const std::vector<bw::cli::Verb>& verbs) {
    std::cout << "Usage: brackwell-cli [--help | --version] VERB [ARGS...]\n\nVerbs:\n";
    for (const auto& v : verbs)
        std::cout << "  " << v.usage << "\n      " << v.summary << "\n";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto verbs = bw::cli::AllVerbs();
    if (args.empty()) {
        std::cerr << "brackwell-cli: no verb given (see --help)\n";
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        printHelp(verbs);
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << bw::kVersionText << "\n";
        return 0;
    }
    bw::cli::InstallInterruptCleanup();
    for (const auto& v : verbs) {
        if (v.name != args[0]) continue;
        const int rc = v.run(std::vector<std::string>(args.begin() + 1, args.end()));
        // An interrupted command ends with the cleanup, which exits with the signal's status.
        while (bw::cli::Interrupted())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return rc;
    }
    std::cerr << "brackwell-cli: unknown verb '" << args[0] << "' (see --help)\n";
    return 2;
}
