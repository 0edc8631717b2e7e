// CSoundDriver: the digital output of the sound system, one SDL audio device pulling its frames
// from a CSoundMixer on SDL's audio thread. Sounds share the driver with the manager that made
// them, so one that outlives the manager's shutdown still holds a valid (silent) driver.
#pragma once

#include <SDL.h>

#include <atomic>
#include <string>

#include "sound/SoundMixer.h"

class CSoundDriver {
public:
    CSoundDriver() = default;
    ~CSoundDriver();
    CSoundDriver(const CSoundDriver&) = delete;
    CSoundDriver& operator=(const CSoundDriver&) = delete;

    // Starts SDL's audio subsystem and opens its default output in exactly the format asked for
    // (SDL converts when the hardware differs), then starts output. False with lastError set when
    // the format is not supported or the device does not open.
    bool open(int32_t rate, int32_t bits, int32_t channels);
    // Stops output and closes the device; the mixer stays, rendering only when asked. Closing waits
    // for SDL's audio thread to play out two more buffers.
    void close();
    // Stops output for a process that is ending, without that wait: the mixer is never called
    // again, and the device and SDL's audio subsystem stay open until the process ends.
    void stopForExit();
    bool isOpen() const { return m_device != 0; }
    // Pauses and restarts output.
    void pauseOutput(bool paused);

    // Every change to the mixer's voices is made between these while the device is open.
    void lock();
    void unlock();

    CSoundMixer& mixer() { return m_mixer; }
    // Percent of the audio thread's time spent mixing over the last half second of output.
    int32_t cpuPercent() const { return m_cpuPercent.load(std::memory_order_relaxed); }

    std::string lastError;

private:
    static void fill(void* self, Uint8* stream, int length);

    CSoundMixer m_mixer;
    SDL_AudioDeviceID m_device = 0;
    uint64_t m_busyTicks = 0;
    uint64_t m_periodFrames = 0;
    std::atomic<int32_t> m_cpuPercent { 0 };
};

// Holds the driver's lock for a scope; nothing when there is no driver.
class SoundDriverLock {
public:
    explicit SoundDriverLock(CSoundDriver* driver)
        : m_driver(driver)
    {
        if (m_driver)
            m_driver->lock();
    }
    ~SoundDriverLock()
    {
        if (m_driver)
            m_driver->unlock();
    }
    SoundDriverLock(const SoundDriverLock&) = delete;
    SoundDriverLock& operator=(const SoundDriverLock&) = delete;

private:
    CSoundDriver* m_driver;
};
