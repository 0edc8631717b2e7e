// The window system's start: device choice, opening, listener, sound probe and screen layers.
#include "shell/WindowSystem.h"

#include <strings.h>

#include <string>

#include "foundation/LastError.h"
#include "foundation/Logger.h"
#include "foundation/SystemServices.h"
#include "render/DirectDrawDisplay.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "shell/EngineServices.h"
#include "shell/MainWindowListener.h"
#include "shell/StartUp.h"
#include "shell/Window.h"
#include "sound/MilesSoundManager.h"

namespace {

// Both devices are asked for this format; the format published later is read from the opened
// device.
constexpr PixelFormat kRequestedFormat = PixelFormatRgb555;

PDisplayDevice* displayDevice = nullptr;
PWindow* mainWindow = nullptr;
bool directDrawInUse = false;
bool windowOpened = false;

const char* chosenDevice(CEngine& engine, int32_t device)
{
    // An explicit device or -f wins over GDI; since -w only clears an earlier -f, "-f -w" gives
    // GDI while "-w -f" leaves both flags set and gives DirectDraw.
    if (device == DEVICE_DIRECTDRAW || shellState.forceDirectDraw)
        return "DirectDraw";
    if (device == DEVICE_GDI || shellState.forceGdi)
        return "GDI";
    // Otherwise the [Video] Device setting decides, defaulting to GDI under -d or -b and to
    // DirectDraw otherwise; the names are compared without regard to case.
    return engine.config.getString("Video", "Device", shellState.debugMode ? "GDI" : "DirectDraw");
}

// Sound: SDL's audio subsystem stands for the sound library. When it cannot start, sound is off
// with a warning naming SDL's reason; when the manager's device does not open, the program ends.
void startSound(CEngine& engine)
{
    engine.soundManager = nullptr;
    // Settings cannot undo -n; DisableSoundSystem can only turn sound off.
    if (shellState.soundEnabled)
        shellState.soundEnabled = !engine.config.getBool("General", "DisableSoundSystem", false);
    if (!shellState.soundEnabled)
        return;
    std::string reason;
    // Without an output the manager is never created, soundManager stays null and the start goes
    // on without sound.
    if (!PMilesSoundManager::outputAvailable(reason)) {
        getLogger()->warning("Sound disabled - unable to find %s", ("SDL audio (" + reason + ")").c_str());
        shellState.soundEnabled = false;
        return;
    }
    auto* manager = new PMilesSoundManager();
    engine.soundManager = manager;
    // Defaults are 22050 Hz, 16 bits and 2 channels; startup takes the main window, which
    // initWindowSystem stores before calling here.
    if (!manager->startup(mainWindow, engine.config.getBool("General", "ForceWaveOut", false),
            engine.config.getInt("General", "SoundOutputRate", 22050), engine.config.getInt("General", "SoundBitRate", 16),
            engine.config.getInt("General", "SoundChannels", 2))) {
        getLogger()->errorCode(ENGINEERR_SOUND_DEVICE, "Device not opened");
        getLogger()->quit(0);
    }
}

}

bool initWindowSystem(int32_t x, int32_t y, int32_t width, int32_t height, int32_t device)
{
    CEngine* engine = getEngine();
    // A call after a device exists fails without touching anything, so start-up and a script
    // cannot both open one.
    if (!engine || engine->displayDevice())
        return false;
    const char* name = chosenDevice(*engine, device);
    const bool fullScreen = engine->config.getBool("Video", "Fullscreen", false);
    bool center = engine->config.getBool("Video", "Center", false);
    // Start-up passes -1 and -1, so outside debug mode the window is always centred; otherwise the
    // [Video] Center setting stands.
    if (x == -1 && y == -1 && !shellState.debugMode)
        center = true;
    const char* title = engine->appName ? engine->appName.get() : "";

    PDisplayDevice* opened = nullptr;
    if (strcasecmp(name, "GDI") == 0) {
        auto* gdi = new PGdiDisplay();
        if (!gdi->open(title, kRequestedFormat, fullScreen, x, y, width, height, center)) {
            delete gdi;
            getLogger()->errorCode(MEDIAERR_OPEN_VIDEO_DEVICE, "GDI");
            getLogger()->quit(0);
            return false;
        }
        opened = gdi;
    } else if (strcasecmp(name, "DirectDraw") == 0) {
        auto* fullScreenDevice = new PDirectDrawDisplay();
        if (!fullScreenDevice->open(title, width, height, kRequestedFormat)) {
            delete fullScreenDevice;
            getLogger()->error("Failed to open main window");
            getLogger()->quit(0);
            return false;
        }
        opened = fullScreenDevice;
        directDrawInUse = true;
    } else if (strcasecmp(name, "Browser") == 0) {
        getLogger()->error("Not Implemented: %s", "Browser display device");
        getLogger()->quit(0);
        return false;
    } else {
        // Unlike the other failures, an unrecognised name is logged without a quit request.
        getLogger()->errorCode(MEDIAERR_INVALID_DISPLAY_DEVICE, "Device selected in INI file is not recognized");
        return false;
    }

    // mainWindow is stored before startSound, which hands it to the sound manager, and the pixel
    // format is published before sound starts.
    opened->setListener(&mainWindowListener());
    displayDevice = opened;
    mainWindow = opened->window;
    setMainWindow(mainWindow ? mainWindow->handle : nullptr);
    engine->displayDeviceField = opened;
    setDisplayPixelFormat(opened->pixelFormat);
    startSound(*engine);
    opened->setFocus();
    engine->resizeVideo(width, height);
    // Set only at the very end, so any failure above leaves isWindowOpened false.
    windowOpened = true;
    return true;
}

bool isWindowOpened()
{
    return windowOpened;
}

PDisplayDevice* getDisplayDevice()
{
    return displayDevice;
}

PWindow* getMainPWindow()
{
    return mainWindow;
}

bool isDirectDrawInUse()
{
    return directDrawInUse;
}

void resetWindowSystem()
{
    // Clears only this file's statics; initWindowSystem still refuses while the engine reports a
    // display device.
    displayDevice = nullptr;
    mainWindow = nullptr;
    directDrawInUse = false;
    windowOpened = false;
}
