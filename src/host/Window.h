// PWindow: the platform window under both display devices, an SDL window. It owns the window's
// screen surface (its device context), turns the SDL events of its window into calls of its
// listener, and moves, sizes and destroys the window for its device.
#pragma once

#include <cstdint>
#include <memory>

#include "host/ScreenSurface.h"

class PDisplayDevice;
class PWindowListener;
union SDL_Event;
struct SDL_Window;

class PWindow {
public:
    PWindow() = default;
    virtual ~PWindow();
    PWindow(const PWindow&) = delete;
    PWindow& operator=(const PWindow&) = delete;

    // Makes the window with a client area of width × height: full screen a borderless window at
    // (0, 0); otherwise a captioned window centred on the screen or with its top-left at (x, y).
    // False after a report with code 14 when video cannot start or the window cannot be made.
    bool create(PDisplayDevice* context, const char* title, bool fullScreen, int32_t x, int32_t y, int32_t width,
        int32_t height, bool center);
    void destroy();
    // New client size and position; a full-screen window stays at (0, 0).
    void resize(int32_t x, int32_t y, int32_t width, int32_t height, bool center);
    // The cursor is over this window's client area.
    bool isCursorInside();
    // The window's left and top edge, read from the window and stored.
    int32_t updateX();
    int32_t updateY();
    void setTitle(const char* title);
    void setFocus();

    // The event dispatcher of the message pump: an event of a window with a listener becomes the
    // listener call for it; all others are dropped.
    static void dispatchEvent(const SDL_Event& event);

    bool mouseInside = false;
    SDL_Window* handle = nullptr;
    // Made by the first create; kept, detached, after destroy.
    std::unique_ptr<PScreenSurface> dc;
    bool fullScreen = false;
    PWindowListener* listener = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    PDisplayDevice* context = nullptr;

private:
    void handleEvent(const SDL_Event& event);
    void buttonDown(int button, int clicks, int32_t windowX, int32_t windowY);

    bool m_videoStarted = false;
};
