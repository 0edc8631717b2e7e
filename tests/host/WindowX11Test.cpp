// The main window on a real X server (a private Xvfb) driven by xdotool: typed keys and text reach
// the key queue in order with the Windows character codes (text beyond ASCII needs a keymap the
// bare server lacks; its conversion is tested with the character input), clicks and double clicks set the
// latches, the mouse poll reads the pointer, Alt+F4 ends the program, the cursor is placed in
// client coordinates (scaled on the full-screen device), key state follows held keys, the window
// shows what the back buffer presents, and cursor shapes are made and shown over the window only.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "engine/Mouse.h"
#include "foundation/SystemServices.h"
#include "host/Cursors.h"
#include "host/KeyCodes.h"
#include "host/Window.h"
#include "render/DirectDrawDisplay.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "shell/MainWindowListener.h"
#include "support/CommandOutput.h"
#include "support/EngineStubs.h"
#include "support/RecordingLogger.h"
#include "support/XvfbSuite.h"

namespace {

class WindowX11 : public XvfbSuite {
protected:
    void SetUp() override
    {
        XvfbSuite::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(commandOutput("command -v xdotool").empty()) << "xdotool is not installed";
        buildKeyCodeTable();
        ASSERT_TRUE(device.open("x11 test", PixelFormatRgb555, false, 0, 0, 320, 240, false));
        device.setListener(&mainWindowListener());
        setMainWindow(device.window->handle);
        windowId = xWindowId(device.window->handle);
        ASSERT_FALSE(windowId.empty()) << "not an X window";
        // Typed keys go to the window with the input focus, and pointer events to the one under it.
        SDL_Window* const handle = device.window->handle;
        device.setFocus();
        ASSERT_TRUE(pumpUntil([&] { return SDL_GetKeyboardFocus() == handle; })) << "no input focus";
        // Through the screen's corner: each test's window takes the place of the one before, and a
        // synchronous move to where the pointer already is waits for a motion that never comes
        // (xdotool gives up after 15 s).
        xdotool("mousemove 0 0 mousemove --sync --window " + windowId + " 20 20");
        ASSERT_TRUE(pumpUntil([&] { return SDL_GetMouseFocus() == handle; })) << "no pointer";
        engine().keyQueue.clear();
        engine().pressLatch = engine().doubleClickLatch = 0;
    }
    void TearDown() override
    {
        setMainWindow(nullptr);
        getEngine()->closeDisplayDevice();
    }

    CEngine& engine() { return *getEngine(); }
    std::vector<uint8_t> keys() { return std::vector<uint8_t>(engine().keyQueue.begin(), engine().keyQueue.end()); }

    EngineForTest theEngine { "x11" };
    PGdiDisplay& device = installDisplay<PGdiDisplay>();
    std::string windowId;
};

TEST_F(WindowX11, TypedKeysAndTextReachTheQueueInOrder)
{
    xdotool("type --window " + windowId + " --delay 30 'Ab1'");
    xdotool("key --window " + windowId + " --delay 30 Return BackSpace Tab Escape ctrl+a Left F12 F4");
    const std::vector<uint8_t> expected = { 'A', 'b', '1', 13, 8, 9, 27, 1, 204, 221 };
    pumpUntil([&] { return keys().size() >= expected.size(); });
    EXPECT_EQ(keys(), expected);
    EXPECT_TRUE(engine().running) << "F4 without Alt does nothing";
}

// Records the quits a key asks for instead of ending the test program.
class QuitRecorder final : public RecordingLogger {
public:
    void quit(int exitCode) override { quits.push_back(exitCode); }
    std::vector<int> quits;
};

TEST_F(WindowX11, AltF4EndsTheProgramAndF4AloneDoesNot)
{
    QuitRecorder logger;
    xdotool("key --window " + windowId + " F4 F5");
    ASSERT_TRUE(pumpUntil([&] { return keys() == std::vector<uint8_t> { 214 }; }));
    EXPECT_TRUE(logger.quits.empty());
    EXPECT_TRUE(engine().running);

    // Alt is read as it is when F4 comes in, so it is held as a hand holds it.
    xdotool("keydown --window " + windowId + " alt");
    ASSERT_TRUE(pumpUntil([] { return isVirtualKeyDown(VK_MENU); }));
    xdotool("key --window " + windowId + " F4");
    EXPECT_TRUE(pumpUntil([&] { return !logger.quits.empty(); }));
    xdotool("keyup --window " + windowId + " alt");
    EXPECT_EQ(logger.quits, std::vector<int> { 0 });
    EXPECT_FALSE(engine().running);
    EXPECT_EQ(keys(), std::vector<uint8_t> { 214 }) << "Alt+F4 queues no key";
}

// The pointer's place on the X screen.
std::pair<int, int> pointerOnScreen()
{
    const std::string place = commandOutput("xdotool getmouselocation --shell 2>/dev/null");
    const size_t x = place.find("X="), y = place.find("Y=");
    if (x == std::string::npos || y == std::string::npos)
        return { -1, -1 };
    return { std::stoi(place.substr(x + 2)), std::stoi(place.substr(y + 2)) };
}

TEST_F(WindowX11, SetCursorPosPlacesThePointerInClientCoordinates)
{
    int left = 0, top = 0;
    SDL_GetWindowPosition(device.window->handle, &left, &top);
    for (const std::pair<int, int>& place : { std::pair { 50, 60 }, { 0, 0 }, { 319, 239 } }) {
        setCursorPos(place.first, place.second);
        const std::pair<int, int> expected { left + place.first, top + place.second };
        EXPECT_TRUE(pumpUntil([&] { return pointerOnScreen() == expected; }))
            << place.first << ", " << place.second << " went to " << pointerOnScreen().first << ", "
            << pointerOnScreen().second;
        pollMouse(engine());
        EXPECT_EQ(engine().mouseX, place.first);
        EXPECT_EQ(engine().mouseY, place.second);
    }
}

// The full-screen device shows its 400 × 240 screen scaled into the 1024 × 768 X screen: 2.56
// times, centred with 77 rows above and below. The pointer goes to the middle of the screen pixel,
// so that the next mouse poll reads back the place that was set.
TEST_F(WindowX11, SetCursorPosScalesToTheFullScreenWindow)
{
    PDirectDrawDisplay& full = installDisplay<PDirectDrawDisplay>(); // closes the test's window
    ASSERT_TRUE(full.open("x11 full screen", 400, 240, PixelFormatRgb555));
    ASSERT_TRUE(pumpUntil([&] {
        int width = 0, height = 0;
        SDL_GetWindowSize(full.window->handle, &width, &height);
        return width == 1024 && height == 768;
    })) << "the full-screen window does not cover the X screen";
    struct Case {
        int x, y; // script coordinates
        int screenX, screenY;
    };
    const Case cases[] = { { 200, 120, 513, 385 }, { 0, 0, 1, 78 }, { 399, 239, 1022, 689 }, { 10, 5, 26, 91 } };
    for (const Case& c : cases) {
        setCursorPos(c.x, c.y);
        EXPECT_TRUE(pumpUntil([&] {
            return pointerOnScreen() == std::pair { c.screenX, c.screenY };
        })) << c.x
            << ", " << c.y << " went to " << pointerOnScreen().first << ", " << pointerOnScreen().second;
        pollMouse(engine());
        EXPECT_EQ(engine().mouseX, c.x);
        EXPECT_EQ(engine().mouseY, c.y);
    }
}

TEST_F(WindowX11, ClicksAndDoubleClicksSetTheLatches)
{
    xdotool("mousemove --sync --window " + windowId + " 50 60 click 1");
    ASSERT_TRUE(pumpUntil([&] { return engine().pressLatch == 1; }));
    pollMouse(engine());
    EXPECT_TRUE(engine().leftClick);
    EXPECT_FALSE(engine().leftDoubleClick);
    EXPECT_EQ(engine().mouseX, 50);
    EXPECT_EQ(engine().mouseY, 60);
    pollMouse(engine());
    EXPECT_FALSE(engine().leftClick) << "a click is reported by one poll only";

    xdotool("click --repeat 2 --delay 60 1");
    ASSERT_TRUE(pumpUntil([&] { return engine().doubleClickLatch == 1; }));
    EXPECT_EQ(engine().pressLatch, 1) << "the first click of the pair presses";
    pollMouse(engine());
    EXPECT_TRUE(engine().leftClick);
    EXPECT_TRUE(engine().leftDoubleClick);

    pumpUntil([] { return false; }, 600); // past the double-click time
    xdotool("click 3");
    ASSERT_TRUE(pumpUntil([&] { return engine().pressLatch == 2; }));
    pollMouse(engine());
    EXPECT_TRUE(engine().rightClick);
}

TEST_F(WindowX11, KeyStateFollowsHeldKeys)
{
    xdotool("keydown --window " + windowId + " a");
    EXPECT_TRUE(pumpUntil([] { return isKeyDown('a') && isKeyDown('A'); }));
    xdotool("keyup --window " + windowId + " a");
    EXPECT_TRUE(pumpUntil([] { return !isKeyDown('a'); }));
    xdotool("keydown --window " + windowId + " Left");
    EXPECT_TRUE(pumpUntil([] { return isKeyDown(204); }));
    xdotool("keyup --window " + windowId + " Left");
}

TEST_F(WindowX11, TheWindowShowsWhatThePresentsCopied)
{
    PDisplayBuffer* buffer = device.displayBuffer();
    buffer->fill(0xFF0000);
    buffer->present(0, 0, RECT { 0, 0, 320, 240 }, 0);
    device.drawLine(0, 100, 319, 100, 0x00FF00);
    std::string red, green;
    EXPECT_TRUE(pumpUntil([&] {
        red = commandOutput("import -window " + windowId + " -depth 8 -crop 1x1+10+10 txt:- 2>/dev/null");
        green = commandOutput("import -window " + windowId + " -depth 8 -crop 1x1+160+100 txt:- 2>/dev/null");
        return red.find("#FF0000") != std::string::npos && green.find("#00FF00") != std::string::npos;
    })) << red
        << green;
}

TEST_F(WindowX11, CursorShapes)
{
    SDL_Cursor* arrow = standardCursor(9);
    ASSERT_NE(arrow, nullptr) << "any other number is the arrow";
    for (int kind = 1; kind <= 5; ++kind) {
        SDL_Cursor* cursor = standardCursor(kind);
        EXPECT_NE(cursor, nullptr) << kind;
        destroyCursor(cursor);
    }
    unsigned char andMask[128];
    unsigned char xorMask[128] = {};
    std::fill(std::begin(andMask), std::end(andMask), 0xFF);
    andMask[0] = 0x00;
    SDL_Cursor* made = Createcursor(andMask, xorMask, 3, 4);
    ASSERT_NE(made, nullptr);
    setCurrentCursor(made);
    xdotool("mousemove --sync --window " + windowId + " 30 30");
    EXPECT_TRUE(pumpUntil([&] { return SDL_GetCursor() == made; }));
    // Leaving the window puts the arrow back; coming in again shows the script's cursor.
    xdotool("mousemove 1000 700");
    EXPECT_TRUE(pumpUntil([] { return SDL_GetCursor() == SDL_GetDefaultCursor(); }));
    xdotool("mousemove --window " + windowId + " 40 40");
    EXPECT_TRUE(pumpUntil([&] { return SDL_GetCursor() == made; }));
    destroyCursor(made);
    EXPECT_EQ(currentCursor(), nullptr);
    destroyCursor(arrow);
}

}
