#include "update/RuleSetDownload.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <future>

#include "app/App.h"
#include "app/TextFile.h"
#include "app/Version.h"
#include "platform/Archive.h"
#include "platform/Prompter.h"
#include "update/UpdateLocations.h"

namespace fs = std::filesystem;

namespace bw {

namespace {

// The short-body rule: an answer of 1000 bytes or fewer is not a rule set.
constexpr std::size_t kMinArchiveBytes = 1001;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void Caption(const DownloadUi& ui, const std::string& text) {
    if (ui.caption) ui.caption(text);
}

struct BusyPointer {
    explicit BusyPointer(const DownloadUi& ui) : m_ui(ui) {
        if (m_ui.busy) m_ui.busy(true);
    }
    ~BusyPointer() {
        if (m_ui.busy) m_ui.busy(false);
    }
    const DownloadUi& m_ui;
};

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Empties a work folder: deleted with its content (as far as that goes), then created.
void RecreateDir(const std::string& path) {
    RemoveQuietly(path);
    std::error_code ec;
    fs::create_directories(path, ec);
}

// GETs the location. The transfer runs on a worker thread while this thread keeps the user
// interface alive and relays progress, so callers never see the worker. A location without a
// scheme is a local file of the user's own.
HttpResult Fetch(App& app, const std::string& location, const DownloadUi& ui) {
    HttpResult result;
    if (location.find("://") == std::string::npos) {
        result.ok = ReadWholeFile(location, result.body);
        if (!result.ok) result.error = "cannot read " + location;
        return result;
    }
    HttpClient* http = app.platform.http;
    if (!http) {
        result.error = "no HTTP client";
        return result;
    }
    std::atomic<std::int64_t> received{0}, total{0};
    auto relay = [&received, &total](std::int64_t r, std::int64_t t) {
        received = r;
        total = t;
    };
    // The stall limit of the client does not end a server that trickles a byte now and then;
    // the overall deadline does, through the same stop as the user's cancel.
    std::atomic<bool> stop{false};
    bool pastDeadline = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(app.settings.DownloadDeadline, 1));
    auto done = std::async(std::launch::async, [&] { return http->get(location, relay, &stop); });
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (app.platform.prompter) app.platform.prompter->processEvents();
        if (ui.progress) ui.progress(received.load(), total.load());
        if (ui.cancel && ui.cancel->load()) stop = true;
        if (!pastDeadline && std::chrono::steady_clock::now() > deadline) {
            pastDeadline = true;
            stop = true;
        }
    }
    result = done.get();
    if (ui.progress) ui.progress(received.load(), total.load());
    if (pastDeadline && !(ui.cancel && ui.cancel->load())) {
        result = HttpResult{};
        result.error = "the download did not finish within " + std::to_string(app.settings.DownloadDeadline) +
                       " seconds";
    }
    return result;
}

// What the rule set may still unpack to, from the settings and the archive's own size.
struct UnpackBudget {
    std::uint64_t member = 0;
    std::uint64_t left = 0;
    UnpackBudget(const AppSettings& st, const std::string& archivePath) {
        constexpr std::uint64_t kMB = 1024 * 1024;
        std::error_code ec;
        const std::uint64_t packed = std::max<std::uint64_t>(fs::file_size(archivePath, ec), 1);
        member = std::uint64_t(std::max(st.UnpackMemberMB, 0)) * kMB;
        left = std::uint64_t(std::max(st.UnpackTotalMB, 0)) * kMB;
        if (st.UnpackRatio > 0) {
            const std::uint64_t byRatio = (ec ? 1 : packed) * std::uint64_t(st.UnpackRatio);
            left = left ? std::min(left, byRatio) : byRatio;
        }
    }
    // A limit of zero would mean none: once used up, one byte more is too many.
    ArchiveLimits limits() const { return {member, left ? left : 1}; }
    void spend(std::uint64_t bytes) { left = bytes >= left ? 0 : left - bytes; }
};

void LogSkippedMembers(App& app, const ArchiveResult& r, const std::string& archivePath) {
    for (const auto& m : r.skipped)
        app.log.warning("Skipped archive member " + m + " of " + archivePath + ": it would land outside " +
                        "the unpack folder");
}

} // namespace

std::string MergeDirPath(const App& app) {
    return app.dataDir + "/MergeDir";
}
std::string UnpackDirPath(const App& app) {
    return app.dataDir + "/rules.tmp";
}
std::string TarArchivePath(const App& app) {
    return app.dataDir + "/tmp.rules.tar.gz";
}
std::string ZipArchivePath(const App& app) {
    return app.dataDir + "/tmp.rules.zip";
}
std::string InstalledBleedingConfPath(const App& app) {
    return app.installDataDir + "/bleeding-import.conf";
}

std::optional<std::string> PolicyLocation(const AppSettings& settings, const PolicyEntry& policy) {
    std::optional<std::string> found;
    for (const auto& v : settings.IDSVers)
        if (v.Name == policy.IDS) found = v.Location;
    return found;
}

std::string OfficialRuleSetLocation(const AppSettings& settings, const PolicyEntry& policy) {
    auto loc = PolicyLocation(settings, policy);
    return loc ? *loc : FallbackRuleSetLocation();
}

std::string VersionFileLocation(const AppSettings& settings, const PolicyEntry& policy) {
    auto loc = PolicyLocation(settings, policy);
    if (!loc) return FallbackVersionLocation();
    // The last four characters give way, whatever they are (r.gz of a .tar.gz included).
    std::string s = *loc;
    s.resize(s.size() >= 4 ? s.size() - 4 : 0);
    return s + ".ver";
}

std::string RuleSetLocation(const AppSettings& settings, const PolicyEntry& policy, const std::string& type) {
    if (type == kBleedingRuleSetType) return BleedingLocation();
    if (type == kWhitehatRuleSetType) return WhitehatLocation();
    return OfficialRuleSetLocation(settings, policy);
}

std::optional<float> NewerSnortVer(const std::string& answer, float current) {
    std::optional<float> best;
    std::size_t start = 0;
    while (start <= answer.size()) {
        std::size_t end = answer.find(',', start);
        if (end == std::string::npos) end = answer.size();
        const std::string pair = answer.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = pair.find(':');
        if (colon == std::string::npos || pair.compare(0, colon, "SnortVer") != 0) continue;
        // The value may be followed by the answer's line break.
        std::string value = pair.substr(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
            value.pop_back();
        float v = 0;
        auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || ptr != value.data() + value.size() || value.empty()) continue;
        if (v > current && (!best || v > *best)) best = v;
    }
    return best;
}

UpdateCheck CheckPolUpdates(App& app, PolicyEntry& policy, const DownloadUi& ui) {
    const std::string address = VersionFileLocation(app.settings, policy);
    Caption(ui, "Checking for Updates...");
    HttpResult r = Fetch(app, address, ui);
    // An error page is no version answer.
    const std::string answer = r.ok ? r.body : std::string();
    if (TrimSpaces(answer).empty() && !policy.QuickCheck) {
        app.log.status("Can't connect to Internet");
        app.log.LogEvent("Can't connect to Internet", 3, "Error");
        return UpdateCheck::Failed;
    }
    if (auto v = NewerSnortVer(answer, policy.Ver)) {
        policy.Ver = *v;
        return UpdateCheck::Newer;
    }
    return UpdateCheck::NotNewer;
}

DownloadOutcome getFileViaWeb(App& app, const std::string& type, const PolicyEntry& policy,
                              const DownloadUi& ui) {
    DownloadOutcome out;
    Caption(ui, "Downloading New Ruleset from Web");
    BusyPointer busy(ui);
    const std::string mergeDir = MergeDirPath(app);
    RecreateDir(mergeDir);
    // Until an archive is unpacked the merge reads a file that is not there.
    app.MergeSource = mergeDir + "/snort.conf";

    const std::string location = RuleSetLocation(app.settings, policy, type);
    RemoveQuietly(ZipArchivePath(app));
    RemoveQuietly(TarArchivePath(app));

    HttpResult r = Fetch(app, location, ui);
    if (r.cancelled) {
        out.cancelled = true;
        app.log.warning("Download cancelled: " + location);
        return out;
    }
    // Judged by the status as well as the length: an error page is not a rule set.
    if (!r.ok || r.body.size() < kMinArchiveBytes) {
        out.error = r.error.empty() ? "the answer is too short to be a rule set" : r.error;
        if (app.platform.prompter)
            app.platform.prompter->message("Error: Could not find webpage : " + location, kAppName,
                                           MsgIcon::None, MsgButtons::OK);
        app.log.error("Could not download " + location + ": " + out.error);
        return out;
    }
    std::string archivePath;
    if (EndsWith(location, "gz"))
        archivePath = TarArchivePath(app);
    else if (EndsWith(location, "zip"))
        archivePath = ZipArchivePath(app);
    else {
        out.error = location + " names neither a .tar.gz nor a .zip archive";
        return out; // neither stored nor unpacked
    }
    std::string error;
    if (!WriteFileAtomic(archivePath, r.body, &error)) {
        out.error = "could not store " + archivePath + ": " + error;
        app.log.error("Could not store " + archivePath + ": " + error);
        return out;
    }
    out.archivePath = archivePath;
    out.ok = getFileViaZip(app, archivePath, type, ui);
    if (!out.ok) out.error = "could not unpack " + archivePath;
    return out;
}

bool getFileViaZip(App& app, const std::string& archivePath, const std::string& type, const DownloadUi& ui) {
    const std::string unpackDir = UnpackDirPath(app);
    RecreateDir(unpackDir);
    Archive* archive = app.platform.archive;
    std::string lower = ToLowerAscii(archivePath);
    bool ok = archive != nullptr;
    std::string error = ok ? "" : "no archive reader";
    bool tooLarge = false;
    UnpackBudget budget(app.settings, archivePath);

    if (EndsWith(lower, "gz")) {
        Caption(ui, "UnTaring Ruleset");
        if (type == kBleedingRuleSetType)
            app.MergeSource = unpackDir + "/rules/bleeding-import.conf";
        else
            app.MergeSource = unpackDir + "/rules/snort.conf";
        for (const char* pattern : {"*.rules", "*.con*"}) {
            if (!ok) break;
            archive->limits = budget.limits();
            ArchiveResult r = archive->extractTarGz(archivePath, unpackDir, pattern);
            budget.spend(r.bytesWritten);
            LogSkippedMembers(app, r, archivePath);
            if (!r.ok) {
                ok = false;
                tooLarge = r.limitExceeded;
                error = r.error;
            }
        }
        if (ok && type == kBleedingRuleSetType) {
            // The installed list decides which Bleeding files are merged, not the archive's own.
            std::error_code ec;
            fs::create_directories(unpackDir + "/rules", ec);
            fs::copy_file(InstalledBleedingConfPath(app), app.MergeSource,
                          fs::copy_options::overwrite_existing, ec);
            if (ec) app.log.error("Could not copy " + InstalledBleedingConfPath(app) + ": " + ec.message());
        }
    } else {
        Caption(ui, "Unzipping Ruleset");
        app.MergeSource = unpackDir + (type == kWhitehatRuleSetType ? "/vision18.rules" : "/snort.conf");
        std::vector<std::string> entries;
        if (ok && !archive->listZip(archivePath, entries, &error)) ok = false;
        for (const auto& entry : entries) {
            if (!ok) break;
            const std::size_t slash = entry.find_last_of("/\\");
            const std::string bare = slash == std::string::npos ? entry : entry.substr(slash + 1);
            if (bare.empty()) continue; // a folder
            // The first entry of a bare name wins; later ones of that name are left.
            if (fs::exists(fs::path(unpackDir) / bare)) continue;
            archive->limits = budget.limits();
            ArchiveResult r = archive->extractZipEntry(archivePath, entry, unpackDir);
            budget.spend(r.bytesWritten);
            LogSkippedMembers(app, r, archivePath);
            if (!r.ok && r.skipped.empty()) {
                ok = false;
                tooLarge = r.limitExceeded;
                error = r.error;
            }
        }
    }
    if (!ok) {
        // Half a rule set would merge as if it were the whole: keep none of it.
        RecreateDir(unpackDir);
        if (tooLarge)
            app.log.error("The rule set " + archivePath + " is refused: " + error +
                          " (the unpack limits of the settings); nothing was merged");
        else
            app.log.error("Could not unpack " + archivePath + ": " + error);
    }
    if (archive) archive->limits = {};
    return ok;
}

std::vector<std::string> MergeTypeChoices() {
    return {kOfficialRuleSetType, kBleedingRuleSetType};
}

MergeKind RunMergeDialog(App& app, const PolicyEntry& policy, const MergeDialogChoice& choice,
                         const DownloadUi& ui) {
    if (!choice.merge) {
        app.MergeSource = kMergeCancel;
        return MergeKind::None;
    }
    app.MergeSource = choice.fileName;
    if (choice.location == "Web") {
        Caption(ui, "Checking for new Rules");
        if (getFileViaWeb(app, choice.type, policy, ui).cancelled) {
            app.MergeSource = kMergeCancel;
            return MergeKind::None;
        }
    } else {
        const std::string lower = ToLowerAscii(choice.fileName);
        if (EndsWith(lower, "zip") || EndsWith(lower, "gz"))
            getFileViaZip(app, choice.fileName, choice.type, ui);
    }
    if (choice.type == kOfficialRuleSetType || choice.type == kBleedingRuleSetType) return MergeKind::RuleSet;
    return MergeKind::Arachnids;
}

std::vector<std::string> UpdateLocChoices(const std::vector<IdsVersion>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (std::find(out.begin(), out.end(), r.Location) == out.end()) out.push_back(r.Location);
    return out;
}

bool UpdateLocOk(const std::string& caption, const std::string& name, const std::string& location,
                 std::vector<IdsVersion>& rows, int& selected) {
    if (TrimSpaces(name).empty() || TrimSpaces(location).empty()) return false;
    if (caption.rfind("Add", 0) == 0) {
        rows.push_back({name, location});
        selected = int(rows.size()) - 1;
    } else if (caption.rfind("Edit", 0) == 0 && selected >= 0 && selected < int(rows.size())) {
        rows[std::size_t(selected)] = {name, location};
    }
    return true;
}

} // namespace bw
