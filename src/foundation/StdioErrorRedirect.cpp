// Redirecting stdio's standard error stream for the length of a library call.
#include "foundation/StdioErrorRedirect.h"

#include <atomic>
#include <mutex>
#include <string_view>

#include "foundation/Logger.h"

StdioErrorRedirect::StdioErrorRedirect(std::FILE* stream)
    : m_saved(stderr)
{
    if (stream) {
        std::fflush(stderr);
        stderr = stream;
    }
}

StdioErrorRedirect::~StdioErrorRedirect()
{
    stderr = m_saved;
}

namespace {

// The text the current thread's capture keeps; null while the thread captures nothing.
thread_local std::string* capturedText = nullptr;

// Where standard error pointed before the captures; what other threads print goes there.
std::atomic<std::FILE*> passedOn { nullptr };

std::mutex capturesLock;
int captures = 0; // captures in progress, under capturesLock

ssize_t writeCaptured(void*, const char* text, size_t size)
{
    if (capturedText) {
        capturedText->append(text, size);
        return ssize_t(size);
    }
    std::FILE* target = passedOn.load();
    std::fwrite(text, 1, size, target);
    std::fflush(target);
    return ssize_t(size);
}

// The stream standard error points at during captures: unbuffered, so that each write reaches
// writeCaptured on the thread that prints. Made once and never closed: a thread that took it as
// standard error may still print on it after the captures end.
std::FILE* captureStream()
{
    static std::FILE* const stream = [] {
        std::FILE* made = fopencookie(nullptr, "w", cookie_io_functions_t { nullptr, writeCaptured, nullptr, nullptr });
        if (made)
            std::setvbuf(made, nullptr, _IONBF, 0);
        return made;
    }();
    return stream;
}

}

StdioErrorCapture::StdioErrorCapture(const char* source)
    : m_source(source)
    , m_outerText(capturedText)
    , m_redirected(captureStream() != nullptr)
{
    if (!m_redirected)
        return;
    {
        std::lock_guard<std::mutex> hold(capturesLock);
        if (captures++ == 0 && stderr != captureStream()) {
            std::fflush(stderr);
            passedOn = stderr;
            stderr = captureStream();
        }
    }
    capturedText = &m_text;
}

StdioErrorCapture::~StdioErrorCapture()
{
    if (!m_redirected)
        return;
    capturedText = m_outerText;
    {
        std::lock_guard<std::mutex> hold(capturesLock);
        if (--captures == 0)
            stderr = passedOn;
    }
    // Standard error is back (or passes this thread's text on) before anything is reported: a
    // logger may print on it.
    std::string_view text(m_text);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty())
            warningKeepingCode("%s: %.*s", m_source, int(line.size()), line.data());
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}
