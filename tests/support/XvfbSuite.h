// A test suite on a private X server: the suite's first test starts Xvfb and points SDL's video at
// it, its last one stops the server and puts SDL back on the dummy driver. Each test fails at once
// when the server could not be started (with the reason). The helpers pump the engine's messages
// while waiting, as the message loop would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/OwnedChild.h"

struct SDL_Window;

class XvfbSuite : public testing::Test {
protected:
    static constexpr int kPatienceMs = int(std::chrono::milliseconds(kPeerPatience).count());

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Pumps the engine's messages for the time given.
    static void pumpFor(int milliseconds);
    // Pumps until done() holds, at most the time given (by default the patience a real peer is
    // given); done()'s last answer.
    static bool pumpUntil(const std::function<bool()>& done, int milliseconds = kPatienceMs);
    // The X window id of an SDL window, in decimal as xdotool and xprop take it; "" when SDL does
    // not say (a window of another video driver).
    static std::string xWindowId(SDL_Window* window);
    // Runs xdotool with the arguments; what it wrote, errors included.
    static std::string xdotool(const std::string& arguments);
};
