/*
 * Runs the command line. main copies the arguments and strips -q/-v from anywhere in them through
 * TakeGlobalOptions, which also sets the verbosity. It then answers --help and --version, and
 * otherwise looks up the first remaining word in the verb table from AllVerbs. A matched verb gets
 * its data folder prepared and runs with the words after it. Its progress line is then ended, a
 * pending interrupt is waited out, and the run is logged before its status is returned. Usage
 * errors, an unknown verb among them, exit with 2.
 */
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/Version.h"
#include "cli/CliApp.h"
#include "cli/CliVerbs.h"
#include "platform/DataPaths.h"

namespace {

void printHelp(const std::vector<bw::cli::Verb>& verbs) {
    std::cout << "Usage: brackwell-cli [--help | --version] [-q | -v] VERB [ARGS...]\n\n"
                 "  -q, --quiet    print nothing but errors (and what list prints)\n"
                 "  -v, --verbose  print every step as a line of its own; without either, steps show\n"
                 "                 on a terminal only, as one line that overwrites itself\n"
                 "  -q and -v may also follow the verb.\n\nVerbs:\n";
    for (const auto& v : verbs)
        std::cout << "  " << v.usage << "\n      " << v.summary << "\n";
}

// Options of the verbs that take a value: a "-q" or "-v" after one of them is that value.
bool TakesValue(const std::string& option) {
    static const char* const kValued[] = {
        "--name", "--ip",   "--ids",         "--policy",      "--proto",          "--port",
        "--user", "--dir",  "--vcp-options", "--restart-app", "--restart-script", "--password-file",
        "--to",   "--desc", "--accept"};
    for (const char* k : kValued)
        if (option == k) return true;
    return false;
}

// Takes -q/--quiet and -v/--verbose out of args, wherever they stand; false when both are given.
bool TakeGlobalOptions(std::vector<std::string>& args) {
    bool quiet = false, verbose = false;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The word before decides: in "--name -v" the -v is the policy name and stays in args. The
        // first word never has an option before it.
        const bool isValue = i > 0 && TakesValue(args[i - 1]);
        if (!isValue && (a == "-q" || a == "--quiet"))
            quiet = true;
        else if (!isValue && (a == "-v" || a == "--verbose"))
            verbose = true;
        else
            rest.push_back(a);
    }
    args = std::move(rest);
    // Quiet is chosen when both are given, but main then stops with status 2 anyway.
    bw::cli::SetVerbosity(quiet     ? bw::cli::Verbosity::Quiet
                          : verbose ? bw::cli::Verbosity::Verbose
                                    : bw::cli::Verbosity::Normal);
    return !(quiet && verbose);
}

} // namespace

int main(int argc, char** argv) {
    // argv[0], the program path, is left out, so args[0] is the verb or a top-level option.
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto verbs = bw::cli::AllVerbs();
    // This runs before --help is looked at, so "-v --help" still prints the help.
    if (!TakeGlobalOptions(args)) {
        std::cerr << "brackwell-cli: -q and -v cannot be given together\n";
        return 2;
    }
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
        // As at the program's first start: a scheduled run may come before the window ever has.
        std::string error;
        // A data folder that cannot be prepared only gives a warning; the verb still runs.
        if (!bw::DataPaths::FromEnvironment().PrepareDataDir(&error))
            std::cerr << "brackwell-cli: warning: " << error << "\n";
        const std::vector<std::string> verbArgs(args.begin() + 1, args.end());
        const int rc = v.run(verbArgs);
        bw::cli::EndProgress();
        // An interrupted command ends with the cleanup, which exits with the signal's status.
        while (bw::cli::Interrupted())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Logged only after progress output has ended and any interrupt has been handled, with the
        // verb's own status.
        bw::cli::LogVerbRun(v.name, verbArgs, rc);
        return rc;
    }
    std::cerr << "brackwell-cli: unknown verb '" << args[0] << "' (see --help)\n";
    return 2;
}
