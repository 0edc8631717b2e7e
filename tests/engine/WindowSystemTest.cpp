// The window system's start on the dummy video driver: which device the switches, the caller and
// the [Video] settings choose, the reports of devices and windows that cannot be had, the sound
// probe, and the screen layers that CEngine::resizeVideo builds and rebuilds.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "engine/WindowSystem.h"
#include "foundation/PeluPrefs.h"
#include "host/EngineServices.h"
#include "host/Window.h"
#include "render/DisplayDevice.h"
#include "render/Sprite.h"
#include "shell/Engine.h"
#include "shell/MainWindowListener.h"
#include "shell/StartUp.h"
#include "sound/MilesSoundManager.h"
#include "sound/SoundDriver.h"
#include "support/EngineStubs.h"
#include "support/RecordingLogger.h"

namespace {

class QuitRecordingLogger : public RecordingLogger {
public:
    // quit is recorded instead of ending the process, so a test can check its exit code.
    void quit(int exitCode) override { quits.push_back(exitCode); }
    // A negative code matches any code. Level and text must match exactly.
    bool has(const std::string& level, int code, const std::string& text) const
    {
        return std::any_of(reports.begin(), reports.end(),
            [&](const Report& r) { return r.level == level && (code < 0 || r.code == code) && r.text == text; });
    }
    std::vector<int> quits;
};

class WindowSystem : public testing::Test {
protected:
    void SetUp() override
    {
        resetStartUpState();
        resetWindowSystem();
    }
    void TearDown() override { closeDisplay(); }
    // A new engine and start-up state, as in a new process.
    void restart()
    {
        // The display is closed while the old engine still exists, because closeDisplay reaches it
        // through getEngine().
        closeDisplay();
        m_engine.reset();
        m_engine.emplace("windowtest");
    }
    void closeDisplay()
    {
        if (CEngine* engine = getEngine()) {
            // The pointer is set to null after delete so a later closeDisplay does not delete it
            // twice.
            delete engine->soundManager;
            engine->soundManager = nullptr;
            engine->closeDisplayDevice();
        }
        resetWindowSystem();
        resetStartUpState();
    }
    // The [Video] and [General] settings of the engine for this test.
    void settings(const std::string& ini)
    {
        m_prefs.push_back(std::make_unique<CPeluPrefs>());
        ASSERT_EQ(m_prefs.back()->openMemory(ini.c_str(), unsigned(ini.size())), CPeluPrefs::PrefsOk);
        // The config keeps only the raw pointer; m_prefs owns the object.
        getEngine()->config.addProvider(m_prefs.back().get());
    }
    void switches(const char* text)
    {
        // The copy stops one byte short of the buffer, which was zero-filled when the test was
        // constructed, so the text always ends in a zero. The buffer is a member so it outlives
        // the parse.
        std::strncpy(m_commandLine, text, sizeof m_commandLine - 1);
        parseCommandLine(m_commandLine);
    }

    QuitRecordingLogger logger;

private:
    // Declared first: the engines' configuration chains read them until the engines are gone.
    std::vector<std::unique_ptr<CPeluPrefs>> m_prefs;
    std::optional<EngineForTest> m_engine { std::in_place, "windowtest" };
    char m_commandLine[64] = "";
};

TEST_F(WindowSystem, DeviceChoice)
{
    struct Choice {
        const char* commandLine;
        const char* ini;
        int32_t device;
        bool expectFullScreen;
    };
    // With no switch and no settings the device is full screen. -d alone gives a window, and -w
    // overrides a DirectDraw setting. Setting names match without regard to case. A device passed
    // by the caller outweighs the settings, and -d gives way to it.
    const Choice choices[] = {
        { "", "", DEVICE_BY_SETTINGS, true },
        { "-d", "", DEVICE_BY_SETTINGS, false },
        { "-w", "[Video]\nDevice=DirectDraw\n", DEVICE_BY_SETTINGS, false },
        { "-f", "[Video]\nDevice=GDI\n", DEVICE_BY_SETTINGS, true },
        { "", "[Video]\nDevice=gdi\n", DEVICE_BY_SETTINGS, false },
        { "", "[Video]\nDevice=directdraw\n", DEVICE_BY_SETTINGS, true },
        { "", "[Video]\nDevice=DirectDraw\n", DEVICE_GDI, false },
        { "-d", "[Video]\nDevice=GDI\n", DEVICE_DIRECTDRAW, true },
        // Between a switch and the script's device, full screen wins.
        { "-w", "", DEVICE_DIRECTDRAW, true },
        { "-f", "", DEVICE_GDI, true },
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(testing::Message() << "'" << choice.commandLine << "' " << choice.ini << " device " << choice.device);
        restart();
        switches(choice.commandLine);
        settings(choice.ini);
        ASSERT_TRUE(initWindowSystem(-1, -1, 160, 120, choice.device));
        PDisplayDevice* device = getEngine()->displayDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->fullScreen, choice.expectFullScreen);
        // isDirectDrawInUse follows full screen in every row.
        EXPECT_EQ(isDirectDrawInUse(), choice.expectFullScreen);
        EXPECT_EQ(getDisplayDevice(), device);
        EXPECT_EQ(getMainPWindow(), device->window.get());
        EXPECT_EQ(device->listener(), &mainWindowListener());
        // Every row gets the RGB555 display format.
        EXPECT_EQ(getDisplayPixelFormat(), int32_t(PixelFormatRgb555));
        EXPECT_TRUE(isWindowOpened());
    }
}

TEST_F(WindowSystem, OnlyNotDebuggingCentresAWindowWithoutPosition)
{
    // Screen of the dummy driver: 1024 × 768.
    switches("-d -w");
    // -1, -1 means no position was given.
    ASSERT_TRUE(initWindowSystem(-1, -1, 200, 100, DEVICE_BY_SETTINGS));
    int x = 0, y = 0;
    SDL_GetWindowPosition(getMainPWindow()->handle, &x, &y);
    EXPECT_NE(x, (1024 - 200) / 2);
    restart();
    switches("-w");
    ASSERT_TRUE(initWindowSystem(-1, -1, 200, 100, DEVICE_BY_SETTINGS));
    SDL_GetWindowPosition(getMainPWindow()->handle, &x, &y);
    // The window is centred: (1024 - 200) / 2 = 412 and (768 - 100) / 2 = 334.
    EXPECT_EQ(x, (1024 - 200) / 2);
    EXPECT_EQ(y, (768 - 100) / 2);
}

TEST_F(WindowSystem, UnknownDevicesAreReported)
{
    settings("[Video]\nDevice=Voodoo\n");
    EXPECT_FALSE(initWindowSystem(-1, -1, 160, 120, DEVICE_BY_SETTINGS));
    // Error code 0xFFFF, but no quit; the start returns false and no window opens.
    EXPECT_TRUE(logger.has("error", 0xFFFF, "Device selected in INI file is not recognized"));
    EXPECT_TRUE(logger.quits.empty());
    EXPECT_EQ(getEngine()->displayDevice(), nullptr);
    EXPECT_FALSE(isWindowOpened());
}

// A window without area is refused before SDL is asked for it: the trace names the size, not
// whatever SDL reported last, and the title ends.
TEST_F(WindowSystem, AWindowWithoutAreaIsRefused)
{
    const int32_t sizes[][2] = { { 0, 0 }, { -5, 120 }, { 160, 0 } };
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        restart();
        logger.reports.clear();
        logger.quits.clear();
        switches("-w");
        SDL_SetError("an earlier, unrelated failure");
        EXPECT_FALSE(initWindowSystem(-1, -1, size[0], size[1], DEVICE_BY_SETTINGS));
        const std::string trace = "SDL window: no window of " + std::to_string(size[0]) + " x " + std::to_string(size[1])
            + " pixels\n";
        EXPECT_TRUE(logger.has("trace", -1, trace));
        EXPECT_TRUE(logger.has("error", 0xE, "Failed while trying to create window"));
        // The refusal ends with quit(0).
        EXPECT_EQ(logger.quits, std::vector<int> { 0 });
        EXPECT_EQ(getEngine()->displayDevice(), nullptr);
    }
}

TEST_F(WindowSystem, BrowserDeviceIsNotImplemented)
{
    settings("[Video]\nDevice=Browser\n");
    EXPECT_FALSE(initWindowSystem(-1, -1, 160, 120, DEVICE_BY_SETTINGS));
    // Any code is accepted, and the start then quits with 0.
    EXPECT_TRUE(logger.has("error", -1, "Not Implemented: Browser display device"));
    EXPECT_EQ(logger.quits, std::vector<int> { 0 });
}

TEST_F(WindowSystem, SecondStartDoesNothing)
{
    switches("-w");
    ASSERT_TRUE(initWindowSystem(-1, -1, 160, 120, DEVICE_BY_SETTINGS));
    PDisplayDevice* first = getEngine()->displayDevice();
    // A second start returns false and keeps the first device, still 160 pixels wide, ignoring the
    // new size and device.
    EXPECT_FALSE(initWindowSystem(-1, -1, 320, 240, DEVICE_DIRECTDRAW));
    EXPECT_EQ(getEngine()->displayDevice(), first);
    EXPECT_EQ(first->width, 160);
}

TEST_F(WindowSystem, SoundStartUp)
{
    struct Case {
        const char* name;
        const char* commandLine;
        const char* ini;
        const char* audioDriver; // null: the tests' dummy driver
        bool manager;            // the engine has a sound manager afterwards
        bool open;               // ... with its output open at rate, bits and channels
        int32_t rate, bits, channels;
    };
    const Case cases[] = {
        { "defaults", "-w", "", nullptr, true, true, 22050, 16, 2 },
        { "INI format", "-w", "[General]\nSoundOutputRate=11025\nSoundBitRate=8\nSoundChannels=1\nForceWaveOut=1\n", nullptr, true, true, 11025, 8, 1 },
        { "-n", "-w -n", "", nullptr, false, false, 0, 0, 0 },
        { "disabled in the INI", "-w", "[General]\nDisableSoundSystem=1\n", nullptr, false, false, 0, 0, 0 },
        { "no audio subsystem", "-w", "", "no-such-driver", false, false, 0, 0, 0 },
        { "device does not open", "-w", "[General]\nSoundOutputRate=1\n", nullptr, true, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        logger.reports.clear();
        logger.quits.clear();
        // The code is cleared so lastCode can show whether the no-audio path set one.
        logger.setCode(0);
        switches(c.commandLine);
        settings(c.ini);
        if (c.audioDriver)
            setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
        ASSERT_TRUE(initWindowSystem(-1, -1, 160, 120, DEVICE_BY_SETTINGS));
        // The dummy driver is restored for the following cases and tests.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The sound manager is cast to PMilesSoundManager to reach its driver.
        auto* manager = static_cast<PMilesSoundManager*>(getEngine()->soundManager);
        ASSERT_EQ(manager != nullptr, c.manager);
        if (c.open) {
            ASSERT_NE(manager->driver(), nullptr);
            const CSoundMixer& mixer = manager->driver()->mixer();
            EXPECT_EQ(mixer.outputRate(), c.rate);
            EXPECT_EQ(mixer.outputBits(), c.bits);
            EXPECT_EQ(mixer.outputChannels(), c.channels);
            EXPECT_TRUE(logger.reports.empty());
        } else if (manager) {
            EXPECT_EQ(manager->driver(), nullptr);
            EXPECT_TRUE(logger.has("error", ENGINEERR_SOUND_DEVICE, "Device not opened"));
            EXPECT_EQ(logger.quits, std::vector<int> { 0 });
        } else if (c.audioDriver) {
            ASSERT_EQ(logger.reports.size(), 1u);
            EXPECT_EQ(logger.reports[0].level, "warning");
            EXPECT_EQ(logger.reports[0].text.rfind("Sound disabled - unable to find SDL audio (", 0), 0u) << logger.reports[0].text;
            EXPECT_TRUE(logger.quits.empty());
            EXPECT_EQ(logger.lastCode(), 0) << "the silent title's unboot()V would not run";
        } else {
            EXPECT_TRUE(logger.reports.empty());
        }
    }
}

TEST_F(WindowSystem, ResizeVideoBuildsEachLayerOnce)
{
    // This setting is on while the layers are built, and the checks below expect the same layers
    // with it.
    settings("[debug]\nShowBlitRegions=1\n");
    switches("-w");
    ASSERT_TRUE(initWindowSystem(-1, -1, 200, 150, DEVICE_BY_SETTINGS));
    CEngine& e = *getEngine();
    auto check = [&](int32_t width, int32_t height) {
        // Exactly two children: background first, then foreground.
        ASSERT_EQ(e.primaryLayer.children.count(), 2u);
        EXPECT_EQ(e.primaryLayer.children.front(), &e.backgroundLayer);
        EXPECT_EQ(e.primaryLayer.children.back(), &e.foregroundLayer);
        EXPECT_STREQ(e.primaryLayer.name, "Primary Matte Layer");
        EXPECT_STREQ(e.backgroundLayer.name, "Background Matte Layer");
        EXPECT_STREQ(e.foregroundLayer.name, "Foreground Matte Layer");
        EXPECT_EQ(e.foregroundLayer.depth, 0x10000000);
        EXPECT_EQ(e.primaryLayer.buffer, e.displayDevice()->displayBuffer());
        // The primary layer presents through the display's own buffer.
        EXPECT_EQ(e.primaryLayer.presentFlags, 1u);
        EXPECT_EQ(e.backgroundLayer.buffer, &e.backgroundBuffer);
        const PixelBuffer* cache = e.backgroundBuffer.pixelBuffer();
        EXPECT_EQ(cache->width, width);
        EXPECT_EQ(cache->height, height);
        EXPECT_EQ(cache->format, PixelFormatRgb555);
        EXPECT_EQ(e.foregroundLayer.bounds.right, width);
        EXPECT_EQ(e.primaryLayer.bounds.bottom, height);
        // After each build, the target holds a single rectangle spanning the full width.
        ASSERT_EQ(e.primaryLayer.target.rects.count(), 1u) << "the next frame presents everything";
        EXPECT_EQ(e.primaryLayer.target.rects.front().right, width);
    };
    check(200, 150);
    CSprite onScreen;
    e.foregroundLayer.add(&onScreen);
    // The layers are rebuilt at the new size. The sprite added before is detached and not carried
    // over.
    e.resizeVideo(320, 240);
    EXPECT_EQ(e.displayDevice()->width, 320);
    check(320, 240);
    EXPECT_EQ(onScreen.parent, nullptr) << "the rebuilt layer forgets its sprites";
    EXPECT_FALSE(e.foregroundLayer.contains(&onScreen));
    e.renderLayers(); // presents the whole new back buffer (the sanitizer build sees any freed one)
    // Rendering presents the pending rectangle and leaves the target empty.
    EXPECT_TRUE(e.primaryLayer.target.empty());

    // A size the display cannot take is reported; the old display and layers stay usable.
    e.resizeVideo(0, 99999);
    EXPECT_TRUE(logger.has("error", 0x10027, "Unable to resize video device"));
    check(320, 240);

    // Closing the display leaves no layer with its back buffer.
    e.foregroundLayer.add(&onScreen);
    // Closing clears each layer's buffer and detaches the sprite added again just before.
    e.closeDisplayDevice();
    for (const CMatteLayer* layer : { &e.primaryLayer, &e.backgroundLayer, &e.foregroundLayer })
        EXPECT_EQ(layer->buffer, nullptr) << layer->name;
    EXPECT_EQ(onScreen.parent, nullptr);
    e.renderLayers(); // draws nowhere (the sanitizer build sees any freed buffer)
}

}
