// CEngineDebugger: the engine's debugger. It joins the script machine to the front-end sink of
// the plug-in: console output, the pause loop in which a stopped script waits while window
// messages and the front-end's posted calls keep flowing, the run-control commands, the console
// commands, the break key and the per-frame idle call. Without a sink its output goes nowhere
// and a break still pauses.
#pragma once

#include "engine/PageRegistry.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstdarg>

class CDebugSink;

// Toggled by the console's "opcodes": while 1, RUN_TRACE and RUN_STEP switch opcode tracing on
// and RUN_STEP_OVER switches it off.
extern int opcodeTracingEnabled;

class CEngineDebugger : public CVeskoDebugger {
public:
    // Starts the message queue, so that a front-end can post to a pause before any window.
    CEngineDebugger();
    // Releases the sink, then saves the breakpoints (the class table must still be readable).
    ~CEngineDebugger() override;

    // Releases the old sink, keeps the new one and attaches it to this debugger.
    void attachSink(CDebugSink* newSink);
    CDebugSink* sink() const { return m_sink; }

    // Also switches the engine's asset-load display.
    void setShowLoads(int flag) override;
    // The VM's pages and the breakpoints, then "home" and "debugger" (DebuggerPage.cpp).
    void registerPages() override;

    void error(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void warning(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void printFlags(uint32_t colour, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    void print(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void printHighlight(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void printNothing(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    // Shows where the script stands, tells the sink and waits (never spinning) for events until
    // a run-control command clears DEBUG_PAUSED; a quit message quits the application.
    void breakHere() override;
    // One console line (ConsoleCommands.cpp).
    void command(const char* text) override;
    // The location to the sink; 0 while not enabled, else 1.
    int reportLocation(int classHandle, int lineIndex) override;
    void runControl(int command) override;
    // Pumps messages (at most about once a millisecond: it runs before every opcode) and turns a
    // break key press into DEBUG_BREAK_REQUEST; 0.
    int poll() override;
    // Kept in pages and passed on to the sink.
    void registerPage(const char* name, const char* title, int flags, DebugPageHandler handler) override;

    // The sink's share of the frame.
    virtual void idle();
    // The break key: "step" while paused, else a break at the next poll.
    void breakKey();

    // The console's abbreviation test: the word's first n characters equal the pattern's, n being
    // the position of '*' in the pattern or its length.
    static bool matchCommand(const char* word, const char* pattern);

    // Set by the break key; the next poll turns it into a break request.
    uint8_t breakRequest = 0;
    // Every page registered, whether or not a sink is attached.
    CDebugPageRegistry pages;

private:
    void writeToSink(uint32_t colour, const char* wrapper, const char* fmt, va_list args);
    // The application's quit: with code 0, or with 1 while a script error holds the script (the
    // status the error gives without a debugger); when it returns (a test's logger), the pause
    // ends.
    void quitApplication();

    CDebugSink* m_sink = nullptr;
    bool m_queueStarted = false;
    bool m_quitting = false;
    bool m_heldByError = false; // error() holds the script until the user quits
    unsigned m_pollCount = 0;
    unsigned m_lastPump = 0;
};
