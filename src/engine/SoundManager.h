// PSoundManager: the one sound system of the process. The engine shell creates it while it opens
// the window system and deletes it when the application quits; the Sound natives and the tile
// map's sound triggers make their sounds through it. Volumes cross this interface on a 0..100
// scale.
#pragma once

#include <cstdint>
#include <string>

class PSound;

class PSoundManager {
public:
    // Shuts the sound output down. Sounds still alive stay valid objects that play nothing.
    virtual ~PSoundManager() = default;
    // A new, unopened sound owned by the caller; null when it cannot be made.
    virtual PSound* createSound() = 0;
    // Deletes the sound through its virtual destructor; null is ignored.
    virtual void destroySound(PSound* sound) = 0;
    // Number of sounds playing now.
    virtual int32_t activeSoundCount() = 0;
    // Master volume, 0..100; nothing without an output.
    virtual void setMasterVolume(int32_t volume) = 0;
    // Master volume, 0..100; 0 without an output.
    virtual int32_t getMasterVolume() = 0;
    // Stores the value clamped to 0..100; nothing else reads it.
    virtual void setCpuBudget(int32_t percent) = 0;
    virtual int32_t getCpuBudget() = 0;
    // The output's share of the processor in percent; 0 without an output.
    virtual int32_t cpuPercent() = 0;
    // Gives the output device up (output pauses) and takes it back, when an output is open.
    virtual void releaseDevice() = 0;
    virtual void reacquireDevice() = 0;
    // The process is ending: output stops now (a mix under way finishes first) and the device is
    // left open for the process's end to close, so that quitting never waits for the output to
    // drain. Only deleting the manager may follow.
    virtual void stopForExit() = 0;
};

class PWindow;

// The sound library as the window system starts it (engine/WindowSystem.h); the engine installs the
// one it is built with.
struct SoundLibrary {
    // Whether sound output can be had at all; reason receives why not.
    bool (*outputAvailable)(std::string& reason);
    // A new manager (the caller owns it) with its output opened at rate frames per second, bits and
    // channels; opened tells whether the device opened.
    PSoundManager* (*startManager)(
        PWindow* window, bool forceWaveOut, int32_t rate, int32_t bits, int32_t channels, bool& opened);
};
