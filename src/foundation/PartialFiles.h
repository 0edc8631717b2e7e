// Files written beside their target under a name that carries the writer's process id, until they
// are renamed over the target: "<target><marker><pid>", followed by "-<n>" where the writer numbers
// them. A writer killed mid-write leaves its file behind; the next writer of the same target finds
// such files through abandonedPartialFiles and removes them.
#pragma once

#include <string>
#include <vector>

// How the partial files of a kind of writer are named.
struct PartialNaming {
    const char* marker; // between the target's name and the process id: ".tmp-", ".part-"
    bool numbered;      // "-<n>" follows the process id, n counting this process's files from 1
};

// The name of a file this process writes beside target, claimed from construction to destruction:
// make the file after construction and rename or remove it before destruction. While the claim
// lives, abandonedPartialFiles of the same target (spelled the same) keeps the file. An unnumbered
// name that this process has claimed already is not claimed again (claimed() is false).
class PartialFile {
public:
    PartialFile(const std::string& target, PartialNaming naming);
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const std::string& path() const { return m_path; }
    bool claimed() const { return m_claimed; }

private:
    std::string m_path;
    bool m_claimed;
};

// The paths of target's partial files of the naming (exactly that pattern, beside target) whose
// writer no longer runs: a process id that names no process, or this process's own id on a file
// it has not claimed (left by an earlier process that had the same id). A process that runs, or
// that may not be signalled, keeps its files; a name that only looks like one (another target's,
// a malformed or zero-led id or number) is never listed.
std::vector<std::string> abandonedPartialFiles(const std::string& target, PartialNaming naming);
