// What the fuzz targets that run script code share: a logger that drops every report (counting
// the errors), and a debugger that ends every running thread once an input's instruction budget
// is spent.
#pragma once

#include <cstdint>

#include "foundation/Logger.h"
#include "vm/Interpreter.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoThread.h"
#include "vm/debug/VeskoDebugger.h"

class QuietLogger final : public PLogger {
public:
    int errors = 0;

private:
    void onFatal(int, const char*) override { }
    void onError(int, const char*) override { ++errors; }
    void onWarning(int, const char*) override { }
    void onTrace(const char*) override { }
    void quit(int) override { }
};

// Polled by the debug loop: before every instruction while the debugger needs each one, and once per
// stretch of plain running (a few hundred instructions) while it is idle, as here. Once the budget of
// polls is spent, every running thread dies: about 25,000 instructions an input, so that an input
// whose every instruction reports an error still takes well under a second under the sanitizers.
class BudgetDebugger final : public CVeskoDebugger {
public:
    const char* objectClassName(uint32_t) override { return "Object"; }
    const char* stringText(uint32_t) override { return nullptr; }
    void error(const char*, ...) override { }
    void warning(const char*, ...) override { }
    void print(const char*, ...) override { }
    int poll() override
    {
        if (++spent > POLL_BUDGET && vmCurrentMethod && vmCurrentMethod->thread)
            vmCurrentMethod->thread->state = THREAD_DEAD;
        return 0;
    }
    static constexpr int POLL_BUDGET = 100;
    int spent = 0;
};
