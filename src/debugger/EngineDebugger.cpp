// The engine's debugger: reports to the attached user interface.
#include "debugger/EngineDebugger.h"

#include <cstdio>

#include "debugger/DebugSink.h"
#include "vm/VmInterface.h"

namespace {

constexpr uint32_t kWarningColour = 0x8080;
constexpr uint32_t kHighlightColour = 0x640000;

}

CEngineDebugger::~CEngineDebugger()
{
    CDebugSink* old = m_sink;
    m_sink = nullptr;
    if (old)
        old->release();
}

void CEngineDebugger::attachSink(CDebugSink* newSink)
{
    CDebugSink* old = m_sink;
    m_sink = newSink;
    if (old)
        old->release();
    if (m_sink)
        m_sink->attach(this);
}

void CEngineDebugger::registerPage(const char* name, const char* title, int flags, DebugPageHandler handler)
{
    pages.add(name, title, flags, handler);
    if (m_sink)
        m_sink->registerPage(name, title, flags, handler);
}

const char* CEngineDebugger::objectClassName(uint32_t)
{
    return "Object";
}

const char* CEngineDebugger::stringText(uint32_t arrayHandle)
{
    return static_cast<const char*>(vmArrayDataOr(arrayHandle, nullptr));
}

void CEngineDebugger::writeToSink(uint32_t colour, const char* prefix, const char* fmt, va_list args)
{
    if (!m_sink)
        return;
    char text[LOGGER_TEXT_SIZE];
    if (std::vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    if (prefix)
        m_sink->write(colour, prefix, text);
    else
        m_sink->write(colour, "%s", text);
}

void CEngineDebugger::error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(200, "Error: %s\n", fmt, args);
    va_end(args);
}

void CEngineDebugger::warning(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(kWarningColour, "Warning: %s\n", fmt, args);
    va_end(args);
}

void CEngineDebugger::print(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(0, nullptr, fmt, args);
    va_end(args);
}

void CEngineDebugger::printFlags(uint32_t flags, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(flags, nullptr, fmt, args);
    va_end(args);
}

void CEngineDebugger::printHighlight(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(kHighlightColour, nullptr, fmt, args);
    va_end(args);
}

void CEngineDebugger::idle()
{
    if (m_sink)
        m_sink->idle();
}
