#include "update/PolicyLifecycle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Archive.h"
#include "platform/HttpClient.h"
#include "platform/Prompter.h"
#include "update/RuleSetDownload.h"

namespace bw {

namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool EndsWithSep(const std::string& s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

std::string WithSep(const std::string& d) {
    return d.empty() || EndsWithSep(d) ? d : d + "/";
}

// The path without its last component (and without the separator before it).
std::string ParentOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string LastComponent(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void Box(App& app, const std::string& text, const std::string& title, MsgIcon icon = MsgIcon::Critical) {
    if (app.platform.prompter) app.platform.prompter->message(text, title, icon, MsgButtons::OK);
}

MsgAnswer Ask(App& app, const std::string& text, const std::string& title, MsgIcon icon, MsgButtons buttons) {
    return app.platform.prompter ? app.platform.prompter->message(text, title, icon, buttons) : MsgAnswer::No;
}

// Copies every file and folder of from into to, replacing files of the same name.
bool CopyTree(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// True when one folder is the other or lies inside it: filling one from the other would then
// delete the source or copy a tree into itself.
bool FoldersOverlap(const std::string& a, const std::string& b) {
    std::error_code ec;
    fs::path x = fs::weakly_canonical(fs::path(a), ec);
    if (ec) return false;
    fs::path y = fs::weakly_canonical(fs::path(b), ec);
    if (ec) return false;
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
    const fs::path p = fs::weakly_canonical(fs::path(dir), ec);
    if (dir.empty() || p.empty() || p == p.root_path()) return true;
    if (const char* home = std::getenv("HOME"))
        if (p == fs::weakly_canonical(fs::path(home), ec)) return true;
    return false;
}

void ShowAndLog(App& app, const std::string& text, bool verbose) {
    app.log.status(text);
    app.log.info(text, verbose);
}

std::string WebLocation(const AppSettings& s, const std::string& sourceName) {
    const std::string name = sourceName.empty() || sourceName == "Default" ? s.DefaultIDS : sourceName;
    std::string loc;
    for (const IdsVersion& v : s.IDSVers)
        if (v.Name == name) loc = v.Location;
    return loc;
}

void FillFromWeb(App& app, const std::string& location, const std::string& target) {
    std::error_code ec;
    fs::remove(ZipArchivePath(app), ec);
    fs::remove(TarArchivePath(app), ec);
    ShowAndLog(app, "Downloading Policy via Web", true);
    if (!app.platform.http || location.empty()) return;
    const HttpResult r = app.platform.http->get(location);
    if (!r.ok) return;
    std::string archive;
    if (EndsWith(location, "gz"))
        archive = TarArchivePath(app);
    else if (EndsWith(location, "zip"))
        archive = ZipArchivePath(app);
    else
        return;
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
        if (!out) return;
    }
    ShowAndLog(app, "Unzipping Policy", true);
    if (!app.platform.archive) return;
    if (archive == TarArchivePath(app)) {
        const std::string unpack = UnpackDirPath(app);
        fs::remove_all(unpack, ec);
        fs::create_directories(unpack, ec);
        for (const char* pattern :
             {"*.conf*", "*.list*", "*.map*", "*.rules", "generators", "VRT-License.txt"})
            app.platform.archive->extractTarGz(archive, unpack, pattern);
        // Only the archive's "rules" folder reaches the policy.
        for (const auto& e : fs::directory_iterator(fs::path(unpack) / "rules", ec))
            if (e.is_regular_file())
                fs::copy_file(e.path(), fs::path(target) / e.path().filename(),
                              fs::copy_options::overwrite_existing, ec);
    } else {
        std::vector<std::string> entries;
        if (!app.platform.archive->listZip(archive, entries, nullptr)) return;
        for (const std::string& e : entries)
            if (!e.empty() && !EndsWithSep(e)) app.platform.archive->extractZipEntry(archive, e, target);
    }
}

} // namespace

std::string PolicyDirOf(const std::string& confPath) {
    return WithSep(ParentOf(confPath));
}

PolicyForm BeginAddPolicy(const App& app) {
    PolicyForm f;
    f.IDS = app.settings.DefaultIDS;
    return f;
}

std::optional<PolicyForm> BeginEditPolicy(const App& app, size_t position) {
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
    f.Locked = p.Locked;
    f.QuickCheck = p.QuickCheck;
    f.UpdateLoc = p.UpdateLoc.empty() ? "Web" : p.UpdateLoc;
    f.UpdatePol = p.UpdatePol;
    return f;
}

std::vector<std::string> IdsVersionNames(const AppSettings& settings) {
    std::vector<std::string> names;
    for (const IdsVersion& v : settings.IDSVers)
        if (!TrimSpaces(v.Name).empty()) names.push_back(v.Name);
    return names;
}

std::vector<std::string> PolicyNames(const App& app, std::optional<size_t> exclude) {
    std::vector<std::string> names;
    for (size_t i = 0; i < app.policies.size(); ++i)
        if ((!exclude || i != *exclude) && !app.policies[i].Name.empty())
            names.push_back(app.policies[i].Name);
    return names;
}

std::vector<std::string> ResetChoices(const App& app, const std::string& kind, size_t selected) {
    if (kind == "Web" || kind.empty()) {
        std::vector<std::string> v{"Default"};
        for (const auto& n : IdsVersionNames(app.settings))
            v.push_back(n);
        return v;
    }
    return PolicyNames(app, selected);
}

bool SubmitPolicy(App& app, PolicyForm& f) {
    for (size_t i = 0; i < app.policies.size(); ++i) {
        if (f.editing && i == f.position) continue;
        if (EqualsNoCase(app.policies[i].Name, f.Name)) {
            Box(app, "Policy Name already Exists", "Error");
            return false;
        }
    }
    const auto versions = IdsVersionNames(app.settings);
    if (std::find(versions.begin(), versions.end(), f.IDS) == versions.end()) {
        Box(app, "Policy Version does not Exist.", "Error");
        return false;
    }
    if (EndsWithSep(f.Loc)) f.Loc += "snort.conf";
    const std::string dir = ParentOf(f.Loc);
    std::error_code ec;
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        if (Ask(app, "The directory " + dir + " does not exist.\nWould you like to create it now?",
                "Directory does not Exist", MsgIcon::Information, MsgButtons::YesNo) == MsgAnswer::Yes)
            fs::create_directory(dir, ec);
    }
    if (f.Name.empty() || f.Loc.empty()) {
        Box(app, "Fill in Name and Location of Policy", "Error", MsgIcon::None);
        return false;
    }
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
        p.QuickCheck = false;
        p.UpdateLoc = f.UpdateLoc;
        p.UpdatePol = f.UpdatePol;
        p.Ver = 0;
        app.policies.push_back(p);
        target = app.policies.size() - 1;
    } else {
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
        app.log.info("Modified Policy: " + p.Name);
    }
    if (f.fill) FillPolicy(app, target, f.UpdateLoc, f.UpdateLoc == "Web" ? f.IDS : f.UpdatePol, f.editing);
    return true;
}

bool FillPolicy(App& app, size_t target, const std::string& kind, const std::string& sourceName, bool reset) {
    if (target >= app.policies.size()) return false;
    if (reset && Ask(app, "All Changes will be lost.\n\nAre you Sure you want to Reset this policy?",
                     "Warning", MsgIcon::Critical, MsgButtons::YesNoCancel) != MsgAnswer::Yes)
        return false;
    const std::string targetDir = ParentOf(app.policies[target].Dir);
    std::error_code ec;
    if (UnsafeToEmpty(targetDir)) {
        app.log.error("Refused to empty " +
                      (targetDir.empty() ? std::string("an empty directory") : targetDir) + " for policy " +
                      app.policies[target].Name);
    } else if (kind != "Web") {
        std::string sourceDir;
        for (const PolicyEntry& p : app.policies)
            if (p.Name == sourceName) sourceDir = ParentOf(p.Dir);
        if (!TrimSpaces(sourceDir).empty() && FoldersOverlap(sourceDir, targetDir)) {
            app.log.error("Refused to fill policy " + app.policies[target].Name + " from " + sourceName +
                          ": the two policies share the folder " + targetDir);
            return false;
        }
        fs::remove_all(targetDir, ec);
        fs::create_directories(targetDir, ec);
        if (!TrimSpaces(sourceDir).empty() && !TrimSpaces(targetDir).empty()) {
            ShowAndLog(app, "Copying Policy", true);
            CopyTree(sourceDir, targetDir);
        }
    } else {
        fs::remove_all(targetDir, ec);
        fs::create_directories(targetDir, ec);
        FillFromWeb(app, WebLocation(app.settings, sourceName), targetDir);
    }
    ShowAndLog(app, reset ? "Done Resetting Policy" : "Done Filling Policy", false);
    return true;
}

bool CopyPolicy(App& app, size_t source, const std::string& newName, const std::string& newDir) {
    if (source >= app.policies.size()) return false;
    const PolicyEntry src = app.policies[source];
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
    for (const PolicyEntry& p : app.policies)
        if (PolicyDirOf(p.Dir) == dir) {
            Box(app, "A policy already exists in this Directory", "Error");
            return false;
        }
    const std::string fileName = LastComponent(src.Dir);
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
        if (fs::exists(fs::path(dir) / fileName, ec) &&
            Ask(app, "A policy exists at this location.\nWould you like to overwrite it?",
                "Overwrite Policy?", MsgIcon::Critical, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
    } else if (!fs::create_directories(dir, ec) || ec) {
        Box(app, "Error copying Policy", "Error");
        return false;
    }
    if (!CopyTree(ParentOf(src.Dir), dir)) {
        Box(app, "Error copying Policy", "Error");
        return false;
    }
    PolicyEntry p;
    p.Name = newName;
    p.Dir = dir + fileName;
    p.IDS = src.IDS;
    p.Desc = src.Desc;
    p.Ver = src.Ver;
    p.UpdateLoc.clear();
    p.UpdatePol.clear();
    p.Locked = p.eRules = p.QuickCheck = p.NewDisable = false;
    app.policies.push_back(p);
    app.log.info("Copied Policy " + src.Name + " to " + newName);
    return true;
}

void RemovePolicy(App& app, size_t position) {
    if (position >= app.policies.size()) return;
    const std::string name = app.policies[position].Name;
    app.policies.erase(app.policies.begin() + static_cast<std::ptrdiff_t>(position));
    app.log.info("Removed Policy: " + name);
}

} // namespace bw
