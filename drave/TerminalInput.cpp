// The front-end's input lines.
#include "TerminalInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

// At most this much is read in one go before the lines read are kept.
constexpr size_t MAX_BATCH = 16384;

// Whether the input has something to read now (data, or the end of file).
bool readableNow(int fd)
{
    // A timeout of 0 makes poll report the present state without waiting.
    pollfd input { fd, POLLIN, 0 };
    return poll(&input, 1, 0) > 0;
}

}

CTerminalInput::CTerminalInput(int inputFd)
    : m_inputFd(inputFd)
{
}

CTerminalInput::~CTerminalInput()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // m_stopping is set under the lock before any wake-up, so the reader sees it whether it
        // waits for room or in poll.
        m_stopping = true;
    }
    // This wakes a reader blocked because MAX_WAITING_LINES lines wait.
    m_room.notify_all();
    if (m_reader.joinable()) {
        const char stop = 0;
        // This wakes a reader blocked in awaitInput's poll, which then returns false on the wake
        // pipe.
        if (::write(m_wakePipe[1], &stop, 1) < 0) {
            // The pipe cannot be full: the reader takes the one byte it needs.
        }
        m_reader.join();
    }
    for (int fd : m_wakePipe)
        if (fd >= 0)
            close(fd);
}

bool CTerminalInput::start(std::function<void()> arrived)
{
    // Only one reader may run, and the wake pipe must exist before the thread polls it; if the
    // pipe fails, no thread starts.
    if (m_reader.joinable() || pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return false;
    // m_arrived is set before the thread exists, so the reader always sees it.
    m_arrived = std::move(arrived);
    m_reader = std::thread([this] { readLines(); });
    return true;
}

std::optional<InputLine> CTerminalInput::take()
{
    std::optional<InputLine> line;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_lines.empty())
            return line;
        line = std::move(m_lines.front());
        m_lines.pop_front();
    }
    // Taking a line may bring the count under MAX_WAITING_LINES, so a reader waiting in readLines
    // resumes.
    m_room.notify_all();
    return line;
}

bool CTerminalInput::hasLines() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_lines.empty();
}

bool CTerminalInput::exhausted() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ended && m_lines.empty();
}

bool CTerminalInput::awaitInput()
{
    for (;;) {
        pollfd fds[2] = { { m_inputFd, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        // A timeout of -1 waits with no limit; a signal's EINTR just retries.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The wake pipe is checked first, so a stop wins even when input is also readable.
        if (fds[1].revents)
            return false;
        if (fds[0].revents)
            return true;
    }
}

void CTerminalInput::split(const char* bytes, size_t count, std::deque<InputLine>& lines)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            // A CR is dropped only when it directly precedes the LF, so "ab\r\n" gives "ab".
            if (!m_partial.empty() && m_partial.back() == '\r')
                m_partial.pop_back();
            // For a skipped line m_partial was cleared, so the line kept has empty text and
            // tooLong set.
            lines.push_back({ std::move(m_partial), m_skipping });
            m_partial.clear();
            m_skipping = false;
        } else if (!m_skipping) {
            m_partial += c;
            // At 4097 characters the text is discarded, and everything up to the next LF is
            // ignored.
            if (m_partial.size() > MAX_LINE) {
                m_partial.clear();
                m_skipping = true;
            }
        }
    }
}

void CTerminalInput::readLines()
{
    char buffer[4096];
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(m_lock);
            // Reading pauses while 1024 lines wait, so a fast writer is held back rather than
            // filling memory.
            m_room.wait(hold, [this] { return m_stopping || m_lines.size() < MAX_WAITING_LINES; });
            if (m_stopping)
                return;
        }
        if (!awaitInput())
            return;
        std::deque<InputLine> lines;
        bool ended = false;
        // Reads repeat while more is readable at once, up to 16384 bytes, so a 10000-byte paste
        // takes three reads and arrives as one batch.
        for (size_t taken = 0; taken < MAX_BATCH;) {
            const ssize_t got = read(m_inputFd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // EAGAIN on a non-blocking descriptor means nothing more for now, not the end.
            if (got < 0 && errno == EAGAIN)
                break;
            // 0 (end of file) and any other read error both count as the end of the input.
            if (got <= 0) {
                ended = true;
                break;
            }
            split(buffer, size_t(got), lines);
            taken += size_t(got);
            if (!readableNow(m_inputFd))
                break;
        }
        // A last line without its line end is a line all the same.
        if (ended && (!m_partial.empty() || m_skipping))
            lines.push_back({ std::move(m_partial), m_skipping });
        // Only part of a line came, so nothing is announced; m_partial keeps it for the next read.
        if (lines.empty() && !ended)
            continue;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            for (InputLine& line : lines)
                m_lines.push_back(std::move(line));
            // m_ended is published with the lines under one lock, so exhausted() never sees the
            // end before the last lines.
            m_ended = ended;
        }
        // The callback runs outside the lock, on this thread, after the lines can be taken.
        m_arrived();
        if (ended)
            return;
    }
}
