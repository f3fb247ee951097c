#include "SnortSupport.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "platform/PosixProcessRunner.h"
#include "update/PolicyLifecycle.h"

namespace fs = std::filesystem;

namespace bw::test {

std::string SnortBin() {
    // An unset variable and an empty one both give an empty result, and so does a folder with no
    // regular file named snort-2.9.
    const char* d = std::getenv("BRACKWELL_SNORT_BIN");
    if (!d || !*d) return {};
    const std::string p = std::string(d) + "/snort-2.9";
    return fs::is_regular_file(p) ? p : std::string();
}

void PrepareForSnort(const std::string& conf, const std::vector<std::string>& extra) {
    // The library folder of the Snort the wrapper runs.
    std::string lib;
    // The wrapper is read as text, and the first line shaped like exec "X/bin/snort" gives X. For
    // example, exec "/opt/s/bin/snort" gives lib = /opt/s/lib. With no match, lib stays empty and
    // the dynamicpreprocessor and dynamicengine lines are left as written.
    static const std::regex exec(R"re(exec "([^"]+)/bin/snort")re");
    std::smatch w;
    const std::string wrapper = SnortBin().empty() ? "" : ReadFile(SnortBin());
    if (std::regex_search(wrapper, w, exec)) lib = w[1].str() + "/lib";
    std::istringstream in(ReadFile(conf));
    std::map<std::string, std::string> vars;
    const fs::path dir = fs::path(conf).parent_path();
    // A var line must hold exactly a name and one value, and an include line exactly one path.
    // Lines with trailing comments or extra tokens match neither and pass through unchanged.
    static const std::regex var(R"(^\s*var\s+(\w+)\s+(\S+)\s*$)"), inc(R"(^\s*include\s+(\S+)\s*$)");
    std::string line, out;
    std::smatch m;
    while (std::getline(in, line)) {
        // A trailing CR is dropped so that CRLF confs still match the anchored patterns; the
        // rewritten file has LF endings only.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::regex_match(line, m, var)) {
            std::string value = m[2].str();
            // Only absolute *_PATH values are redirected. For example, var RULE_PATH
            // /etc/snort/rules becomes var RULE_PATH . and records "." for later includes. The \S+
            // group guarantees value is non-empty, so value[0] is valid.
            if (m[1].str().ends_with("_PATH") && value[0] == '/')
                line = "var " + m[1].str() + " " + (value = ".");
            // Every var is recorded, changed or not, so that later includes can expand it; a
            // repeated name keeps its last value.
            vars[m[1].str()] = value;
        } else if (line.rfind("dynamicdetection", 0) == 0) {
            // Prefix tests match at column 0 only, so an indented directive is not rewritten.
            line = "# " + line;
        } else if (line.rfind("dynamicpreprocessor directory", 0) == 0 && !lib.empty()) {
            line = "dynamicpreprocessor directory " + lib + "/snort_dynamicpreprocessor/";
        } else if (line.rfind("dynamicengine", 0) == 0 && !lib.empty()) {
            line = "dynamicengine " + lib + "/snort_dynamicengine/libsf_engine.so";
        } else if (std::regex_match(line, m, inc)) {
            std::string target = m[1].str();
            for (const auto& [name, value] : vars)
                if (target.rfind("$" + name + "/", 0) == 0) target = value + target.substr(name.size() + 1);
            // Targets are resolved against the conf's folder, not the working directory.
            if (!fs::is_regular_file(dir / target)) line = "# " + line;
        }
        out += line + "\n";
    }
    // Extra lines go after the whole rewritten conf, one per line.
    for (const auto& e : extra)
        out += e + "\n";
    WriteFile(conf, out);
}

int SnortRulesRead(const std::string& snort, const std::string& conf, std::string* output) {
    PosixProcessRunner runner;
    // Snort runs with -T on the conf's bare file name, from the conf's folder. This lets relative
    // includes and the "." paths set by PrepareForSnort resolve there.
    const ProcessResult r = runner.run({snort, "-T", "-c", fs::path(conf).filename().string()}, true, nullptr,
                                       fs::path(conf).parent_path().string());
    *output = r.stdOut + r.stdErr;
    // A nonzero exit gives -1. A zero exit whose output lacks the "N Snort rules read" line also
    // gives -1.
    if (r.exitCode != 0) return -1;
    static const std::regex read(R"((\d+) Snort rules read)");
    std::smatch m;
    return std::regex_search(*output, m, read) ? std::stoi(m[1].str()) : -1;
}

int ActiveRuleLines(const std::vector<std::string>& files) {
    // Lines beginning with # do not match, so only active rules are counted.
    static const std::regex rule(R"(^\s*(alert|log|pass|drop|reject|sdrop)\s)");
    int n = 0;
    for (const auto& f : files) {
        std::istringstream in(ReadFile(f));
        std::string line;
        while (std::getline(in, line))
            if (std::regex_search(line, rule)) ++n;
    }
    return n;
}

void MakeStockPolicy29(const std::string& dir) {
    MakeFlatPolicy(TestDataDir() + "/snort-2.9.7.0-dist", dir);
    WriteFile(dir + "/white_list.rules", "");
    WriteFile(dir + "/black_list.rules", "");
    std::string conf = ReadFile(dir + "/snort.conf");
    // 18 is the length of "ipvar HOME_NET any". If that text is absent, find returns npos and
    // replace throws std::out_of_range.
    conf.replace(conf.find("ipvar HOME_NET any"), 18, "ipvar HOME_NET 10.0.0.0/8");
    // Every "var X_PATH ../word" becomes an absolute sensor path, which PrepareForSnort later
    // turns back into ".".
    conf = std::regex_replace(conf, std::regex(R"((var \w+_PATH) \.\./\w+)"), "$1 /etc/snort/rules");
    WriteFile(dir + "/snort.conf", conf);
}

// The comma expression creates siteDir before server is built from it. This works only because
// siteDir is declared before server and so is already initialised.
FillEnv::FillEnv() : server((fs::create_directories(siteDir), siteDir)) {
    MakeStockPolicy29(policyDir);
    PolicyEntry p;
    p.Name = "alpha";
    // Dir holds the conf's path, not its folder.
    p.Dir = policyDir + "/snort.conf";
    p.IDS = "Set";
    app.policies.push_back(p);
}

bool FillEnv::fill(const std::string& archivePath, bool reset) {
    const std::string name = fs::path(archivePath).filename().string();
    // The archive is copied under its own name into the served folder, replacing an earlier copy
    // of that name.
    fs::copy_file(archivePath, siteDir + "/" + name, fs::copy_options::overwrite_existing);
    app.settings.IDSVers = {{"Set", server.url("/" + name)}};
    // Two answers are queued, Yes and then OK, for the prompts that FillPolicy shows.
    prompter.answer(MsgAnswer::Yes).answer(MsgAnswer::OK);
    return FillPolicy(app, 0, "Web", "Set", reset);
}

} // namespace bw::test
