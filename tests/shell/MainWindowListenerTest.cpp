// The main window's listener on a real (dummy-driver) window: keys into the queue, clicks into the
// latches that one mouse poll reports, activation into pause and the sound device, the break key,
// closing, repainting, the modal wait, and the cursor services.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "debugger/EngineDebugger.h"
#include "engine/ModalWaitLoop.h"
#include "engine/Mouse.h"
#include "foundation/PeluPrefs.h"
#include "host/Cursors.h"
#include "host/KeyCodes.h"
#include "host/Window.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "shell/MainWindowListener.h"
#include "support/EngineStubs.h"
#include "support/RecordingLogger.h"
#include "support/StubSoundManager.h"
#include "vm/ScriptError.h"

namespace {

// Records, in call order, each of the three sound-device calls made by the listener or the modal
// wait, so a test compares the whole sequence as one vector of strings.
class CountingSound final : public StubSoundManager {
public:
    void releaseDevice() override { calls.push_back("release"); }
    void reacquireDevice() override { calls.push_back("reacquire"); }
    void stopForExit() override { calls.push_back("stop for exit"); }
    std::vector<std::string> calls;
};

// Keeps each exit code passed to quit and does not pass it on to RecordingLogger, so a close can
// be checked while the test keeps running.
class QuitRecordingLogger : public RecordingLogger {
public:
    void quit(int exitCode) override { quits.push_back(exitCode); }
    std::vector<int> quits;
};

// Members are built in the order declared, so the logger and the engine exist before the display
// is installed and the listener is fetched; each test gets its own set.
class MainWindowListenerTest : public testing::Test {
protected:
    // Opens a 64 x 48 windowed display and hands its events to the listener; the engine's sound
    // manager is pointed at this fixture's CountingSound, so every test starts with an empty call
    // list.
    void SetUp() override
    {
        ASSERT_TRUE(device.open("listener", PixelFormatRgb555, false, 0, 0, 64, 48, false));
        device.setListener(&listener);
        getEngine()->soundManager = &sound;
    }
    // The global vmDebugger is cleared before the engine's debugger is destroyed, so it never
    // points at a freed CEngineDebugger after a test that set both.
    void TearDown() override
    {
        vmDebugger = nullptr;
        getEngine()->debugger.reset();
    }
    // Pops until hasKey is false and returns the codes in queue order, leaving the queue empty.
    std::vector<uint8_t> drainKeys()
    {
        std::vector<uint8_t> keys;
        while (getEngine()->hasKey())
            keys.push_back(getEngine()->popKey());
        return keys;
    }

    QuitRecordingLogger logger;
    EngineForTest engine { "listener" };
    PGdiDisplay& device = installDisplay<PGdiDisplay>();
    CountingSound sound;
    CMainWindowListener& listener = mainWindowListener();
};

TEST_F(MainWindowListenerTest, KeysAndCharactersReachTheQueue)
{
    // Expected queue, traced: VK_LEFT becomes 204; the key-down of 'A' adds nothing and its
    // character 'a' is queued; key 0x7B becomes 221; character 0x1E9 keeps only its low byte 0xE9.
    listener.onKeyDown(&device, VK_LEFT);
    listener.onKeyDown(&device, 'A');
    listener.onChar(&device, 'a');
    listener.onKeyDown(&device, 0x7B);
    listener.onChar(&device, 0x1E9);
    listener.onKeyDown(&device, VK_F4); // Alt is up: nothing
    EXPECT_EQ(drainKeys(), (std::vector<uint8_t> { 204, 'a', 221, 0xE9 }));
    EXPECT_TRUE(logger.quits.empty());
    EXPECT_TRUE(getEngine()->running);
    EXPECT_EQ(getEngine()->popKey(), 0) << "an empty queue gives 0";
}

TEST_F(MainWindowListenerTest, EachClickIsSeenByOnePoll)
{
    CEngine& e = *getEngine();
    listener.onLeftButtonDown(&device, 3, 4);
    listener.onLeftDoubleClick(&device, 3, 4);
    // The first poll reports both left latches and clears them; the second poll, with no event
    // between, sees neither.
    pollMouse(e);
    EXPECT_TRUE(e.leftClick);
    EXPECT_TRUE(e.leftDoubleClick);
    EXPECT_FALSE(e.rightClick);
    pollMouse(e);
    EXPECT_FALSE(e.leftClick);
    EXPECT_FALSE(e.leftDoubleClick);
    listener.onRightButtonDown(&device, 0, 0);
    listener.onRightDoubleClick(&device, 0, 0);
    // Right-button latches are kept apart from the left ones, so leftClick stays false here.
    pollMouse(e);
    EXPECT_TRUE(e.rightClick);
    EXPECT_TRUE(e.rightDoubleClick);
    EXPECT_FALSE(e.leftClick);
}

TEST_F(MainWindowListenerTest, DeactivationPausesOnlyWithoutADebugger)
{
    CEngine& e = *getEngine();
    // Without a debugger, deactivation pauses and releases the sound device, and activation
    // resumes and reacquires it, in that order.
    listener.onActivate(&device, false);
    EXPECT_TRUE(e.paused);
    listener.onActivate(&device, true);
    EXPECT_FALSE(e.paused);
    EXPECT_EQ(sound.calls, (std::vector<std::string> { "release", "reacquire" }));

    // With a debugger set both in the engine and in vmDebugger, deactivation neither pauses nor
    // touches the sound device.
    e.debugger = std::make_unique<CEngineDebugger>();
    vmDebugger = e.debugger.get();
    sound.calls.clear();
    listener.onActivate(&device, false);
    EXPECT_FALSE(e.paused);
    EXPECT_TRUE(sound.calls.empty());

    e.modalActive = true;
    listener.onActivate(&device, true);
    EXPECT_TRUE(sound.calls.empty()) << "the modal wait gives the device back itself";
    e.modalActive = false;
}

TEST_F(MainWindowListenerTest, BreakKeyStepsWhenPausedAndBreaksOtherwise)
{
    CEngine& e = *getEngine();
    listener.onKeyDown(&device, VK_TAB); // no debugger: nothing
    EXPECT_FALSE(e.hasKey());
    // Both VK_TAB and VK_OEM_3 act as the break key once a debugger exists: while running it sets
    // breakRequest, and while paused it switches the state to DEBUG_STEP instead; in neither case
    // is a key queued.
    e.debugger = std::make_unique<CEngineDebugger>();
    listener.onKeyDown(&device, VK_TAB);
    EXPECT_TRUE(e.debugger->breakRequest);
    e.debugger->breakRequest = false;
    e.debugger->state = DEBUG_PAUSED;
    listener.onKeyDown(&device, VK_OEM_3);
    EXPECT_FALSE(e.debugger->breakRequest);
    EXPECT_EQ(e.debugger->state, uint32_t(DEBUG_STEP));
    EXPECT_FALSE(e.hasKey());
}

TEST_F(MainWindowListenerTest, CloseQuitsAndPaintPresentsTheBackBuffer)
{
    // One close calls quit once, with exit code 0.
    listener.onClose(&device);
    EXPECT_EQ(logger.quits, std::vector<int> { 0 });

    // The back buffer is white; a paint with left equal to right copies nothing, and a 10..20
    // rectangle copies columns and rows 10 to 19 only, so its right and bottom edges are exclusive
    // and (20, 20) stays 0.
    device.displayBuffer()->fill(0xFFFFFF);
    const RECT empty { 10, 10, 10, 20 };
    listener.onPaint(&device, &empty);
    EXPECT_EQ(device.window->dc->pixelAt(10, 10), 0u);
    const RECT damaged { 10, 10, 20, 20 };
    listener.onPaint(&device, &damaged);
    EXPECT_EQ(device.window->dc->pixelAt(10, 10), 0xFFFFFFu);
    EXPECT_EQ(device.window->dc->pixelAt(19, 19), 0xFFFFFFu);
    EXPECT_EQ(device.window->dc->pixelAt(20, 20), 0u);
}

TEST_F(MainWindowListenerTest, ModalWaitEndsAtAQueuedKeyAndKeepsIt)
{
    // A key queued before the wait ends it at once and stays queued; the wait releases and
    // reacquires the sound device once and clears modalActive on leaving.
    getEngine()->pushKey('q');
    modalWaitLoop();
    EXPECT_EQ(drainKeys(), std::vector<uint8_t> { 'q' });
    EXPECT_EQ(sound.calls, (std::vector<std::string> { "release", "reacquire" }));
    EXPECT_FALSE(getEngine()->modalActive);

    // A click latched before the wait ends it too.
    listener.onRightButtonDown(&device, 1, 1);
    modalWaitLoop();
    EXPECT_TRUE(getEngine()->rightClick);
}

// Cursor shapes need a real display; the X11 tests make them.
TEST_F(MainWindowListenerTest, CursorShowCount)
{
    // Traced: with a count of 1 before, hiding leaves 0 and the cursor stays enabled; with 0
    // before, hiding leaves -1 and it is disabled. Showing again restores the count.
    const int before = cursorShowCount();
    hideCursor();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), before - 1 >= 0 ? SDL_ENABLE : SDL_DISABLE);
    showCursor();
    EXPECT_EQ(cursorShowCount(), before);
}

TEST_F(MainWindowListenerTest, RefusedCursorLeavesItsErrorInTheSettings)
{
    // Both calls are refused, and the refusal is stored under Error/Createcursor, readable through
    // the config chain; the chain is replaced at the end so it no longer holds a pointer to prefs
    // once prefs leaves scope.
    const std::string file = (std::filesystem::temp_directory_path() / "cursor-errors.ini").string();
    CPeluPrefs prefs;
    prefs.open(file.c_str());
    getEngine()->config.addProvider(&prefs);
    EXPECT_EQ(Createcursor(nullptr, nullptr, 0, 0), nullptr);
    unsigned char mask[128] = {};
    EXPECT_EQ(Createcursor(mask, mask, 32, 0), nullptr);
    EXPECT_EQ(getEngine()->config.getInt("Error", "Createcursor", 0), 87);
    getEngine()->config = CConfigChain();
}

}
