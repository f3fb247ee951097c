/*
 * Keeps two fixed tables of 64 slots, one of secret files with their folders and one of child
 * process ids, which ordinary code fills and empties and CleanupOnSignal walks from inside a
 * signal handler. Slots are claimed by compare-and-exchange on atomics, so registering takes no
 * lock and the handler touches only atomics and fixed char arrays.
 */
#include "platform/CleanupRegistry.h"

#include <atomic>
#include <cstring>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace bw {

namespace {

constexpr int kSlots = 64;
constexpr size_t kPathMax = 1024;

// state: 0 free, 1 being written, 2 in use.
struct SecretSlot {
    std::atomic<int> state{0};
    char file[kPathMax];
    char folder[kPathMax];
};

SecretSlot g_secrets[kSlots];
std::atomic<pid_t> g_children[kSlots];

} // namespace

int RegisterSecretFile(const char* file, const char* folder) {
    if (std::strlen(file) >= kPathMax || std::strlen(folder) >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        // Moving 0 to 1 claims the slot; the handler ignores state 1, so it never reads
        // half-copied paths, and the store of 2 then publishes them to it.
        if (!g_secrets[i].state.compare_exchange_strong(expected, 1)) continue;
        std::strcpy(g_secrets[i].file, file);
        std::strcpy(g_secrets[i].folder, folder);
        g_secrets[i].state.store(2);
        return i;
    }
    return -1;
}

void UnregisterSecretFile(int slot) {
    if (slot >= 0 && slot < kSlots) g_secrets[slot].state.store(0);
}

int RegisterChild(pid_t pid) {
    if (pid <= 0) return -1;
    for (int i = 0; i < kSlots; ++i) {
        pid_t expected = 0;
        // A pid of 0 marks a free slot, which is why pids of 0 or below are refused.
        if (g_children[i].compare_exchange_strong(expected, pid)) return i;
    }
    return -1;
}

void UnregisterChild(int slot) {
    if (slot >= 0 && slot < kSlots) g_children[slot].store(0);
}

void CleanupOnSignal() {
    bool any = false;
    for (auto& c : g_children)
        if (pid_t pid = c.load(); pid > 0) {
            // The child itself too: it may not have made its own process group yet.
            ::kill(-pid, SIGTERM);
            ::kill(pid, SIGTERM);
            any = true;
        }
    for (auto& s : g_secrets)
        if (s.state.load() == 2) {
            ::unlink(s.file);
            ::rmdir(s.folder);
        }
    if (!any) return;
    // A child that ignores SIGTERM does not outlive us either.
    timespec pause{0, 200 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    for (auto& c : g_children)
        if (pid_t pid = c.load(); pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
}

} // namespace bw
