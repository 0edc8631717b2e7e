// The main window over SDL: creation, placement, destruction and the translation of its events.
#include "host/Window.h"

#include <SDL.h>

#include "foundation/Logger.h"
#include "foundation/SystemServices.h"
#include "host/CharacterInput.h"
#include "host/KeyCodes.h"
#include "host/WindowListener.h"

namespace {

// The key under which each SDL window holds its PWindow; dispatchEvent reads it back to find the
// object for an event's window ID, and destroy clears it before the window goes.
constexpr const char* kWindowDataName = "PWindow";
// 0xE is the code 14 reported by every failure of create.
constexpr int kWindowErrorCode = 0xE;

// The window made last and still open: it takes the keys that arrive while SDL knows no keyboard
// focus (an X server without a window manager may never report one).
PWindow* newestWindow = nullptr;

// Only these events are handed to newestWindow when they carry no window ID.
bool isKeyboardEvent(const SDL_Event& event)
{
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
}

// The SDL window an event belongs to; 0 for events of no window.
uint32_t windowIdOf(const SDL_Event& event)
{
    // Any event type not listed yields 0, which dispatchEvent treats as belonging to no window.
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    default:
        return 0;
    }
}

}

PWindow::~PWindow()
{
    destroy();
}

bool PWindow::create(PDisplayDevice* owner, const char* title, bool isFullScreen, int32_t left, int32_t top,
    int32_t clientWidth, int32_t clientHeight, bool center)
{
    // destroy zeroes the stored position, size and context, so it must run before they are stored
    // below; it also releases a window and video start left by an earlier create.
    destroy();
    context = owner;
    x = left;
    y = top;
    width = clientWidth;
    height = clientHeight;
    // m_videoStarted records this start so that destroy quits the video subsystem once for it.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        getLogger()->trace("SDL video: %s\n", SDL_GetError());
        getLogger()->fatalCode(kWindowErrorCode, "Failed while trying to register window class");
        return false;
    }
    m_videoStarted = true;
    fullScreen = isFullScreen;
    uint32_t flags = SDL_WINDOW_SHOWN;
    int placeX = center ? int(SDL_WINDOWPOS_CENTERED) : left;
    int placeY = center ? int(SDL_WINDOWPOS_CENTERED) : top;
    // Full screen ignores center and the given position: the borderless window always sits at the
    // origin.
    if (fullScreen) {
        flags |= SDL_WINDOW_BORDERLESS;
        placeX = placeY = 0;
    }
    // A width or height of zero or less never reaches SDL_CreateWindow; the failure branch then
    // logs the size itself.
    const bool hasArea = clientWidth > 0 && clientHeight > 0;
    handle = hasArea
        ? SDL_CreateWindow(utf8OfWindows1252(title ? title : "").c_str(), placeX, placeY, clientWidth, clientHeight, flags)
        : nullptr;
    if (!handle) {
        // SDL was not asked for a window without area, so its last error is about something else.
        if (hasArea)
            getLogger()->trace("SDL window: %s\n", SDL_GetError());
        else
            getLogger()->trace("SDL window: no window of %d x %d pixels\n", clientWidth, clientHeight);
        getLogger()->errorCode(kWindowErrorCode, "Failed while trying to create window");
        // Undoes the video start and clears the stored geometry and context, so a failed create
        // leaves the object as before any create.
        destroy();
        return false;
    }
    SDL_SetWindowData(handle, kWindowDataName, this);
    // A surface from an earlier create is reattached, not replaced, so pointers to it held
    // elsewhere stay valid.
    if (dc)
        dc->attach(handle);
    else
        dc = std::make_unique<PScreenSurface>(handle);
    // The store is made anew at the client size, unscaled; its failure is not checked here.
    dc->setLogicalSize(width, height, false);
    newestWindow = this;
    setEventDispatcher(&PWindow::dispatchEvent);
    // Without text input SDL sends no SDL_TEXTINPUT events, and typed characters would reach
    // onChar only through controlCharacterOf.
    SDL_StartTextInput();
    return true;
}

// The screen surface stays (detached) until the object goes, for the buffers that present to it.
void PWindow::destroy()
{
    // Cleared first so that keyboard events without a window ID stop reaching this object.
    if (newestWindow == this)
        newestWindow = nullptr;
    if (dc)
        dc->attach(nullptr);
    if (handle) {
        if (getMainWindow() == handle)
            setMainWindow(nullptr);
        SDL_SetWindowData(handle, kWindowDataName, nullptr);
        SDL_DestroyWindow(handle);
        handle = nullptr;
    }
    if (m_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_videoStarted = false;
    }
    // With the listener null, dispatchEvent drops any later event for this object, including the
    // rest of the event in which destroy ran.
    listener = nullptr;
    x = y = width = height = 0;
    context = nullptr;
    mouseInside = false;
}

void PWindow::resize(int32_t left, int32_t top, int32_t clientWidth, int32_t clientHeight, bool center)
{
    x = left;
    y = top;
    width = clientWidth;
    height = clientHeight;
    if (!handle)
        return;
    // A window in SDL's true full-screen mode keeps its size and place; only the store's logical
    // size follows.
    if (!(SDL_GetWindowFlags(handle) & SDL_WINDOW_FULLSCREEN)) {
        SDL_SetWindowSize(handle, clientWidth, clientHeight);
        if (fullScreen)
            SDL_SetWindowPosition(handle, 0, 0);
        else if (center)
            SDL_SetWindowPosition(handle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        else
            SDL_SetWindowPosition(handle, left, top);
    }
    // The store is rebuilt (black) at the new size, keeping the current scaled setting.
    if (dc)
        dc->setLogicalSize(clientWidth, clientHeight, dc->scaled());
}

bool PWindow::isCursorInside()
{
    if (!handle || SDL_GetMouseFocus() != handle)
        return false;
    int mouseX = 0;
    int mouseY = 0;
    SDL_GetMouseState(&mouseX, &mouseY);
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSize(handle, &windowWidth, &windowHeight);
    // The test is in window pixels against the window's own size, not against the logical width
    // and height.
    return mouseX >= 0 && mouseY >= 0 && mouseX < windowWidth && mouseY < windowHeight;
}

int32_t PWindow::updateX()
{
    if (handle)
        SDL_GetWindowPosition(handle, &x, nullptr);
    return x;
}

int32_t PWindow::updateY()
{
    if (handle)
        SDL_GetWindowPosition(handle, nullptr, &y);
    return y;
}

void PWindow::setTitle(const char* title)
{
    if (handle)
        SDL_SetWindowTitle(handle, utf8OfWindows1252(title ? title : "").c_str());
}

void PWindow::setFocus()
{
    if (!handle)
        return;
    SDL_RaiseWindow(handle);
    SDL_SetWindowInputFocus(handle);
}

void PWindow::dispatchEvent(const SDL_Event& event)
{
    const uint32_t id = windowIdOf(event);
    SDL_Window* sdlWindow = id ? SDL_GetWindowFromID(id) : nullptr;
    // A window whose data is null is not one of these objects, and its events are dropped even
    // when they are keyboard events.
    auto* window = sdlWindow ? static_cast<PWindow*>(SDL_GetWindowData(sdlWindow, kWindowDataName)) : nullptr;
    if (!id && isKeyboardEvent(event))
        window = newestWindow;
    if (window && window->listener)
        window->handleEvent(event);
}

void PWindow::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            listener->onActivate(context, true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            listener->onActivate(context, false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            listener->onClose(context);
            // onClose comes before destroy, so the listener still sees a live window; destroy then
            // clears the listener.
            destroy();
            break;
        case SDL_WINDOWEVENT_EXPOSED: {
            // The store is pushed to the window before the listener paints, and the listener is
            // given the whole logical client area, not the exposed part.
            if (dc)
                dc->repaint();
            const RECT client { 0, 0, width, height };
            listener->onPaint(context, &client);
            break;
        }
        case SDL_WINDOWEVENT_ENTER:
            mouseInside = true;
            listener->onSetCursor(context);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            mouseInside = false;
            listener->onMouseLeave(context);
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        // Motion sets mouseInside when the enter event was missed, but never clears it; only a
        // leave event does.
        if (!mouseInside)
            mouseInside = isCursorInside();
        listener->onSetCursor(context);
        break;
    case SDL_KEYDOWN: {
        const int virtualKey = virtualKeyOfScancode(event.key.keysym.scancode);
        if (virtualKey)
            listener->onKeyDown(context, virtualKey);
        const int character = controlCharacterOf(event.key.keysym.scancode, event.key.keysym.mod);
        // The listener is checked again because a destroy reached during onKeyDown clears it.
        if (character >= 0 && listener)
            listener->onChar(context, character);
        break;
    }
    case SDL_TEXTINPUT:
        // Each converted byte goes out as 0..255, so characters past 127 do not turn negative.
        for (char byte : windows1252OfUtf8(event.text.text)) {
            if (!listener)
                break;
            listener->onChar(context, static_cast<unsigned char>(byte));
        }
        break;
    // Button releases and buttons other than left and right are not passed on.
    case SDL_MOUSEBUTTONDOWN:
        buttonDown(event.button.button, event.button.clicks, event.button.x, event.button.y);
        break;
    default:
        break;
    }
}

// A press whose click count is even is the second click of a double click.
void PWindow::buttonDown(int button, int clicks, int32_t windowX, int32_t windowY)
{
    // Listeners get logical coordinates; unscaled the conversion leaves them unchanged.
    if (dc)
        dc->windowToLogical(windowX, windowY);
    // Counts 1, 2, 3, 4 give press, double click, press, double click, so a rapid fourth click
    // forms a new pair with the third.
    const bool doubleClick = clicks >= 2 && clicks % 2 == 0;
    if (button == SDL_BUTTON_LEFT) {
        if (doubleClick)
            listener->onLeftDoubleClick(context, windowX, windowY);
        else
            listener->onLeftButtonDown(context, windowX, windowY);
    } else if (button == SDL_BUTTON_RIGHT) {
        if (doubleClick)
            listener->onRightDoubleClick(context, windowX, windowY);
        else
            listener->onRightButtonDown(context, windowX, windowY);
    }
}
