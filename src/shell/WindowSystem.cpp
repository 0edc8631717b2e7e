// The window system's start: device choice, opening, listener, sound probe and screen layers.
#include "shell/WindowSystem.h"

#include <strings.h>

#include <memory>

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

namespace {

constexpr PixelFormat kRequestedFormat = PixelFormatRgb555;

bool directDrawInUse = false;
bool windowOpened = false;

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

    opened->setListener(&mainWindowListener());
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

bool isWindowOpened()
{
    return windowOpened;
}

PDisplayDevice* getDisplayDevice()
{
    CEngine* engine = getEngine();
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
