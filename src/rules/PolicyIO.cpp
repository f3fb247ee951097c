/*
 * Opens, loads, saves and closes the policy held in app.openPolicy, writes sid-msg.map and
 * gen-msg.map, and builds a plain-text view of a policy for an outside viewer. OpenPolicy creates
 * the Policy and writes a lock file of host name and process id beside snort.conf; LoadOpenPolicy
 * then reads snort.conf through LoadPolicy, driving the editor's stages through callbacks, and
 * closes the policy on any result but Loaded. Saving goes through WritePolicyFiles, which writes
 * snort.conf, each group's rules file, the side files and both maps and collects what failed.
 * ClosePolicy may save first and removes the lock only while it still holds this process's own
 * text.
 */
#include "rules/PolicyIO.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <unistd.h>

#include "app/App.h"
#include "app/TextFile.h"
#include "app/Version.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/PolicyCheck.h"
#include "rules/RuleParser.h"
#include "rules/RulesFile.h"
#include "rules/TextHelpers.h"
#include "snortconf/SideFiles.h"
#include "snortconf/SnortConfReader.h"
#include "snortconf/SnortConfWriter.h"

namespace fs = std::filesystem;

namespace bw {

namespace {

// Only a regular file counts; an empty path or a filesystem error reads as absent.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// Asked between load stages, so a window the user closed stops the load.
bool EditorOpen(const Policy& policy) {
    return policy.env.ask().editorOpen();
}

// "Version: 1.6.0 Build(61)" -> "1.6": the major and minor version of the program.
std::string MajorMinorVersion() {
    // Edge cases: text with no digit gives "0.0", and a version with no dot gives the digits up to
    // the next space, e.g. "Version: 7 beta" gives "7".
    std::string text = kVersionText;
    size_t start = text.find_first_of("0123456789");
    if (start == std::string::npos) return "0.0";
    size_t firstDot = text.find('.', start);
    if (firstDot == std::string::npos) return text.substr(start, text.find(' ', start) - start);
    size_t end = firstDot + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
        ++end;
    return text.substr(start, end - start);
}

std::string JoinFailures(const std::vector<std::string>& failed, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < failed.size(); ++i) {
        if (i) out += sep;
        out += failed[i];
    }
    return out;
}

} // namespace

// Only "/" separates, and the trailing slash is kept so callers can append file names:
// "/etc/snort/snort.conf" gives "/etc/snort/", while a bare "snort.conf" gives empty text and
// names stay relative.
std::string DirOfConf(const std::string& confPath) {
    size_t slash = confPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : confPath.substr(0, slash + 1);
}

std::string LockPath(const std::string& confPath) {
    return confPath + ".tmp";
}

namespace {

std::string HostName() {
    // The zeroed buffer and a length one short of its size keep the name NUL-terminated even when
    // it is cut; a failed call gives "localhost".
    char host[256] = {0};
    if (::gethostname(host, sizeof host - 1) != 0) return "localhost";
    return host;
}

std::string LockText(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) return {};
    // Trailing line breaks are dropped, so the text returned here is what InspectLock reports as
    // the holder and what ClearGoneLock compares against.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

std::string LockOwnerText() {
    // E.g. "sensor1 4242\n"; ClosePolicy compares a lock's whole text with this, newline included.
    return HostName() + " " + std::to_string(::getpid()) + "\n";
}

LockHolder InspectLock(const std::string& lockPath, std::string* holder) {
    std::error_code ec;
    if (!fs::exists(lockPath, ec)) return LockHolder::None;
    const std::string text = LockText(lockPath);
    if (holder) *holder = text;
    const size_t space = text.rfind(' ');
    // The last space splits host from pid; text without a nonempty host and a word after it counts
    // as Live, so an odd or unreadable lock still makes OpenPolicy ask.
    if (space == std::string::npos || space == 0 || space + 1 >= text.size()) return LockHolder::Live;
    const std::string pidText = text.substr(space + 1);
    // More than nine digits, or any non-digit, is refused before std::stol, so the value fits and
    // a malformed pid counts as Live.
    if (pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
        return LockHolder::Live;
    const pid_t pid = static_cast<pid_t>(std::stol(pidText));
    // Only a process of this machine can be asked whether it still runs.
    if (pid <= 0 || text.substr(0, space) != HostName()) return LockHolder::Live;
    // Signal 0 only tests for the process: ESRCH alone means Gone, while EPERM, a process of
    // another user, still counts as Live.
    return ::kill(pid, 0) != 0 && errno == ESRCH ? LockHolder::Gone : LockHolder::Live;
}

bool ClearGoneLock(const std::string& lockPath, const std::string& holder) {
    // Moved aside first, then looked at: a lock someone made in the meantime is put back.
    const std::string aside = lockPath + ".gone." + std::to_string(::getpid());
    // A rename failing with ENOENT means the lock is already gone, which counts as cleared.
    if (::rename(lockPath.c_str(), aside.c_str()) != 0) return errno == ENOENT;
    // The lock is removed only if it still holds the text the caller saw as Gone.
    if (LockText(aside) == holder) {
        ::unlink(aside.c_str());
        return true;
    }
    // link recreates the lock only where none exists, so a newer lock made meanwhile (EEXIST) is
    // kept and the aside copy dropped; any other link failure falls back to renaming it back.
    if (::link(aside.c_str(), lockPath.c_str()) != 0 && errno != EEXIST)
        ::rename(aside.c_str(), lockPath.c_str());
    ::unlink(aside.c_str());
    return false;
}

// Takes the second space-separated word: "Snort 2.3.2" gives "2.3.2", "Snort 2.9.8 beta" gives
// "2.9.8", and a single word gives empty text.
std::string SnortVersionOf(const std::string& idsName) {
    std::string t = TrimSpaces(idsName);
    size_t sp = t.find(' ');
    if (sp == std::string::npos) return std::string();
    std::string rest = t.substr(sp + 1);
    size_t end = rest.find(' ');
    return end == std::string::npos ? rest : rest.substr(0, end);
}

// ---------------------------------------------------------------- opening

OpenResult OpenPolicy(App& app, int policyIndex) {
    // An index out of range and a policy already open both return NoSelection; only one policy is
    // open at a time.
    if (policyIndex < 0 || static_cast<size_t>(policyIndex) >= app.policies.size() || app.openPolicy)
        return OpenResult::NoSelection;
    const PolicyEntry& entry = app.policies[static_cast<size_t>(policyIndex)];
    Prompter* prompter = app.platform.prompter;

    // entry.Dir holds the snort.conf path itself: it is tested as a regular file and becomes
    // ConfPath.
    if (!FileExists(entry.Dir)) {
        app.prompter().message("The policy does not exist in this Directory", "Error", MsgIcon::Critical,
                               MsgButtons::OK);
        return OpenResult::Missing;
    }
    const std::string lock = LockPath(entry.Dir);
    std::string holder;
    // A Gone lock is simply overwritten below; a Live one is opened over only after Yes, and the
    // new lock text then replaces the other holder's, so that holder's ClosePolicy leaves the file
    // alone.
    switch (InspectLock(lock, &holder)) {
    case LockHolder::Gone:
        app.log.warning("The lock file " + lock + " was left by " + holder +
                        ", which no longer runs; it is taken over");
        break;
    case LockHolder::Live: {
        MsgAnswer a =
            app.prompter().message("This Policy is already open,\r\nwould you like to open it anyway?",
                                   "Error", MsgIcon::Critical, MsgButtons::YesNoCancel);
        if (a != MsgAnswer::Yes) return OpenResult::Declined;
        break;
    }
    case LockHolder::None:
        break;
    }
    std::string error;
    // A lock that cannot be written is only logged; the policy still opens.
    if (!WriteFileAtomic(lock, LockOwnerText(), &error))
        app.log.warning("Could not create the lock file " + lock + ": " + error);

    auto policy = std::make_shared<Policy>();
    // The environment is interactive, so unknown variables and classtypes are asked about while
    // reading.
    policy->env = PolicyEnv{prompter, &app.log, &app.settings, true};
    policy->Name = entry.Name;
    policy->PolicyIndex = policyIndex;
    policy->ConfPath = entry.Dir;
    // The policy is open but not loaded; LoadOpenPolicy must follow, since SaveSequence skips a
    // policy whose Loaded is false.
    app.openPolicy = std::move(policy);
    return OpenResult::Opened;
}

// EditorOpen is asked after the read and after each stage, and Stopped is then returned; it takes
// precedence over a failed read.
LoadResult LoadPolicy(Policy& policy, const PolicyEntry& entry, const LoadCallbacks& callbacks) {
    auto progress = [&](const std::string& step, int value) {
        if (callbacks.progress) callbacks.progress(step, value);
    };
    auto stage = [&](LoadStage s) {
        if (callbacks.stage) callbacks.stage(s);
    };

    // Window load.
    progress("Preparing Policy Editor", 0);
    policy.Groups.clear();
    policy.ClassSubstitutions.clear();
    policy.RuleDirty = false;
    policy.NextSid = 1000000;
    policy.PendingComment.clear();
    policy.Loaded = false;
    progress("Preparing Policy Editor", 10);

    // First activation.
    progress("Preparing Policy Editor", 20);
    progress("Loading Policy Files", 30);
    policy.ConfPath = entry.Dir;
    policy.Locked = entry.Locked;
    policy.SnortVersion = SnortVersionOf(entry.IDS);
    policy.PolicyDir = DirOfConf(policy.ConfPath);
    if (policy.Name.empty()) policy.Name = entry.Name;

    // Reset the configuration to its defaults.
    ResetSnortConfig(policy.Config);
    policy.VarSubstitutions.clear();
    policy.SidList.clear();

    std::string text;
    // An unreadable or empty snort.conf fails with a message box and leaves Loaded false.
    if (!ReadWholeFile(policy.ConfPath, text) || text.empty()) {
        policy.env.ask().message("Error opening Policy", "ERROR!", MsgIcon::Critical, MsgButtons::OK);
        return LoadResult::Failed;
    }

    // The line ending is taken from the text as read, and eol() then uses it for every file
    // written beside snort.conf.
    policy.ConfEol = LineEndingOf(text);
    progress("Parsing Policy Files", 40);
    // DeferNewSids is true only during the read, so rules without a sid are left to
    // AssignMissingSids, which runs after it is cleared.
    policy.DeferNewSids = true;
    bool read = ReadSnortConfText(policy, text);
    policy.DeferNewSids = false;
    AssignMissingSids(policy);
    if (!EditorOpen(policy)) return LoadResult::Stopped;
    if (!read) return LoadResult::Failed;
    text = std::string();

    progress("Preparing Policies", 50);
    // The stages run in the order BuildTree, AttachPages, SelectFirst, with progress 50, then 60
    // and 80, then 100.
    stage(LoadStage::BuildTree);
    if (!EditorOpen(policy)) return LoadResult::Stopped;
    progress("Preparing Settings", 60);
    stage(LoadStage::AttachPages);
    progress("Preparing Settings", 80);
    if (!EditorOpen(policy)) return LoadResult::Stopped;
    stage(LoadStage::SelectFirst);
    if (!EditorOpen(policy)) return LoadResult::Stopped;

    progress("Cleaning up", 100);
    // Answers given to the resolvers while reading are not unsaved changes by themselves.
    policy.PolicyChanged = false;
    policy.Loaded = true;
    return LoadResult::Loaded;
}

// Any result but Loaded closes the policy and removes its lock; Loaded is still false then, so
// ClosePolicy asks no save question. A PolicyIndex outside the list also gives Failed.
LoadResult LoadOpenPolicy(App& app, const LoadCallbacks& callbacks) {
    if (!app.openPolicy) return LoadResult::Failed;
    Policy& policy = *app.openPolicy;
    LoadResult r = LoadResult::Failed;
    if (policy.PolicyIndex >= 0 && static_cast<size_t>(policy.PolicyIndex) < app.policies.size())
        r = LoadPolicy(policy, app.policies[static_cast<size_t>(policy.PolicyIndex)], callbacks);
    if (r != LoadResult::Loaded) ClosePolicy(app);
    return r;
}

// ---------------------------------------------------------------- saving

std::vector<std::string> WritePolicyFiles(Policy& policy) {
    // Every file is prepared first and all are replaced together, after one sync; the files they
    // replace are kept in the policy's history first.
    AtomicWriteBatch batch(HistoryTarget{
        policy.PolicyDir, "save", {}, policy.env.settings ? policy.env.settings->HistoryKeep : 10});
    // Each entry is a file name, followed by ": " and the write error when one was given.
    std::vector<std::string> failed;
    std::string error;
    // The error is cleared after each note so one file's message does not appear with the next.
    auto note = [&](const std::string& file) {
        failed.push_back(error.empty() ? file : file + ": " + error);
        error.clear();
    };

    // Order: snort.conf, each group as PolicyDir + Name + ".rules", the side files, sid-msg.map,
    // gen-msg.map, then any extra files.
    if (!WriteSnortConf(policy, policy.ConfPath, &error)) note(policy.ConfPath);
    for (size_t i = 0; i < policy.Groups.size(); ++i) {
        error.clear();
        if (!WriteGroup(policy, i, &error)) note(policy.PolicyDir + policy.Groups[i].Name + ".rules");
    }
    error.clear();
    if (!WriteSideFiles(policy, &error)) {
        failed.push_back(error.empty() ? std::string("side files") : error);
        error.clear();
    }
    if (!WriteSidMap(policy, &error)) note(policy.PolicyDir + "sid-msg.map");
    if (!WriteGenMsgMap(policy, &error)) note(policy.PolicyDir + "gen-msg.map");
    // The extra writer gets the same failed list and appends to it directly.
    if (policy.writeExtraFiles) policy.writeExtraFiles(policy, failed);
    // Files the batch could not replace at commit are added last.
    for (std::string& f : batch.commit())
        failed.push_back(std::move(f));
    return failed;
}

// Sensors match by exact policy name; the indices changed are returned.
std::vector<std::size_t> MarkSensorsUpdated(App& app, const std::string& policyName) {
    std::vector<std::size_t> marked;
    for (std::size_t i = 0; i < app.sensors.size(); ++i) {
        if (app.sensors[i].Policy == policyName) {
            app.sensors[i].Status = "Updated";
            marked.push_back(i);
        }
    }
    return marked;
}

SaveOutcome SaveSequence(App& app) {
    SaveOutcome out;
    // Without an open, loaded policy nothing is written and written stays false.
    if (!app.openPolicy || !app.openPolicy->Loaded) return out;
    Policy& policy = *app.openPolicy;
    out.written = true;
    out.failed = WritePolicyFiles(policy);
    // Sensors are marked even when some files failed, and PolicyChanged is left for the caller to
    // clear.
    out.sensorsUpdated = MarkSensorsUpdated(app, policy.Name);
    // The box lists one failed file per line; the log entry joins them with "; ".
    if (!out.failed.empty()) {
        app.prompter().message("The policy " + policy.Name +
                                   " could not be saved completely. These files could not be written:"
                                   "\r\n" +
                                   JoinFailures(out.failed, "\r\n"),
                               "Error", MsgIcon::Critical, MsgButtons::OK);
        app.log.error("Error Saving Policy: " + policy.Name + " (" + JoinFailures(out.failed, "; ") + ")");
    }
    return out;
}

SaveOutcome SavePolicy(App& app) {
    SaveOutcome out = SaveSequence(app);
    // Only a successful outcome clears PolicyChanged and logs the update.
    if (out.ok()) {
        app.openPolicy->PolicyChanged = false;
        app.log.info("Updated Policy: " + app.openPolicy->Name);
    }
    return out;
}

// ---------------------------------------------------------------- closing

CloseOutcome ClosePolicy(App& app, const WindowPlacement* placement) {
    CloseOutcome out;
    // The window placement is stored even when no policy is open.
    if (placement) app.settings.peSize = *placement;
    if (!app.openPolicy) return out;
    Policy& policy = *app.openPolicy;
    // The question comes only for a loaded policy with changes; No discards them, and a failed
    // save still closes the policy after SaveSequence's error box.
    if (policy.PolicyChanged && policy.Loaded) {
        out.asked = true;
        MsgAnswer a = app.prompter().message("You have not saved the policy since you made "
                                             "changes.\r\nWould you like to save the changes now?",
                                             "Save Changes?", MsgIcon::Question, MsgButtons::YesNo);
        if (a == MsgAnswer::Yes) {
            out.saved = true;
            out.save = SaveSequence(app);
        }
    }
    // A lock another program took over since (by opening the policy anyway) is theirs now.
    const std::string lock = LockPath(policy.ConfPath);
    std::error_code ec;
    std::string text;
    // The lock is removed only when it holds exactly this process's "host pid\n" text; removal
    // errors are ignored.
    if (FileExists(lock) && ReadWholeFile(lock, text) && text == LockOwnerText()) fs::remove(lock, ec);
    // Resetting openPolicy drops the Policy, so policy must not be used after this line.
    app.openPolicy.reset();
    return out;
}

// ---------------------------------------------------------------- sid-msg.map

std::string SidMapText(const RuleEntry& rule) {
    // Example: Msg " TEST msg " with a reference (Bugtraq, "123") gives "TEST msg || bugtraq,123";
    // references with a blank system are skipped and the id is used as written.
    std::string text = TrimSpaces(rule.Msg);
    for (const auto& ref : rule.References) {
        if (TrimSpaces(ref.System).empty()) continue;
        text += " || ";
        text += ToLowerAscii(ref.System);
        text += ',';
        text += ref.Id;
    }
    return text;
}

// The list starts with one empty pair the first rule fills; a rule with empty text leaves the last
// pair empty and the next rule overwrites it. Example: texts "a", "", "c" give two pairs, a and c.
void SortSids(Policy& policy, const std::string& SortType, std::vector<std::string>* report) {
    auto& list = policy.SidList;
    list.clear();
    size_t total = 1;
    for (const auto& g : policy.Groups)
        total += g.Rules.size();
    list.reserve(total);
    list.emplace_back();
    for (const auto& g : policy.Groups) {
        for (const auto& e : g.Rules) {
            if (!list.back().Text.empty()) list.emplace_back();
            list.back().Sid = e.Sid;
            list.back().Gid = e.Gid;
            list.back().Text = SidMapText(e);
        }
    }
    // Only the last pair can be without text; it stays last. A stable sort keeps equal SIDs in
    // group and rule order.
    auto end = list.back().Text.empty() ? list.end() - 1 : list.end();
    std::stable_sort(list.begin(), end, [](const SidPair& a, const SidPair& b) { return a.Sid < b.Sid; });

    // Only the "CheckPolicy" sort type renumbers duplicate sids; without a report the messages go
    // to a scratch list and are dropped.
    if (SortType == "CheckPolicy") {
        std::vector<std::string> scratch;
        RenumberDuplicateSids(policy, report ? *report : scratch);
    }
}

bool WriteSidMap(Policy& policy, std::string* error) {
    // The empty sort type builds and sorts SidList without renumbering.
    SortSids(policy, "");
    const std::string eol(EolText(policy.eol()));
    std::string out;
    size_t size = 256;
    for (const auto& p : policy.SidList)
        size += p.Text.size() + 16;
    out.reserve(size);
    auto line = [&](const std::string& s) {
        out += s;
        out += eol;
    };
    line("#" + std::string(51, '-'));
    line("#     " + std::string(kMakerSiteText) + " Snort " + policy.SnortVersion);
    line("#  Brackwell Version: " + MajorMinorVersion() + " Build(" + std::to_string(kBuildNumber) + ")");
    line("#" + std::string(20, '-') + "SID-MSG.Map" + std::string(20, '-'));
    line("#");
    for (const auto& p : policy.SidList) {
        // sid-msg.map names a rule by its sid alone, which is a gid-1 rule's; gen-msg.map has the others.
        if (p.Text.empty() || p.Gid != 1) continue;
        // Each line reads "sid || text", e.g. "2001 || TEST msg || bugtraq,123".
        out += std::to_string(p.Sid);
        out += " || ";
        out += p.Text;
        out += eol;
    }
    // SidList is emptied once the text is built, so it holds data only during a write.
    policy.SidList.clear();
    return WriteFileAtomic(policy.PolicyDir + "sid-msg.map", out, error);
}

namespace {

// The gid and sid of a "gid || sid || msg" line, or false for a comment or another line.
bool GenMsgKey(std::string_view line, std::pair<std::int32_t, std::int32_t>& key) {
    // The generator and alert ids must be digits only, at most nine, so std::stoi fits them.
    // Example: "3 || 100 || text" gives (3, 100), while "# Format: generatorid || ..." is no key.
    std::int32_t parts[2];
    for (std::int32_t& part : parts) {
        const size_t bar = line.find("||");
        if (bar == std::string_view::npos) return false;
        const std::string word = TrimSpaces(line.substr(0, bar));
        if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 9)
            return false;
        part = std::stoi(word);
        line.remove_prefix(bar + 2);
    }
    key = {parts[0], parts[1]};
    return true;
}

} // namespace

// The existing file's lines are kept as they are; only ids it does not already list are added.
std::string GenMsgMapText(const Policy& policy, const std::string& existing) {
    std::set<std::pair<std::int32_t, std::int32_t>> listed;
    for (const std::string& line : SplitLines(existing, true)) {
        std::pair<std::int32_t, std::int32_t> key;
        if (GenMsgKey(line, key)) listed.insert(key);
    }
    // The policy's own rules of other generators that the file does not list; of two copies the
    // one Snort loads (the last enabled one of an included file) gives the text.
    std::map<std::pair<std::int32_t, std::int32_t>, std::string> added;
    for (const RuleGroup& g : policy.Groups)
        for (const RuleEntry& e : g.Rules) {
            if (e.Gid == 1 || e.Msg.empty() || listed.count({e.Gid, e.Sid})) continue;
            // try_emplace keeps the first copy's text; a later copy replaces it only when enabled
            // in an included file, so the last loaded copy wins, and with none loaded the first
            // copy's text stays.
            auto [it, fresh] = added.try_emplace({e.Gid, e.Sid});
            if (fresh || (g.Included && e.Enabled)) it->second = TrimSpaces(e.Msg);
        }
    // Returning existing unchanged is how WriteGenMsgMap knows there is nothing to write.
    if (added.empty()) return existing;

    std::string eol(EolText(policy.eol()));
    // An existing file keeps its own line ending: CRLF when any "\r\n" is in it, LF otherwise.
    if (!existing.empty()) eol = existing.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string out = existing;
    // A new file gets the two header lines; an existing one without a final newline gets one
    // first. The map's order puts the added lines in gid, then sid order.
    if (out.empty())
        out = "# GENERATORS -> msg map" + eol + "# Format: generatorid || alertid || MSG" + eol;
    else if (out.back() != '\n')
        out += eol;
    for (const auto& [key, msg] : added)
        out += std::to_string(key.first) + " || " + std::to_string(key.second) + " || " + msg + eol;
    return out;
}

bool WriteGenMsgMap(const Policy& policy, std::string* error) {
    const std::string path = policy.PolicyDir + "gen-msg.map";
    std::string existing;
    // A missing file reads as empty text; a file that exists but cannot be read stops the write
    // with false.
    if (FileExists(path) && !ReadWholeFile(path, existing, error)) return false;
    const std::string text = GenMsgMapText(policy, existing);
    // A file with nothing to add stays as it is, and none is made for a policy without such rules.
    if (text == existing) return true;
    return WriteFileAtomic(path, text, error);
}

// ---------------------------------------------------------------- Notepad view

std::string BuildNotepadFile(const std::string& confPath) {
    // Gathers snort.conf and each included .rules or .config file into "tmprules.txt" beside it,
    // with blank lines dropped, CRLF line ends and a blank line after each file; returns that
    // path, or empty text on failure.
    const std::string dir = DirOfConf(confPath);
    // With no "/" in the path, dir is empty and confName is the whole path.
    const std::string confName = confPath.substr(dir.size());
    std::string conf;
    if (!ReadWholeFile(confPath, conf)) return std::string();

    std::vector<std::string> files{confName};
    for (std::string line : SplitLines(conf, true)) {
        // One leading "#" is dropped, so includes that are commented out are shown too.
        if (!line.empty() && line[0] == '#') line.erase(0, 1);
        line = TrimSpaces(line);
        std::string upper = ToUpperAscii(line);
        // The keyword is matched in any case, and the whole line must end in ".RULES" or
        // ".CONFIG", also in any case.
        if (upper.rfind("INCLUDE", 0) != 0) continue;
        auto endsWith = [&](const char* suffix) {
            size_t n = std::char_traits<char>::length(suffix);
            return upper.size() >= n && upper.compare(upper.size() - n, n, suffix) == 0;
        };
        if (!endsWith(".RULES") && !endsWith(".CONFIG")) continue;
        // The name is the text between the first and second spaces: "#include
        // $RULE_PATH/web.rules" gives "$RULE_PATH/web.rules", and below only "web.rules" is looked
        // for in the policy folder.
        size_t sp = line.find(' ');
        if (sp == std::string::npos) continue;
        size_t end = line.find(' ', sp + 1);
        files.push_back(line.substr(sp + 1, end == std::string::npos ? std::string::npos : end - sp - 1));
    }

    std::string out;
    for (const auto& name : files) {
        std::string path;
        if (name.find('\\') != std::string::npos) {
            // A local Windows-style path is used when it exists; its copy otherwise lives here.
            path = FileExists(name) ? name : dir + name.substr(name.find_last_of('\\') + 1);
        } else if (name.find('/') != std::string::npos) {
            path = dir + name.substr(name.find_last_of('/') + 1);
        } else if (!name.empty()) {
            path = dir + name;
        }
        // A name ending in a separator leaves path equal to dir and is skipped.
        if (path.empty() || path == dir) continue;
        std::string content;
        // A file an include names but the policy lacks is left out of the view.
        if (!ReadWholeFile(path, content)) continue;
        for (const auto& l : SplitLines(content, false)) {
            if (TrimSpaces(l).empty()) continue;
            std::string_view v(l);
            // Each line's trailing "\r" is removed before "\r\n" is added, so CRLF files do not
            // gain a doubled "\r".
            if (!v.empty() && v.back() == '\r') v.remove_suffix(1);
            out.append(v);
            out += "\r\n";
        }
        out += "\r\n";
    }

    const std::string target = dir + "tmprules.txt";
    std::error_code ec;
    // The old file is removed first; an error there is ignored and the write below decides the
    // result.
    fs::remove(target, ec);
    if (!WriteFileAtomic(target, out)) return std::string();
    return target;
}

// VISUAL is split on single spaces with no quoting: VISUAL="myview -r" gives {"myview", "-r",
// file}, and an unset or blank VISUAL gives {"xdg-open", file}.
std::vector<std::string> ViewerCommand(const std::string& file, const char* visual) {
    std::vector<std::string> argv;
    if (visual) {
        std::string v(visual);
        size_t start = 0;
        while (start < v.size()) {
            size_t sp = v.find(' ', start);
            size_t end = sp == std::string::npos ? v.size() : sp;
            if (end > start) argv.push_back(v.substr(start, end - start));
            start = end + 1;
        }
    }
    if (argv.empty()) argv.push_back("xdg-open");
    argv.push_back(file);
    return argv;
}

bool ViewPolicyInNotepad(App& app, int policyIndex) {
    // No policy needs to be open: the view is built from the list entry's conf path. Without a
    // process runner, or when the file cannot be built, false is returned.
    if (policyIndex < 0 || static_cast<size_t>(policyIndex) >= app.policies.size()) return false;
    std::string file = BuildNotepadFile(app.policies[static_cast<size_t>(policyIndex)].Dir);
    bool ok = !file.empty() && app.platform.processes &&
              app.platform.processes->startDetached(ViewerCommand(file, std::getenv("VISUAL")));
    app.log.status(ok ? "Opened Policy in Notepad" : "Error Opening Policy in Notepad");
    return ok;
}

} // namespace bw
