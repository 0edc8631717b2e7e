// The suite-wide X server of XvfbSuite.
#include "support/XvfbSuite.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/SystemServices.h"
#include "support/CommandOutput.h"
#include "support/XvfbServer.h"

// Last: X11's headers define names (None) that the engine's headers use.
#include <SDL.h>
#include <SDL_syswm.h>

namespace {

// Shared by every test of the suite between SetUpTestSuite and TearDownTestSuite; null outside
// them.
XvfbServer* server = nullptr;

}

void XvfbSuite::SetUpTestSuite()
{
    // The server object is kept even when start fails, so each test's SetUp can report error().
    // SDL switches to x11 only on success.
    server = new XvfbServer();
    if (server->start())
        setenv("SDL_VIDEODRIVER", "x11", 1);
}

void XvfbSuite::TearDownTestSuite()
{
    delete server;
    server = nullptr;
    // Back on the dummy driver whatever the variable held before the suite.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
}

void XvfbSuite::SetUp()
{
    ASSERT_NE(server, nullptr);
    ASSERT_FALSE(server->display().empty()) << server->error();
}

void XvfbSuite::pumpFor(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        pumpMessages();
        // Pumps for the whole time given, with 5 ms sleeps between rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool XvfbSuite::pumpUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        pumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // done() is asked once more after the deadline, so a condition met during the last sleep still
    // counts.
    return done();
}

std::string XvfbSuite::xWindowId(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return "";
    return std::to_string(info.info.x11.window);
}

std::string XvfbSuite::xdotool(const std::string& arguments)
{
    // 2>&1 puts xdotool's errors in the returned text.
    return commandOutput("xdotool " + arguments + " 2>&1");
}
