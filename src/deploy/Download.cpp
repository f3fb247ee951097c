/*
 * Downloads a sensor's policy files by secure copy into the local policy folder and reports the
 * result as a DownloadOutcome applied to the App later. The App overload forwards the App's
 * sensor, policy and settings records to the record overload. That overload collects log and
 * status events, asks questions through the context's prompter, fetches snort.conf first and then
 * the files listed from that fresh copy, and returns everything by value. ApplyDownload runs on
 * the caller's thread, replays the events and updates the sensor record only while the record at
 * that position still has the same name.
 */
#include "deploy/Download.h"

#include <filesystem>

#include "app/App.h"
#include "app/TextFile.h"
#include "deploy/PolicyFileList.h"
#include "deploy/SecureCopy.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

namespace bw {

namespace fs = std::filesystem;

DownloadOutcome DownloadPolicy(const App& app, const DeployContext& ctx, size_t position,
                               const std::atomic<bool>* cancel, const std::function<void(int)>& progress,
                               const std::function<void(const std::string&)>& onStatus) {
    return DownloadPolicy(app.sensors, app.policies, app.settings, ctx, position, cancel, progress, onStatus);
}

DownloadOutcome DownloadPolicy(const std::vector<SensorEntry>& sensors,
                               const std::vector<PolicyEntry>& policies, const AppSettings& settings,
                               const DeployContext& ctx, size_t position, const std::atomic<bool>* cancel,
                               const std::function<void(int)>& progress,
                               const std::function<void(const std::string&)>& onStatus) {
    DownloadOutcome out;
    out.position = position;
    DeployEvents ev;
    ev.onStatus = onStatus;
    // Moves the collected events into the outcome; every return below goes through it, so no event
    // is lost on an early exit.
    auto finish = [&]() {
        out.events = std::move(ev.list);
        return out;
    };
    // A null cancel pointer means the download can never be cancelled.
    auto cancelled = [&]() { return cancel && cancel->load(); };
    // An out-of-range position returns NotRun with no name and no events.
    if (position >= sensors.size()) return finish();
    const SensorEntry& s = sensors[position];
    out.name = s.Name;
    if (TrimSpaces(s.Policy).empty()) {
        ev.status("*Error* - Policy is not set");
        return finish();
    }
    // An FTP sensor gets an information box and a NotRun outcome, without any log event.
    if (s.Proto == "ftp") {
        ctx.ask().message("Currently Download from Sensor only supports Secure Copy.", "Not Supported",
                          MsgIcon::Information, MsgButtons::OK);
        return finish();
    }
    PolicyFiles where = PolicyFileList(s, policies, settings, FileListMode::Download);
    std::string dir = where.policyDir;
    std::error_code ec;
    // The question is only asked for a non-empty folder that is missing; answering No, or a failed
    // create_directories, does not stop the download.
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        if (ctx.ask().message(
                "The directory " + dir + " does not exist." + "\n" + "Would you like to create it now?",
                "Directory does not Exist", MsgIcon::Information, MsgButtons::YesNo) == MsgAnswer::Yes)
            fs::create_directories(dir, ec);
    }

    std::optional<std::string> password = SshPassword(ctx.ask(), s);
    // No password or no process runner ends with NotRun and no event.
    if (!password || !ctx.runner) return finish();

    if (progress) progress(1);
    ev.status("Secure Copying Files from: " + s.Name);
    ScpPeer peer = PeerOf(s);
    auto failed = [&](const std::string& why) {
        out.result = DownloadOutcome::Result::Failed;
        ev.status("Download Failed");
        ev.error("Error in Secure Copy from Sensor : " + s.Name + (why.empty() ? "" : " - " + why));
        if (progress) progress(1);
        return finish();
    };
    if (std::string why = PeerProblem(peer); !why.empty()) return failed(why);
    HostKeyState hk = EnsureHostKey(ctx, s.Name, peer);
    if (hk == HostKeyState::Refused) return failed("host key not accepted");
    // Only a newly accepted key is carried back, for ApplyDownload to store; other states leave
    // hostKey empty.
    if (hk == HostKeyState::Accepted) out.hostKey = peer.hostKey;
    std::unique_ptr<PasswordFile> pw;
    // An empty password makes no password file, and an empty path is passed to the copy command.
    if (!password->empty()) {
        pw = std::make_unique<PasswordFile>(*password, ctx.options.secretDir);
        if (!pw->ok()) return failed("cannot write the password file");
    }

    // Returns false after a failed copy (box shown).
    auto fetch = [&](const std::string& remote, const std::string& local) {
        Command cmd = PscpDownloadCommand(ctx.options, peer, remote, local, pw ? pw->path() : std::string());
        ProcessResult r = ctx.runner->run(cmd.argv, true, cancel);
        // A cancelled run counts as success here, so the loop stops through cancelled() and the
        // outcome is Cancelled rather than Failed.
        if (r.cancelled) return true;
        if (r.started && r.exitCode == 0) return true;
        if (IsHostKeyMismatch(r.stdErr)) {
            ctx.ask().message(HostKeyChangedText(s.Name, peer), "Host Key Changed", MsgIcon::Critical,
                              MsgButtons::OK);
        } else {
            ctx.ask().message("Error in SCP command:\n\n" + cmd.shown, "Error in Secure Copy to Sensor",
                              MsgIcon::Critical, MsgButtons::OK);
        }
        return false;
    };

    // The file list is read from the configuration just fetched, so a failed fetch ends here
    // rather than listing the old local copy's files.
    bool ok = fetch(s.Dir + where.confName, dir + where.confName);
    if (ok && !cancelled()) {
        PolicyFiles files = PolicyFileList(s, policies, settings, FileListMode::Download);
        // Entry 0 is snort.conf, already fetched, so the loop starts at 1; with five entries last
        // is 4 and progress goes 25, 50, 75, 100.
        size_t last = files.entries.empty() ? 0 : files.entries.size() - 1;
        for (size_t i = 1; i < files.entries.size() && ok && !cancelled(); ++i) {
            const std::string& entry = files.entries[i];
            // An absolute entry is the remote path as it stands, any other is relative to the
            // sensor's Dir; the local copy always takes the bare name inside dir.
            std::string remote = !entry.empty() && entry[0] == '/' ? entry : s.Dir + entry;
            std::string name = EntryName(entry);
            // An entry with an empty name is skipped, but progress still advances.
            if (!TrimSpaces(name).empty()) ok = fetch(remote, dir + name);
            if (progress) progress(static_cast<int>(i * 100 / (last ? last : 1)));
        }
    }
    // Cancellation is checked first, so a cancel that follows a failed copy is reported as
    // Cancelled.
    if (cancelled()) {
        out.result = DownloadOutcome::Result::Cancelled;
        ev.status("Download Canceled");
        ev.warning("Download Canceled from: " + s.Name);
    } else if (!ok) {
        // An empty reason, since fetch has already shown the error box.
        return failed({});
    } else {
        out.result = DownloadOutcome::Result::Completed;
        ev.status("Download Completed");
        ev.info("Download Completed from: " + s.Name);
        // options.now lets tests fix the time written into Info.
        out.info = "Policy Updated " + (ctx.options.now ? ctx.options.now() : FormatInfoTime());
    }
    if (progress) progress(1);
    return finish();
}

void ApplyDownload(App& app, const DownloadOutcome& o) {
    ApplyEvents(app, o.events);
    // The sensor list may have changed while the download ran, so the record is updated only when
    // its position and name still match.
    if (o.position >= app.sensors.size() || app.sensors[o.position].Name != o.name) return;
    SensorEntry& s = app.sensors[o.position];
    // A newly accepted host key is stored even when the download failed or was cancelled.
    if (!o.hostKey.empty()) s.HostKey = o.hostKey;
    if (o.result == DownloadOutcome::Result::Completed) {
        s.Info = o.info;
        s.Status = "Current";
    }
}

} // namespace bw
