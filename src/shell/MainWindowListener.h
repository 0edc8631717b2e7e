// CMainWindowListener: the engine's one window listener. Keys go to the key queue, clicks to the
// press and double-click latches, activation to pause and the sound device, closing to the
// shutdown, damage to a present of the back buffer.
#pragma once

#include "host/WindowListener.h"

class CMainWindowListener final : public PWindowListener {
public:
    void onActivate(PDisplayDevice* context, bool active) override;
    void onClose(PDisplayDevice* context) override;
    void onKeyDown(PDisplayDevice* context, int virtualKey) override;
    void onChar(PDisplayDevice* context, int character) override;
    void onSetCursor(PDisplayDevice* context) override;
    void onMouseLeave(PDisplayDevice* context) override;
    void onLeftButtonDown(PDisplayDevice* context, int32_t x, int32_t y) override;
    void onLeftDoubleClick(PDisplayDevice* context, int32_t x, int32_t y) override;
    void onRightButtonDown(PDisplayDevice* context, int32_t x, int32_t y) override;
    void onRightDoubleClick(PDisplayDevice* context, int32_t x, int32_t y) override;
    void onPaint(PDisplayDevice* context, const RECT* rect) override;
};

// The process-wide instance, alive from program start.
CMainWindowListener& mainWindowListener();
