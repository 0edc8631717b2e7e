// The SDL audio device behind the mixer, and the share of time its callback takes.
#include "sound/SoundDriver.h"

#include "sound/QuietAudioStart.h"

namespace {

// About 20 ms of output a callback.
int32_t bufferFrames(int32_t rate)
{
    int32_t frames = 256;
    while (frames * 50 < rate)
        frames *= 2;
    return frames;
}

}

CSoundDriver::~CSoundDriver()
{
    close();
}

bool CSoundDriver::open(int32_t rate, int32_t bits, int32_t channels)
{
    close();
    if (!m_mixer.configure(rate, bits, channels)) {
        lastError = "Unsupported output format";
        return false;
    }
    if (!startAudioQuietly()) {
        lastError = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wanted {};
    wanted.freq = rate;
    wanted.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = Uint8(channels);
    wanted.samples = Uint16(bufferFrames(rate));
    wanted.callback = fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained {};
    m_device = openOutputQuietly(wanted, obtained, 0);
    if (m_device == 0) {
        lastError = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void CSoundDriver::close()
{
    if (m_device == 0)
        return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_cpuPercent = 0;
}

void CSoundDriver::stopForExit()
{
    if (m_device == 0)
        return;
    // Pausing takes the device's lock: a fill under way has returned, and SDL calls none while
    // paused, so the driver may go while the device stays.
    SDL_PauseAudioDevice(m_device, 1);
    m_device = 0;
    m_cpuPercent = 0;
}

void CSoundDriver::pauseOutput(bool paused)
{
    if (m_device)
        SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

void CSoundDriver::lock()
{
    if (m_device)
        SDL_LockAudioDevice(m_device);
}

void CSoundDriver::unlock()
{
    if (m_device)
        SDL_UnlockAudioDevice(m_device);
}

// Runs on SDL's audio thread with the device's lock held.
void CSoundDriver::fill(void* self, Uint8* stream, int length)
{
    auto* driver = static_cast<CSoundDriver*>(self);
    const uint64_t start = SDL_GetPerformanceCounter();
    const int32_t frames = length / driver->m_mixer.bytesPerFrame();
    driver->m_mixer.render(stream, frames);
    driver->m_busyTicks += SDL_GetPerformanceCounter() - start;
    driver->m_periodFrames += uint64_t(frames);
    const uint64_t window = uint64_t(driver->m_mixer.outputRate()) / 2;
    if (driver->m_periodFrames >= window) {
        const double busy = double(driver->m_busyTicks) / double(SDL_GetPerformanceFrequency());
        const double period = double(driver->m_periodFrames) / double(driver->m_mixer.outputRate());
        driver->m_cpuPercent.store(int32_t(busy / period * 100.0), std::memory_order_relaxed);
        driver->m_busyTicks = 0;
        driver->m_periodFrames = 0;
    }
}
