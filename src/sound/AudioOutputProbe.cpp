// Finding an SDL audio driver that opens an output device.
#include "sound/AudioOutputProbe.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "sound/QuietAudioStart.h"

namespace {

// The drivers that need no device: they always open, so they tell nothing about the machine.
bool isDeviceFreeDriver(const char* name)
{
    return std::strcmp(name, "dummy") == 0 || std::strcmp(name, "disk") == 0;
}

// Whether the started subsystem's default output opens; why not in reason.
bool defaultOutputOpens(std::string& reason)
{
    SDL_AudioSpec wanted {};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioSpec obtained {};
    const SDL_AudioDeviceID device = openOutputQuietly(wanted, obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0) {
        reason = SDL_GetError();
        return false;
    }
    SDL_CloseAudioDevice(device);
    return true;
}

// Starts the audio subsystem on the driver SDL's hints name and tries its default output.
bool outputOpensOnHintedDriver(std::string& reason)
{
    if (!startAudioQuietly()) {
        reason = SDL_GetError();
        return false;
    }
    const bool opens = defaultOutputOpens(reason);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return opens;
}

} // namespace

bool findAudioOutput(std::string& reason)
{
    if (SDL_WasInit(SDL_INIT_AUDIO))
        return defaultOutputOpens(reason);
    const char* chosen = std::getenv("SDL_AUDIODRIVER");
    if (chosen && *chosen)
        return outputOpensOnHintedDriver(reason);

    std::string reasons;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* name = SDL_GetAudioDriver(i);
        if (!name || isDeviceFreeDriver(name))
            continue;
        SDL_SetHint(SDL_HINT_AUDIODRIVER, name);
        std::string why;
        if (outputOpensOnHintedDriver(why))
            return true;
        reasons += (reasons.empty() ? "" : "; ") + std::string(name) + ": " + why;
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    reason = reasons.empty() ? "no audio driver" : reasons;
    return false;
}
