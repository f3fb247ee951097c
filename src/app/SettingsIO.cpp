#include "app/SettingsIO.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "app/KnownLocations.h"
#include "app/RC4Crypt.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

namespace bw {

namespace {

// A mangled count must not make the program build millions of records.
constexpr int kMaxListCount = 4096;
// Sections of removed records are cleaned up to this position.
constexpr int kCleanupLimit = 20;

std::string SensorSection(size_t i) {
    return "Sensor" + std::to_string(i);
}
std::string PolicySection(size_t i) {
    return "Policy" + std::to_string(i);
}

std::string BoolText(bool b) {
    return b ? "True" : "False";
}

bool ParseInt(std::string_view text, long long lo, long long hi, long long& out) {
    std::string t = TrimSpaces(text);
    std::string_view v = t;
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    long long n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size() || n < lo || n > hi) return false;
    out = n;
    return true;
}

bool ParseSingle(std::string_view text, float& out) {
    std::string t = TrimSpaces(text);
    std::string_view v = t;
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty()) return false;
    float f = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
    if (ec != std::errc() || p != v.data() + v.size() || !std::isfinite(f)) return false;
    out = f;
    return true;
}

std::vector<std::string> SplitColon(const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t c = s.find(':', start);
        parts.push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
        if (c == std::string::npos) break;
        start = c + 1;
    }
    return parts;
}

// Reads typed values; a value that does not convert is noted and reads as its default.
class Reader {
  public:
    Reader(SettingsStore& store, std::vector<SettingsProblem>& problems)
        : m_store(store), m_problems(problems) {}

    std::string text(const std::string& section, const std::string& key, const std::string& def) {
        return m_store.read(kSettingsApp, section, key, def);
    }
    bool present(const std::string& section, const std::string& key) {
        return m_store.exists(kSettingsApp, section, key);
    }
    void problem(const std::string& section, const std::string& key) {
        m_problems.push_back({section + "/" + key, m_store.lineOf(section, key), text(section, key, "")});
    }
    bool boolean(const std::string& section, const std::string& key, bool def) {
        std::string v = TrimSpaces(text(section, key, def ? "true" : "false"));
        if (EqualsNoCase(v, "true")) return true;
        if (EqualsNoCase(v, "false")) return false;
        long long n = 0;
        if (ParseInt(v, LLONG_MIN, LLONG_MAX, n)) return n != 0;
        problem(section, key);
        return def;
    }
    int integer(const std::string& section, const std::string& key, int def, int lo = INT_MIN,
                int hi = INT_MAX) {
        long long n = 0;
        if (ParseInt(text(section, key, std::to_string(def)), lo, hi, n)) return static_cast<int>(n);
        problem(section, key);
        return def;
    }
    float single(const std::string& section, const std::string& key, float def) {
        float f = 0;
        if (ParseSingle(text(section, key, SingleText(def)), f)) return f;
        problem(section, key);
        return def;
    }
    std::string secret(const std::string& section, const std::string& key, const std::string& passwordKey) {
        return RC4Crypt(text(section, key, ""), passwordKey);
    }

  private:
    SettingsStore& m_store;
    std::vector<SettingsProblem>& m_problems;
};

// Counts every write and delete that failed, and goes on.
class Writer {
  public:
    explicit Writer(SettingsStore& store) : m_store(store) {}
    void text(const std::string& section, const std::string& key, const std::string& value) {
        if (!m_store.write(kSettingsApp, section, key, value)) ++failures;
    }
    void boolean(const std::string& section, const std::string& key, bool v) {
        text(section, key, BoolText(v));
    }
    void integer(const std::string& section, const std::string& key, int v) {
        text(section, key, std::to_string(v));
    }
    void remove(const std::string& section, const std::string& key) {
        if (!m_store.deleteKey(kSettingsApp, section, key)) ++failures;
    }
    void removeSection(const std::string& section) {
        if (!m_store.deleteSection(kSettingsApp, section)) ++failures;
    }
    // "True" when set; the key is absent when clear.
    void flag(const std::string& section, const std::string& key, bool v) {
        if (v)
            text(section, key, "True");
        else
            remove(section, key);
    }
    int failures = 0;

  private:
    SettingsStore& m_store;
};

std::string PlacementText(const WindowPlacement& p) {
    return SingleText(static_cast<float>(p.Height)) + ":" + SingleText(static_cast<float>(p.Left)) + ":" +
           SingleText(static_cast<float>(p.Top)) + ":" + SingleText(static_cast<float>(p.Width));
}

std::string EditorPlacementText(const WindowPlacement& p) {
    // The parts are read back as 16-bit numbers; a wide screen must not make the next start fail.
    auto part = [](double v) { return std::to_string(std::clamp<long>(std::lround(v), -32768, 32767)); };
    return part(p.Height) + ":" + part(p.Left) + ":" + part(p.Top) + ":" + part(p.Width);
}

const char* kNoticeTitle = "Update location changed";

std::string UpdateNoticeText() {
    return std::string("Your rules update location has been changed \n") +
           "Please go to the settings page to enter your \n" +
           "oinkcode to recieve rule updates. If you don't \n" + "have one, you can get one for free at:\n" +
           std::string(kSnortWebAddress);
}

// Moves a location on the maker's former download site to the snapshot of the same version.
bool MigrateLocation(std::string& loc) {
    if (loc.size() < kFormerDownloadPrefix.size() ||
        loc.compare(0, kFormerDownloadPrefix.size(), kFormerDownloadPrefix) != 0)
        return false;
    static const std::pair<std::string_view, std::string_view> endings[] = {{"2.3.zip", "2.3"},
                                                                            {"2.2.zip", "2.2"},
                                                                            {"2.1.zip", "2.1"},
                                                                            {"2.0.zip", "2.0"},
                                                                            {"ent.zip", "CURRENT"}};
    if (loc.size() < 7) return false;
    std::string_view tail = std::string_view(loc).substr(loc.size() - 7);
    for (const auto& [ending, version] : endings) {
        if (tail == ending) {
            loc = SnapshotLocation(version);
            return true;
        }
    }
    return false;
}

void ReadSensor(Reader& r, const std::string& sec, SensorEntry& s, const std::string& passwordKey) {
    const SensorEntry def;
    s.Enable = r.boolean(sec, "Enable", def.Enable);
    s.Dir = r.text(sec, "Dir", def.Dir);
    s.IDS = r.text(sec, "IDS", def.IDS);
    s.IP = r.text(sec, "IP", def.IP);
    s.Name = r.text(sec, "Name", def.Name);
    s.Pass = r.secret(sec, "Pass", passwordKey);
    s.Port = r.integer(sec, "Port", def.Port);
    s.Proto = r.text(sec, "Proto", def.Proto);
    s.User = r.secret(sec, "User", passwordKey);
    s.Policy = r.text(sec, "Policy", def.Policy);
    s.Info = r.text(sec, "Info", def.Info);
    s.Status = r.text(sec, "Status", def.Status);
    s.vcpOptions = r.text(sec, "vcpOptions", def.vcpOptions);
    s.Restart = r.boolean(sec, "Restart", def.Restart);
    s.RestartApp = r.text(sec, "RestartApp", def.RestartApp);
    s.RestartScript = r.text(sec, "RestartScript", def.RestartScript);
    s.HostKey = r.text(sec, "HostKey", def.HostKey);
    s.KeyFile = r.text(sec, "KeyFile", def.KeyFile);
}

void ReadPolicy(Reader& r, const std::string& sec, PolicyEntry& p) {
    const PolicyEntry def;
    p.Name = r.text(sec, "Name", def.Name);
    p.Dir = r.text(sec, "Dir", def.Dir);
    p.IDS = r.text(sec, "IDS", def.IDS);
    p.Desc = r.text(sec, "Desc", def.Desc);
    p.Ver = r.single(sec, "Ver", def.Ver);
    p.Locked = r.boolean(sec, "Locked", def.Locked);
    p.eRules = r.boolean(sec, "eRules", def.eRules);
    p.QuickCheck = r.boolean(sec, "QuickCheck", def.QuickCheck);
    p.UpdateLoc = r.text(sec, "UpdateLoc", def.UpdateLoc);
    p.UpdatePol = r.text(sec, "UpdatePol", def.UpdatePol);
    p.NewDisable = r.boolean(sec, "NewDisable", def.NewDisable);
    p.DisableRemoved = r.boolean(sec, "DisableRemoved", def.DisableRemoved);
    p.CheckMethod = r.text(sec, "CheckMethod", def.CheckMethod);
    p.LastMD5 = r.text(sec, "LastMD5", def.LastMD5);
}

// Appends the built-in IDS versions added since the file was last written, unless a row of that
// name is there already; rows the user removed after they were added stay removed.
void AppendNewBuiltInVersions(Reader& r, std::vector<IdsVersion>& rows) {
    const int known = static_cast<int>(std::size(kBuiltInIdsVersions));
    const int seen = r.integer(kSettingsSection, "BuiltInIDSVers", kFirstBuiltInIdsVersions, 0, INT_MAX);
    const std::vector<IdsVersion> builtIn = BuiltInIdsVersions();
    for (int n = seen; n < known; ++n) {
        const IdsVersion& b = builtIn[static_cast<size_t>(n)];
        const bool present =
            std::any_of(rows.begin(), rows.end(), [&](const IdsVersion& v) { return v.Name == b.Name; });
        if (!present) rows.push_back(b);
    }
}

// The options, in their stored order; one row per key so reading and writing cannot drift apart.
struct BoolOption {
    const char* key;
    bool AppSettings::*field;
};
struct IntOption {
    const char* key;
    int AppSettings::*field;
};
struct TextOption {
    const char* key;
    std::string AppSettings::*field;
};
constexpr BoolOption kBoolOptions[] = {
    {"SidRev", &AppSettings::SidRev},
    {"ToolTips", &AppSettings::ToolTips},
    {"enIDMEF", &AppSettings::enIDMEF},
    {"MergeClass", &AppSettings::MergeClass},
    {"chkMinSystray", &AppSettings::chkMinSystray},
    {"chkPolUpdates", &AppSettings::chkPolUpdates},
};
constexpr IntOption kIntOptions[] = {
    {"GroupDetails", &AppSettings::GroupDetails},
    {"LogNT", &AppSettings::LogNT},
    {"LogLocal", &AppSettings::LogLocal},
    {"DownloadDeadline", &AppSettings::DownloadDeadline},
    {"UnpackTotalMB", &AppSettings::UnpackTotalMB},
    {"UnpackMemberMB", &AppSettings::UnpackMemberMB},
    {"UnpackRatio", &AppSettings::UnpackRatio},
    {"TransferTimeLimit", &AppSettings::TransferTimeLimit},
    {"RestartTimeLimit", &AppSettings::RestartTimeLimit},
    {"HistoryKeep", &AppSettings::HistoryKeep},
};
constexpr TextOption kTextOptions[] = {
    {"PuttyCLI", &AppSettings::PuttyCLI},         {"SecureCRTCLI", &AppSettings::SecureCRTCLI},
    {"TerraTermCLI", &AppSettings::TerraTermCLI}, {"VcpCLI", &AppSettings::VcpCLI},
    {"SnortEXELoc", &AppSettings::SnortEXELoc},   {"AcidURL", &AppSettings::AcidURL},
    {"VcpOptions", &AppSettings::VcpOptions},     {"VersionFile", &AppSettings::VersionFile},
};
constexpr TextOption kRuleHeader[] = {
    {"Action", &AppSettings::Action},   {"Proto", &AppSettings::Proto},         {"IP1", &AppSettings::IP1},
    {"IP1Port", &AppSettings::IP1Port}, {"Direction", &AppSettings::Direction}, {"IP2", &AppSettings::IP2},
    {"IP2Port", &AppSettings::IP2Port},
};

void LoadAll(App& app, Reader& r, SettingsLoadResult& result) {
    const std::string S = kSettingsSection;
    const AppSettings def;
    AppSettings& st = app.settings;

    // 1-2. Window placements.
    {
        auto parts = SplitColon(r.text(S, "pmSize", PlacementText(def.pmSize)));
        float v[4];
        bool ok = parts.size() >= 4;
        for (std::size_t i = 0; ok && i < 4; ++i)
            ok = ParseSingle(parts[i], v[i]);
        if (ok)
            st.pmSize = {v[0], v[1], v[2], v[3]};
        else
            r.problem(S, "pmSize");
    }
    {
        auto parts = SplitColon(r.text(S, "peSize", EditorPlacementText(def.peSize)));
        WindowPlacement p = def.peSize;
        double* fields[] = {&p.Height, &p.Left, &p.Top, &p.Width};
        bool ok = parts.size() >= 4;
        for (std::size_t i = 0; ok && i < 4; ++i) {
            if (parts[i] == "0") continue;
            long long n = 0;
            ok = ParseInt(parts[i], -32768, 32767, n);
            *fields[i] = static_cast<double>(n);
        }
        if (ok)
            st.peSize = p;
        else
            r.problem(S, "peSize");
    }

    // 3-4. Counts, Snort executable, file format.
    const auto sensors = static_cast<std::size_t>(std::clamp(r.integer(S, "Sensors", 0), 0, kMaxListCount));
    const auto policies = static_cast<std::size_t>(std::clamp(r.integer(S, "Policies", 0), 0, kMaxListCount));
    st.SnortEXELoc = r.text(S, "SnortEXELoc", def.SnortEXELoc);
    st.FileFormat = r.text(S, "FileFormat", "Unix") == "Windows" ? LineEnding::CRLF : LineEnding::LF;

    // 5-6. The lists.
    for (std::size_t i = 0; i < sensors; ++i) {
        app.sensors.emplace_back();
        ReadSensor(r, SensorSection(i), app.sensors.back(), st.PasswordKey);
    }
    for (std::size_t i = 0; i < policies; ++i) {
        app.policies.emplace_back();
        ReadPolicy(r, PolicySection(i), app.policies.back());
    }

    // 7. Rule-header defaults.
    for (const auto& o : kRuleHeader)
        st.*o.field = r.text(S, o.key, def.*o.field);
    st.DefaultIDS = r.text(S, "DefaultIDS", def.DefaultIDS);

    // 8. IDS versions.
    int highest = std::min(r.integer(S, "IDSVers", -1), kMaxListCount);
    if (highest == -1) {
        st.IDSVers = BuiltInIdsVersions();
    } else {
        st.IDSVers.clear();
        bool haveCurrent = false;
        for (int n = 0; n <= highest; ++n) {
            IdsVersion v{r.text(S, "IDSVers" + std::to_string(n), ""),
                         r.text(S, "IDSVersLoc" + std::to_string(n), "")};
            if (!TrimSpaces(v.Name).empty()) {
                if (MigrateLocation(v.Location)) result.locationsMigrated = true;
                if (v.Location.empty()) v.Location = SnapshotLocation("2.3");
                if (v.Name == "Snort 2.3.2") haveCurrent = true;
            }
            st.IDSVers.push_back(std::move(v));
        }
        if (!haveCurrent) st.IDSVers.push_back({"Snort 2.3.2", SnapshotLocation("2.3")});
        AppendNewBuiltInVersions(r, st.IDSVers);
        if (result.locationsMigrated)
            app.prompter().message(UpdateNoticeText(), kNoticeTitle, MsgIcon::Information,
                                   MsgButtons::OKCancel);
    }

    // 9. Reference types.
    int refCount = std::min(r.integer(S, "RefTypeCount", -1), kMaxListCount);
    if (refCount == -1) {
        st.RefTypes = BuiltInReferenceTypes();
    } else {
        st.RefTypes.clear();
        for (int n = 0; n < refCount; ++n)
            st.RefTypes.push_back(
                {r.text(S, "RefType" + std::to_string(n), ""), r.text(S, "RefURL" + std::to_string(n), "")});
    }

    // 10. Defaults for a new sensor.
    st.User = r.secret(S, "User", st.PasswordKey);
    st.Pass = r.secret(S, "Pass", st.PasswordKey);
    st.Dir = r.text(S, "Dir", def.Dir);
    st.Port = r.integer(S, "Port", def.Port);
    st.FTPProto = r.text(S, "FTPProto", def.FTPProto);
    st.FTP = r.integer(S, "FTP", def.FTP);
    st.Oinkcode = r.secret(S, "Oinkcode", st.PasswordKey);

    // 11. Options, upload files and scripts.
    for (const auto& o : kBoolOptions)
        st.*o.field = r.boolean(S, o.key, def.*o.field);
    for (const auto& o : kIntOptions)
        st.*o.field = r.integer(S, o.key, def.*o.field);
    for (const auto& o : kTextOptions)
        st.*o.field = r.text(S, o.key, def.*o.field);
    int files = std::min(r.integer(S, "Files", -1), kMaxListCount);
    st.Files.clear();
    for (int n = 1; n <= files; ++n)
        st.Files.push_back(r.text(S, "File" + std::to_string(n), ""));
    int scripts = std::min(r.integer(S, "Scripts", -1), kMaxListCount);
    st.Scripts.clear();
    for (int n = 1; n <= scripts; ++n)
        st.Scripts.push_back({r.text(S, "ScriptName" + std::to_string(n), ""),
                              r.text(S, "ScriptCmd" + std::to_string(n), "")});

    // 12. The first-run question about checking for new versions.
    if (!r.present(S, "chkNewRev")) {
        st.chkNewRev = false;
        st.chkNewRev = app.prompter().message(
                           "Would you like Brackwell to Auto Check \nfor updates on Startup?",
                           "Check for Updates", MsgIcon::Information, MsgButtons::YesNo) == MsgAnswer::Yes;
    } else {
        st.chkNewRev = r.boolean(S, "chkNewRev", false);
    }
}

} // namespace

std::string SingleText(float v) {
    if (v == 0) return "0";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "0";
    return std::string(buf, p);
}

SettingsLoadResult GetSettings(App& app) {
    SettingsLoadResult result;
    // Every key not reached keeps its built-in default; the password key is the program's own.
    std::string passwordKey = app.settings.PasswordKey;
    app.settings = AppSettings{};
    app.settings.PasswordKey = passwordKey;
    app.sensors.clear();
    app.policies.clear();
    app.settingsIncomplete = false;
    app.settingsOverwriteAsked = false;
    app.settingsOverwriteAgreed = false;
    if (app.platform.store) {
        Reader r(*app.platform.store, result.problems);
        LoadAll(app, r, result);
        result.complete = result.problems.empty();
        if (!result.complete) {
            app.settingsIncomplete = true;
            app.prompter().message("These settings could not be read; their defaults are used for now:\n" +
                                       DescribeSettingsProblems(result.problems) +
                                       "\nThe settings file is not saved over unless you agree.",
                                   "Settings", MsgIcon::Exclamation, MsgButtons::OK);
        }
    } else {
        result.complete = false;
    }
    // 13. An empty policy list gets the built-in policy.
    if (app.policies.empty()) AddDefaultPolicy(app);
    return result;
}

void AddDefaultPolicy(App& app) {
    PolicyEntry p;
    p.Name = "Official";
    p.Dir = app.dataDir + "/Official/snort.conf";
    p.IDS = "Snort 2.3.2";
    p.Desc = "Official Snort Rules";
    p.Locked = true;
    p.QuickCheck = true;
    p.UpdateLoc.clear();
    p.UpdatePol.clear();
    app.policies.assign(1, p);
}

bool SaveSettings(App& app) {
    if (app.windowSnapshot) {
        WindowSnapshot w = app.windowSnapshot();
        return SaveSettings(app, w.state, w.main, w.editor);
    }
    return SaveSettings(app, WindowState::Normal, app.settings.pmSize, app.settings.peSize);
}

std::string DescribeSettingsProblems(const std::vector<SettingsProblem>& problems) {
    std::string out;
    for (const auto& p : problems) {
        out += p.where;
        if (p.line > 0) out += " (line " + std::to_string(p.line) + ")";
        out += ": \"" + p.value + "\"\n";
    }
    return out;
}

bool SaveSettings(App& app, WindowState mainState, const WindowPlacement& mainPlacement,
                  const WindowPlacement& editorPlacement) {
    if (!app.platform.store) return false;
    if (app.settingsIncomplete && !app.settingsOverwriteAgreed) {
        if (app.settingsOverwriteAsked) return false;
        app.settingsOverwriteAsked = true;
        // Defaults stand in for what could not be read; writing them would lose the user's values.
        const bool agreed =
            app.prompter().message("The settings file had values that could not be read. Saving "
                                   "replaces them with the values shown (the file as it was is "
                                   "kept as a numbered backup).\nSave the settings anyway?",
                                   "Settings", MsgIcon::Question, MsgButtons::YesNo) == MsgAnswer::Yes;
        if (!agreed) return false;
        app.settingsOverwriteAgreed = true;
    }
    SettingsStore& store = *app.platform.store;
    Writer w(store);
    AppSettings& st = app.settings;
    const std::string S = kSettingsSection;

    // 1. Placements, only from a window in its normal state.
    if (mainState == WindowState::Normal) {
        st.pmSize = mainPlacement;
        st.peSize = editorPlacement;
        w.text(S, "pmSize", PlacementText(st.pmSize));
        w.text(S, "peSize", EditorPlacementText(st.peSize));
    }

    // 2. Counts and file format.
    w.integer(S, "Sensors", static_cast<int>(app.sensors.size()));
    w.integer(S, "Policies", static_cast<int>(app.policies.size()));
    w.text(S, "FileFormat", st.FileFormat == LineEnding::LF ? "Unix" : "Windows");

    // 3-4. Sensors, then the sections left over from removed ones.
    for (size_t j = 0; j < app.sensors.size(); ++j) {
        const SensorEntry& s = app.sensors[j];
        const std::string sec = SensorSection(j);
        if (s.Name.empty()) {
            w.removeSection(sec);
            continue;
        }
        w.boolean(sec, "Enable", s.Enable);
        w.text(sec, "Dir", s.Dir);
        w.text(sec, "IDS", s.IDS);
        w.text(sec, "IP", s.IP);
        w.text(sec, "Info", s.Info);
        w.text(sec, "Name", s.Name);
        w.text(sec, "Status", s.Status);
        w.text(sec, "Policy", s.Policy);
        w.integer(sec, "Port", s.Port);
        w.text(sec, "Proto", s.Proto);
        w.text(sec, "vcpOptions", s.vcpOptions);
        w.boolean(sec, "Restart", s.Restart);
        w.text(sec, "RestartApp", s.RestartApp);
        w.text(sec, "RestartScript", s.RestartScript);
        w.text(sec, "HostKey", s.HostKey);
        w.text(sec, "KeyFile", s.KeyFile);
        if (st.FTP == 1)
            w.text(sec, "Pass", RC4Crypt(s.Pass, st.PasswordKey));
        else if (st.FTP == 0)
            w.remove(sec, "Pass");
        w.text(sec, "User", RC4Crypt(s.User, st.PasswordKey));
    }
    for (size_t j = app.sensors.size(); j <= kCleanupLimit; ++j)
        w.removeSection(SensorSection(j));

    // 5-6. Policies, then the left-over sections.
    for (size_t i = 0; i < app.policies.size(); ++i) {
        const PolicyEntry& p = app.policies[i];
        const std::string sec = PolicySection(i);
        if (p.Name.empty()) {
            w.removeSection(sec);
            continue;
        }
        w.text(sec, "Dir", p.Dir);
        w.text(sec, "IDS", p.IDS);
        w.text(sec, "Name", p.Name);
        w.text(sec, "Desc", p.Desc);
        w.text(sec, "Ver", SingleText(p.Ver));
        w.text(sec, "UpdateLoc", p.UpdateLoc);
        w.text(sec, "UpdatePol", p.UpdatePol);
        w.flag(sec, "Locked", p.Locked);
        w.flag(sec, "eRules", p.eRules);
        // Absent reads as set, so a cleared check must be stored to survive a restart.
        w.boolean(sec, "QuickCheck", p.QuickCheck);
        w.flag(sec, "NewDisable", p.NewDisable);
        w.flag(sec, "DisableRemoved", p.DisableRemoved);
        for (const auto& [key, value] : {std::pair{"CheckMethod", &p.CheckMethod}, {"LastMD5", &p.LastMD5}}) {
            if (value->empty())
                w.remove(sec, key);
            else
                w.text(sec, key, *value);
        }
    }
    for (size_t i = app.policies.size(); i <= kCleanupLimit; ++i)
        w.removeSection(PolicySection(i));

    // 7. Rule-header defaults and IDS versions.
    for (const auto& o : kRuleHeader)
        w.text(S, o.key, st.*o.field);
    w.text(S, "DefaultIDS", st.DefaultIDS);
    w.integer(S, "IDSVers", static_cast<int>(st.IDSVers.size()) - 1);
    for (size_t n = 0; n < st.IDSVers.size(); ++n) {
        w.text(S, "IDSVers" + std::to_string(n), st.IDSVers[n].Name);
        w.text(S, "IDSVersLoc" + std::to_string(n), st.IDSVers[n].Location);
    }
    // The list as loaded holds every built-in row this program knows of.
    w.integer(S, "BuiltInIDSVers", static_cast<int>(std::size(kBuiltInIdsVersions)));

    // 8. Defaults for a new sensor; this password is kept whatever "FTP" says.
    w.text(S, "User", RC4Crypt(st.User, st.PasswordKey));
    w.text(S, "Pass", RC4Crypt(st.Pass, st.PasswordKey));
    w.text(S, "Dir", st.Dir);
    w.integer(S, "Port", st.Port);
    w.integer(S, "FTP", st.FTP);
    w.text(S, "FTPProto", st.FTPProto);
    if (st.Oinkcode.empty())
        w.remove(S, "Oinkcode");
    else
        w.text(S, "Oinkcode", RC4Crypt(st.Oinkcode, st.PasswordKey));

    // 9. Upload files, counted from 1.
    if (st.Files.empty() || TrimSpaces(st.Files.front()).empty()) {
        w.remove(S, "Files");
        for (int k = 0; k <= kCleanupLimit; ++k)
            w.remove(S, "File" + std::to_string(k));
    } else {
        w.integer(S, "Files", static_cast<int>(st.Files.size()));
        for (size_t n = 1; n <= st.Files.size(); ++n)
            w.text(S, "File" + std::to_string(n), st.Files[n - 1]);
        for (size_t k = st.Files.size() + 1; k <= kCleanupLimit; ++k)
            w.remove(S, "File" + std::to_string(k));
    }

    // 10. Upload scripts, counted from 1.
    if (st.Scripts.empty() || (TrimSpaces(st.Scripts.front().ScriptName).empty() &&
                               TrimSpaces(st.Scripts.front().ScriptCmd).empty())) {
        w.remove(S, "Scripts");
        for (int k = 0; k <= kCleanupLimit; ++k) {
            w.remove(S, "ScriptName" + std::to_string(k));
            w.remove(S, "ScriptCmd" + std::to_string(k));
        }
    } else {
        w.integer(S, "Scripts", static_cast<int>(st.Scripts.size()));
        for (size_t n = 1; n <= st.Scripts.size(); ++n) {
            w.text(S, "ScriptName" + std::to_string(n), st.Scripts[n - 1].ScriptName);
            w.text(S, "ScriptCmd" + std::to_string(n), st.Scripts[n - 1].ScriptCmd);
        }
        for (size_t k = st.Scripts.size() + 1; k <= kCleanupLimit; ++k) {
            w.remove(S, "ScriptName" + std::to_string(k));
            w.remove(S, "ScriptCmd" + std::to_string(k));
        }
    }

    // 11. Options and reference types.
    for (const auto& o : kBoolOptions)
        w.boolean(S, o.key, st.*o.field);
    w.boolean(S, "chkNewRev", st.chkNewRev);
    for (const auto& o : kIntOptions)
        w.integer(S, o.key, st.*o.field);
    for (const auto& o : kTextOptions) {
        if (o.field == &AppSettings::SnortEXELoc) {
            if (TrimSpaces(st.SnortEXELoc).empty())
                w.remove(S, o.key);
            else
                w.text(S, o.key, st.SnortEXELoc);
            continue;
        }
        w.text(S, o.key, st.*o.field);
    }
    w.integer(S, "RefTypeCount", static_cast<int>(st.RefTypes.size()));
    for (size_t k = 0; k < st.RefTypes.size(); ++k) {
        w.text(S, "RefType" + std::to_string(k), st.RefTypes[k].Type);
        w.text(S, "RefURL" + std::to_string(k), st.RefTypes[k].URL);
    }
    for (size_t k = st.RefTypes.size(); k <= kCleanupLimit; ++k) {
        w.remove(S, "RefType" + std::to_string(k));
        w.remove(S, "RefURL" + std::to_string(k));
    }

    bool flushed = store.flush();
    return flushed && w.failures == 0;
}

} // namespace bw
