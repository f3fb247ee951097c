#include "rules/RulesFile.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/TextFile.h"
#include "platform/Prompter.h"
#include "rules/Policy.h"
#include "rules/RuleHooks.h"
#include "rules/RuleParser.h"
#include "rules/TextHelpers.h"

namespace bw {

namespace {

constexpr std::string_view kCopyrightLine =
    "# Rules in the Snort rule language, Copyright (C) Martin Roesch and the Snort authors; "
    "file laid out by Brackwell";

std::string JoinDir(const std::string& dir, std::string_view name) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

// A local path in the Windows form: a drive letter or backslashes.
bool IsWindowsStyle(std::string_view dir) {
    if (dir.find('\\') != std::string_view::npos) return true;
    return dir.size() >= 2 && dir[1] == ':' &&
           ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z'));
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// The system's general date format as a United States locale shows it: 3/22/2005 10:15:32 PM.
std::string GeneralDateNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (const std::tm* local = std::localtime(&now)) tm = *local;
    int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                  hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
    return buf;
}

std::size_t CountOccurrences(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(part); pos != std::string_view::npos;
         pos = text.find(part, pos + part.size()))
        ++n;
    return n;
}

} // namespace

void FillGroupArr(Policy& policy, const std::string& strGroup, int tmpchk, int chkDir) {
    // Directory part and file name. A mixed path (backslashes, then slashes) keeps both parts.
    // Blanks around the name (an include line's trailing blanks) are not part of the file name.
    std::string_view s = TrimSpacesView(strGroup);
    std::string dir;
    std::string_view file = s;
    if (std::size_t bs = s.rfind('\\'); bs != std::string_view::npos) {
        dir.assign(s.substr(0, bs + 1));
        file = s.substr(bs + 1);
    }
    if (std::size_t sl = file.rfind('/'); sl != std::string_view::npos) {
        dir.append(file.substr(0, sl + 1));
        file = file.substr(sl + 1);
    }
    if (TrimSpacesView(file).empty()) return;

    // Include lines name paths on the sensor: the local copy lives in the policy directory under
    // its bare name. A path picked in a file dialog is local and is read as it stands; a Windows
    // local path is read from there when that file exists.
    std::string path;
    if (chkDir == -1) {
        path = s;
    } else if (!dir.empty() && IsWindowsStyle(dir)) {
        std::string local = dir + std::string(file);
        std::error_code ec;
        path = std::filesystem::is_regular_file(local, ec) ? local : JoinDir(policy.PolicyDir, file);
    } else {
        path = JoinDir(policy.PolicyDir, file);
    }

    std::string text;
    if (!ReadWholeFile(path, text)) return;
    // Lines as a split at every line feed counts them: "x\n" is two lines, "" none.
    std::size_t lineCount =
        text.empty() ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (lineCount < 2) return;

    std::string_view fv = file;
    std::string name = TrimSpaces(fv.substr(0, fv.size() > 6 ? fv.size() - 6 : 0));
    if (name.empty()) return;
    if (FindGroup(policy, name) != kNoGroup) {
        if (policy.env.prompter)
            policy.env.prompter->message("Group " + name + " already exists", "Group Already Exists",
                                         MsgIcon::Critical, MsgButtons::OK);
        return;
    }

    RuleGroup& added = policy.Groups.emplace_back();
    added.Name = name;
    added.BaseDir = chkDir == -1 ? std::string() : dir;
    added.Included = tmpchk == 1;
    const std::size_t gi = policy.Groups.size() - 1;
    Prompter* prompter = policy.env.prompter;
    if (prompter) prompter->processEvents();
    if (lineCount < 3) return;

    // Every rule line holds "msg:", so this bounds the rules without a second model of the file.
    added.Rules.reserve(CountOccurrences(text, "msg:"));

    std::string pending; // a rule text, possibly spread over lines ending in "\"
    std::string_view all = text;
    std::size_t start = 0;
    for (std::size_t n = 0; n < lineCount; ++n) {
        std::size_t nl = all.find('\n', start);
        std::string_view line =
            all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? all.size() : nl + 1;

        if (prompter && !prompter->editorOpen()) return;
        std::string_view t = TrimSpacesView(TrimCrView(line));
        if (!t.empty() && t.back() == '\\') {
            pending.append(t.substr(0, t.size() - 1));
            continue;
        }
        pending.append(t);
        if (tmpchk == 0 && !pending.empty() && pending.front() != '#') pending.insert(pending.begin(), '#');
        if (t.starts_with("#")) t = TrimSpacesView(t.substr(1));

        if (StartsWithNoCase(t, "MODIFIED")) {
            std::size_t colon = t.find(':');
            policy.Groups[gi].Modified = colon == std::string_view::npos
                                             ? std::string()
                                             : std::string(TrimSpacesView(t.substr(colon + 1)));
        } else if (pending.starts_with("##")) {
            policy.PendingComment = TrimSpaces(std::string_view(pending).substr(2));
            pending.clear();
            continue;
        } else if (t.empty() || t.starts_with("-----")) {
            // a separator drops the comment
        } else if (FindText(pending, "msg:") != 0) {
            ResolveRuleVars(policy, pending);
            FillRuleArrAt(policy, gi, pending, false, {});
        }
        pending.clear();
        policy.PendingComment.clear();
    }
}

bool WriteGroup(Policy& policy, std::size_t index, std::string* error) {
    if (index >= policy.Groups.size()) {
        if (error) *error = "no group " + std::to_string(index);
        return false;
    }
    const RuleGroup& g = policy.Groups[index];
    std::vector<std::string> lines;
    lines.reserve(5 + g.Rules.size() + g.Rules.size() / 4);
    lines.emplace_back(kCopyrightLine);
    lines.push_back("#Group   : " + g.Name);
    lines.push_back("#Modified: " + GeneralDateNow());
    lines.emplace_back("#-----------------------");
    lines.emplace_back("#");
    for (const RuleEntry& e : g.Rules) {
        if (!e.Comment.empty()) lines.push_back("## " + TrimSpaces(e.Comment));
        if (!e.Msg.empty()) AppendFormattedRule(e, lines.emplace_back());
    }
    return WriteLinesAtomic(JoinDir(policy.PolicyDir, g.Name + ".rules"), lines, policy.eol(), error);
}

} // namespace bw
