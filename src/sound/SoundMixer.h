// CSoundMixer: a fixed pool of voices mixed into one output stream. Each voice plays interleaved
// 8- or 16-bit frames at its own rate (linear interpolation), with a linear volume and a balance
// pan (unity gain at the centre) on the library's 0..127 scale, a loop count and a state. The sum
// is taken in 32 bits and saturated to the output's samples. Not locked: the caller serialises
// render with every change (the sound driver holds the audio device's lock).
#pragma once

#include <cstdint>

#include "sound/SoundData.h"

// The library's sample states, as status codes.
enum : int32_t {
    SAMPLE_FREE = 1,
    SAMPLE_DONE = 2,
    SAMPLE_PLAYING = 4,
    SAMPLE_STOPPED = 8,
};

struct MixerVoice {
    SoundSamples samples;
    int32_t state = SAMPLE_FREE;
    uint64_t position = 0; // frames in 32.32 fixed point
    int32_t rate = 0;      // playback rate, frames per second
    int32_t loops = 1;     // 0 repeats until stopped; n > 1 passes left; 1 (or less) the last
    int32_t volume = 127;  // 0..127 as stored; clamped when mixing
    int32_t pan = 64;      // 0 left .. 64 centre .. 127 right as stored; clamped when mixing

    uint32_t frame() const { return uint32_t(position >> 32); }
};

class CSoundMixer {
public:
    static constexpr int kVoices = 256;
    static constexpr int32_t kMinRate = 100;
    static constexpr int32_t kMaxRate = 400000;
    static constexpr int32_t kFullScale = 127;
    static constexpr int32_t kCentre = 64;

    // Sets the output: rate 8000..192000 frames per second, 8 (unsigned) or 16 (signed) bits,
    // 1 or 2 channels. False for anything else.
    bool configure(int32_t rate, int32_t bits, int32_t channels);
    int32_t outputRate() const { return m_rate; }
    int32_t outputBits() const { return m_bits; }
    int32_t outputChannels() const { return m_channels; }
    int32_t bytesPerFrame() const { return m_channels * m_bits / 8; }

    // A voice in state done holding samples, at their own rate, full volume, centre pan, position
    // 0; -1 when every voice is in use.
    int allocateVoice(const SoundSamples& samples);
    void freeVoice(int index);
    MixerVoice& voice(int index) { return m_voices[index]; }
    // Voices playing now.
    int32_t playingCount() const;

    // Writes frames of output at out (bytesPerFrame each), advancing the playing voices.
    void render(uint8_t* out, int32_t frames);

    int32_t masterVolume = kFullScale; // 0..127 as stored; clamped when mixing

private:
    void mixVoice(MixerVoice& voice, int32_t* sum, int32_t frames);

    MixerVoice m_voices[kVoices];
    int32_t m_rate = 0;
    int32_t m_bits = 16;
    int32_t m_channels = 2;
};

// A playback rate held to what the mixer can step through: kMinRate..kMaxRate.
int32_t clampPlaybackRate(int32_t hz);
