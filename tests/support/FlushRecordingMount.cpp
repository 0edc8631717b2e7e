// Mounting flush_recording_fs for a test.
#include "support/FlushRecordingMount.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/FileTestKit.h"

namespace {

// The daemon built with the tests, run by path so no installed copy is picked up.
const std::string kFlushRecorder = std::string(GORVAX_BINARY_DIR) + "/tools/flushfs/flush_recording_fs";

// The first line the daemon writes on its standard output (read end says) within kPeerPatience;
// "" when it ends or falls silent first.
std::string firstLineSaid(int says)
{
    // The loop keeps going until a newline has arrived; bytes after that newline are dropped.
    std::string line;
    const auto limit = std::chrono::steady_clock::now() + kPeerPatience;
    while (line.find('\n') == std::string::npos) {
        // The time left is worked out again for every read, so many short reads together still
        // wait no longer than kPeerPatience in all.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        pollfd waiting { says, POLLIN, 0 };
        if (left.count() <= 0 || poll(&waiting, 1, int(left.count())) <= 0)
            return "";
        char bytes[256];
        const ssize_t got = read(says, bytes, sizeof bytes);
        // 0 means the daemon closed its output, as when it exited, before it finished a line.
        if (got <= 0)
            return "";
        line.append(bytes, size_t(got));
    }
    return line.substr(0, line.find('\n'));
}

}

// Members are set up in the order the class declares them, so the three paths and m_says are ready
// before the daemon's lambda reads them through its references.
FlushRecordingMount::FlushRecordingMount(NoReplace noReplace, const FlushRecordingOptions& options)
    : m_backing(makeTestFolder())
    , m_mountPoint(makeTestFolder())
    , m_record(options.record.empty() ? makeTestFolder() + "/flushes" : options.record)
    , m_daemon([&, says = madePipe(m_says)] {
        // The daemon's standard output becomes the pipe's write end, so its first line reaches
        // firstLineSaid; exit code 127 marks a child that could not start.
        if (says[1] < 0 || dup2(says[1], STDOUT_FILENO) < 0)
            _exit(127);
        // A caller killed inside a call (--kill-at) may leave libfuse the kernel's interrupt of
        // that call, which libfuse holds until the daemon ends and never frees: libfuse's leak,
        // not the daemon's.
        const std::string suppressions = makeTestFolder() + "/libfuse-leak.supp";
        writeHostFile(suppressions, "leak:libfuse3.so\n");
        // LeakSanitizer in the daemon reads this file and keeps the libfuse leak out of its
        // report.
        setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + ":print_suppressions=0").c_str(), 1);
        std::vector<const char*> argv = { kFlushRecorder.c_str() };
        if (noReplace == NoReplace::Refused)
            argv.push_back("--refuse-noreplace");
        else if (noReplace == NoReplace::RefusedAsTheTargetAppears)
            argv.push_back("--refuse-noreplace-as-target-appears");
        else if (noReplace == NoReplace::RefusedWithoutLinksAsTheTargetAppears)
            argv.push_back("--refuse-noreplace-and-links-as-target-appears");
        if (options.unflushedFolders)
            argv.push_back("--unflushed-folders");
        if (!options.failingFolderFlush.empty()) {
            argv.push_back("--failing-folder-flush");
            argv.push_back(options.failingFolderFlush.c_str());
        }
        if (options.failingFlushAfterRename)
            argv.push_back("--failing-flush-after-rename");
        if (options.failingRemovalAfterLink)
            argv.push_back("--failing-removal-after-link");
        using KillAt = FlushRecordingOptions::KillAt;
        if (options.killAt != KillAt::Never) {
            argv.push_back("--kill-at");
            argv.push_back(options.killAt == KillAt::Rename ? "rename"
                    : options.killAt == KillAt::Link        ? "link"
                    : options.killAt == KillAt::LinkRemoval ? "link-removal"
                                                            : "removal-after-rename");
        }
        // The three positional arguments follow all options: backing folder, mount point, record.
        for (const std::string* argument : { &m_backing, &m_mountPoint, &m_record })
            argv.push_back(argument->c_str());
        // execv needs an argument list that ends in a null pointer.
        argv.push_back(nullptr);
        // execv only returns when it fails, so reaching the next line means the daemon was not
        // started.
        execv(kFlushRecorder.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    })
{
    // The parent closes its copy of the write end, so a daemon that exits leaves read with 0 at
    // once instead of waiting out kPeerPatience.
    if (m_says[1] >= 0)
        close(m_says[1]);
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        m_refusal = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
        return;
    }
    const std::string said = m_says[0] >= 0 ? firstLineSaid(m_says[0]) : "";
    // Only the exact line "mounted" counts; any other line, or none at all, leaves m_mounted false
    // and sets m_refusal.
    m_mounted = said == "mounted";
    if (!m_mounted)
        m_refusal = said.starts_with("refused: ") ? "flush_recording_fs " + said
                                                  : "flush_recording_fs did not say that it mounted " + m_mountPoint;
}

FlushRecordingMount::~FlushRecordingMount()
{
    // The daemon is stopped first; a mount that is still there afterwards is detached lazily, so
    // even a busy mount point comes off.
    m_daemon.stop(SIGTERM);
    if (m_mounted)
        umount2(m_mountPoint.c_str(), MNT_DETACH); // left by a daemon that did not unmount
    if (m_says[0] >= 0)
        close(m_says[0]);
}

std::vector<std::string> FlushRecordingMount::flushes() const
{
    return flushesIn(m_record);
}

std::vector<std::string> FlushRecordingMount::flushesIn(const std::string& recordPath)
{
    std::vector<std::string> flushes = outputLines(readHostFile(recordPath));
    // "fsyncdir" also starts with "fsync", so both kinds of flush are kept and every other call is
    // dropped.
    std::erase_if(flushes, [](const std::string& line) { return !line.starts_with("fsync"); });
    return flushes;
}

std::vector<std::string> FlushRecordingMount::calls() const
{
    return outputLines(readHostFile(m_record));
}
