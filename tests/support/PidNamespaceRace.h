// Writers raced against each other, each the first process (pid 1) of a PID namespace of its own
// as in a container or a sandbox, while the test reads the file they all replace: a check that
// writers who see the same process ids never take each other's work, and that a reader only ever
// sees a whole file. Without the privilege for a PID namespace alone, the namespace comes with a
// user namespace that maps the user to itself.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Why this system gives the test program no PID namespaces of its own, or "" when it does (tried
// once, in a child process).
std::string pidNamespaceRefusal();

struct RaceReads {
    long reads = 0;         // from the first time the file was there
    long torn = 0;          // reads that were none of the whole contents (a missing file too)
    std::string firstTorn;  // what the first of them read, described
    bool allSeen = false;   // every whole content was read at least once
    std::vector<int> exits; // each writer's exit status; -1 when it did not exit normally
};

// Starts each writer in a child process as the first process of a new PID namespace (where it
// may exec a program, which stays pid 1) and reads path again and again: until every whole
// content has been read once (so that every writer is at work, at most a peer's patience) and then
// for duration more. Then makes stopFile, which each writer ends at, and waits for them (a writer
// still running after a peer's patience is killed).
RaceReads raceInPidNamespaces(const std::vector<std::function<int()>>& writers, const std::string& path,
    const std::vector<std::string>& wholes, std::chrono::milliseconds duration, const std::string& stopFile);
