// Opening the window system: the display device, the sound manager and the screen layers; and the
// process-wide objects it leaves behind.
#pragma once

#include <cstdint>

class PDisplayDevice;
class PWindow;
class PWindowListener;
struct SoundLibrary;

// Which device initWindowSystem opens.
enum : int32_t {
    DEVICE_BY_SETTINGS = 0,
    DEVICE_DIRECTDRAW = 1,
    DEVICE_GDI = 2,
};

// Opens the display device (full screen or a window) with the application name as its title,
// starts sound and builds the screen layers at width × height. False without doing anything when
// the engine has a display device already, and false after the reports when the device is not
// known; a device that cannot open reports and ends the program. x and y of -1 place nowhere.
bool initWindowSystem(int32_t x, int32_t y, int32_t width, int32_t height, int32_t device);
// The listener initWindowSystem gives the device: the engine's main window listener, installed when
// the engine is made. Null leaves the window's events unheard.
void setWindowSystemListener(PWindowListener* listener);
// The sound library initWindowSystem starts the sound manager from, installed when the engine is
// made. Null: sound is off, as when the library finds no output.
void setSoundLibrary(const SoundLibrary* library);
bool isWindowOpened();

// The engine's display device and its window, borrowed; null before initWindowSystem and after
// the shutdown.
PDisplayDevice* getDisplayDevice();
PWindow* getMainPWindow();
// The full-screen device is in use.
bool isDirectDrawInUse();
// Forgets the device choice and the window-opened flag (the engine owns and frees the device);
// tests start again.
void resetWindowSystem();
