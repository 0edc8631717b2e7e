// What every fuzz target installs first: a logger that drops every report (counting the errors)
// and answers every message box with its default button unseen, so that a run of millions of
// inputs writes nothing but libFuzzer's own lines.
#pragma once

#include "foundation/Logger.h"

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

// The process's quiet logger, installed with the silent message boxes; idempotent.
inline QuietLogger& keepLoggerQuiet()
{
    static QuietLogger logger;
    setLogger(&logger);
    setMessageBoxPresenter([](const MessageBoxRequest& box) { return defaultAnswerOf(box.request); });
    return logger;
}
