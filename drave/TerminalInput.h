// The lines typed or piped into the terminal front-end, read on a thread of their own and kept, in
// order, until the main thread takes them; the end of the input is kept after the last line.
// Whatever one read brings and whatever else is already there to be read are kept together before
// the main thread hears of them, so lines pasted or piped in at once arrive at once (a terminal
// hands them over one line a read).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One line read: its text without the line end (LF or CR LF), or, for a line longer than
// CTerminalInput::MAX_LINE, no text and tooLong set.
struct InputLine {
    std::string text;
    bool tooLong = false;
};

class CTerminalInput {
public:
    // Longer lines are not kept: they stand in the input as an InputLine marked tooLong.
    static constexpr size_t MAX_LINE = 4096;
    // While this many lines wait, reading stops (a writer into a pipe then waits in its turn).
    static constexpr size_t MAX_WAITING_LINES = 1024;

    explicit CTerminalInput(int inputFd);
    // Stops the reader; lines not taken are dropped.
    ~CTerminalInput();
    CTerminalInput(const CTerminalInput&) = delete;
    CTerminalInput& operator=(const CTerminalInput&) = delete;

    // Starts reading. arrived runs on the reader's thread each time lines or the end of the input
    // have been kept. False when the reader cannot start (nothing is then ever read).
    bool start(std::function<void()> arrived);
    // The oldest line not yet taken; none when no line waits.
    std::optional<InputLine> take();
    bool hasLines() const;
    // True once the input has ended (end of file or a read error) and every line has been taken.
    bool exhausted() const;

private:
    void readLines();
    // Waits until the input can be read; false when the reader is to stop.
    bool awaitInput();
    // Appends what was read to the line being read, moving complete lines to lines.
    void split(const char* bytes, size_t count, std::deque<InputLine>& lines);

    int m_inputFd;
    int m_wakePipe[2] = { -1, -1 };
    std::thread m_reader;
    std::function<void()> m_arrived;
    // The line being read, and whether the rest of an overlong line is being skipped.
    std::string m_partial;
    bool m_skipping = false;

    mutable std::mutex m_lock;
    std::condition_variable m_room;
    std::deque<InputLine> m_lines;
    bool m_ended = false;
    bool m_stopping = false;
};
