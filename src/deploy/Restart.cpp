/*
 * Restarts sensors by running each one's restart script over SSH, either as a TerraTerm command
 * line or through plink with a password file and a pinned host key. RestartSensor handles one
 * sensor and returns only the events it added. RestartSensors works on copies of the records and
 * shares one DeployEvents across all positions, so status reaches onStatus as it happens.
 * ApplyRestarts then replays the events into the app on the caller's thread and stores accepted
 * host keys; the App overload chains the two.
 */
#include "deploy/Restart.h"

#include "app/App.h"
#include "deploy/SecureCopy.h"
#include "platform/ProcessRunner.h"
#include "platform/Prompter.h"

namespace bw {

RestartOutcome RestartSensor(const DeployContext& ctx, const SensorEntry& sensor,
                             const std::string& enteredPassword, DeployEvents* live) {
    RestartOutcome out;
    DeployEvents local;
    // Events go to the caller's collector when one is given, so its onStatus fires live; otherwise
    // they go to a local one.
    DeployEvents& ev = live ? *live : local;
    // Events already present are skipped by finish: with 5 earlier events and 3 new ones,
    // out.events gets entries 5 to 7.
    size_t first = ev.list.size();
    auto finish = [&]() {
        out.events.assign(ev.list.begin() + static_cast<std::ptrdiff_t>(first), ev.list.end());
        return out;
    };
    bool terraterm = sensor.RestartApp == "TerraTerm";
    std::string password = enteredPassword;
    // An empty entered password means none was passed in; SshPassword then returns the stored one,
    // or the stored one unasked when a key file is set, or asks the user.
    if (password.empty()) {
        std::optional<std::string> typed = SshPassword(ctx.ask(), sensor);
        // A cancelled question ends the call with ran false and no event.
        if (!typed) return finish();
        password = *typed;
    }
    // That client takes nothing but a password.
    if ((terraterm && password.empty()) || !ctx.runner) return finish();

    ScpPeer peer = PeerOf(sensor);
    ev.status("Running Restart Script on Sensor:" + sensor.Name);
    // A host, user or port the tool could misread stops the restart before any process starts.
    if (std::string why = PeerProblem(peer); !why.empty()) {
        ev.status("Error Restarting Sensor");
        ev.error("Error Restarting Sensor: " + sensor.Name + " - " + why);
        return finish();
    }
    Command cmd;
    std::unique_ptr<PasswordFile> pw;
    if (terraterm) {
        // That client takes its password only on the command line.
        cmd.argv = {ctx.options.terraterm, "-P", peer.port,    "-pw", password, peer.user + "@" + peer.host,
                    sensor.RestartScript,  ">>", "restart.log"};
    } else {
        // An accepted key is written into peer.hostKey, so the plink command built below pins it
        // with -hostkey.
        HostKeyState hk = EnsureHostKey(ctx, sensor.Name, peer);
        if (hk == HostKeyState::Refused) {
            ev.status("Error Restarting Sensor");
            ev.error("Error Restarting Sensor: " + sensor.Name + " - host key not accepted");
            return finish();
        }
        // Only a key accepted now is handed back for storing; a Known key is already in the
        // record.
        if (hk == HostKeyState::Accepted) out.hostKey = peer.hostKey;
        // A key-file or agent login has an empty password and gets no -pwfile; a password that
        // cannot be written aborts the restart.
        if (!password.empty()) {
            pw = std::make_unique<PasswordFile>(password, ctx.options.secretDir);
            if (!pw->ok()) {
                ev.status("Error Restarting Sensor");
                ev.error("Error Restarting Sensor: " + sensor.Name + " - cannot write the password file");
                return finish();
            }
        }
        cmd = PlinkRestartCommand(ctx.options, peer, sensor.RestartScript, pw ? pw->path() : std::string());
    }
    // Waited for (off the window's thread) so the password file can go as soon as the tool is done
    // and a refused login or changed host key is reported instead of passing unnoticed.
    ProcessResult r = ctx.runner->run(cmd.argv, true);
    // The password folder is deleted right after the run, before the result is examined.
    pw.reset();
    if (r.started && r.exitCode == 0) {
        ev.info("Ran Restart Script on Sensor: " + sensor.Name);
        out.ran = true;
    } else {
        ev.status("Error Restarting Sensor");
        // The reason is the runner's error if nothing started, the host-key text on a mismatch,
        // else the exit code, e.g. "exit code 1".
        std::string why = !r.started                    ? r.error
                          : IsHostKeyMismatch(r.stdErr) ? HostKeyChangedText(sensor.Name, peer)
                                                        : "exit code " + std::to_string(r.exitCode);
        ev.error("Error Restarting Sensor: " + sensor.Name + " - " + why);
        if (IsHostKeyMismatch(r.stdErr))
            ctx.ask().message(HostKeyChangedText(sensor.Name, peer), "Host Key Changed", MsgIcon::Critical,
                              MsgButtons::OK);
    }
    return finish();
}

RestartRun RestartSensors(const std::vector<SensorEntry>& sensors, const DeployContext& ctx,
                          const std::vector<size_t>& positions,
                          const std::function<void(const std::string&)>& onStatus) {
    RestartRun run;
    DeployEvents ev;
    ev.onStatus = onStatus;
    for (size_t pos : positions) {
        // Out-of-range positions are skipped and get no RestartResult.
        if (pos >= sensors.size()) continue;
        // Outside an upload no password is known, so each sensor asks for one.
        RestartOutcome r = RestartSensor(ctx, sensors[pos], {}, &ev);
        // The name is kept with the position so ApplyRestarts can tell whether that position still
        // holds this sensor.
        run.sensors.push_back({pos, sensors[pos].Name, r.hostKey, r.ran});
    }
    ev.status("Done Restarting Sensors");
    run.events = std::move(ev.list);
    return run;
}

void ApplyRestarts(App& app, const RestartRun& run) {
    ApplyEvents(app, run.events);
    // A key is written only when it is nonempty and the record at that position still has the same
    // name, so a moved or removed sensor gets no key.
    for (const RestartResult& r : run.sensors)
        if (!r.hostKey.empty() && r.position < app.sensors.size() && app.sensors[r.position].Name == r.name)
            app.sensors[r.position].HostKey = r.hostKey;
}

void RestartSensors(App& app, const DeployContext& ctx, const std::vector<size_t>& positions) {
    ApplyRestarts(app, RestartSensors(app.sensors, ctx, positions));
}

} // namespace bw
