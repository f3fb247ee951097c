/*
 * Uploads policy files to sensors over FTP, secure copy (scp or vcp) or a configured script, and
 * can restart each sensor afterwards. UploadRun copies settings, sensors and policies when it is
 * built and makes a plan of positions. Each step() serves the next planned sensor and returns a
 * SensorOutcome with its events, new status and host key, without touching the App. ApplyOutcome
 * writes such an outcome back into the App, and RunUpload drives a whole run on the caller's
 * thread. One atomic flag, m_cancel, ends both the current transfer and the rest of the plan;
 * cancel(), an FTP 550 reply or a "No" to a continue question can set it.
 */
#include "deploy/Upload.h"

#include <filesystem>
#include <set>

#include "app/App.h"
#include "app/TextFile.h"
#include "deploy/PolicyFileList.h"
#include "deploy/Restart.h"
#include "deploy/SecureCopy.h"
#include "platform/FtpClient.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

namespace bw {

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Gives a file index as a percentage of the last index. With five files last is 4, so index 2
// gives 50; a single file (last 0) gives 100.
int Percent(size_t index, size_t last) {
    return last == 0 ? 100 : static_cast<int>(index * 100 / last);
}

enum class Method { Ftp, Scp, Vcp, Script };

// Maps the sensor's protocol text to a method, and any text not recognised is taken as the name of
// an upload script. For selected rows the text is lower-cased before it is compared.
Method MethodOf(const std::string& proto, UploadSet set) {
    if (set == UploadSet::Selected) {
        std::string m = ToLowerAscii(proto);
        if (m == "ftp") return Method::Ftp;
        if (m == "scp") return Method::Scp;
        if (m == "vcp") return Method::Vcp;
        return Method::Script;
    }
    if (proto == "ftp") return Method::Ftp;
    if (EqualsNoCase(proto, "scp")) return Method::Scp;
    if (EqualsNoCase(proto, "vcp")) return Method::Vcp;
    return Method::Script;
}

} // namespace

UploadRun::UploadRun(const App& app, UploadSet set, std::vector<size_t> selected, DeployContext ctx)
    : m_settings(app.settings), m_sensors(app.sensors), m_policies(app.policies), m_set(set),
      m_ctx(std::move(ctx)) {
    // Selected rows keep the caller's order and drop positions past the end. The other sets scan
    // every sensor and take the enabled ones; the Updated set takes only those whose Status is
    // "Updated".
    if (set == UploadSet::Selected) {
        for (size_t p : selected)
            if (p < m_sensors.size()) m_plan.push_back(p);
    } else {
        for (size_t p = 0; p < m_sensors.size(); ++p)
            if (m_sensors[p].Enable && (set == UploadSet::Enabled || m_sensors[p].Status == "Updated"))
                m_plan.push_back(p);
    }
}

UploadRun::~UploadRun() = default;

// The flag is set before the lock, so transfers that watch it stop even when no FTP session is
// open. The mutex keeps m_ftp from being cleared while it is being aborted.
void UploadRun::cancel() {
    m_cancel = true;
    std::lock_guard<std::mutex> lock(m_ftpMutex);
    if (m_ftp) m_ftp->abort();
}

void UploadRun::progress(size_t position, int percent) {
    if (onProgress) onProgress({position, percent});
}

std::string UploadRun::now() const {
    return m_ctx.options.now ? m_ctx.options.now() : FormatInfoTime();
}

SensorOutcome UploadRun::step() {
    SensorOutcome out;
    if (done()) return out;
    // m_next advances before the sensor is served, so each planned position is served at most
    // once.
    size_t pos = m_plan[m_next++];
    out.position = pos;
    const SensorEntry& s = m_sensors[pos];
    DeployEvents ev;
    ev.onStatus = onStatus;
    // A sensor whose policy is blank or only spaces is skipped without being contacted.
    if (TrimSpaces(s.Policy).empty()) {
        out.skipped = true;
        return out;
    }
    std::string password;
    switch (MethodOf(s.Proto, m_set)) {
    case Method::Ftp:
        serveFtp(s, out, ev, password);
        break;
    case Method::Scp:
        serveSecureCopy(s, false, out, ev, password);
        break;
    case Method::Vcp:
        serveSecureCopy(s, true, out, ev, password);
        break;
    case Method::Script:
        serveScript(s, out, ev);
        break;
    }
    // Restarting on a half-copied policy could leave the sensor without a working one.
    if (s.Restart && out.completed && !m_cancel.load()) {
        // The restart uses a host key accepted during this upload, because the copied SensorEntry
        // still holds the old one.
        SensorEntry withKey = s;
        if (!out.hostKey.empty()) withKey.HostKey = out.hostKey;
        RestartOutcome r = RestartSensor(m_ctx, withKey, password, &ev);
        out.restarted = r.ran;
        if (!r.hostKey.empty()) out.hostKey = r.hostKey;
    }
    // The password, whether stored or typed, for this sensor lives for one step only.
    password.clear();
    out.events = std::move(ev.list);
    return out;
}

void UploadRun::serveFtp(const SensorEntry& s, SensorOutcome& out, DeployEvents& ev, std::string& password) {
    progress(out.position, 0);
    password = s.Pass;
    // A stored password wins. Otherwise the prompter asks, and a cancelled or empty answer skips
    // the sensor.
    if (password.empty()) password = m_ctx.ask().password(s.Name).value_or("");
    if (password.empty()) {
        out.skipped = true;
        return;
    }
    PolicyFiles files = PolicyFileList(s, m_policies, m_settings, FileListMode::Upload);
    if (!m_ctx.makeFtp) {
        ev.error("Error Uploading to: " + s.Name + " : no FTP client");
        return;
    }
    std::unique_ptr<FtpClient> ftp = m_ctx.makeFtp();
    bool failed = false;
    // A reply starting with 550 is logged and sets the run-wide cancel flag. That ends this
    // sensor's transfers and the rest of the plan as well.
    ftp->onReply = [&](const std::string& reply) {
        if (reply.rfind("550", 0) == 0) {
            std::string text = "Error Uploading to Sensor: " + s.Name + " - Message : " + reply;
            ev.upload(text);
            ev.status(text);
            m_cancel = true;
        }
    };
    // Marks the sensor as failed. During a cancel it logs a warning; otherwise it logs an error
    // and aborts the session.
    auto errorEvent = [&](const std::string& text) {
        failed = true;
        if (m_cancel.load()) {
            ev.status("Canceled Upload");
            ev.warning("Canceled Uploading to: " + s.Name);
        } else {
            ev.error("Error Uploading to: " + s.Name + " : " + text);
            ev.status("ERROR: " + text);
            ftp->abort();
        }
    };
    {
        std::lock_guard<std::mutex> lock(m_ftpMutex);
        // The session is published under the mutex so that cancel() on another thread can abort
        // it; it is cleared again after logout.
        m_ftp = ftp.get();
    }
    int port = s.Port > 0 ? s.Port : 21;
    size_t sentCount = 0;
    FtpClient::Reply login = ftp->login(s.IP, port, s.User, password);
    if (!login.ok) {
        errorEvent(login.text);
    } else {
        std::string currentDir;
        bool first = true;
        size_t last = files.entries.empty() ? 0 : files.entries.size() - 1;
        for (size_t i = 0; i < files.entries.size() && !m_cancel.load(); ++i) {
            const std::string& entry = files.entries[i];
            if (entry.empty()) continue;
            std::string name = EntryName(entry), dir = EntryDir(entry);
            bool dirOk = true;
            // The first file always starts in the sensor's upload directory. Later files change
            // directory only when their entry names a different, non-empty one.
            if (first) {
                currentDir = s.Dir;
                FtpClient::Reply r = ftp->changeDir(s.Dir);
                if (!r.ok) errorEvent(r.text), dirOk = false;
                first = false;
            } else if (!dir.empty() && dir != currentDir) {
                currentDir = dir;
                FtpClient::Reply r = ftp->changeDir(dir);
                if (!r.ok) errorEvent(r.text), dirOk = false;
            }
            if (dirOk && !m_cancel.load()) {
                FtpClient::Reply r = ftp->put(files.policyDir + name, name, &m_cancel);
                if (!r.ok)
                    errorEvent(r.text);
                else
                    ++sentCount;
            }
            progress(out.position, Percent(i, last));
        }
    }
    // A sensor that received nothing has no current policy either.
    if (!m_cancel.load() && !failed && sentCount == 0) errorEvent("no file was sent");
    // A run that met an error is not reported as complete.
    if (!m_cancel.load() && !failed) {
        ev.upload("Upload Completed to: " + s.Name);
        ev.status("Upload Completed");
        progress(out.position, 1);
        out.completed = true;
    }
    ftp->logout();
    std::lock_guard<std::mutex> lock(m_ftpMutex);
    m_ftp = nullptr;
}

void UploadRun::serveSecureCopy(const SensorEntry& s, bool vcp, SensorOutcome& out, DeployEvents& ev,
                                std::string& password) {
    progress(out.position, 0);
    std::optional<std::string> typed = SshPassword(m_ctx.ask(), s);
    // vcp takes nothing but a password.
    if (!typed || (vcp && typed->empty())) {
        out.skipped = true;
        return;
    }
    password = *typed;
    PolicyFiles files = PolicyFileList(s, m_policies, m_settings, FileListMode::Upload);
    progress(out.position, 1);
    ev.status("Secure Copying Files to: " + s.Name);
    auto fail = [&](const std::string& why) {
        ev.status("Upload Failed");
        ev.error("Error in Secure Copy to Sensor : " + s.Name + (why.empty() ? "" : " - " + why));
    };

    ScpPeer peer = PeerOf(s);
    if (std::string why = PeerProblem(peer); !why.empty()) return fail(why);
    std::unique_ptr<PasswordFile> pw;
    if (!vcp) {
        // The host key is checked only for scp, and a key accepted here is returned in the outcome
        // so it can be stored.
        HostKeyState hk = EnsureHostKey(m_ctx, s.Name, peer);
        if (hk == HostKeyState::Refused) return fail("host key not accepted");
        if (hk == HostKeyState::Accepted) out.hostKey = peer.hostKey;
        // With an empty password no password file is made, and the copy command gets an empty
        // path.
        if (!password.empty()) {
            pw = std::make_unique<PasswordFile>(password, m_ctx.options.secretDir);
            if (!pw->ok()) return fail("cannot write the password file");
        }
    }

    bool anyFailed = false;
    size_t last = files.entries.empty() ? 0 : files.entries.size() - 1;
    // Every file lands in the one upload folder, so a file included twice is sent once: a second
    // copy would fail where the first made the remote file read-only.
    std::set<std::string> sent;
    size_t sentCount = 0;
    // Files go three to a command. Progress is reported after each batch: with seven entries (last
    // 6), the starts 0, 3 and 6 report 50, 100 and 100.
    for (size_t start = 0; start < files.entries.size() && !m_cancel.load(); start += 3) {
        std::vector<std::string> batch;
        for (size_t i = start; i < start + 3 && i < files.entries.size(); ++i) {
            std::string local = files.policyDir + EntryName(files.entries[i]);
            // An entry is sent only when it is non-empty, present in the local policy folder and
            // not sent already. An empty batch runs no command.
            if (!files.entries[i].empty() && Exists(local) && sent.insert(local).second)
                batch.push_back(local);
        }
        if (!batch.empty()) {
            Command cmd =
                vcp ? VcpUploadCommand(m_settings.VcpCLI, s.vcpOptions, peer, password, batch)
                    : PscpUploadCommand(m_ctx.options, peer, batch, pw ? pw->path() : std::string());
            ProcessResult r = m_ctx.runner ? m_ctx.runner->run(cmd.argv, true, &m_cancel) : ProcessResult{};
            // A cancelled command ends the loop without counting as a failure; the cancel branch
            // below reports it.
            if (r.cancelled) break;
            // A tool that never started or died of a signal copied nothing either.
            bool failed = !r.started || r.exitCode == 1 || r.exitCode >= 128;
            // Only exit status 1 and statuses of 128 and above count as failure, so status 2
            // counts the whole batch as sent.
            if (!failed) sentCount += batch.size();
            if (failed) {
                anyFailed = true;
                // A changed host key ends this sensor at once after a message box. The password
                // file is removed before the return.
                if (IsHostKeyMismatch(r.stdErr)) {
                    std::string text = HostKeyChangedText(s.Name, peer);
                    m_ctx.ask().message(text, "Host Key Changed", MsgIcon::Critical, MsgButtons::OK);
                    pw.reset();
                    return fail("host key changed");
                }
                std::string text =
                    "Error in SCP command:\n\n" + cmd.shown + "\n" + "Would you like to continue? ";
                // Answering No sets the run-wide cancel flag, which ends this sensor and the rest
                // of the plan. Yes goes on with the next batch.
                if (m_ctx.ask().message(text, "Error in Secure Copy to Sensor", MsgIcon::Critical,
                                        MsgButtons::YesNo) == MsgAnswer::No)
                    m_cancel = true;
            }
        }
        progress(out.position, Percent(std::min(start + 3, last), last));
    }
    pw.reset();
    // Cancel outranks failure, and failure outranks "nothing sent". Only the last branch marks the
    // sensor as completed.
    if (m_cancel.load()) {
        ev.status("Upload Canceled");
        ev.warning("Upload Canceled to: " + s.Name);
    } else if (anyFailed) {
        fail({});
    } else if (sentCount == 0) {
        fail("no file was sent");
    } else {
        ev.status("Upload Completed");
        ev.info("Upload Completed to: " + s.Name);
        out.completed = true;
        out.info = "Policy Updated " + now();
    }
    progress(out.position, 1);
}

void UploadRun::serveScript(const SensorEntry& s, SensorOutcome& out, DeployEvents& ev) {
    ev.status("Running Upload Script: " + s.Proto);
    std::string cmd;
    // The last script whose name equals the protocol text wins. With no match the command stays
    // empty, and the upload fails without a message box.
    for (const auto& sc : m_settings.Scripts)
        if (sc.ScriptName == s.Proto) cmd = sc.ScriptCmd;
    bool ok = false;
    if (!TrimSpaces(cmd).empty()) {
        // The whole command is the program: it runs without arguments and without a shell.
        ProcessResult r = m_ctx.runner ? m_ctx.runner->run({cmd}, true, &m_cancel) : ProcessResult{};
        // The success rule is the same as for secure copy: a command that did not start, exited
        // with status 1 or with status 128 or above fails.
        ok = r.started && r.exitCode != 1 && r.exitCode < 128;
        if (!ok)
            m_ctx.ask().message("Error in Upload Script:\n\n\"" + cmd + "\"", "Error executing script",
                                MsgIcon::Critical, MsgButtons::OK);
    }
    if (!ok) {
        ev.status("Upload Failed");
        ev.error("Error in Upload Script to Sensor : " + s.Name);
        return;
    }
    ev.status("Upload Script Completed");
    ev.info("Upload ScriptCompleted to: " + s.Name);
    out.completed = true;
    out.info = "Policy Updated " + now();
}

void ApplyOutcome(App& app, const SensorOutcome& o) {
    ApplyEvents(app, o.events);
    // Events are applied before the position check, so log entries are kept even for a position
    // that no longer exists.
    if (o.position >= app.sensors.size()) return;
    SensorEntry& s = app.sensors[o.position];
    if (!o.hostKey.empty()) s.HostKey = o.hostKey;
    // Only a completed upload makes the sensor "Current"; a failure leaves Status unchanged.
    if (o.completed) {
        s.Status = "Current";
        if (!o.info.empty()) s.Info = o.info;
    }
}

UploadSummary RunUpload(App& app, UploadSet set, const std::vector<size_t>& selected, DeployContext ctx) {
    UploadSummary sum;
    // With no sensors nothing is logged or cleared, and the summary stays at zero.
    if (app.sensors.empty()) return sum;
    app.log.status("");
    UploadRun run(app, set, selected, std::move(ctx));
    while (!run.done()) {
        SensorOutcome o = run.step();
        ApplyOutcome(app, o);
        // A sensor skipped for a blank policy counts as neither. Any other unfinished sensor,
        // including one skipped for lack of a password, counts as failed.
        if (o.completed)
            ++sum.completed;
        else if (!(o.skipped && TrimSpaces(app.sensors[o.position].Policy).empty()))
            ++sum.failed;
    }
    sum.cancelled = run.cancelRequested();
    return sum;
}

} // namespace bw
