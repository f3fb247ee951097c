/*
 * Manages the application's policy list: the add and edit form, copying, removal, and filling or
 * resetting a policy folder from a web rule set or from another policy. FillPolicy chains a fill's
 * three stages. PrepareFill validates against App, asks the user and packs everything the work
 * needs into a FillJob. RunFill receives no App, only that job and its progress callbacks: it
 * downloads and builds a flat policy or copies a folder into scratch space, keeps the old files in
 * history and replaces the folder. FinishFill logs the recorded steps and shows the outcome, and a
 * FillRunner lets a caller run the middle stage itself.
 */
#include "update/PolicyLifecycle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "app/TextFile.h"
#include "platform/Archive.h"
#include "platform/HttpClient.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "update/History.h"
#include "update/RuleSetDownload.h"
#include "update/RuleSetLayout.h"
#include "update/UpdateCheck.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

bool EndsWithSep(const std::string& s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// An empty path stays empty rather than becoming "/".
std::string WithSep(const std::string& d) {
    return d.empty() || EndsWithSep(d) ? d : d + "/";
}

// The path without its last component (and without the separator before it).
std::string ParentOf(const std::string& path) {
    // Example: a/b/snort.conf gives a/b, while both snort.conf and /snort.conf give an empty
    // string.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// A path that ends in a separator gives an empty string.
std::string LastComponent(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Box(App& app, const std::string& text, const std::string& title, MsgIcon icon = MsgIcon::Critical) {
    app.prompter().message(text, title, icon, MsgButtons::OK);
}

MsgAnswer Ask(App& app, const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) {
    return app.prompter().message(text, title, icon, buttons);
}

// Copies every file and folder of from into to, replacing files of the same name.
bool CopyTree(const std::string& from, const std::string& to) {
    // fs::copy resets ec, so the result depends only on the copy, not on create_directories.
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// True when one folder is the other or lies inside it: filling one from the other would then
// delete the source or copy a tree into itself.
bool FoldersOverlap(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Both paths are made canonical, following links and dots, before their components are
    // compared; a path that cannot be made canonical makes the answer false.
    fs::path x = fs::weakly_canonical(fs::path(a), ec);
    if (ec) return false;
    fs::path y = fs::weakly_canonical(fs::path(b), ec);
    if (ec) return false;
    // True when the components of outer begin inner; comparing whole components means /p/ab does
    // not lie inside /p/a.
    auto inside = [](const fs::path& inner, const fs::path& outer) {
        auto i = inner.begin();
        for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
            if (o->empty()) continue; // trailing separator
            if (i == inner.end() || *i != *o) return false;
        }
        return true;
    };
    return inside(x, y) || inside(y, x);
}

// Folders a reset must never empty: the file-system root and the home folder.
bool UnsafeToEmpty(const std::string& dir) {
    std::error_code ec;
    // An empty path, one that weakly_canonical cannot resolve (it then yields an empty path) and
    // the root all make this true; HOME is compared only when it is set.
    const fs::path p = fs::weakly_canonical(fs::path(dir), ec);
    if (dir.empty() || p.empty() || p == p.root_path()) return true;
    if (const char* home = std::getenv("HOME"))
        if (p == fs::weakly_canonical(fs::path(home), ec)) return true;
    return false;
}

// Puts the text in the status line and in the log; verbose is passed on to the log only.
void ShowAndLog(App& app, const std::string& text, bool verbose) {
    app.log.status(text);
    app.log.info(text, verbose);
}

std::string WebLocation(const AppSettings& s, const std::string& sourceName) {
    // An empty name or "Default" stands for the default IDS version. When several versions share
    // the name, the last one's location is used, and an unknown name gives an empty location.
    const std::string name = sourceName.empty() || sourceName == "Default" ? s.DefaultIDS : sourceName;
    std::string loc;
    for (const IdsVersion& v : s.IDSVers)
        if (v.Name == name) loc = v.Location;
    return loc;
}

} // namespace

std::string PolicyDirOf(const std::string& confPath) {
    // Example: /etc/p/snort.conf gives /etc/p/, and a bare file name gives an empty string.
    return WithSep(ParentOf(confPath));
}

PolicyForm BeginAddPolicy(const App& app) {
    // Only the IDS version is preset, to the default one.
    PolicyForm f;
    f.IDS = app.settings.DefaultIDS;
    return f;
}

std::optional<PolicyForm> BeginEditPolicy(const App& app, size_t position) {
    // An out-of-range position gives no form.
    if (position >= app.policies.size()) return std::nullopt;
    const PolicyEntry& p = app.policies[position];
    PolicyForm f;
    f.editing = true;
    f.position = position;
    f.Name = p.Name;
    f.IDS = p.IDS;
    f.Loc = p.Dir;
    f.Desc = p.Desc;
    f.eRules = p.eRules;
    f.NewDisable = p.NewDisable;
    f.DisableRemoved = p.DisableRemoved;
    f.Locked = p.Locked;
    f.QuickCheck = p.QuickCheck;
    // An empty update location is shown as Web.
    f.UpdateLoc = p.UpdateLoc.empty() ? "Web" : p.UpdateLoc;
    f.UpdatePol = p.UpdatePol;
    return f;
}

std::vector<std::string> IdsVersionNames(const AppSettings& settings) {
    // Versions with blank names are left out, so no form offers them.
    std::vector<std::string> names;
    for (const IdsVersion& v : settings.IDSVers)
        if (!TrimSpaces(v.Name).empty()) names.push_back(v.Name);
    return names;
}

// exclude leaves out the policy being edited or reset; nameless entries are skipped.
std::vector<std::string> PolicyNames(const App& app, std::optional<size_t> exclude) {
    std::vector<std::string> names;
    for (size_t i = 0; i < app.policies.size(); ++i)
        if ((!exclude || i != *exclude) && !app.policies[i].Name.empty())
            names.push_back(app.policies[i].Name);
    return names;
}

std::vector<std::string> ResetChoices(const App& app, const std::string& kind, size_t selected) {
    // A web source lists Default first, which WebLocation maps to the default IDS version; any
    // other kind offers every other policy by name.
    if (kind == "Web" || kind.empty()) {
        std::vector<std::string> v{"Default"};
        for (const auto& n : IdsVersionNames(app.settings))
            v.push_back(n);
        return v;
    }
    return PolicyNames(app, selected);
}

bool SubmitPolicy(App& app, PolicyForm& f, const FillRunner& run) {
    // The name must be unique regardless of case; only the entry being edited is exempt.
    for (size_t i = 0; i < app.policies.size(); ++i) {
        if (f.editing && i == f.position) continue;
        if (EqualsNoCase(app.policies[i].Name, f.Name)) {
            Box(app, "Policy Name already Exists", "Error");
            return false;
        }
    }
    const auto versions = IdsVersionNames(app.settings);
    // Versions with blank names are not in the list, so they fail here too.
    if (std::find(versions.begin(), versions.end(), f.IDS) == versions.end()) {
        Box(app, "Policy Version does not Exist.", "Error");
        return false;
    }
    // A location given as a folder gets snort.conf appended, so Loc names the conf file from here
    // on.
    if (EndsWithSep(f.Loc)) f.Loc += "snort.conf";
    const std::string dir = ParentOf(f.Loc);
    std::error_code ec;
    // Declining to create the folder does not stop the submission; a fill then meets a folder that
    // does not exist yet, which FillFolderProblem accepts.
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        if (Ask(app, "The directory " + dir + " does not exist.\nWould you like to create it now?",
                "Directory does not Exist", MsgIcon::Information, MsgButtons::YesNo) == MsgAnswer::Yes)
            fs::create_directory(dir, ec);
    }
    if (f.Name.empty() || f.Loc.empty()) {
        Box(app, "Fill in Name and Location of Policy", "Error", MsgIcon::None);
        return false;
    }
    // A fill empties the folder: refused here, while the form can still name another one.
    if (f.fill)
        if (std::string why = FillFolderProblem(app, dir); !why.empty()) {
            Box(app, why, "Fill Policy");
            return false;
        }
    // target is the index the fill works on: the edited position, or the new last entry.
    size_t target = f.position;
    if (!f.editing) {
        PolicyEntry p;
        p.Dir = f.Loc;
        p.IDS = f.IDS;
        p.Name = f.Name;
        p.Desc = f.Desc;
        p.Locked = f.Locked;
        p.eRules = f.eRules;
        p.NewDisable = f.NewDisable;
        p.DisableRemoved = f.DisableRemoved;
        // A new policy starts with QuickCheck off and version 0, whatever the form holds.
        p.QuickCheck = false;
        p.UpdateLoc = f.UpdateLoc;
        p.UpdatePol = f.UpdatePol;
        p.Ver = 0;
        app.policies.push_back(p);
        target = app.policies.size() - 1;
    } else {
        // An edit whose position no longer exists changes nothing but still counts as submitted.
        if (f.position >= app.policies.size()) return true;
        PolicyEntry& p = app.policies[f.position];
        p.Dir = f.Loc;
        p.IDS = f.IDS;
        p.Name = f.Name;
        p.Desc = f.Desc;
        p.Locked = f.Locked;
        p.eRules = f.eRules;
        p.QuickCheck = f.QuickCheck;
        p.UpdateLoc = f.UpdateLoc;
        p.UpdatePol = f.UpdatePol;
        p.NewDisable = f.NewDisable;
        p.DisableRemoved = f.DisableRemoved;
        app.log.info("Modified Policy: " + p.Name);
    }
    // The entry is saved before the fill and the fill's result is not checked, so the submission
    // succeeds even when the fill fails or is cancelled. A Web source fills from the chosen IDS
    // version and any other from the named policy. An edit passes true as reset, so it asks as a
    // reset does and is labelled reset in history.
    if (f.fill)
        FillPolicy(app, target, f.UpdateLoc, f.UpdateLoc == "Web" ? f.IDS : f.UpdatePol, f.editing, run);
    return true;
}

std::string FillFolderProblem(const App& app, const std::string& dir, std::optional<size_t> exclude) {
    // An empty result means the folder may be filled. The root, the home folder and an
    // unresolvable path are refused; a folder that does not exist yet, or an empty one, is
    // accepted; anything that is not a folder is refused. A non-empty folder is accepted only when
    // a registered policy other than exclude has its conf file there.
    std::error_code ec;
    if (UnsafeToEmpty(dir))
        return "The folder " + (dir.empty() ? std::string("(none)") : dir) +
               " can not be filled: it is not a policy folder.";
    if (!fs::exists(dir, ec)) return {};
    if (!fs::is_directory(dir, ec)) return "The policy location " + dir + " is not a folder.";
    if (fs::directory_iterator(dir, ec) == fs::directory_iterator()) return {};
    for (size_t i = 0; i < app.policies.size(); ++i) {
        if (exclude && i == *exclude) continue;
        const std::string& conf = app.policies[i].Dir;
        // fs::equivalent yields false when either path is missing, so a policy whose folder is
        // gone never vouches for this one.
        if (fs::equivalent(fs::path(ParentOf(conf)), fs::path(dir), ec) && fs::is_regular_file(conf, ec))
            return {};
    }
    return "The folder " + dir +
           " holds files that are not a Brackwell policy.\nNothing was changed: choose an empty folder "
           "for the new policy.";
}

std::optional<FillJob> PrepareFill(App& app, size_t target, const std::string& kind,
                                   const std::string& sourceName, bool reset) {
    // Everything RunFill needs is copied into the job here, because RunFill receives no App.
    if (target >= app.policies.size()) return std::nullopt;
    const PolicyEntry& p = app.policies[target];
    FillJob job;
    job.target = target;
    job.policyName = p.Name;
    job.targetDir = ParentOf(p.Dir);
    job.reset = reset;
    job.fromWeb = kind == "Web";
    job.http = app.platform.http;
    job.archive = app.platform.archive;
    std::error_code ec;
    // Only a non-empty last component replaces the job's default conf name.
    if (const std::string conf = LastComponent(p.Dir); !conf.empty()) job.confName = conf;
    // A conf or side file that a rule set lacks comes from this base: the policy's own folder when
    // its conf exists, else the Official folder of the installation data.
    job.baseDir = fs::is_regular_file(p.Dir, ec) ? job.targetDir : app.installDataDir + "/Official";
    // The settings are captured by value, so the limits do not depend on App staying alive.
    job.unpackLimits = [settings = app.settings](const std::string& archivePath) {
        return RuleSetUnpackLimits(settings, archivePath);
    };
    job.historyKeep = app.settings.HistoryKeep;
    // Scratch work goes to the cache or data folder, or to the system temp folder when there is
    // none.
    job.scratchBase =
        app.cacheOrDataDir().empty() ? fs::temp_directory_path(ec).string() : app.cacheOrDataDir();
    // The target is already in the list when this runs, so the target's own existing conf is what
    // lets a non-empty folder be filled again.
    if (std::string why = FillFolderProblem(app, job.targetDir); !why.empty()) {
        app.log.error("Refused to fill policy " + p.Name + ": " + why);
        Box(app, why, reset ? "Reset Policy" : "Fill Policy");
        return std::nullopt;
    }
    if (job.fromWeb) {
        const std::string stored = WebLocation(app.settings, sourceName);
        // The download uses the location with the Oinkcode inserted, while shownLocation has it
        // masked for every message and for the history label.
        const std::optional<std::string> withCode = WithOinkcode(stored, app.settings.Oinkcode);
        if (!withCode) {
            app.log.error(NoOinkcodeMessage(stored));
            Box(app, NoOinkcodeMessage(stored), reset ? "Reset Policy" : "Fill Policy");
            return std::nullopt;
        }
        job.location = *withCode;
        job.shownLocation = MaskOinkcode(stored, app.settings.Oinkcode);
        job.oinkcode = app.settings.Oinkcode;
    } else {
        // The source policy is found by its exact name; among duplicates, the last one wins.
        for (const PolicyEntry& q : app.policies)
            if (q.Name == sourceName) job.sourceDir = ParentOf(q.Dir);
        if (TrimSpaces(job.sourceDir).empty()) {
            Box(app, "There is no policy " + sourceName + " to fill from.", "Fill Policy");
            return std::nullopt;
        }
        // Overlapping folders are refused with only a log entry and no message box.
        if (FoldersOverlap(job.sourceDir, job.targetDir)) {
            app.log.error("Refused to fill policy " + p.Name + " from " + sourceName +
                          ": the two policies share the folder " + job.targetDir);
            return std::nullopt;
        }
    }
    // A plain fill asks only when the target folder has at least one entry. A reset always asks,
    // and any answer but Yes, Cancel included, stops it.
    const bool holdsFiles = fs::is_directory(job.targetDir, ec) &&
                            fs::directory_iterator(job.targetDir, ec) != fs::directory_iterator();
    if (reset) {
        if (Ask(app, "All Changes will be lost.\n\nAre you Sure you want to Reset this policy?", "Warning",
                MsgIcon::Critical, MsgButtons::YesNoCancel) != MsgAnswer::Yes)
            return std::nullopt;
    } else if (holdsFiles &&
               Ask(app, "The folder " + job.targetDir + " already holds a policy.\nReplace its files?",
                   "Replace Policy Files?", MsgIcon::Critical, MsgButtons::YesNo) != MsgAnswer::Yes) {
        return std::nullopt;
    }
    return job;
}

namespace {

bool Cancelled(const FillProgress& pr) {
    // A missing cancel flag means the fill can never be cancelled.
    return pr.cancel && pr.cancel->load();
}

void Step(FillOutcome& out, const FillProgress& pr, const std::string& text, int percent) {
    // Steps are also kept in the outcome, since FinishFill logs them later.
    out.steps.push_back(text);
    if (pr.step) pr.step(text, percent);
}

// A fresh folder below base, removed when the object goes.
struct ScratchDir {
    std::string path;
    // Up to eight random names are tried. create_directories returns false for a folder that
    // already exists, so an existing folder is never taken over. path stays empty when every try
    // fails, and callers check for that.
    explicit ScratchDir(const std::string& base, const std::string& prefix) {
        std::error_code ec;
        std::random_device rd;
        for (int i = 0; i < 8 && path.empty(); ++i) {
            fs::path p = fs::path(base) / (prefix + std::to_string(rd()));
            if (fs::create_directories(p, ec) && !ec) path = p.string();
        }
    }
    // Removes the whole tree, whatever was put in it.
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    // Not copyable, so only one object removes the folder.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

bool HasFiles(const std::string& dir) {
    std::error_code ec;
    // A regular file at any depth counts; a read error ends the search as if none had been found.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) return true;
    return false;
}

// The work folder means nothing to the user: messages name what it was unpacked from.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again; an empty from leaves the text unchanged.
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// FinishFill appends its own full stop to the error, so a reason that ends in one would otherwise
// print two.
std::string DropFinalStop(std::string text) {
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// A variable naming a folder relative to the conf's own (RULE_PATH ../rules): in a flat policy
// folder every such file lies beside snort.conf.
bool RewriteRelativePathVar(std::string& line) {
    // Example: var RULE_PATH ../rules becomes var RULE_PATH with the value . instead. A line is
    // left alone when the name does not end in _PATH (case-sensitive) or when the value starts
    // with a separator, a drive letter or $. Values of . and values holding spaces, tabs or # are
    // also left alone. The keyword var matches in any case and is always written back in lower
    // case.
    const std::string t = TrimSpaces(line);
    std::size_t a = t.find_first_of(" \t");
    if (a == std::string::npos || !EqualsNoCase(t.substr(0, a), "var")) return false;
    const std::string rest = TrimSpaces(std::string_view(t).substr(a));
    std::size_t b = rest.find_first_of(" \t");
    if (b == std::string::npos) return false;
    const std::string name = rest.substr(0, b), value = TrimSpaces(std::string_view(rest).substr(b));
    if (name.size() < 5 || name.compare(name.size() - 5, 5, "_PATH") != 0) return false;
    if (value.empty() || value == "." || value[0] == '/' || value[0] == '\\' || value[0] == '$' ||
        (value.size() > 1 && value[1] == ':') || value.find_first_of(" \t#") != std::string::npos)
        return false;
    line = "var " + name + " .";
    return true;
}

// The target of an include line ("include $RULE_PATH/x.rules", commented or not), or empty.
std::string IncludeTarget(const std::string& line, bool* active) {
    // Every leading # is stripped, so ## include $RULE_PATH/x.rules gives $RULE_PATH/x.rules with
    // active false; an empty line counts as active but has no target.
    std::string t = TrimSpaces(line);
    *active = t.empty() || t[0] != '#';
    while (!t.empty() && t[0] == '#')
        t = TrimSpaces(std::string_view(t).substr(1));
    // The size check keeps t[7] in range, and the character after include must be a space or tab,
    // so a word such as includes does not make an include line.
    if (t.size() < 8 || !EqualsNoCase(t.substr(0, 7), "include") || (t[7] != ' ' && t[7] != '\t')) return {};
    return TrimSpaces(std::string_view(t).substr(8));
}

// A complete flat policy in dest from a described rule set: the set's snort.conf when it has one,
// else base's, with an include line for each of the set's rules files that the conf does not name
// and the includes of files the policy will not hold commented out.
std::string BuildPolicy(const RuleSetLayout& set, const FillJob& job, const std::string& dest) {
    std::error_code ec;
    // Only a conf named snort.conf, in any case, counts as the set's own; otherwise the conf of
    // the job's conf name in the base folder is used.
    const bool ownConf = !set.confPath.empty() && EqualsNoCase(LastComponent(set.confPath), "snort.conf");
    const std::string confSource = ownConf ? set.confPath : job.baseDir + "/" + job.confName;
    std::string text;
    if (!ReadWholeFile(confSource, text)) return "cannot read " + confSource;

    // Bare name -> file; the first of a name wins.
    std::vector<std::pair<std::string, std::string>> files;
    auto take = [&files](const std::string& path) {
        const std::string name = LastComponent(path);
        if (path.empty() || name.empty()) return;
        for (const auto& f : files)
            if (f.first == name) return;
        files.emplace_back(name, path);
    };
    // With the set's own conf, the other files beside it are taken before the described files, so
    // they win any clash of names.
    if (ownConf)
        for (const auto& e : fs::directory_iterator(ParentOf(set.confPath), ec))
            if (e.is_regular_file(ec) && e.path().filename() != "snort.conf") take(e.path().string());
    for (const std::string& f : set.rulesFiles)
        take(f);
    for (const std::string& f : {set.classificationConfig, set.referenceConfig, set.thresholdConf,
                                 set.sidMsgMap, set.genMsgMap, set.unicodeMap})
        take(f);
    for (const std::string& f : set.listFiles)
        take(f);
    auto holds = [&files](const std::string& name) {
        for (const auto& f : files)
            if (f.first == name) return true;
        return false;
    };

    // The conf keeps CRLF line endings when it has any.
    const bool crlf = text.find("\r\n") != std::string::npos;
    std::vector<std::string> lines = SplitLines(text, true);
    // A trailing empty element is dropped, so that includes appended at the end follow the last
    // real line.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    bool hasRulePath = false;
    std::vector<std::string> named;
    std::size_t lastRulesInclude = std::string::npos;
    bool enablesOwnFile = false;
    std::vector<std::string> fileWords;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (ownConf) RewriteRelativePathVar(line);
        const std::string t = TrimSpaces(line);
        // Decides whether added includes get the $RULE_PATH/ prefix. The case-sensitive test runs
        // after any rewrite of the line.
        if (t.rfind("var RULE_PATH", 0) == 0) hasRulePath = true;
        bool active = false;
        const std::string target = IncludeTarget(line, &active);
        if (target.empty()) {
            // Words of active non-include lines that contain a dot are kept as possible file names
            // for the pass below.
            if (active && !t.empty())
                for (std::size_t w = 0, end; w < t.size(); w = end + 1) {
                    end = std::min(t.find_first_of(" \t,", w), t.size());
                    const std::string word = t.substr(w, end - w);
                    if (word.find('.') != std::string::npos) fileWords.push_back(word);
                }
            continue;
        }
        const std::string name = LastComponent(target);
        // Every rules include counts as named, active or commented, so no second include is added
        // for that file later; the last one fixes where new includes go.
        const bool rules = EndsWithNoCase(name, ".rules");
        if (rules) {
            named.push_back(name);
            lastRulesInclude = i;
        }
        if (active && rules && holds(name)) enablesOwnFile = true;
        // Active includes of files the policy holds stay as they are, and commented ones are never
        // touched.
        if (!active || holds(name)) continue;
        // A side file the set does not ship comes from the policy's own files when it has one.
        if (!rules && fs::is_regular_file(job.baseDir + "/" + name, ec)) {
            take(job.baseDir + "/" + name);
            continue;
        }
        line = "# " + line;
    }
    // The same for files the module lines name (iis_unicode_map unicode.map, whitelist
    // $WHITE_LIST_PATH/white_list.rules).
    for (const std::string& word : fileWords) {
        const std::string name = LastComponent(word);
        if (!holds(name) && fs::is_regular_file(job.baseDir + "/" + name, ec)) take(job.baseDir + "/" + name);
    }

    // A set's own conf that enables some of its files leaves the others out on purpose (the 2.3
    // snapshot's deleted.rules): they come disabled. One that enables none of them is a template
    // for subscriber files the set lacks (the community conf): its own files come enabled.
    const bool addDisabled = ownConf && enablesOwnFile;
    std::vector<std::string> added;
    // Every rules file of the set that the conf never names gets an include, inserted after the
    // last rules include, or at the end when there is none.
    for (const std::string& f : set.rulesFiles) {
        const std::string name = LastComponent(f);
        if (std::find(named.begin(), named.end(), name) == named.end())
            added.push_back(std::string(addDisabled ? "# " : "") + "include " +
                            (hasRulePath ? "$RULE_PATH/" : "") + name);
    }
    const std::size_t at = lastRulesInclude == std::string::npos ? lines.size() : lastRulesInclude + 1;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());

    // Every file goes to the top of dest under its bare name, which is why the includes can all
    // point beside the conf; the first failed copy ends the build.
    for (const auto& [name, path] : files)
        if (!fs::copy_file(path, fs::path(dest) / name, fs::copy_options::overwrite_existing, ec))
            return "cannot copy " + name + ": " + ec.message();
    std::string error;
    // Returns an empty string on success; any other result is a reason that FinishFill can show.
    if (!WriteFileAtomic(dest + "/" + job.confName,
                         JoinLines(lines, crlf ? LineEnding::CRLF : LineEnding::LF), &error))
        return "cannot write " + job.confName + ": " + error;
    return {};
}

// The new policy files of a downloaded archive, into dest: unpacked in one pass, described, and
// built into a complete policy.
std::string UnpackWeb(const FillJob& job, const std::string& archive, const std::string& scratch,
                      const std::string& dest) {
    std::error_code ec;
    // The set is unpacked into its own subfolder, kept apart from the archive file, which also
    // lies in scratch.
    const std::string unpack = scratch + "/unpack";
    fs::create_directories(unpack, ec);
    // For this one extraction, the archive service's limits are replaced by limits computed for
    // this archive; they are restored before the result is examined.
    const ArchiveLimits saved = job.archive->limits;
    if (job.unpackLimits) job.archive->limits = job.unpackLimits(archive);
    // Only members that match RuleSetMemberPatterns are extracted.
    const ArchiveResult r = job.archive->extract(archive, unpack, RuleSetMemberPatterns());
    job.archive->limits = saved;
    if (r.limitExceeded) return "the archive is larger than the unpacking limits allow";
    if (!r.ok) return "the archive cannot be unpacked: " + r.error;
    const RuleSetLayout set = DescribeRuleSet(unpack);
    if (!set.ok()) return DropFinalStop(ReplaceAll(set.error, unpack, "the archive " + job.shownLocation));
    return BuildPolicy(set, job, dest);
}

// Moves the prepared files into the policy folder. Staged beside it first, so that the old files go
// only once the new ones sit on the same file system and each move is a rename.
std::string ReplaceFolder(const std::string& fresh, const std::string& targetDir) {
    std::error_code ec;
    // The target is created first, together with any missing parents, so its parent exists for the
    // staging folder.
    fs::create_directories(targetDir, ec);
    if (!fs::is_directory(targetDir, ec)) return "cannot create the folder " + targetDir;
    // The staging folder sits in the target's parent and is named after the target with a leading
    // dot; it is removed with stage whether or not the moves succeed.
    ScratchDir stage(ParentOf(targetDir).empty() ? std::string("/") : ParentOf(targetDir),
                     "." + LastComponent(targetDir) + ".new-");
    std::string from = fresh;
    // When no staging folder can be made, the files move straight from fresh, with copying as the
    // fallback.
    if (!stage.path.empty()) {
        fs::copy(fresh, stage.path, fs::copy_options::recursive, ec);
        if (ec) return "cannot write beside " + targetDir + ": " + ec.message();
        from = stage.path;
    }
    // The folder's history outlives the files it keeps, and a source's history stays its own.
    for (const auto& e : fs::directory_iterator(targetDir, ec))
        if (e.path().filename() != kHistoryFolder) fs::remove_all(e.path(), ec);
    // An error still in ec after the removals stops here, before any new file is moved.
    if (ec) return "cannot remove the old files of " + targetDir + ": " + ec.message();
    for (const auto& e : fs::directory_iterator(from, ec)) {
        if (e.path().filename() == kHistoryFolder) continue;
        const fs::path to = fs::path(targetDir) / e.path().filename();
        std::error_code mv;
        // A rename is tried first; when it fails, for example across file systems, the entry is
        // copied instead.
        fs::rename(e.path(), to, mv);
        if (mv)
            fs::copy(e.path(), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, mv);
        if (mv) return "cannot write " + to.string() + ": " + mv.message();
    }
    // An empty string means every entry was moved.
    return ec ? "cannot read the new files: " + ec.message() : std::string();
}

} // namespace

FillOutcome RunFill(const FillJob& job, const FillProgress& pr) {
    FillOutcome out;
    // Every intermediate file lives in this scratch folder, which is removed when RunFill returns
    // by any path.
    ScratchDir scratch(job.scratchBase, "fill-");
    if (scratch.path.empty()) {
        out.error = "cannot make a work folder in " + job.scratchBase;
        return out;
    }
    const std::string fresh = scratch.path + "/policy";
    std::error_code ec;
    fs::create_directories(fresh, ec);
    if (job.fromWeb) {
        Step(out, pr, "Downloading Policy via Web", 5);
        // The archive kind is chosen by suffix alone: anything ending in gz, such as .tar.gz, is
        // treated as a tarball, and anything ending in zip as a zip.
        const bool tar = job.location.ends_with("gz"), zip = job.location.ends_with("zip");
        // Checked in this order and reported one at a time: an empty location, an unknown archive
        // kind, then a missing download or archive service.
        if (job.location.empty()) {
            out.error = "no address is set for this IDS version";
        } else if (!tar && !zip) {
            out.error = "the address " + job.shownLocation + " names neither a .tar.gz nor a .zip archive";
        } else if (!job.http || !job.archive) {
            out.error = "no download service";
        }
        if (!out.error.empty()) return out;
        // Download progress spans 5 to 80 percent: with 50 of 100 bytes received, 5 + 50 * 75 /
        // 100 gives 42 in integer arithmetic; with an unknown total nothing is reported.
        HttpClient::Progress bar = [&](std::int64_t got, std::int64_t total) {
            if (pr.step && total > 0)
                pr.step("Downloading Policy via Web", 5 + static_cast<int>(got * 75 / total));
        };
        const HttpResult r = job.http->get(job.location, bar, pr.cancel);
        // The fill counts as cancelled whether the client reports it or the flag was set.
        if (r.cancelled || Cancelled(pr)) {
            out.cancelled = true;
            return out;
        }
        if (!r.ok) {
            // The client's error text has the Oinkcode masked; without error text the HTTP status
            // is given.
            out.error = "the download of " + job.shownLocation + " failed: " +
                        (r.error.empty() ? "HTTP status " + std::to_string(r.status)
                                         : MaskOinkcode(r.error, job.oinkcode));
            return out;
        }
        // The body is written as one file, and the stream is checked once, after the write.
        const std::string archive = scratch.path + (tar ? "/policy.tar.gz" : "/policy.zip");
        {
            std::ofstream o(archive, std::ios::binary | std::ios::trunc);
            o.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
            if (!o) {
                out.error = "cannot write " + archive;
                return out;
            }
        }
        Step(out, pr, "Unzipping Policy", 80);
        out.error = UnpackWeb(job, archive, scratch.path, fresh);
        if (!out.error.empty()) return out;
    } else {
        Step(out, pr, "Copying Policy", 20);
        // The whole source folder is copied, its history folder included; ReplaceFolder leaves
        // that history out.
        fs::copy(job.sourceDir, fresh, fs::copy_options::recursive, ec);
        if (ec) {
            out.error = "cannot copy " + job.sourceDir + ": " + ec.message();
            return out;
        }
    }
    // Cancellation is checked once more before anything in the target changes; after this point
    // the fill runs to its end.
    if (Cancelled(pr)) {
        out.cancelled = true;
        return out;
    }
    // A source without any regular file never replaces the policy.
    if (!HasFiles(fresh)) {
        out.error = "the source holds no policy files";
        return out;
    }
    Step(out, pr, "Replacing the Policy Files", 90);
    // The history entry is labelled reset or fill and names where the files came from, with the
    // Oinkcode masked.
    HistoryScope history(HistoryTarget{job.targetDir, job.reset ? "reset" : "fill",
                                       "from " + (job.fromWeb ? job.shownLocation : job.sourceDir),
                                       job.historyKeep});
    // The current files are kept in history first, and the folder is replaced only when that
    // worked. Any failure is noted on the history scope, and replaced is true only when both steps
    // succeeded.
    out.error = KeepFolderInHistory(history, job.targetDir, fresh);
    if (out.error.empty()) out.error = ReplaceFolder(fresh, job.targetDir);
    if (!out.error.empty()) history.noteFailure();
    out.replaced = out.error.empty();
    return out;
}

bool FinishFill(App& app, const FillJob& job, const FillOutcome& out) {
    // The steps that RunFill recorded are logged here as verbose entries.
    for (const std::string& s : out.steps)
        app.log.info(s, true);
    // A cancelled fill reports only in the status line and the log; it shows no box and returns
    // false.
    if (out.cancelled) {
        ShowAndLog(app, "Canceled; the policy " + job.policyName + " was not changed", false);
        return false;
    }
    if (!out.replaced) {
        // RunFill's reason is placed between "failed: " and a full stop, which is why its reasons
        // carry no final stop.
        const std::string text = (job.reset ? "Reset of policy " : "Fill of policy ") + job.policyName +
                                 " failed: " + out.error + ".\nThe policy's files were not changed.";
        app.log.error(text);
        app.log.status(job.reset ? "Reset Policy Failed" : "Fill Policy Failed");
        Box(app, text, "Error");
        return false;
    }
    ShowAndLog(app, job.reset ? "Done Resetting Policy" : "Done Filling Policy", false);
    return true;
}

bool FillPolicy(App& app, size_t target, const std::string& kind, const std::string& sourceName, bool reset,
                const FillRunner& run) {
    std::optional<FillJob> job = PrepareFill(app, target, kind, sourceName, reset);
    if (!job) return false;
    // A given runner does the work in RunFill's place; otherwise RunFill runs here with its
    // default progress.
    FillOutcome out = run ? run(*job) : RunFill(*job);
    return FinishFill(app, *job, out);
}

bool CopyPolicy(App& app, size_t source, const std::string& newName, const std::string& newDir) {
    if (source >= app.policies.size()) return false;
    // Copied rather than referenced, because push_back below can reallocate the list and src is
    // still used afterwards.
    const PolicyEntry src = app.policies[source];
    // The new name is checked against every policy, the source included, regardless of case.
    for (const PolicyEntry& p : app.policies)
        if (EqualsNoCase(p.Name, newName)) {
            Box(app, "Policy Name already Exists", "Error");
            return false;
        }
    if (newName.empty() || newDir.empty()) {
        Box(app, "Plese fill in the New Policy Name and Location\nand then press Copy.",
            "Error - From Not Complete", MsgIcon::Information);
        return false;
    }
    const std::string dir = WithSep(newDir);
    // The text comparison catches equal paths, and FoldersOverlap then also refuses paths that are
    // spelled differently or lie inside one another.
    if (dir == PolicyDirOf(src.Dir)) {
        Box(app, "You can not copy into the same directory.You must select a different destination.",
            "Error - Can't Copy To Itself");
        return false;
    }
    if (FoldersOverlap(dir, PolicyDirOf(src.Dir))) {
        Box(app, "You can not copy into the same directory.You must select a different destination.",
            "Error - Can't Copy To Itself");
        return false;
    }
    // Also refused when any registered policy already lives in the destination, compared as text.
    for (const PolicyEntry& p : app.policies)
        if (PolicyDirOf(p.Dir) == dir) {
            Box(app, "A policy already exists in this Directory", "Error");
            return false;
        }
    const std::string fileName = LastComponent(src.Dir);
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        // An existing folder is used without asking unless it already holds a file with the source
        // conf's name; a missing folder is created together with its parents.
        if (fs::exists(fs::path(dir) / fileName, ec) &&
            Ask(app, "A policy exists at this location.\nWould you like to overwrite it?",
                "Overwrite Policy?", MsgIcon::Critical, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
    } else if (!fs::create_directories(dir, ec) || ec) {
        Box(app, "Error copying Policy", "Error");
        return false;
    }
    // The whole source folder is copied in, any history folder included, replacing files of the
    // same name.
    if (!CopyTree(ParentOf(src.Dir), dir)) {
        Box(app, "Error copying Policy", "Error");
        return false;
    }
    // The copy keeps the IDS version, description and Ver, but starts with no update source and
    // every option flag off.
    PolicyEntry p;
    p.Name = newName;
    p.Dir = dir + fileName;
    p.IDS = src.IDS;
    p.Desc = src.Desc;
    p.Ver = src.Ver;
    p.UpdateLoc.clear();
    p.UpdatePol.clear();
    p.Locked = p.eRules = p.QuickCheck = p.NewDisable = p.DisableRemoved = false;
    app.policies.push_back(p);
    app.log.info("Copied Policy " + src.Name + " to " + newName);
    return true;
}

bool RemovePolicyAllowed(App& app, size_t position) {
    if (position >= app.policies.size()) return false;
    // A policy open in the editor cannot be removed while the editor holds its index.
    if (app.openPolicy && app.openPolicy->PolicyIndex == static_cast<int>(position)) {
        Box(app,
            "The policy " + app.policies[position].Name +
                " is open in the Policy Editor.\nClose the editor before removing it.",
            "Remove Policy", MsgIcon::Information);
        return false;
    }
    return true;
}

bool RemovePolicy(App& app, size_t position) {
    if (!RemovePolicyAllowed(app, position)) return false;
    const std::string name = app.policies[position].Name;
    // Only the record goes; no file on disk is touched.
    app.policies.erase(app.policies.begin() + static_cast<std::ptrdiff_t>(position));
    // The open policy knows its record by position.
    if (app.openPolicy && app.openPolicy->PolicyIndex > static_cast<int>(position))
        --app.openPolicy->PolicyIndex;
    app.log.info("Removed Policy: " + name);
    return true;
}

} // namespace bw
