// What the sound fuzz targets do with the samples of a sound that loaded: play them through a
// mixer voice at a rate taken from the input, looping, and map positions both ways.
#pragma once

#include <cstdint>

#include "sound/SoundData.h"
#include "sound/SoundMixer.h"

inline void playLoadedSound(const CSoundData& sound, int32_t rate)
{
    CSoundMixer mixer;
    mixer.configure(22050, 16, 2);
    const int voice = mixer.allocateVoice(sound.samples());
    mixer.voice(voice).rate = clampPlaybackRate(rate * 4);
    mixer.voice(voice).loops = 2;
    mixer.voice(voice).state = SAMPLE_PLAYING;
    int16_t out[2 * 1024];
    mixer.render(reinterpret_cast<uint8_t*>(out), 1024);
    sound.frameAt(rate);
    sound.byteOffsetOf(uint32_t(rate));
}
