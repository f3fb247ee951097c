// The "settings" verb: program settings that must not appear on a command line, read from
// standard input instead.
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "app/SettingsIO.h"
#include "app/TextFile.h"
#include "cli/CliApp.h"

namespace bw::cli {

namespace {

// One line of standard input; a terminal is asked without echoing what is typed.
bool ReadSecretLine(std::string& line) {
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::cerr << "Oinkcode (a blank line clears it): " << std::flush;
    }
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    return read;
}

bool IsOinkcode(const std::string& code) {
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

} // namespace

int SettingsVerb(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0] != "oinkcode") {
        std::cerr << "brackwell-cli: usage: settings oinkcode   (the code is read from standard input)\n";
        return 2;
    }
    std::string line;
    if (!ReadSecretLine(line)) {
        // End of input without a line is no answer, not a request to clear the code.
        std::cerr << "brackwell-cli: no oinkcode on standard input\n";
        return 2;
    }
    // A line from a file written on Windows ends in a carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string code = TrimSpaces(line);
    if (!IsOinkcode(code)) {
        std::cerr << "brackwell-cli: an oinkcode holds letters and digits only\n";
        return 2;
    }
    CliSession s;
    std::string error;
    if (!OpenSession(s, error)) {
        std::cerr << "brackwell-cli: " << error << "\n";
        return 1;
    }
    s.app.settings.Oinkcode = code;
    if (!SaveSettings(s.app)) {
        std::cerr << "brackwell-cli: could not store the oinkcode in " << s.paths.settingsFile << "\n";
        return 1;
    }
    std::cout << (code.empty() ? "The oinkcode is cleared\n" : "The oinkcode is set\n");
    return 0;
}

} // namespace bw::cli
