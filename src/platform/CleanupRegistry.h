#pragma once
#include <sys/types.h>

namespace bw {

// Short-lived secret files and running child programs, kept where a signal handler can reach them:
// a program ended by SIGINT or SIGTERM would otherwise leave a password file on disk and its
// transfer running. Each registration takes a slot of a fixed table; a full table registers
// nothing (the owner still cleans up as usual).

// A secret file and the folder made for it; returns the slot, or -1.
int RegisterSecretFile(const char* file, const char* folder);
void UnregisterSecretFile(int slot);

// A child that leads its own process group; returns the slot, or -1.
int RegisterChild(pid_t pid);
void UnregisterChild(int slot);

// Ends every registered child's process group and removes every registered secret file and its
// folder. Async-signal-safe: for the command line's SIGINT/SIGTERM handler, before it exits.
void CleanupOnSignal();

} // namespace bw
