// CEngineDebugger: the engine's debugger. It passes the script machine's reports to the attached
// user interface (the plug-in's sink) and gives it its share of every frame; without a sink its
// output goes nowhere.
#pragma once

#include "debugger/PageRegistry.h"
#include "debugger/VeskoDebugger.h"

class CDebugSink;

class CEngineDebugger : public CVeskoDebugger {
public:
    CEngineDebugger() = default;
    // Releases the sink.
    ~CEngineDebugger() override;
    CEngineDebugger(const CEngineDebugger&) = delete;
    CEngineDebugger& operator=(const CEngineDebugger&) = delete;

    // Releases the old sink, keeps the new one and attaches it to this debugger.
    void attachSink(CDebugSink* newSink);
    CDebugSink* sink() const { return m_sink; }

    const char* objectClassName(uint32_t objectHandle) override;
    const char* stringText(uint32_t arrayHandle) override;
    void error(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void warning(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void print(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    void printFlags(uint32_t flags, const char* fmt, ...) override GORVAX_PRINTF(3, 4);
    void printHighlight(const char* fmt, ...) override GORVAX_PRINTF(2, 3);
    // Kept in pages and passed on to the sink.
    void registerPage(const char* name, const char* title, int flags, DebugPageHandler handler) override;

    // The sink's share of the frame.
    virtual void idle();
    // Registers the debugger's own pages with the sink.
    void registerPages() {}

    // Set by the user interface; the next poll turns it into a break request.
    bool breakRequest = false;
    // Every page registered, whether or not a sink is attached.
    CDebugPageRegistry pages;

private:
    void writeToSink(uint32_t colour, const char* prefix, const char* fmt, va_list args);

    CDebugSink* m_sink = nullptr;
};
