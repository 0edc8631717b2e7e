// The window system's start: device choice, opening, listener, sound probe and screen layers.
#include "engine/WindowSystem.h"

#include <strings.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/EngineState.h"
#include "engine/SoundManager.h"
#include "foundation/Logger.h"
#include "foundation/SystemServices.h"
#include "host/EngineServices.h"
#include "host/StartUpState.h"
#include "host/Window.h"
#include "render/DirectDrawDisplay.h"
#include "render/DisplayErrors.h"
#include "render/GdiDisplay.h"

namespace {

constexpr PixelFormat kRequestedFormat = PixelFormatRgb555;

bool directDrawInUse = false;
bool windowOpened = false;
PWindowListener* windowSystemListener = nullptr;
const SoundLibrary* soundLibrary = nullptr;

const char* chosenDevice(CEngineState& engine, int32_t device)
{
    if (device == DEVICE_DIRECTDRAW || shellState.forceDirectDraw)
        return "DirectDraw";
    if (device == DEVICE_GDI || shellState.forceGdi)
        return "GDI";
    return engine.config.getString("Video", "Device", shellState.debugMode ? "GDI" : "DirectDraw");
}

// Sound: SDL's audio output stands for the sound library. When SDL's audio cannot start or none
// of its drivers opens an output device (no sound hardware or server), sound is off with a warning
// naming SDL's reason; when a device exists but does not open in the settings' format, the
// program ends. The output is opened straight away: only when it does not open is the library
// asked whether any output can be had, which tells the two cases apart (and picks the driver to
// try again). A trial output opened and closed before every start would cost each start an audio
// thread and the wait for its buffer.
void startSound(CEngineState& engine)
{
    engine.soundManager = nullptr;
    if (shellState.soundEnabled)
        shellState.soundEnabled = !engine.config.getBool("General", "DisableSoundSystem", false);
    if (!shellState.soundEnabled)
        return;
    bool opened = false;
    auto start = [&] {
        return soundLibrary->startManager(getMainPWindow(), engine.config.getBool("General", "ForceWaveOut", false),
            engine.config.getInt("General", "SoundOutputRate", 22050), engine.config.getInt("General", "SoundBitRate", 16),
            engine.config.getInt("General", "SoundChannels", 2), opened);
    };
    PSoundManager* manager = soundLibrary ? start() : nullptr;
    if (!opened) {
        delete manager;
        std::string reason = "no sound library";
        if (!soundLibrary || !soundLibrary->outputAvailable(reason)) {
            // A machine without sound runs the title silent and otherwise as usual: this warning
            // does not count among the reports that keep the title's unboot()V from running at exit.
            // Warnings reach only a debugger, so the user is told on standard error too, once.
            const std::string missing = "SDL audio (" + reason + ")";
            warningKeepingCode("Sound disabled - unable to find %s", missing.c_str());
            std::fprintf(stderr, "Sound disabled - unable to find %s\n", missing.c_str());
            shellState.soundEnabled = false;
            return;
        }
        manager = start();
    }
    engine.soundManager = manager;
    if (!opened) {
        getLogger()->errorCode(ENGINEERR_SOUND_DEVICE, "Device not opened");
        getLogger()->quit(0);
    }
}

}

bool initWindowSystem(int32_t x, int32_t y, int32_t width, int32_t height, int32_t device)
{
    CEngineState* engine = getEngineState();
    if (!engine || engine->displayDevice())
        return false;
    const char* name = chosenDevice(*engine, device);
    const bool fullScreen = engine->config.getBool("Video", "Fullscreen", false);
    bool center = engine->config.getBool("Video", "Center", false);
    if (x == -1 && y == -1 && !shellState.debugMode)
        center = true;
    const char* title = engine->appName ? engine->appName.get() : "";

    std::unique_ptr<PDisplayDevice> opened;
    if (strcasecmp(name, "GDI") == 0) {
        auto gdi = std::make_unique<PGdiDisplay>();
        if (!gdi->open(title, kRequestedFormat, fullScreen, x, y, width, height, center)) {
            gdi.reset();
            getLogger()->errorCode(MEDIAERR_OPEN_VIDEO_DEVICE, "GDI");
            getLogger()->quit(0);
            return false;
        }
        opened = std::move(gdi);
    } else if (strcasecmp(name, "DirectDraw") == 0) {
        auto fullScreenDevice = std::make_unique<PDirectDrawDisplay>();
        if (!fullScreenDevice->open(title, width, height, kRequestedFormat)) {
            fullScreenDevice.reset();
            getLogger()->error("Failed to open main window");
            getLogger()->quit(0);
            return false;
        }
        opened = std::move(fullScreenDevice);
        directDrawInUse = true;
    } else if (strcasecmp(name, "Browser") == 0) {
        getLogger()->error("Not Implemented: %s", "Browser display device");
        getLogger()->quit(0);
        return false;
    } else {
        getLogger()->errorCode(MEDIAERR_INVALID_DISPLAY_DEVICE, "Device selected in INI file is not recognized");
        return false;
    }

    opened->setListener(windowSystemListener);
    setMainWindow(opened->window ? opened->window->handle : nullptr);
    setDisplayPixelFormat(opened->pixelFormat);
    PDisplayDevice& shown = *opened;
    engine->setDisplayDevice(std::move(opened));
    startSound(*engine);
    shown.setFocus();
    engine->resizeVideo(width, height);
    windowOpened = true;
    return true;
}

void setWindowSystemListener(PWindowListener* listener)
{
    windowSystemListener = listener;
}

void setSoundLibrary(const SoundLibrary* library)
{
    soundLibrary = library;
}

bool isWindowOpened()
{
    return windowOpened;
}

PDisplayDevice* getDisplayDevice()
{
    CEngineState* engine = getEngineState();
    return engine ? engine->displayDevice() : nullptr;
}

PWindow* getMainPWindow()
{
    PDisplayDevice* device = getDisplayDevice();
    return device ? device->window.get() : nullptr;
}

bool isDirectDrawInUse()
{
    return directDrawInUse;
}

void resetWindowSystem()
{
    directDrawInUse = false;
    windowOpened = false;
}
