// PMilesSoundManager: the sound manager on this platform, our own mixer over one SDL audio device
// (CSoundDriver). It keeps no list of its sounds; each PMilesSound shares its driver.
#pragma once

#include <memory>
#include <string>

#include "engine/SoundManager.h"

class CSoundDriver;
class PWindow;

// What a manager's sounds reach of it: the open driver. Sounds hold it weakly, so a sound that
// outlives its manager finds no driver instead of a deleted manager.
struct SoundOutputLink {
    std::shared_ptr<CSoundDriver> driver;
};

class PMilesSoundManager final : public PSoundManager {
public:
    PMilesSoundManager() = default;
    ~PMilesSoundManager() override;

    // Whether sound output can be had at all: SDL's audio subsystem starts and one of its drivers
    // opens an output device (findAudioOutput); reason receives SDL's text when not. Leaves the
    // subsystem as it found it.
    static bool outputAvailable(std::string& reason);

    // Opens the output: rate frames per second, bits 8 or 16, channels 1 or 2, shutting an open
    // one down first. forceWaveOut chooses nothing here (there is one output path) and window is
    // not needed to play. False, with no driver, when the device does not open.
    bool startup(PWindow* window, bool forceWaveOut, int32_t rate, int32_t bits, int32_t channels);
    // Closes the output when open; the CPU budget returns to 50.
    void shutdown();

    PSound* createSound() override;
    void destroySound(PSound* sound) override;
    int32_t activeSoundCount() override;
    void setMasterVolume(int32_t volume) override;
    int32_t getMasterVolume() override;
    void setCpuBudget(int32_t percent) override;
    int32_t getCpuBudget() override { return m_cpuBudget; }
    int32_t cpuPercent() override;
    void releaseDevice() override;
    void reacquireDevice() override;
    void stopForExit() override;

    // The open driver, null when none; sounds opened now play through it.
    const std::shared_ptr<CSoundDriver>& driver() const { return m_link->driver; }
    std::weak_ptr<SoundOutputLink> link() const { return m_link; }

private:
    static constexpr int32_t kDefaultCpuBudget = 50;

    std::shared_ptr<SoundOutputLink> m_link = std::make_shared<SoundOutputLink>();
    int32_t m_cpuBudget = kDefaultCpuBudget;
};

// This platform's sound library for the window system: output through SDL, managers of this class.
extern const SoundLibrary milesSoundLibrary;

// The 0..100 scale of the interface and the library's 0..127 scale: 100 is stored as 126 and
// reads back as 99; only 127 reads back as 100. No clamping (the mixer clamps what it applies).
int32_t toLibraryScale(int32_t value);
int32_t fromLibraryScale(int32_t value);
