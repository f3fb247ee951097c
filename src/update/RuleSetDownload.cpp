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
#include "update/RuleSetLayout.h"
#include "update/UpdateCheck.h"
#include "update/UpdateLocations.h"

namespace fs = std::filesystem;

namespace bw {

namespace {

// The short-body rule: an answer of 1000 bytes or fewer is not a rule set.
constexpr std::size_t kMinArchiveBytes = 1001;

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
HttpResult Fetch(App& app, const std::string& stored, const DownloadUi& ui) {
    HttpResult result;
    // The oinkcode goes into the address fetched and nowhere else; no literal placeholder is fetched.
    const std::optional<std::string> withCode = WithOinkcode(stored, app.settings.Oinkcode);
    if (!withCode) {
        result.error = NoOinkcodeMessage(stored);
        return result;
    }
    const std::string& location = *withCode;
    if (!app.prefetched.body.empty() && app.prefetched.location == stored) {
        result.ok = true;
        result.status = 200;
        result.body = std::move(app.prefetched.body);
        app.prefetched = {};
        if (ui.progress)
            ui.progress(static_cast<std::int64_t>(result.body.size()),
                        static_cast<std::int64_t>(result.body.size()));
        return result;
    }
    if (location.find("://") == std::string::npos) {
        result.ok = ReadWholeFile(location, result.body);
        if (!result.ok) result.error = "cannot read " + stored;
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
        app.prompter().processEvents();
        if (ui.progress) ui.progress(received.load(), total.load());
        if (ui.cancel && ui.cancel->load()) stop = true;
        if (!pastDeadline && std::chrono::steady_clock::now() > deadline) {
            pastDeadline = true;
            stop = true;
        }
    }
    result = done.get();
    result.error = MaskOinkcode(result.error, app.settings.Oinkcode);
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
};

void LogSkippedMembers(App& app, const ArchiveResult& r, const std::string& archivePath) {
    for (const auto& m : r.skipped)
        app.log.warning("Skipped archive member " + m + " of " + archivePath + ": it would land outside " +
                        "the unpack folder");
}

} // namespace

ArchiveLimits RuleSetUnpackLimits(const AppSettings& settings, const std::string& archivePath) {
    return UnpackBudget(settings, archivePath).limits();
}

std::string MergeDirPath(const App& app) {
    return app.cacheOrDataDir() + "/MergeDir";
}
std::string UnpackDirPath(const App& app) {
    return app.cacheOrDataDir() + "/rules.tmp";
}
std::string TarArchivePath(const App& app) {
    return app.cacheOrDataDir() + "/tmp.rules.tar.gz";
}
std::string ZipArchivePath(const App& app) {
    return app.cacheOrDataDir() + "/tmp.rules.zip";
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

UpdateCheck CheckPolUpdates(App& app, PolicyEntry& policy, const DownloadUi& ui, std::string* error) {
    const std::string archive = OfficialRuleSetLocation(app.settings, policy);
    Caption(ui, "Checking for Updates...");
    const auto noAnswer = [&](const std::string& why) {
        if (error) *error = why;
        app.log.status(why);
        app.log.LogEvent(why, 3, "Error");
        return UpdateCheck::Failed;
    };
    // Asking without the code would only fetch an error page, whatever QuickCheck says.
    if (!WithOinkcode(archive, app.settings.Oinkcode)) return noAnswer(NoOinkcodeMessage(archive));

    app.prefetched = {};
    if (MethodForLocation(archive) != NewSetMethod::VersionFile) {
        ChecksumCheck c = CheckByChecksum(
            [&](const std::string& location) { return Fetch(app, location, ui); }, archive, policy.LastMD5);
        policy.CheckMethod = MethodText(c.method);
        if (c.answer == ChecksumCheck::Answer::NoAnswer)
            return policy.QuickCheck ? UpdateCheck::NotNewer : noAnswer("Can't connect to Internet");
        if (c.answer != ChecksumCheck::Answer::Newer) return UpdateCheck::NotNewer;
        if (!c.archive.empty()) app.prefetched = {archive, std::move(c.archive)};
        return UpdateCheck::Newer;
    }

    policy.CheckMethod = MethodText(NewSetMethod::VersionFile);
    HttpResult r = Fetch(app, VersionFileLocation(app.settings, policy), ui);
    // An error page is no version answer.
    const std::string answer = r.ok ? r.body : std::string();
    if (TrimSpaces(answer).empty() && !policy.QuickCheck) return noAnswer("Can't connect to Internet");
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
    // An oinkcode written into the location itself is never shown either.
    const std::string shown = MaskOinkcode(location, app.settings.Oinkcode);
    if (r.cancelled) {
        out.cancelled = true;
        app.log.warning("Download cancelled: " + shown);
        return out;
    }
    // Judged by the status as well as the length: an error page is not a rule set.
    if (!r.ok || r.body.size() < kMinArchiveBytes) {
        out.error = r.error.empty() ? "the answer is too short to be a rule set" : r.error;
        app.prompter().message("Error: Could not find webpage : " + shown, kAppName, MsgIcon::None,
                               MsgButtons::OK);
        app.log.error("Could not download " + shown + ": " + out.error);
        return out;
    }
    std::string archivePath;
    if (location.ends_with("gz"))
        archivePath = TarArchivePath(app);
    else if (location.ends_with("zip"))
        archivePath = ZipArchivePath(app);
    else {
        out.error = shown + " names neither a .tar.gz nor a .zip archive";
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
    const bool tar = !EndsWithNoCase(archivePath, "zip");
    Caption(ui, tar ? "UnTaring Ruleset" : "Unzipping Ruleset");
    // Until the set is described the merge reads a file that is not there.
    app.MergeSource = unpackDir + "/snort.conf";
    bool ok = archive != nullptr;
    std::string error = ok ? "" : "no archive reader";
    bool tooLarge = false;
    if (ok) {
        archive->limits = RuleSetUnpackLimits(app.settings, archivePath);
        ArchiveResult r = archive->extract(archivePath, unpackDir, RuleSetMemberPatterns());
        archive->limits = {};
        LogSkippedMembers(app, r, archivePath);
        if (!r.ok) {
            ok = false;
            tooLarge = r.limitExceeded;
            error = r.error;
        }
    }
    if (ok && type == kWhitehatRuleSetType) {
        // The arachNIDS merge reads its one file, wherever the zip keeps it.
        app.MergeSource = unpackDir + "/vision18.rules";
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(unpackDir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->path().filename() == "vision18.rules") {
                app.MergeSource = it->path().string();
                break;
            }
    } else if (ok && type == kBleedingRuleSetType) {
        // The installed list decides which Bleeding files are merged, not the archive's own.
        app.MergeSource = unpackDir + "/rules/bleeding-import.conf";
        std::error_code ec;
        fs::create_directories(unpackDir + "/rules", ec);
        fs::copy_file(InstalledBleedingConfPath(app), app.MergeSource, fs::copy_options::overwrite_existing,
                      ec);
        if (ec) app.log.error("Could not copy " + InstalledBleedingConfPath(app) + ": " + ec.message());
    } else if (ok) {
        const RuleSetLayout layout = DescribeRuleSet(unpackDir);
        if (layout.ok()) {
            app.MergeSource = unpackDir;
            app.log.info("The rule set " + archivePath + " is a " + RuleSetKindName(layout.kind) + " with " +
                             std::to_string(layout.rulesFiles.size()) + " rules files",
                         true);
        } else {
            ok = false;
            // The work folder means nothing to the user: the message names the archive.
            error = layout.error;
            if (const std::size_t at = error.find(unpackDir); at != std::string::npos)
                error.replace(at, unpackDir.size(), archivePath);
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
        // Said plainly here; the download would only report a page it could not find.
        const std::string location = RuleSetLocation(app.settings, policy, choice.type);
        if (!WithOinkcode(location, app.settings.Oinkcode)) {
            app.log.error(NoOinkcodeMessage(location));
            app.prompter().message(NoOinkcodeMessage(location), kAppName, MsgIcon::Exclamation,
                                   MsgButtons::OK);
            app.MergeSource = kMergeCancel;
            return MergeKind::None;
        }
        Caption(ui, "Checking for new Rules");
        if (getFileViaWeb(app, choice.type, policy, ui).cancelled) {
            app.MergeSource = kMergeCancel;
            return MergeKind::None;
        }
    } else {
        const std::string lower = ToLowerAscii(choice.fileName);
        if (lower.ends_with("zip") || lower.ends_with("gz"))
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
