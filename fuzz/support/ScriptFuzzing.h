// What the fuzz targets that run script code share: the quiet logger, and a debugger that ends
// every running thread once an input's instruction budget is spent.
#pragma once

#include <cstdint>

#include "support/QuietLogger.h"
#include "vm/Interpreter.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoThread.h"
#include "vm/debug/VeskoDebugger.h"

// Polled by the debug loop: before every instruction while the debugger needs each one, and once per
// stretch of plain running (a few hundred instructions, or the rest of a slice that ends sooner)
// while it is idle, as here. Once the budget of polls is spent, every running thread dies: at most
// about 25,000 instructions an input, so that an input whose every instruction reports an error
// still takes well under a second under the sanitizers, and one of many short slices as well.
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
