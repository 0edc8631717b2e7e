// Live and killed writers of partial files.
#include "support/PartialWriters.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include "foundation/AtomicFile.h"
#include "foundation/PartialFiles.h"
#include "support/FileTestKit.h"

namespace {

// In the child: makes the partial, says its path through say (nothing when it could not) and
// waits.
[[noreturn]] void writePartial(const std::string& target, const char* marker, bool folder, int say)
{
    // In the folder case, the file "inner" is created through the partial's descriptor with
    // openat. A failure there ends the child with status 1 before it says a path.
    const std::unique_ptr<PartialFile> partial
        = folder ? PartialFile::makeFolder(target, marker) : PartialFile::makeFile(target, marker, 0600);
    if (partial && folder) {
        const int inner = openat(partial->fd(), "inner", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (inner < 0 || !writeFully(inner, "half of a tree", 14) || close(inner) != 0)
            _exit(1);
    }
    if (partial && !folder)
        writeFully(partial->fd(), "half", 4);
    // The path is said only when the partial was made. Closing the pipe then lets the parent's
    // read end.
    if (partial)
        writeFully(say, partial->path().data(), partial->path().size());
    close(say);
    // Waiting for ever keeps the writer alive with its partial in place until the test kills it.
    for (;;)
        pause();
}

}

LivePartialWriter::LivePartialWriter(const std::string& target, const char* marker, bool folder)
    : m_child([&, says = madePipe(m_says)] {
        close(says[0]);
        writePartial(target, marker, folder, says[1]);
    })
{
    // The parent closes its writing end first, so readAll sees the end of the stream once the
    // child closes its own end or dies.
    close(m_says[1]);
    m_path = readAll(m_says[0]);
    close(m_says[0]);
    EXPECT_FALSE(m_path.empty()) << "the writer made no partial beside " << target;
}

void LivePartialWriter::kill()
{
    m_child.stop(SIGKILL);
}

std::string partialToken()
{
    std::random_device random;
    // Two 32-bit draws printed as 8 hex digits each give 16 digits, plus the terminator.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08x%08x", unsigned(random()), unsigned(random()));
    return digits;
}

std::string leaveAbandonedPartial(const std::string& target, const char* marker, bool folder)
{
    // Killing right after construction leaves the partial exactly as a writer killed mid-write
    // would.
    LivePartialWriter writer(target, marker, folder);
    writer.kill();
    return writer.path();
}
