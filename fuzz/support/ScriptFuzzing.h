// What the fuzz targets that run script code share: a logger that drops every report (counting
// the errors), and a debugger that ends every running thread once an input's instruction budget
// is spent.
#pragma once

#include <cstdint>

#include "debugger/VeskoDebugger.h"
#include "foundation/Logger.h"
#include "vm/Interpreter.h"
#include "vm/VeskoMethod.h"
#include "vm/VeskoThread.h"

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

// Polled before every instruction of the debug loop: once the budget is spent, every running
// thread dies.
class BudgetDebugger final : public CVeskoDebugger {
public:
    const char* objectClassName(uint32_t) override { return "Object"; }
    const char* stringText(uint32_t) override { return nullptr; }
    void error(const char*, ...) override { }
    void warning(const char*, ...) override { }
    void print(const char*, ...) override { }
    int poll() override
    {
        if (++spent > 20000 && vmCurrentMethod && vmCurrentMethod->thread)
            vmCurrentMethod->thread->state = THREAD_DEAD;
        return 0;
    }
    int spent = 0;
};
