// stdio's standard error stream pointed elsewhere while a library that prints on it unasked (and
// offers no hook for its messages) is called: to a stream that drops the text, or to one that keeps
// what the calling thread prints, for the logger, and passes on what other threads print.
//
// Only stdio's `stderr` changes; descriptor 2 is never touched, so sanitizer reports and every raw
// write still reach the terminal.
#pragma once

#include <cstdio>
#include <string>

// What any thread prints on stdio's standard error while the redirect is in place goes to the
// stream.
class StdioErrorRedirect {
public:
    // From now on stdio's standard error writes to stream (flushed first); a null stream changes
    // nothing.
    explicit StdioErrorRedirect(std::FILE* stream);
    // Points it back where it pointed before.
    ~StdioErrorRedirect();
    StdioErrorRedirect(const StdioErrorRedirect&) = delete;
    StdioErrorRedirect& operator=(const StdioErrorRedirect&) = delete;

private:
    std::FILE* m_saved;
};

// For calls on any thread, while other threads print: standard error points at a stream of its
// own, which keeps the text of the threads in a capture and writes the text of every other thread
// where standard error pointed before. It stays in place while any thread captures.
class StdioErrorCapture {
public:
    // From now on what this thread prints on stdio's standard error is kept in memory; source
    // names the library in the reports. When no such stream can be made, nothing is redirected.
    explicit StdioErrorCapture(const char* source);
    // Ends this thread's capture, points standard error back when no other thread captures, and
    // reports each line kept as the warning "<source>: <line>", which leaves the logger's last code
    // as it was.
    ~StdioErrorCapture();
    StdioErrorCapture(const StdioErrorCapture&) = delete;
    StdioErrorCapture& operator=(const StdioErrorCapture&) = delete;

private:
    const char* m_source;
    std::string m_text;
    std::string* m_outerText; // the text of a capture this one runs inside, on the same thread
    bool m_redirected;
};
