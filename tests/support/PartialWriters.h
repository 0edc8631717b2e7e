// Writers of partial files (foundation/PartialFiles.h) for the tests of their sweep: one that is
// alive in a child process until it is killed, and what one killed mid-write leaves behind.
#pragma once

#include <string>

#include "support/OwnedChild.h"

// A child process that makes a partial file (or a folder whose tree holds the file "inner") beside
// target with PartialFile, writes into it and waits until it is killed.
class LivePartialWriter {
public:
    LivePartialWriter(const std::string& target, const char* marker, bool folder);
    // The partial's path; "" (and the calling test fails) when the child could not make it.
    const std::string& path() const { return m_path; }
    // Kills the writer with SIGKILL mid-write and waits for its end.
    void kill();

private:
    int m_says[2] = { -1, -1 }; // the pipe the child says the path through, made before it
    OwnedChild m_child;
    std::string m_path;
};

// Leaves beside target what a writer killed mid-write leaves, by killing one (LivePartialWriter):
// the claim "<partial>.lock", locked by nobody, and under the partial's name (returned) the file
// or a folder whose tree, in it under the claim's secret, holds the file "inner".
std::string leaveAbandonedPartial(const std::string& target, const char* marker, bool folder);
// A token of the pattern partial names have, drawn afresh.
std::string partialToken();
