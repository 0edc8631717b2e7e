// The engine's debugger: console output, the pause loop, run control and the idle call.
#include "debugger/EngineDebugger.h"

#include <cstdio>

#include "foundation/Clock.h"
#include "foundation/MessagePump.h"
#include "host/EngineServices.h"
#include "vm/debug/DebugSink.h"

// Set by the console's opcodes command; runControl reads it for trace, step and step over.
int opcodeTracingEnabled = 0;

namespace {

// Colours passed to the sink with errors, warnings and highlighted text.
constexpr uint32_t ERROR_COLOUR = 200;
constexpr uint32_t WARNING_COLOUR = 0x8080;
constexpr uint32_t HIGHLIGHT_COLOUR = 0x640000;
// The pause loop wakes at least this often to notice a quit signal.
constexpr int PAUSE_WAKE_MS = 200;
// poll reads the clock once in this many calls, and pumps when a millisecond has passed.
constexpr unsigned POLL_CLOCK_MASK = 63;

}

// Records whether startMessageQueue succeeded, so the destructor stops only a queue this debugger
// started.
CEngineDebugger::CEngineDebugger()
    : m_queueStarted(startMessageQueue())
{
}

CEngineDebugger::~CEngineDebugger()
{
    CDebugSink* old = m_sink;
    // The sink is cleared before its release, so writes made meanwhile find no sink and are
    // dropped.
    m_sink = nullptr;
    if (old)
        old->release();
    saveBreakpoints();
    if (m_queueStarted)
        stopMessageQueue();
}

void CEngineDebugger::attachSink(CDebugSink* newSink)
{
    CDebugSink* old = m_sink;
    // The new sink is stored before the old one is released, and only then attached to this
    // debugger.
    m_sink = newSink;
    if (old)
        old->release();
    if (m_sink)
        m_sink->attach(this);
}

void CEngineDebugger::setShowLoads(int flag)
{
    CVeskoDebugger::setShowLoads(flag);
    // Forwards the flag to the base debugger and to asset-load reporting as a bool.
    setShowAssetLoads(flag != 0);
}

void CEngineDebugger::registerPage(const char* name, const char* title, int flags, DebugPageHandler handler)
{
    pages.add(name, title, flags, handler);
    if (m_sink)
        m_sink->registerPage(name, title, flags, handler);
}

void CEngineDebugger::writeToSink(uint32_t colour, const char* wrapper, const char* fmt, va_list args)
{
    if (!m_sink)
        return;
    char text[LOGGER_TEXT_SIZE];
    // Text is cut at LOGGER_TEXT_SIZE; a formatting error leaves it empty. Without a wrapper the
    // text goes through "%s", so percent signs in it are not read as format.
    if (std::vsnprintf(text, sizeof text, fmt, args) < 0)
        text[0] = '\0';
    m_sink->write(colour, wrapper ? wrapper : "%s", text);
}

void CEngineDebugger::error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(ERROR_COLOUR, DEBUG_ERROR_FORMAT, fmt, args);
    va_end(args);
    // Without a sink the error is dropped and execution goes on.
    if (!m_sink)
        return;
    // Makes quitApplication exit with code 1.
    m_heldByError = true;
    // The user quit before it came (the error is on the way out, in unboot()V): there is no pause
    // to hold it at, so it ends the title as the quit typed at that pause would.
    if (m_quitting) {
        getLogger()->quit(1);
        return;
    }
    // Each resume from the pause prints the notice and pauses again; the loop is left only once
    // m_quitting is set.
    for (;;) {
        breakHere();
        if (m_quitting)
            return;
        printFlags(ERROR_COLOUR, "Can't continue after an error\n");
    }
}

void CEngineDebugger::warning(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(WARNING_COLOUR, "Warning: %s\n", fmt, args);
    va_end(args);
}

void CEngineDebugger::printFlags(uint32_t colour, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(colour, nullptr, fmt, args);
    va_end(args);
}

void CEngineDebugger::print(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(0, nullptr, fmt, args);
    va_end(args);
}

void CEngineDebugger::printHighlight(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    writeToSink(HIGHLIGHT_COLOUR, nullptr, fmt, args);
    va_end(args);
}

void CEngineDebugger::printNothing(const char* fmt, ...)
{
    // Formats into a local buffer and discards it.
    char text[LOGGER_TEXT_SIZE];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
}

void CEngineDebugger::quitApplication()
{
    m_quitting = true;
    // Clearing DEBUG_PAUSED ends the pause loop in breakHere.
    state &= ~uint32_t(DEBUG_PAUSED);
    getLogger()->quit(m_heldByError ? 1 : 0);
}

void CEngineDebugger::breakHere()
{
    if (!enabled || m_quitting)
        return;
    showCurrentLocation();
    // Drops opcode tracing and any pending break request, and turns on line tracking and the
    // pause.
    state = (state & ~uint32_t(DEBUG_OPCODE_TRACE | DEBUG_BREAK_REQUEST)) | DEBUG_LINE_TRACK | DEBUG_PAUSED;
    if (m_sink)
        m_sink->paused();
    while (state & DEBUG_PAUSED) {
        // Wakes at least every 200 ms; a false return from waitMessages quits. The pause ends only
        // when DEBUG_PAUSED is cleared, by run control or quitApplication.
        if (!waitMessages(PAUSE_WAKE_MS))
            quitApplication();
    }
}

int CEngineDebugger::reportLocation(int classHandle, int lineIndex)
{
    // Returns 0 when disabled and 1 otherwise, whether or not a sink shows the location.
    if (!enabled)
        return 0;
    if (m_sink)
        m_sink->showLocation(classHandle, lineIndex);
    return 1;
}

void CEngineDebugger::runControl(int command)
{
    // Only continue and frame count as resuming and tell the sink, clearing its shown location
    // first.
    bool resumed = false;
    switch (command) {
    case RUN_BREAK:
        state |= DEBUG_BREAK_REQUEST;
        break;
    case RUN_CONTINUE:
        state &= ~uint32_t(DEBUG_OPCODE_TRACE | DEBUG_BREAK_FRAME | DEBUG_LINE_TRACK | DEBUG_STEP | DEBUG_PAUSED);
        resumed = true;
        break;
    case RUN_TRACE:
        state &= ~uint32_t(DEBUG_STEP | DEBUG_PAUSED);
        if (opcodeTracingEnabled)
            state |= DEBUG_OPCODE_TRACE;
        state |= DEBUG_BREAK_FRAME;
        break;
    case RUN_FRAME:
        state &= ~uint32_t(DEBUG_OPCODE_TRACE | DEBUG_LINE_TRACK | DEBUG_STEP | DEBUG_PAUSED);
        state |= DEBUG_BREAK_FRAME;
        resumed = true;
        break;
    case RUN_STEP:
        state |= DEBUG_STEP;
        if (opcodeTracingEnabled)
            state |= DEBUG_OPCODE_TRACE;
        state &= ~uint32_t(DEBUG_PAUSED);
        break;
    case RUN_QUIT:
        quitApplication();
        break;
    case RUN_STEP_OVER:
        state |= DEBUG_STEP_OVER;
        // With opcode tracing enabled, step over turns the opcode trace off.
        if (opcodeTracingEnabled)
            state &= ~uint32_t(DEBUG_OPCODE_TRACE);
        state &= ~uint32_t(DEBUG_STEP | DEBUG_PAUSED);
        break;
    default:
        break;
    }
    if (resumed && m_sink) {
        m_sink->showLocation(-1, -1);
        m_sink->resumed();
    }
}

int CEngineDebugger::poll()
{
    if (!enabled)
        return 0;
    // Every 64th call (64, 128, ...) reads the clock, and pumps only when the millisecond has
    // changed since the last pump.
    if ((++m_pollCount & POLL_CLOCK_MASK) == 0) {
        const unsigned now = getMilliseconds();
        if (now != m_lastPump) {
            m_lastPump = now;
            if (!pumpMessages())
                quitApplication();
        }
    }
    // A break key press is turned into the break request flag here and consumed; poll always
    // returns 0.
    if (breakRequest)
        state |= DEBUG_BREAK_REQUEST;
    breakRequest = 0;
    return 0;
}

void CEngineDebugger::breakKey()
{
    // While paused the break key steps once; otherwise it asks for a break at the next poll.
    if (state & DEBUG_PAUSED)
        command("step");
    else
        breakRequest = 1;
}

void CEngineDebugger::idle()
{
    if (m_sink)
        m_sink->idle();
}
