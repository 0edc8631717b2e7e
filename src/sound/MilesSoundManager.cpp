// The sound manager over the SDL-driven mixer.
#include "sound/MilesSoundManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "sound/AudioOutputProbe.h"
#include "sound/MilesSound.h"
#include "sound/SoundDriver.h"

namespace {

// The manager is returned even when startup fails; opened tells the caller whether output opened.
PSoundManager* startMilesSoundManager(
    PWindow* window, bool forceWaveOut, int32_t rate, int32_t bits, int32_t channels, bool& opened)
{
    auto* manager = new PMilesSoundManager();
    opened = manager->startup(window, forceWaveOut, rate, bits, channels);
    return manager;
}

} // namespace

const SoundLibrary milesSoundLibrary = { PMilesSoundManager::outputAvailable, startMilesSoundManager };

int32_t toLibraryScale(int32_t value)
{
    // 0.01f widened to double is slightly below 0.01, so 100 gives 126.9999… and truncates to 126.
    // The value is clamped before the cast, so huge inputs saturate instead of overflowing.
    const double scaled = double(value) * double(0.01f) * 127.0;
    return int32_t(std::clamp(std::trunc(scaled), -2147483648.0, 2147483647.0));
}

int32_t fromLibraryScale(int32_t value)
{
    // Truncation goes toward zero: 64 gives 50.39 and becomes 50, and -64 becomes -50.
    return int32_t(std::trunc(double(value) / 127.0 * 100.0));
}

PMilesSoundManager::~PMilesSoundManager()
{
    shutdown();
}

bool PMilesSoundManager::outputAvailable(std::string& reason)
{
    return findAudioOutput(reason);
}

bool PMilesSoundManager::startup(PWindow*, bool, int32_t rate, int32_t bits, int32_t channels)
{
    // A second startup closes the current driver first.
    if (m_link->driver)
        shutdown();
    auto driver = std::make_shared<CSoundDriver>();
    if (!driver->open(rate, bits, channels)) {
        soundLastError() = driver->lastError;
        return false;
    }
    // The driver is stored only after it opens, so a failed startup leaves no driver and sounds
    // opened later are refused.
    m_link->driver = std::move(driver);
    return true;
}

void PMilesSoundManager::shutdown()
{
    if (m_link->driver) {
        // The driver is closed before the manager's reference is dropped; sounds still holding the
        // shared pointer keep the object alive, but closed.
        m_link->driver->close();
        m_link->driver.reset();
    }
    m_cpuBudget = kDefaultCpuBudget;
}

PSound* PMilesSoundManager::createSound()
{
    return new (std::nothrow) PMilesSound(this);
}

void PMilesSoundManager::destroySound(PSound* sound)
{
    delete sound;
}

int32_t PMilesSoundManager::activeSoundCount()
{
    if (!m_link->driver)
        return 0;
    SoundDriverLock hold(m_link->driver.get());
    return m_link->driver->mixer().playingCount();
}

void PMilesSoundManager::setMasterVolume(int32_t volume)
{
    if (!m_link->driver)
        return;
    SoundDriverLock hold(m_link->driver.get());
    m_link->driver->mixer().masterVolume = toLibraryScale(volume);
}

int32_t PMilesSoundManager::getMasterVolume()
{
    if (!m_link->driver)
        return 0;
    SoundDriverLock hold(m_link->driver.get());
    return fromLibraryScale(m_link->driver->mixer().masterVolume);
}

void PMilesSoundManager::setCpuBudget(int32_t percent)
{
    // The budget is only clamped and stored; nothing here applies it to the mixer.
    m_cpuBudget = std::clamp(percent, 0, 100);
}

int32_t PMilesSoundManager::cpuPercent()
{
    return m_link->driver ? m_link->driver->cpuPercent() : 0;
}

void PMilesSoundManager::releaseDevice()
{
    // Pauses output without closing the device, so voices keep their state and positions until
    // reacquireDevice.
    if (m_link->driver)
        m_link->driver->pauseOutput(true);
}

void PMilesSoundManager::reacquireDevice()
{
    if (m_link->driver)
        m_link->driver->pauseOutput(false);
}

void PMilesSoundManager::stopForExit()
{
    if (m_link->driver)
        m_link->driver->stopForExit();
}
