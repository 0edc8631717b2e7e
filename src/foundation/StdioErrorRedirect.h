// stdio's standard error stream pointed elsewhere while a library that prints on it unasked (and
// offers no hook for its messages) is called: to a stream that drops the text, or into memory whose
// lines then go to the logger.
//
// Only stdio's `stderr` changes; descriptor 2 is never touched, so sanitizer reports and every raw
// write still reach the terminal. For calls on the main thread: everything else the engine prints
// with stdio comes from it, and it is in the library call meanwhile.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>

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

class StdioErrorCapture {
public:
    // From now on what is printed on stdio's standard error is kept in memory; source names the
    // library in the reports. When no memory stream can be made, nothing is redirected.
    explicit StdioErrorCapture(const char* source);
    // Points standard error back and reports each line kept as the warning "<source>: <line>",
    // which leaves the logger's last code as it was.
    ~StdioErrorCapture();
    StdioErrorCapture(const StdioErrorCapture&) = delete;
    StdioErrorCapture& operator=(const StdioErrorCapture&) = delete;

private:
    const char* m_source;
    char* m_text = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_stream;
    std::optional<StdioErrorRedirect> m_redirect;
};
