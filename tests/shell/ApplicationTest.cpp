// The application object: reports from other threads wait for the main thread, a quit asked for by
// another thread is handed over instead of run there, trace reports as lines on the debugger's
// console, the message-box hooks, and the exit status after an error.
#include <gtest/gtest.h>

#include <thread>

#include "shell/Application.h"
#include "shell/Engine.h"
#include "support/EngineStubs.h"
#include "support/ScriptWorld.h"
#include "vm/ScriptError.h"

namespace {

// The worker's trace, warning and quit all run off the main thread, so the recording debugger
// stays empty until deliverQueuedReports is called here; its true return shows something was
// delivered, and the queued quit did not end the process on the worker, since the test goes on
// after the join.
TEST(Application, ReportsOfOtherThreadsAreDeliveredOnTheMainThread)
{
    CApplication application;
    RecordingDebugger debugger;
    // vmDebugger is a global, so the previous one is put back at the end for the tests that
    // follow.
    CVeskoDebugger* previous = vmDebugger;
    vmDebugger = &debugger;
    std::thread worker([&application] {
        application.trace("from the worker\n");
        application.warning("worker warning");
        application.quit(0);
    });
    worker.join();
    EXPECT_EQ(debugger.console, "");
    EXPECT_TRUE(debugger.warnings.empty());
    EXPECT_TRUE(application.deliverQueuedReports());
    EXPECT_EQ(debugger.console, "from the worker\n");
    EXPECT_EQ(debugger.warnings, std::vector<std::string> { "worker warning" });
    vmDebugger = previous;
}

TEST(Application, TraceReportsReachTheDebuggersConsoleAsLines)
{
    CApplication application;
    RecordingDebugger debugger;
    CVeskoDebugger* previous = vmDebugger;
    vmDebugger = &debugger;
    application.trace("hello: boot");
    application.trace("%s", "hello: greeting\n");
    // Traced from the expected console: "hello: boot" gains a line break, "hello: greeting\n"
    // already ends in one and gets no second, and an empty trace still adds a bare "\n".
    application.trace("%s", "");
    EXPECT_EQ(debugger.console, "hello: boot\nhello: greeting\n\n");
    vmDebugger = previous;
}

TEST(Application, MessageBoxesPauseInputAndTheFullScreenDisplay)
{
    EngineForTest engine("t");
    installDisplay<RecordingDisplay>();
    CApplication application;
    BoxCapture boxes;
    // messageBox flips the display to the desktop and back around the box and leaves input active
    // afterwards; beforeMessageBox on its own turns input off and returns 1, and only
    // afterMessageBox turns it back on.
    application.messageBox("Info", "%s", "text");
    EXPECT_EQ(neighbourCalls, (std::vector<std::string> { "flipToGdi", "restoreSurfaces" }));
    EXPECT_TRUE(getEngine()->inputActive);
    EXPECT_EQ(application.beforeMessageBox(), 1);
    EXPECT_FALSE(getEngine()->inputActive);
    application.afterMessageBox();
    EXPECT_TRUE(getEngine()->inputActive);
}

TEST(ApplicationDeathTest, AnErrorWithoutADebuggerShowsABoxAndExitsNonZero)
{
    EXPECT_EXIT(
        {
            CApplication* application = new CApplication();
            setLogger(application);
            BoxCapture boxes;
            application->error("%s", "broken");
        },
        testing::ExitedWithCode(1), "");
}

TEST(ApplicationDeathTest, AQuitWithoutErrorsExitsZero)
{
    EXPECT_EXIT(
        {
            CApplication* application = new CApplication();
            setLogger(application);
            application->quit(0);
        },
        testing::ExitedWithCode(0), "");
}

}
