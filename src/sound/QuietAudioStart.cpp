// Starting SDL's audio and opening its output with ALSA's, PipeWire's and sndio's own diagnostics
// dropped.
#include "sound/QuietAudioStart.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "foundation/StdioErrorRedirect.h"

namespace {

using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void dropAlsaError(const char*, int, const char*, int, const char*, ...)
{
}

bool alsaErrorsDropped = false;

// ALSA when the process has already loaded it (a reference of our own, kept: unloading would take
// the handler with it); null when it has not.
void* loadedAlsa()
{
    return dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
}

void dropAlsaErrors(void* alsa)
{
    if (auto setHandler = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(dropAlsaError);
    alsaErrorsDropped = true;
}

// A stdio stream on /dev/null, opened once and never closed: sndio's ALSA back end and PipeWire's
// logger keep the stream they find as standard error for their later output.
std::FILE* nullStream()
{
    static std::FILE* const stream = std::fopen("/dev/null", "we");
    return stream;
}

// SDL_InitSubSystem(SDL_INIT_AUDIO) with stdio's standard error dropped: PipeWire's client library,
// installed without the PipeWire server's configuration, reports the missing configuration there
// while SDL's driver probes for a server.
bool startSubsystemQuietly()
{
    StdioErrorRedirect aside(nullStream());
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

} // namespace

bool startAudioQuietly()
{
    if (!alsaErrorsDropped) {
        if (void* alsa = loadedAlsa())
            dropAlsaErrors(alsa);
    }
    if (!startSubsystemQuietly())
        return false;
    if (alsaErrorsDropped)
        return true;
    void* alsa = loadedAlsa();
    if (!alsa)
        return true;
    // This start brought ALSA in, so it started the subsystem: stopped, no thread of its driver is in
    // ALSA while the handler changes, and ALSA stays loaded through our reference.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    dropAlsaErrors(alsa);
    return startSubsystemQuietly();
}

SDL_AudioDeviceID openOutputQuietly(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained, int allowedChanges)
{
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "sndio") != 0)
        return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowedChanges);
    StdioErrorRedirect aside(nullStream());
    return SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, allowedChanges);
}
