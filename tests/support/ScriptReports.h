// Script reports in tests. While a ScriptReports lives, the process-wide logger records every
// report instead of showing it, so scriptError returns and the caller carries on with its neutral
// value (as with a debugger that has no front-end). With a debugger attached, scriptWarning and
// the debugger-dependent value texts are live too. vmErrorFlag starts at 0 and everything is put
// back on destruction.
#pragma once

#include "engine/PageRegistry.h"
#include "foundation/Logger.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ScriptReports {
public:
    enum class Debugger { NONE, WITHOUT_FRONT_END };

    explicit ScriptReports(Debugger debugger = Debugger::NONE);
    ~ScriptReports();
    ScriptReports(const ScriptReports&) = delete;
    ScriptReports& operator=(const ScriptReports&) = delete;

    // scriptError texts (and any other logger error), in order.
    const std::vector<std::string>& errors() const;
    // Texts that reached the debugger's warning output.
    const std::vector<std::string>& warnings() const;
    // The logger's trace channel: one entry per scriptTrace.
    const std::vector<std::string>& traces() const;
    // Every trace entry joined.
    std::string traceText() const;
    // Fatal-level logger reports (out of memory and the like).
    const std::vector<std::string>& fatals() const;
    void clear();

    // The pages registered with the debugger (empty without one).
    const CDebugPageRegistry& pages() const;
    // The HTML of the page a vesko:// link names; "" when it names none.
    std::string page(const std::string& link) const;

    // The class name the debugger gives for an object handle ("Object" unless set here).
    void setObjectClassName(uint32_t objectHandle, const std::string& name);

private:
    class CaptureLogger;
    class CaptureDebugger;

    std::unique_ptr<CaptureLogger> m_logger;
    std::unique_ptr<CaptureDebugger> m_debugger;
    PLogger* m_previousLogger;
    CVeskoDebugger* m_previousDebugger;
};
