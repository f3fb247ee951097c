#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "rules/SnortTest.h"
#include "update/MergeEngine.h"

namespace bw {

struct App;
struct Policy;
struct PolicyEntry;

// What the progress window shows of one policy's update. Every member may be empty.
struct UpdateUi {
    // The current step's text and the bar's position (1..100).
    std::function<void(const std::string& text, int position)> step;
    // Set by the window's "Cancel"; looked at between the steps.
    const std::atomic<bool>* cancel = nullptr;
    // With the "Snort EXE used for Testing" configured, the written update is run through
    // `snort -T` and rolled back when Snort refuses it.
    bool snortTest = true;
    // Shown the change set once the merge is made and before anything is written (only when it
    // changes rules); false cancels the update, which then changes no file.
    std::function<bool(const ChangeSet& changes)> review;
};

enum class UpdateResult {
    Updated,        // the rules files and sid-msg.map were written
    Current,        // no newer rule set and QuickCheck clear: nothing done
    CheckFailed,    // no answer from the update site (QuickCheck clear)
    DownloadFailed, // the rule set could not be fetched or unpacked (why in error); nothing written
    LoadFailed,     // snort.conf could not be read
    WriteFailed,    // one or more files could not be written (named in failed)
    SnortRefused,   // Snort refused the written update, and it was rolled back (why in snort)
    Cancelled       // ended on the cancel request (or the review's Cancel); no file was changed
};

// A dry run computes the change set and writes nothing: no rules file, no sid-msg.map, no
// snort.conf, and the policy record (Ver, LastMD5, CheckMethod) is left as it was.
enum class UpdateRun { Write, DryRun };

struct UpdateOutcome {
    // Updated also for a dry run whose merge ran (nothing was written then).
    UpdateResult result = UpdateResult::Updated;
    MergeCounts counts;
    // What the merge did (or, in a dry run, would do) to each rule.
    ChangeSet changes;
    bool dryRun = false;
    std::string summary;             // the merge's summary line, when it ran
    std::vector<std::string> failed; // files that could not be written, with the reason
    std::string error;               // why the download failed
    // Snort's test of the written update, when it ran (snortTested).
    bool snortTested = false;
    SnortVerdict snort;
    // Snort refused the policy as it was before the update too, so the update was kept.
    bool refusedBefore = false;
};

// The last blank-separated word of an IDS name ("Snort 2.3.2" -> "2.3.2").
std::string VersionToken(const std::string& idsName);

// Loads the policy's groups the way an update reads them: the include lines of snort.conf
// (active or commented out) naming rules files, "<-" rules kept as written. policy.env must be
// set. False when snort.conf cannot be read.
bool LoadPolicyForUpdate(Policy& policy, const PolicyEntry& entry);

// Writes every group of the policy as name.rules and sid-msg.map into its directory; returns
// the files that could not be written.
std::vector<std::string> WriteUpdatedPolicy(Policy& policy);

// One policy's update (web branch for UpdateLoc "Web", the local branch otherwise). The policy
// record's Ver is raised only by an update that got its rule set. The caller holds the policy's
// lock file.
UpdateOutcome UpdatePolicy(App& app, std::size_t index, const UpdateUi& ui = {},
                           UpdateRun run = UpdateRun::Write);

// A policy's lock file (LockPath of its snort.conf), taken by an exclusive create so that of two
// runs only one can hold it. It holds "host pid" of its owner, and only the owner removes it:
// a run that went on without the lock never deletes someone else's. A lock left behind by a
// process of this host that no longer runs is taken over (goneHolder tells whose it was).
class PolicyLock {
  public:
    enum class Take { Taken, Held, Failed };
    explicit PolicyLock(std::string confPath);
    ~PolicyLock() { release(); }
    PolicyLock(const PolicyLock&) = delete;
    PolicyLock& operator=(const PolicyLock&) = delete;

    // Held: the file exists (its content, "host pid", in holder). Failed: it could not be made.
    Take take(std::string* holder = nullptr, std::string* error = nullptr);
    bool owned() const { return m_owned; }
    // True while the file is there and still names this owner.
    bool stillOurs() const;
    void release();
    const std::string& path() const { return m_path; }
    // "host pid" of the gone process whose lock take() replaced; empty when there was none.
    const std::string& goneHolder() const { return m_goneHolder; }

  private:
    std::string m_path, m_content, m_goneHolder;
    bool m_owned = false;
};

// "Quick Update Selected Policies".
struct QuickUpdateOptions {
    // Interactive: a missing snort.conf ends the pass with its error box, a held lock asks
    // whether to go on. Batch (command line): both skip that policy with a log entry.
    bool interactive = true;
    // Runs one policy's update (the progress window in the GUI); UpdatePolicy without it.
    std::function<UpdateOutcome(std::size_t index)> run;
    // Told before each policy's update starts.
    std::function<void(std::size_t index)> starting;
};

struct QuickUpdateReport {
    std::size_t index = 0;
    bool skipped = false; // not updated (missing, locked); reason in message
    std::string message;
    UpdateOutcome outcome;
};

// Runs the pass over the rows of app.policies whose positions are in selected (rows with an
// empty name passed over), top to bottom. Creates and removes each policy's lock file.
std::vector<QuickUpdateReport> QuickUpdateSelected(App& app, const std::vector<std::size_t>& selected,
                                                   const QuickUpdateOptions& options = {});

} // namespace bw
