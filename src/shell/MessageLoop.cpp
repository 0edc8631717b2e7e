// The message loop: pump, tick, sleep for what is left of the frame.
#include "shell/StartUp.h"

#include <chrono>
#include <thread>

#include "foundation/SystemServices.h"
#include "shell/Application.h"
#include "shell/Engine.h"
#include "shell/QuitSignal.h"

namespace {

// Without a frame rate the loop still gives the processor up between frames.
constexpr int kIdleSleepMs = 1;

void sleepFor(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}

void runMessageLoop(CApplication& application)
{
    CEngine* engine = getEngine();
    while (engine && engine->running) {
        const bool quitMessage = !pumpMessages();
        const bool quitAsked = application.deliverQueuedReports();
        if (quitMessage || quitAsked || quitSignalled()) {
            engine->running = false;
            application.quit(0);
            return;
        }
        if (engine->paused) {
            sleepFor(kIdleSleepMs);
            continue;
        }
        const int left = engine->tick();
        if (left > 0)
            sleepFor(left);
        else if (engine->framePeriod == 0)
            sleepFor(kIdleSleepMs);
    }
}
