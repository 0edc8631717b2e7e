// Opening the window system: the display device, the sound manager and the screen layers; and the
// flag that tells start-up whether a script has done it already.
#pragma once

#include <cstdint>

// False without doing anything when the engine has a display device already, and when no display
// can be opened.
bool initWindowSystem(int32_t x, int32_t y, int32_t width, int32_t height, int32_t device);
bool isWindowOpened();
