// Redirecting stdio's standard error stream for the length of a library call.
#include "foundation/StdioErrorRedirect.h"

#include <cstdlib>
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

StdioErrorCapture::StdioErrorCapture(const char* source)
    : m_source(source)
    , m_stream(open_memstream(&m_text, &m_size))
{
    if (m_stream)
        m_redirect.emplace(m_stream);
}

StdioErrorCapture::~StdioErrorCapture()
{
    if (!m_stream)
        return;
    // Standard error is back before anything is reported: a logger may print on it.
    m_redirect.reset();
    std::fclose(m_stream);
    std::string_view text(m_text, m_size);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty())
            warningKeepingCode("%s: %.*s", m_source, int(line.size()), line.data());
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    std::free(m_text);
}
