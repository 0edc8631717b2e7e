// Choosing SDL's dummy video driver when there is no display.
#include "shell/HeadlessVideo.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

bool chooseHeadlessVideo()
{
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("SDL_VIDEODRIVER"))
        return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    std::fputs("Running headless: neither DISPLAY nor WAYLAND_DISPLAY names a display\n", stderr);
    return true;
}
