// SDL message boxes: the display check, Windows-1252 texts shown as UTF-8, the buttons of each
// request and the main window as owner.
#include "foundation/SdlMessageBox.h"

#include "foundation/ModalHelpers.h"
#include "foundation/SystemServices.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Engine texts are Windows-1252; SDL shows UTF-8.
std::string windows1252ToUtf8(const char* text)
{
    // 0x80 to 0x9F; 0 where the code page has no character.
    static const unsigned short high[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
        0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C,
        0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
        0x0178 };
    std::string utf8;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at) {
        unsigned code = *at;
        if (code >= 0x80 && code < 0xA0)
            code = high[code - 0x80] ? high[code - 0x80] : '?';
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

bool isHeadlessDriver(const char* driver)
{
    return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// Shows the box through SDL, owned by the main window (which leaves full screen while it is up).
// False when SDL could not show it, or when the quit signal closed it.
bool showSdlBox(const MessageBoxRequest& box, int& answer)
{
    const MessageBoxButtons& buttons = buttonsOfBox(box.request);
    SDL_MessageBoxButtonData data[3] = {};
    std::string labels[3];
    for (int i = 0; i < buttons.count; ++i) {
        labels[i] = box.labels ? windows1252ToUtf8(box.labels[i]) : buttons.labels[i];
        data[i].buttonid = buttons.answers[i];
        data[i].text = labels[i].c_str();
        if (i == 0)
            data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons.answers[i] == ANSWER_CANCEL || buttons.count == 1 || (box.labels && i == buttons.count - 1))
            data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    std::string caption = windows1252ToUtf8(box.caption);
    std::string text = windows1252ToUtf8(box.text);
    SDL_Window* owner = getMainWindow();
    Uint32 fullScreen = owner ? SDL_GetWindowFlags(owner) & SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    if (fullScreen)
        SDL_SetWindowFullscreen(owner, 0);
    SDL_MessageBoxData message = {};
    message.flags = box.questionIcon ? SDL_MESSAGEBOX_INFORMATION : SDL_MESSAGEBOX_WARNING;
    message.window = owner;
    message.title = caption.c_str();
    message.message = text.c_str();
    message.numbuttons = buttons.count;
    message.buttons = data;
    int pressed = -1;
    bool shown;
    {
        // SDL shows an X11 box from a process it forks, and waits for it (on Wayland, for the
        // zenity it runs): that process is the box's helper.
        ModalHelperScope helper;
        shown = SDL_ShowMessageBox(&message, &pressed) == 0;
    }
    // A box the quit signal closed is not answered by SDL's result: when a box has no owner, SDL
    // tries its other ways to show it, and zenity's, whose helper the end stops before it runs,
    // counts as shown with no button pressed.
    shown = shown && !modalHelpersEnded();
    if (fullScreen)
        SDL_SetWindowFullscreen(owner, fullScreen);
    answer = pressed;
    return shown;
}

}

bool messageBoxDisplayAvailable()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return !isHeadlessDriver(SDL_GetCurrentVideoDriver());
    if (isHeadlessDriver(std::getenv("SDL_VIDEODRIVER")))
        return false;
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

int sdlMessageBoxPresenter(const MessageBoxRequest& box)
{
    int answer = 0;
    if (messageBoxDisplayAvailable() && !modalHelpersEnded() && showSdlBox(box, answer))
        return answer;
    return defaultAnswerOf(box.request);
}
