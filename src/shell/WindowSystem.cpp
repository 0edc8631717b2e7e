// The window system's start: device choice, opening, listener, sound probe and screen layers.
#include "shell/WindowSystem.h"

#include <strings.h>

#include "foundation/Logger.h"
#include "foundation/SystemServices.h"
#include "render/DirectDrawDisplay.h"
#include "render/DisplayErrors.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "shell/EngineServices.h"
#include "shell/StartUpState.h"
#include "shell/Window.h"

namespace {

constexpr PixelFormat kRequestedFormat = PixelFormatRgb555;

PDisplayDevice* displayDevice = nullptr;
PWindow* mainWindow = nullptr;
bool directDrawInUse = false;
bool windowOpened = false;
PWindowListener* windowSystemListener = nullptr;

const char* chosenDevice(CEngine& engine, int32_t device)
{
    if (device == DEVICE_DIRECTDRAW || shellState.forceDirectDraw)
        return "DirectDraw";
    if (device == DEVICE_GDI || shellState.forceGdi)
        return "GDI";
    return engine.config.getString("Video", "Device", shellState.debugMode ? "GDI" : "DirectDraw");
}

// No sound library is bound yet: sound is reported off on the trace channel (not as a warning, so
// that the first class's unboot()V still runs at quit) and the engine runs without a manager.
void startSound(CEngine& engine)
{
    if (shellState.soundEnabled)
        shellState.soundEnabled = !engine.config.getBool("General", "DisableSoundSystem", false);
    if (shellState.soundEnabled) {
        getLogger()->trace("Sound disabled - unable to find %s\n", "MSS32.DLL");
        shellState.soundEnabled = false;
    }
    engine.soundManager = nullptr;
}

}

bool initWindowSystem(int32_t x, int32_t y, int32_t width, int32_t height, int32_t device)
{
    CEngine* engine = getEngine();
    if (!engine || engine->displayDevice())
        return false;
    const char* name = chosenDevice(*engine, device);
    const bool fullScreen = engine->config.getBool("Video", "Fullscreen", false);
    bool center = engine->config.getBool("Video", "Center", false);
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
        getLogger()->errorCode(MEDIAERR_INVALID_DISPLAY_DEVICE, "Device selected in INI file is not recognized");
        return false;
    }

    opened->setListener(windowSystemListener);
    displayDevice = opened;
    mainWindow = opened->window;
    setMainWindow(mainWindow ? mainWindow->handle : nullptr);
    engine->displayDeviceField = opened;
    setDisplayPixelFormat(opened->pixelFormat);
    startSound(*engine);
    opened->setFocus();
    engine->resizeVideo(width, height);
    windowOpened = true;
    return true;
}

void setWindowSystemListener(PWindowListener* listener)
{
    windowSystemListener = listener;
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
    displayDevice = nullptr;
    mainWindow = nullptr;
    directDrawInUse = false;
    windowOpened = false;
}
