/*
 * Loads and saves the program's settings, sensor and policy records, and numbered lists through a
 * SettingsStore, and ciphers the secret fields with the password key. Constant tables of keys and
 * member pointers drive both directions, so each key is read and written under the same name and
 * in the same order. Reader turns stored text into typed values and records a SettingsProblem for
 * any value that does not convert; Writer counts failed writes and deletes. GetSettings resets the
 * App and runs LoadAll; when problems were found, SaveSettings asks once before writing over the
 * file and refuses while the user has not agreed.
 */
#include "app/SettingsIO.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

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

// Capitalised words are written; Reader::boolean accepts either in any case, and also integers.
std::string BoolText(bool b) {
    return b ? "True" : "False";
}

// from_chars rejects a leading '+', so it is stripped after trimming. The whole text must convert
// and lie in [lo, hi]: " +12 " gives 12, while "12x", "" or a value past hi fail and leave out
// untouched.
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

// from_chars accepts "inf" and "nan", so non-finite results are rejected here. Trimming, the '+'
// handling and the whole-text rule are the same as in ParseInt.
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

// Keeps empty pieces: "a::b" gives {"a", "", "b"}, and an empty string gives one empty piece.
// Callers therefore check the count of pieces, not whether any exist.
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
    // Holds references only, so the store and the problem list must outlive the Reader.
    Reader(SettingsStore& store, std::vector<SettingsProblem>& problems)
        : m_store(store), m_problems(problems) {}

    std::string text(const std::string& section, const std::string& key, const std::string& def) {
        return m_store.read(kSettingsApp, section, key, def);
    }
    bool present(const std::string& section, const std::string& key) {
        return m_store.exists(kSettingsApp, section, key);
    }
    // Records "section/key", the store's line for that key, and the raw text as read (empty when
    // absent).
    void problem(const std::string& section, const std::string& key) {
        m_problems.push_back({section + "/" + key, m_store.lineOf(section, key), text(section, key, "")});
    }
    // An absent key reads as the default's own "true"/"false", so it never counts as a problem.
    // Otherwise any integer is accepted, with nonzero as true: "2" gives true, and "yes" is noted
    // and gives def.
    bool boolean(const std::string& section, const std::string& key, bool def) {
        std::string v = TrimSpaces(text(section, key, def ? "true" : "false"));
        if (EqualsNoCase(v, "true")) return true;
        if (EqualsNoCase(v, "false")) return false;
        long long n = 0;
        if (ParseInt(v, LLONG_MIN, LLONG_MAX, n)) return n != 0;
        problem(section, key);
        return def;
    }
    // A value outside [lo, hi] is a problem and returns def; it is not clamped. An absent key
    // reads as def's own text.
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
    // No conversion takes place, so this never notes a problem. An absent key deciphers the empty
    // text to an empty string.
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
    // Read by SaveSettings after the flush; a single failure makes the save report false.
    int failures = 0;

  private:
    SettingsStore& m_store;
};

// Written as Height:Left:Top:Width, the order in which LoadAll reads pmSize back.
std::string PlacementText(const WindowPlacement& p) {
    return SingleText(static_cast<float>(p.Height)) + ":" + SingleText(static_cast<float>(p.Left)) + ":" +
           SingleText(static_cast<float>(p.Top)) + ":" + SingleText(static_cast<float>(p.Width));
}

// For example, a Left of 40000.4 rounds to 40000 and is stored as 32767.
std::string EditorPlacementText(const WindowPlacement& p) {
    // The parts are read back as 16-bit numbers; a wide screen must not make the next start fail.
    auto part = [](double v) { return std::to_string(std::clamp<long>(std::lround(v), -32768, 32767)); };
    return part(p.Height) + ":" + part(p.Left) + ":" + part(p.Top) + ":" + part(p.Width);
}

const char* kNoticeTitle = "Update location changed";

// Shown by LoadAll once per load, however many locations were moved.
std::string UpdateNoticeText() {
    return std::string("Your rules update location has been changed \n") +
           "Please go to the settings page to enter your \n" +
           "oinkcode to recieve rule updates. If you don't \n" + "have one, you can get one for free at:\n" +
           std::string(kSnortWebAddress);
}

// Moves a location on the maker's former download site to the snapshot of the same version.
bool MigrateLocation(std::string& loc) {
    // Only locations that start with the former prefix are considered; anything else is left
    // unchanged.
    if (loc.size() < kFormerDownloadPrefix.size() ||
        loc.compare(0, kFormerDownloadPrefix.size(), kFormerDownloadPrefix) != 0)
        return false;
    static const std::pair<std::string_view, std::string_view> endings[] = {{"2.3.zip", "2.3"},
                                                                            {"2.2.zip", "2.2"},
                                                                            {"2.1.zip", "2.1"},
                                                                            {"2.0.zip", "2.0"},
                                                                            {"ent.zip", "CURRENT"}};
    // Every ending is 7 characters long, so one tail comparison per row is enough. For example, a
    // location ending "2.2.zip" becomes SnapshotLocation("2.2"). An unmatched ending leaves loc as
    // it was and returns false.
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

// How a field of a sensor or policy section is kept.
enum class Kept {
    Value,    // always written: the text, the number, or "True"/"False"
    IfSet,    // written only when set ("True") or not empty; otherwise the key is removed
    Secret,   // cipher text under the password key
    Password, // a secret kept only while "FTP" is 1; "FTP" 0 removes it, any other value leaves it
};

// One key of a record's section. The rows of a table are in their written order, which is also
// the order they are read in (so problems are reported in file order).
template <typename R> struct FieldRow {
    const char* key;
    // The alternative that is held picks the conversion: text as-is, bool through boolean/flag,
    // int through integer, float through SingleText/single.
    std::variant<std::string R::*, bool R::*, int R::*, float R::*> field;
    Kept kept = Kept::Value;
};

// WriteRecords tests the Name member on its own to decide whether a record is written at all,
// whatever the order of these rows.
const FieldRow<SensorEntry> kSensorFields[] = {
    {"Enable", &SensorEntry::Enable},
    {"Dir", &SensorEntry::Dir},
    {"IDS", &SensorEntry::IDS},
    {"IP", &SensorEntry::IP},
    {"Info", &SensorEntry::Info},
    {"Name", &SensorEntry::Name},
    {"Status", &SensorEntry::Status},
    {"Policy", &SensorEntry::Policy},
    {"Port", &SensorEntry::Port},
    {"Proto", &SensorEntry::Proto},
    {"vcpOptions", &SensorEntry::vcpOptions},
    {"Restart", &SensorEntry::Restart},
    {"RestartApp", &SensorEntry::RestartApp},
    {"RestartScript", &SensorEntry::RestartScript},
    {"HostKey", &SensorEntry::HostKey},
    {"KeyFile", &SensorEntry::KeyFile},
    {"Pass", &SensorEntry::Pass, Kept::Password},
    {"User", &SensorEntry::User, Kept::Secret},
};

const FieldRow<PolicyEntry> kPolicyFields[] = {
    {"Dir", &PolicyEntry::Dir},
    {"IDS", &PolicyEntry::IDS},
    {"Name", &PolicyEntry::Name},
    {"Desc", &PolicyEntry::Desc},
    {"Ver", &PolicyEntry::Ver},
    {"UpdateLoc", &PolicyEntry::UpdateLoc},
    {"UpdatePol", &PolicyEntry::UpdatePol},
    {"Locked", &PolicyEntry::Locked, Kept::IfSet},
    {"eRules", &PolicyEntry::eRules, Kept::IfSet},
    // Absent reads as set, so a cleared check must be stored to survive a restart.
    {"QuickCheck", &PolicyEntry::QuickCheck},
    {"NewDisable", &PolicyEntry::NewDisable, Kept::IfSet},
    {"DisableRemoved", &PolicyEntry::DisableRemoved, Kept::IfSet},
    {"CheckMethod", &PolicyEntry::CheckMethod, Kept::IfSet},
    {"LastMD5", &PolicyEntry::LastMD5, Kept::IfSet},
};

// def is a default-constructed record whose members supply the text or number used when a key is
// absent. Secret and Password rows skip that default and decipher the stored text, so an absent
// key gives an empty string. rec is filled in place, one member per row.
template <typename R>
void ReadFields(Reader& r, const std::string& sec, std::span<const FieldRow<R>> rows, R& rec,
                const std::string& passwordKey) {
    const R def;
    for (const FieldRow<R>& row : rows) {
        std::visit(
            [&](auto member) {
                auto& value = rec.*member;
                using T = std::remove_reference_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>)
                    value = row.kept == Kept::Secret || row.kept == Kept::Password
                                ? r.secret(sec, row.key, passwordKey)
                                : r.text(sec, row.key, def.*member);
                else if constexpr (std::is_same_v<T, bool>)
                    value = r.boolean(sec, row.key, def.*member);
                else if constexpr (std::is_same_v<T, int>)
                    value = r.integer(sec, row.key, def.*member);
                else
                    value = r.single(sec, row.key, def.*member);
            },
            row.field);
    }
}

// Password rows look at st.FTP at save time, and every cipher uses st.PasswordKey. A float member
// is written as SingleText so ParseSingle reads it back.
template <typename R>
void WriteFields(Writer& w, const std::string& sec, std::span<const FieldRow<R>> rows, const R& rec,
                 const AppSettings& st) {
    for (const FieldRow<R>& row : rows) {
        std::visit(
            [&](auto member) {
                const auto& value = rec.*member;
                using T = std::remove_cvref_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    switch (row.kept) {
                    case Kept::Value:
                        w.text(sec, row.key, value);
                        break;
                    case Kept::IfSet:
                        if (value.empty())
                            w.remove(sec, row.key);
                        else
                            w.text(sec, row.key, value);
                        break;
                    case Kept::Secret:
                        w.text(sec, row.key, RC4Crypt(value, st.PasswordKey));
                        break;
                    case Kept::Password:
                        if (st.FTP == 1)
                            w.text(sec, row.key, RC4Crypt(value, st.PasswordKey));
                        else if (st.FTP == 0)
                            w.remove(sec, row.key);
                        break;
                    }
                } else if constexpr (std::is_same_v<T, bool>) {
                    // Value bools are always written as "True"/"False"; IfSet bools are written
                    // only when set, and the key is removed otherwise.
                    if (row.kept == Kept::IfSet)
                        w.flag(sec, row.key, value);
                    else
                        w.boolean(sec, row.key, value);
                } else if constexpr (std::is_same_v<T, int>) {
                    w.integer(sec, row.key, value);
                } else {
                    w.text(sec, row.key, SingleText(value));
                }
            },
            row.field);
    }
}

// Records kept one to a section, numbered from 0 ("Sensor0", "Sensor1", ...); their count is a key of
// the Settings section.
std::string RecordSection(const char* prefix, std::size_t i) {
    return prefix + std::to_string(i);
}

// Appends without clearing, so the caller empties records first. GetSettings does that before
// LoadAll.
template <typename R>
void ReadRecords(Reader& r, const char* prefix, std::size_t count, std::span<const FieldRow<R>> rows,
                 std::vector<R>& records, const std::string& passwordKey) {
    for (std::size_t i = 0; i < count; ++i) {
        records.emplace_back();
        ReadFields(r, RecordSection(prefix, i), rows, records.back(), passwordKey);
    }
}

// A record without a name loses its section, and so do the sections after the last record, up to
// kCleanupLimit.
template <typename R>
void WriteRecords(Writer& w, const char* prefix, const std::vector<R>& records,
                  std::span<const FieldRow<R>> rows, const AppSettings& st) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string sec = RecordSection(prefix, i);
        // The index still counts toward the stored record count, so on the next load that section
        // reads back as an all-default record.
        if (records[i].Name.empty())
            w.removeSection(sec);
        else
            WriteFields(w, sec, rows, records[i], st);
    }
    // The bound is inclusive. With 3 records, sections 3 through 20 are removed; with 25 records
    // the loop does nothing.
    for (std::size_t i = records.size(); i <= kCleanupLimit; ++i)
        w.removeSection(RecordSection(prefix, i));
}

// One column of a numbered list: the key the entry's number is appended to, and the text it holds
// (no member for a list of plain texts).
template <typename T> struct ListColumn {
    const char* key;
    // Left null for a list of plain strings; Cell then returns the entry itself and never uses it.
    std::string T::*field = nullptr;
};

// A list kept in numbered keys of the Settings section, with a key holding how many there are.
template <typename T> struct NumberedList {
    const char* countKey;
    std::vector<ListColumn<T>> columns;
    int first = 0;                 // the number of the first entry: 0 or 1
    bool countIsHighest = false;   // the count key holds the highest number rather than the count
    bool removeStale = false;      // entries numbered after the last go, up to kCleanupLimit
    bool blankFirstClears = false; // no entry or a blank first one: the list's keys all go
};

// The text of one column of an entry (E is T or const T).
template <typename E, typename T> auto& Cell(E& entry, const ListColumn<T>& c) {
    if constexpr (std::is_same_v<T, std::string>)
        return entry;
    else
        return entry.*c.field;
}

// For example, ("RefType", 2) gives "RefType2".
std::string NumberedKey(const char* key, int n) {
    return key + std::to_string(n);
}

// The entries as stored; none when the count reads -1 (a list that was never written).
template <typename T> std::optional<std::vector<T>> ReadList(Reader& r, const NumberedList<T>& list) {
    // An absent count reads as -1, and an unreadable one also returns -1 after a noted problem;
    // either way the list counts as never written. The cap stops a large count from building
    // thousands of entries.
    const int stored = std::min(r.integer(kSettingsSection, list.countKey, -1), kMaxListCount);
    if (stored == -1) return std::nullopt;
    // With countIsHighest, a stored 2 means 3 entries, numbered first through first + 2. Any other
    // negative count gives an empty list.
    const int entries = list.countIsHighest ? stored + 1 : stored;
    std::vector<T> out;
    for (int i = 0; i < entries; ++i) {
        T entry{};
        for (const auto& c : list.columns)
            Cell(entry, c) = r.text(kSettingsSection, NumberedKey(c.key, list.first + i), "");
        out.push_back(std::move(entry));
    }
    return out;
}

template <typename T> void WriteList(Writer& w, const NumberedList<T>& list, const std::vector<T>& entries) {
    const std::string S = kSettingsSection;
    // Removes every column's key from number n through kCleanupLimit inclusive.
    auto removeFrom = [&](int n) {
        for (; n <= kCleanupLimit; ++n)
            for (const auto& c : list.columns)
                w.remove(S, NumberedKey(c.key, n));
    };
    // An entry whose columns are all blank after trimming counts as none. For example, Files with
    // a first entry of "  " removes the Files count and File0 through File20.
    if (list.blankFirstClears &&
        (entries.empty() ||
         std::all_of(list.columns.begin(), list.columns.end(),
                     [&](const ListColumn<T>& c) { return TrimSpaces(Cell(entries.front(), c)).empty(); }))) {
        w.remove(S, list.countKey);
        removeFrom(0);
        return;
    }
    const int count = static_cast<int>(entries.size());
    // An empty list with countIsHighest writes -1. ReadList treats that as never written, so the
    // IDS versions load as the built-in list again.
    w.integer(S, list.countKey, list.countIsHighest ? count - 1 : count);
    for (int i = 0; i < count; ++i)
        for (const auto& c : list.columns)
            w.text(S, NumberedKey(c.key, list.first + i), Cell(entries[static_cast<std::size_t>(i)], c));
    // For example, two reference types numbered from 0 remove RefType2..RefType20 and
    // RefURL2..RefURL20. The IDS version list does not set this, so its keys past the end stay,
    // but the count keeps them from being read.
    if (list.removeStale) removeFrom(list.first + count);
}

const NumberedList<IdsVersion> kIdsVersionList{
    .countKey = "IDSVers",
    .columns = {{"IDSVers", &IdsVersion::Name}, {"IDSVersLoc", &IdsVersion::Location}},
    .countIsHighest = true,
};
const NumberedList<ReferenceType> kRefTypeList{
    .countKey = "RefTypeCount",
    .columns = {{"RefType", &ReferenceType::Type}, {"RefURL", &ReferenceType::URL}},
    .removeStale = true,
};
const NumberedList<std::string> kUploadFileList{
    .countKey = "Files",
    .columns = {{"File"}},
    .first = 1,
    .removeStale = true,
    .blankFirstClears = true,
};
const NumberedList<UploadScript> kUploadScriptList{
    .countKey = "Scripts",
    .columns = {{"ScriptName", &UploadScript::ScriptName}, {"ScriptCmd", &UploadScript::ScriptCmd}},
    .first = 1,
    .removeStale = true,
    .blankFirstClears = true,
};

// Appends the built-in IDS versions added since the file was last written, unless a row of that
// name is there already; rows the user removed after they were added stay removed.
void AppendNewBuiltInVersions(Reader& r, std::vector<IdsVersion>& rows) {
    const int known = static_cast<int>(std::size(kBuiltInIdsVersions));
    // The count of built-in rows that had been offered when the file was last saved; when absent,
    // kFirstBuiltInIdsVersions is used. With seen 3 and known 5, only built-in rows 3 and 4 are
    // considered.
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

// The steps run in a fixed order: the placements, then the counts that size the record reads, then
// the records and lists. Each value that fails to convert keeps the default from def and is noted
// by Reader.
void LoadAll(App& app, Reader& r, SettingsLoadResult& result) {
    const std::string S = kSettingsSection;
    const AppSettings def;
    AppSettings& st = app.settings;

    // 1-2. Window placements.
    {
        auto parts = SplitColon(r.text(S, "pmSize", PlacementText(def.pmSize)));
        float v[4];
        // Needs at least four colon pieces, each a finite float; further pieces are ignored. On
        // failure pmSize keeps its reset default.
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
            // A piece of exactly "0" keeps the default for that part. For example, "0:10:20:600"
            // keeps the default Height and takes 10, 20 and 600.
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
    // Only the exact text "Windows" selects CRLF; any other text, or an absent key, selects LF.
    st.FileFormat = r.text(S, "FileFormat", "Unix") == "Windows" ? LineEnding::CRLF : LineEnding::LF;

    // 5-6. The lists.
    ReadRecords<SensorEntry>(r, "Sensor", sensors, kSensorFields, app.sensors, st.PasswordKey);
    ReadRecords<PolicyEntry>(r, "Policy", policies, kPolicyFields, app.policies, st.PasswordKey);

    // 7. Rule-header defaults.
    for (const auto& o : kRuleHeader)
        st.*o.field = r.text(S, o.key, def.*o.field);
    st.DefaultIDS = r.text(S, "DefaultIDS", def.DefaultIDS);

    // 8. IDS versions.
    if (auto versions = ReadList(r, kIdsVersionList); !versions) {
        st.IDSVers = BuiltInIdsVersions();
    } else {
        st.IDSVers = std::move(*versions);
        bool haveCurrent = false;
        for (IdsVersion& v : st.IDSVers) {
            // Blank-named rows are skipped by migration, by location defaulting and by the name
            // check.
            if (TrimSpaces(v.Name).empty()) continue;
            if (MigrateLocation(v.Location)) result.locationsMigrated = true;
            if (v.Location.empty()) v.Location = SnapshotLocation("2.3");
            if (v.Name == "Snort 2.3.2") haveCurrent = true;
        }
        // The row with this version name is always present after a load; it is added when missing.
        if (!haveCurrent) st.IDSVers.push_back({"Snort 2.3.2", SnapshotLocation("2.3")});
        AppendNewBuiltInVersions(r, st.IDSVers);
        // The notice's answer is ignored; the moved locations are only saved by a later
        // SaveSettings.
        if (result.locationsMigrated)
            app.prompter().message(UpdateNoticeText(), kNoticeTitle, MsgIcon::Information,
                                   MsgButtons::OKCancel);
    }

    // 9. Reference types.
    st.RefTypes = ReadList(r, kRefTypeList).value_or(BuiltInReferenceTypes());

    // 10. Defaults for a new sensor.
    st.User = r.secret(S, "User", st.PasswordKey);
    // Each secret that is absent reads as an empty string.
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
    // Absent counts give empty lists rather than built-in ones.
    st.Files = ReadList(r, kUploadFileList).value_or(std::vector<std::string>{});
    st.Scripts = ReadList(r, kUploadScriptList).value_or(std::vector<UploadScript>{});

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
    // Zero, including -0.0, gives "0". Other values get the shortest text that reads back to the
    // same float: 1.5f gives "1.5". A conversion failure also gives "0".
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
    // Every field, and every key LoadAll does not reach, starts from the built-in default.
    app.settings = AppSettings{};
    app.settings.PasswordKey = passwordKey;
    app.sensors.clear();
    app.policies.clear();
    // Reset so that each load makes its own decision about overwriting; a refusal from an earlier
    // load no longer applies.
    app.settingsIncomplete = false;
    app.settingsOverwriteAsked = false;
    app.settingsOverwriteAgreed = false;
    // Without a store, nothing is read and complete is false, but settingsIncomplete stays false;
    // SaveSettings returns false anyway for lack of a store.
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
    // Replaces the whole list with this single entry.
    app.policies.assign(1, p);
}

bool SaveSettings(App& app) {
    // Without a snapshot source, the stored placements are passed back as Normal, so they are
    // rewritten unchanged.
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
    // Without a store nothing is written and the save reports false.
    if (!app.platform.store) return false;
    if (app.settingsIncomplete && !app.settingsOverwriteAgreed) {
        // After a refusal, every later save returns false without asking again, until GetSettings
        // resets the flags.
        if (app.settingsOverwriteAsked) return false;
        // Set before the prompt, so the question is asked at most once per load even if the user
        // refuses.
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

    // 3-6. Sensors and policies, then the sections left over from removed ones.
    WriteRecords<SensorEntry>(w, "Sensor", app.sensors, kSensorFields, st);
    WriteRecords<PolicyEntry>(w, "Policy", app.policies, kPolicyFields, st);

    // 7. Rule-header defaults and IDS versions.
    for (const auto& o : kRuleHeader)
        w.text(S, o.key, st.*o.field);
    w.text(S, "DefaultIDS", st.DefaultIDS);
    WriteList(w, kIdsVersionList, st.IDSVers);
    // The list as loaded holds every built-in row this program knows of.
    w.integer(S, "BuiltInIDSVers", static_cast<int>(std::size(kBuiltInIdsVersions)));

    // 8. Defaults for a new sensor; this password is kept whatever "FTP" says.
    w.text(S, "User", RC4Crypt(st.User, st.PasswordKey));
    w.text(S, "Pass", RC4Crypt(st.Pass, st.PasswordKey));
    w.text(S, "Dir", st.Dir);
    w.integer(S, "Port", st.Port);
    w.integer(S, "FTP", st.FTP);
    w.text(S, "FTPProto", st.FTPProto);
    // An empty code removes the key, and an absent key deciphers to an empty string on load.
    if (st.Oinkcode.empty())
        w.remove(S, "Oinkcode");
    else
        w.text(S, "Oinkcode", RC4Crypt(st.Oinkcode, st.PasswordKey));

    // 9-10. Upload files and scripts.
    WriteList(w, kUploadFileList, st.Files);
    WriteList(w, kUploadScriptList, st.Scripts);

    // 11. Options and reference types.
    for (const auto& o : kBoolOptions)
        w.boolean(S, o.key, st.*o.field);
    w.boolean(S, "chkNewRev", st.chkNewRev);
    for (const auto& o : kIntOptions)
        w.integer(S, o.key, st.*o.field);
    for (const auto& o : kTextOptions) {
        // A blank location is removed so that the next load falls back to the default rather than
        // keeping spaces.
        if (o.field == &AppSettings::SnortEXELoc) {
            if (TrimSpaces(st.SnortEXELoc).empty())
                w.remove(S, o.key);
            else
                w.text(S, o.key, st.SnortEXELoc);
            continue;
        }
        w.text(S, o.key, st.*o.field);
    }
    WriteList(w, kRefTypeList, st.RefTypes);

    // The flush runs even when some writes failed. The save reports true only when the flush
    // succeeded and no write or delete failed.
    bool flushed = store.flush();
    return flushed && w.failures == 0;
}

} // namespace bw
