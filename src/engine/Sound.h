// PSound: one playable sound, made by PSoundManager::createSound and opened on a WAV or MP3 lump.
// Scripts name it by its sound id, taken from the sound id range when it is made and given back
// when it is destroyed. Volume and pan cross this interface on a 0..100 scale; a sound that holds
// no sample (never opened, or after a failed open) accepts every call and reports "done".
#pragma once

#include <cstdint>

class CLump;

// One cue marker of a WAV sound.
struct SoundMarker {
    int32_t time;  // position in milliseconds at the sound's current playback rate
    int32_t label; // the number at the start of the cue point's label text; 0 when there is none
};

// What status() reports.
enum : int32_t {
    SOUND_FREE = 0,
    SOUND_DONE = 1,
    SOUND_PLAYING = 2,
    SOUND_PAUSED = 3,
    SOUND_OTHER = 4,
};

class PSound {
public:
    // Takes a sound id (0 when the range is exhausted or not registered).
    PSound();
    // Gives the id back.
    virtual ~PSound();
    PSound(const PSound&) = delete;
    PSound& operator=(const PSound&) = delete;

    int32_t id() const { return m_id; }
    // A word that the Sound natives set and read on behalf of scripts; the sound never looks at it.
    uint32_t flags() const { return m_flags; }
    void setFlags(uint32_t flags) { m_flags = flags; }

    // Prepares the sound to play the lump (WAV or MP3), releasing what it held first. False when
    // the lump is not a sound (last-error code 0x10011) or its data are refused (lastError tells
    // why); nothing is held then.
    virtual bool open(CLump* lump) = 0;
    // The lump held since the last successful open, else null.
    virtual CLump* lump() = 0;
    // Starts from the beginning; loops 0 repeats until stopped, n plays n times.
    virtual void play(int32_t loops) = 0;
    // Stops output and keeps the position; resume continues from it.
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends the sample: its status becomes done.
    virtual void stop() = 0;
    // Playback rate in samples per second.
    virtual void setRate(int32_t hz) = 0;
    virtual int32_t getRate() = 0;
    // Volume and pan, 0..100 (pan 0 left, 50 centre, 100 right).
    virtual void setVolume(int32_t volume) = 0;
    virtual int32_t getVolume() = 0;
    virtual void setPan(int32_t pan) = 0;
    virtual int32_t getPan() = 0;
    // Position as a byte offset into the sample data.
    virtual void setPosition(int32_t bytes) = 0;
    virtual int32_t getPosition() = 0;
    // Position and length in milliseconds at the current playback rate.
    virtual void setMsPosition(int32_t ms) = 0;
    virtual int32_t msPosition() = 0;
    virtual int32_t msLength() = 0;
    // The loop count: what play set, counting down as passes complete (0 stays 0).
    virtual int32_t loopCount() = 0;
    virtual void setUserData(uint32_t value) = 0;
    virtual uint32_t getUserData() = 0;
    // SOUND_FREE, SOUND_DONE, SOUND_PLAYING, SOUND_PAUSED or SOUND_OTHER.
    virtual int32_t status() = 0;
    // The text of the sound system's last error.
    virtual const char* lastError() = 0;
    // The cue markers of the held WAV data sorted by time, in a block from memAlloc that the
    // caller frees with memFree; count receives their number (null result when it is 0). Null
    // with count untouched when the data give no list.
    virtual SoundMarker* markers(int32_t& count) = 0;

private:
    int32_t m_id;
    uint32_t m_flags = 0;
};
