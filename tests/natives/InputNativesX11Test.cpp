// The Input natives on a real window (a private Xvfb, no window manager), driven from outside with
// xdotool: clicks, double clicks and key presses reach the input callbacks through the engine's
// tick in the order the callbacks were registered (newest first) with their arguments, consumed
// events going no further; a click the message pump received is offered in the very next tick;
// pointer moves show in the mouse natives; setMousePos against xdotool's pointer location; and a
// cursor made from a bitmap read back from the X server with XFixesGetCursorImage (screenshots
// never hold the pointer).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "assets/Image.h"
#include "engine/IdTables.h"
#include "foundation/SystemServices.h"
#include "shell/Engine.h"
#include "support/CommandOutput.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWindowSuite.h"
#include "support/TestNatives.h"

// Last: X11's headers define names (None) that the engine's headers use.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

using Ints = std::vector<int32_t>;

const std::string kHandlers = ".class Handlers\n"
                              ".method clickA(II)I\n.locals INT32 INT32\n.args 2\n  push_int32 1\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  push_local 2\n  syscall 990001\n  push_int32 1\n  return\n"
                              ".method clickB(II)I\n.locals INT32 INT32\n.args 2\n  push_int32 2\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  push_local 2\n  syscall 990001\n  push_int32 0\n  return\n"
                              ".method right(II)V\n.locals INT32 INT32\n.args 2\n  push_int32 3\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  push_local 2\n  syscall 990001\n  return\n"
                              ".method double(II)V\n.locals INT32 INT32\n.args 2\n  push_int32 4\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  push_local 2\n  syscall 990001\n  return\n"
                              ".method key(I)V\n.locals INT32\n.args 1\n  push_int32 5\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  return\n";

class InputNativesX11 : public NativesWindowSuite {
protected:
    InputNativesX11() : NativesWindowSuite("x11input") { }

    void SetUp() override
    {
        NativesWindowSuite::SetUp();
        if (HasFatalFailure())
            return;
        runner = std::make_unique<MethodRunner>();
        registerTestNatives();
        handlers = uint32_t(runner->world.load(kHandlers, "Handlers"));
        recordedValues.clear();
    }
    void TearDown() override
    {
        runner.reset();
        NativesWindowSuite::TearDown();
    }

    // Pumps and ticks until done() holds (at most five seconds).
    bool tickUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            pumpMessages();
            world->engine().tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
    int32_t add(int32_t event, const char* method)
    {
        return callForInt(40017, { intArg(event), objectArg(handlers), textArg(method) });
    }

    std::unique_ptr<MethodRunner> runner;
    uint32_t handlers = 0;
};

TEST_F(InputNativesX11, ClicksDoubleClicksAndKeysReachTheCallbacksNewestFirst)
{
    add(10001, "clickA(II)I");
    add(10001, "clickB(II)I"); // newest: offered first, passes it on
    add(10002, "right(II)V");
    add(10005, "double(II)V");
    add(10000, "key(I)V");

    xdotool("mousemove --window " + windowId + " 20 30 click 1");
    ASSERT_TRUE(tickUntil([] { return recordedValues.size() >= 6; }));
    EXPECT_EQ(recordedInts(), (Ints { 2, 20, 30, 1, 20, 30 }));
    EXPECT_EQ(callForInt(40012, {}), 0); // consumed: the latch was cleared

    recordedValues.clear();
    xdotool("mousemove --window " + windowId + " 50 60 click 3");
    ASSERT_TRUE(tickUntil([] { return recordedValues.size() >= 3; }));
    EXPECT_EQ(recordedInts(), (Ints { 3, 50, 60 }));

    // A double click: its first press is a click, its second a double click.
    recordedValues.clear();
    xdotool("mousemove --window " + windowId + " 70 40 click --repeat 2 --delay 60 1");
    ASSERT_TRUE(tickUntil([] {
        const Ints values = recordedInts();
        return std::find(values.begin(), values.end(), 4) != values.end();
    }));
    const Ints values = recordedInts();
    const auto doubled = std::find(values.begin(), values.end(), 4);
    EXPECT_EQ(Ints(doubled, doubled + 3), (Ints { 4, 70, 40 }));
    EXPECT_EQ(Ints(values.begin(), values.begin() + 6), (Ints { 2, 70, 40, 1, 70, 40 }));

    // Keys typed together, characters and keys without one (Page Up is engine code 200), reach the
    // callback one per tick in the order they were pressed.
    recordedValues.clear();
    xdotool("windowfocus " + windowId);
    pumpFor(100);
    xdotool("key --window " + windowId + " a Prior b Next");
    ASSERT_TRUE(pumpUntil([&] { return world->engine().keyQueue.size() >= 4; })) << "all four queued before a tick";
    ASSERT_TRUE(tickUntil([] { return recordedValues.size() >= 8; }));
    EXPECT_EQ(recordedInts(), (Ints { 5, 'a', 5, 200, 5, 'b', 5, 201 }));
    EXPECT_TRUE(runner->world.errors().empty());
}

// A quick second press of the right button is a double click and nothing else: the right-click
// callback sees the first press only, the double-click callback the second.
TEST_F(InputNativesX11, TheSecondPressOfADoubleClickIsOnlyADoubleClick)
{
    add(10002, "right(II)V");
    add(10006, "double(II)V");
    xdotool("mousemove --window " + windowId + " 30 20 click --repeat 2 --delay 150 3");
    // A click of the second press would be offered in the tick that offers the double click, before it.
    ASSERT_TRUE(tickUntil([] {
        const Ints values = recordedInts();
        return std::find(values.begin(), values.end(), 4) != values.end();
    }));
    EXPECT_EQ(recordedInts(), (Ints { 3, 30, 20, 4, 30, 20 }));
}

// Input:isKeyDown reads the keys as the frame's event pump left them: a key pressed on the server
// reads 0 until the engine pumps its messages, then 1 until it is let go and pumped again. Codes
// 219 to 222 read [ \ ] and ', letters either case, Page Up both its engine code and its own; 1 and
// 2 the left and right buttons. The function keys' codes 210 to 218 read none of them.
TEST_F(InputNativesX11, IsKeyDownReadsTheKeysAsTheFramesEventPumpLeftThem)
{
    xdotool("windowfocus " + windowId);
    pumpFor(100);
    auto isKeyDown = [](int32_t code) { return callForInt(40007, { intArg(code) }); };
    const std::string on = " --window " + windowId + " ";
    // xdotool's words that press and let go, and the codes that read the key.
    struct Held {
        std::string press, release;
        std::vector<int32_t> codes;
    };
    const Held held[] = {
        { "keydown" + on + "bracketleft", "keyup" + on + "bracketleft", { 219 } },
        { "keydown" + on + "backslash", "keyup" + on + "backslash", { 220 } },
        { "keydown" + on + "bracketright", "keyup" + on + "bracketright", { 221 } },
        { "keydown" + on + "apostrophe", "keyup" + on + "apostrophe", { 222 } },
        { "keydown" + on + "q", "keyup" + on + "q", { 'q', 'Q' } },
        { "keydown" + on + "Prior", "keyup" + on + "Prior", { 200, 0x21 } },
        { "mousemove" + on + "20 20 mousedown 1", "mouseup 1", { 1 } },
        { "mousemove" + on + "20 20 mousedown 3", "mouseup 3", { 2 } },
    };
    for (const Held& h : held) {
        SCOPED_TRACE(h.press);
        xdotool(h.press);
        for (int32_t code : h.codes)
            EXPECT_EQ(isKeyDown(code), 0) << code << " before the pump";
        EXPECT_TRUE(pumpUntil([&] { return isKeyDown(h.codes[0]) == 1; }));
        for (int32_t code : h.codes)
            EXPECT_EQ(isKeyDown(code), 1) << code;
        for (int32_t code = 210; code <= 218; ++code)
            EXPECT_EQ(isKeyDown(code), 0) << code;
        xdotool(h.release);
        EXPECT_EQ(isKeyDown(h.codes[0]), 1) << "until the next pump";
        EXPECT_TRUE(pumpUntil([&] { return isKeyDown(h.codes[0]) == 0; }));
    }
    EXPECT_TRUE(world->reports.errors().empty());
}

// The press reaches the engine through the message pump; the next tick polls the mouse and then
// offers the click: it is seen in exactly that tick.
TEST_F(InputNativesX11, AClickThePumpReceivedIsOfferedInTheNextTick)
{
    add(10001, "clickA(II)I");
    CEngine& engine = world->engine();
    xdotool("mousemove --window " + windowId + " 11 12 click 1");
    for (int i = 0; i < 500 && engine.pressLatch == 0; ++i) {
        pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(engine.pressLatch, 1);
    EXPECT_TRUE(recordedValues.empty());
    const int32_t before = engine.frameCounter;
    engine.tick();
    EXPECT_EQ(engine.frameCounter, before + 1);
    EXPECT_EQ(recordedInts(), (Ints { 1, 11, 12 }));
}

TEST_F(InputNativesX11, PointerPositionBothWays)
{
    xdotool("mousemove --window " + windowId + " 25 35");
    EXPECT_TRUE(tickUntil([] { return callForInt(40008, {}) == 25 && callForInt(40009, {}) == 35; }))
        << callForInt(40008, {}) << "," << callForInt(40009, {});

    callNative(40022, intArgs({ 50, 60 }));
    pumpFor(100);
    // The window's client area starts at (40, 30) on the screen.
    EXPECT_EQ(xdotool("getmouselocation --shell").substr(0, 10), "X=90\nY=90\n");
    EXPECT_TRUE(tickUntil([] { return callForInt(40008, {}) == 50 && callForInt(40009, {}) == 60; }));
}

// An 8-bit bitmap whose pixels are palette indexes 0 (transparent), 1 (black) and 5 (white); the
// cursor the X server shows over the window has exactly those pixels.
TEST_F(InputNativesX11, ACursorMadeFromABitmap)
{
    auto* bitmap = new CImage();
    ASSERT_TRUE(bitmap->create(40, 20, PixelFormatIndexed8, 0));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            bitmap->buffer.pixels[y * bitmap->buffer.pitch + x] = uint8_t(x < 8 ? 0 : x < 16 ? 1 : 5);
    const uint32_t id = 10000777;
    bitmap->handle = id;
    addBitmap(id, bitmap);
    const int32_t cursor = callForInt(40001, intArgs({ int32_t(id), 3, 4 }));
    ASSERT_NE(cursor, 0);
    callNative(40003, intArgs({ cursor }));
    xdotool("mousemove --window " + windowId + " 30 30");
    pumpFor(200);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 32);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->xhot, 3);
    EXPECT_EQ(image->yhot, 4);
    std::string wrong;
    for (int y = 0; y < 32 && wrong.empty(); ++y) {
        for (int x = 0; x < 32 && wrong.empty(); ++x) {
            const uint32_t argb = uint32_t(image->pixels[y * image->width + x]);
            // Rows past the bitmap and columns 0-7 are transparent, 8-15 black, 16-31 white.
            const uint32_t expected = y >= 20 || x < 8 ? 0x00000000u : x < 16 ? 0xFF000000u : 0xFFFFFFFFu;
            if (argb != expected)
                wrong = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") = " + std::to_string(argb);
        }
    }
    EXPECT_EQ(wrong, "");
    XFree(image);
    XCloseDisplay(display);

    // A hot spot outside the cursor's 32 x 32 pixels makes none.
    for (const auto& [x, y] : { std::pair { 32, 0 }, std::pair { 0, 32 }, std::pair { -1, 0 } })
        EXPECT_EQ(callForInt(40001, intArgs({ int32_t(id), x, y })), 0) << x << "," << y;

    callNative(40002, intArgs({ cursor }));
    callNative(40002, intArgs({ cursor })); // destroyed already: nothing
    EXPECT_EQ(callForInt(40001, intArgs({ 12345, 0, 0 })), 0); // no such bitmap
    const int32_t standard = callForInt(40019, intArgs({ 4 }));
    EXPECT_NE(standard, 0);
    callNative(40003, intArgs({ standard }));
    callNative(40002, intArgs({ standard }));
    EXPECT_TRUE(world->reports.errors().empty());
}

}
