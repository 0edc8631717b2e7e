// PWindowListener: what a window tells its owner. The window calls these from the message pump
// (on the main thread), each with the window's context, the display device that made it.
#pragma once

#include <cstdint>

#include "pixels/Rect.h"

class PDisplayDevice;

class PWindowListener {
public:
    virtual ~PWindowListener() = default;
    virtual void onActivate(PDisplayDevice* context, bool active) = 0;
    virtual void onClose(PDisplayDevice* context) = 0;
    virtual void onKeyDown(PDisplayDevice* context, int virtualKey) = 0;
    // A Windows-1252 character code.
    virtual void onChar(PDisplayDevice* context, int character) = 0;
    virtual void onSetCursor(PDisplayDevice* context) = 0;
    virtual void onMouseLeave(PDisplayDevice* context) = 0;
    // Client coordinates of the display.
    virtual void onLeftButtonDown(PDisplayDevice* context, int32_t x, int32_t y) = 0;
    virtual void onLeftDoubleClick(PDisplayDevice* context, int32_t x, int32_t y) = 0;
    virtual void onRightButtonDown(PDisplayDevice* context, int32_t x, int32_t y) = 0;
    virtual void onRightDoubleClick(PDisplayDevice* context, int32_t x, int32_t y) = 0;
    // The damaged client rectangle.
    virtual void onPaint(PDisplayDevice* context, const RECT* rect) = 0;
};
