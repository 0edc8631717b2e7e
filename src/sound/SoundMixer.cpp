// The mixing loop: per voice a 32.32 position stepped by rate / output rate, two neighbouring
// frames interpolated, gains in 16.16 fixed point, sums in 32 bits saturated at the output.
#include "sound/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// render mixes at most this many frames at a time, so its stack sum buffer holds 512 frames of up
// to two channels. A request of 1300 frames runs as chunks of 512, 512 and 276.
constexpr int32_t kChunkFrames = 512;

// index counts single samples, not frames, so callers multiply by the source's channel count. Both
// formats come out on the signed 16-bit scale: an 8-bit 0 becomes -32768, 128 becomes 0 and 255
// becomes 32512, while 16-bit samples are read little-endian.
template <SoundSamples::Format F>
int32_t sampleAt(const uint8_t* data, uint64_t index)
{
    if constexpr (F == SoundSamples::U8)
        return (int32_t(data[index]) - 128) << 8;
    else
        return int32_t(int16_t(uint16_t(data[2 * index] | data[2 * index + 1] << 8)));
}

// Only the top 16 bits of the 32-bit fraction are used. For example, a=0, b=1000 and fraction
// 0x80000000 give 1000 * 32768 >> 16 = 500, halfway between the two.
int32_t interpolate(int32_t a, int32_t b, uint32_t fraction)
{
    return a + int32_t((int64_t(b - a) * int64_t(fraction >> 16)) >> 16);
}

// The gain is 16.16 fixed point, with 65536 as unity, and adding 0x8000 rounds to nearest. Sample
// 1001 at gain 32768 gives 500.5, which rounds to 501.
int32_t applyGain(int32_t sample, int32_t gain)
{
    return int32_t((int64_t(sample) * gain + 0x8000) >> 16);
}

// Advances past the end of the samples: the next pass, or the end of the voice (false).
bool nextPass(MixerVoice& voice, uint64_t& position, uint64_t end)
{
    // A loop count of 0 repeats without end, and a count above 1 spends one pass. The modulo keeps
    // how far the step overshot the end: with 10 frames, a position of 10.5 frames becomes 0.5. A
    // step longer than the whole sample still lands inside it.
    if (voice.loops == 0 || voice.loops > 1) {
        if (voice.loops > 1)
            --voice.loops;
        position %= end;
        return true;
    }
    // On the last pass the position is pinned to the end, so frame() then reports the sample's
    // length.
    voice.state = SAMPLE_DONE;
    position = end;
    return false;
}

template <SoundSamples::Format F, int SourceChannels, int OutChannels>
void mixFrames(MixerVoice& voice, int32_t* sum, int32_t frames, uint64_t step, int32_t gainLeft, int32_t gainRight)
{
    const uint8_t* data = voice.samples.data;
    const uint64_t count = voice.samples.frames;
    const uint64_t end = count << 32;
    uint64_t position = voice.position;
    for (int32_t i = 0; i < frames; ++i) {
        // The wrap is checked before each read, so index stays below count. Once the voice ends,
        // the rest of this chunk gets nothing added from it.
        if (position >= end && !nextPass(voice, position, end))
            break;
        const uint64_t index = position >> 32;
        // This picks the neighbour frame for interpolation, using loops as nextPass may just have
        // lowered it. At the last frame the neighbour is frame 0 when another pass follows, and
        // the last frame itself on the final pass, so no read goes past the data.
        const bool repeats = voice.loops == 0 || voice.loops > 1;
        const uint64_t next = index + 1 < count ? index + 1 : repeats ? 0 : index;
        const auto fraction = uint32_t(position);
        int32_t left = interpolate(
            sampleAt<F>(data, index * SourceChannels), sampleAt<F>(data, next * SourceChannels), fraction);
        // A mono source feeds the same value to both output channels.
        int32_t right = left;
        if constexpr (SourceChannels == 2)
            right = interpolate(sampleAt<F>(data, index * 2 + 1), sampleAt<F>(data, next * 2 + 1), fraction);
        if constexpr (OutChannels == 2) {
            sum[2 * i] += applyGain(left, gainLeft);
            sum[2 * i + 1] += applyGain(right, gainRight);
        } else {
            // Mono output averages a stereo source's two channels and applies only gainLeft, which
            // mixVoice sets to the level without any pan share when the output is mono.
            sum[i] += applyGain(SourceChannels == 2 ? (left + right) >> 1 : left, gainLeft);
        }
        position += step;
    }
    voice.position = position;
}

template <SoundSamples::Format F, int SourceChannels>
void mixFor(MixerVoice& voice, int32_t* sum, int32_t frames, uint64_t step, int32_t gainLeft, int32_t gainRight,
    int32_t outChannels)
{
    // The output channel count is a runtime value, turned here into a template argument so the
    // per-frame branches on it are resolved at compile time.
    if (outChannels == 2)
        mixFrames<F, SourceChannels, 2>(voice, sum, frames, step, gainLeft, gainRight);
    else
        mixFrames<F, SourceChannels, 1>(voice, sum, frames, step, gainLeft, gainRight);
}

// A factor of 1.0 becomes 65536 and 0.5 becomes 32768.
int32_t toGain(double factor)
{
    return int32_t(std::lround(factor * 65536.0));
}

}

int32_t clampPlaybackRate(int32_t hz)
{
    return std::clamp(hz, CSoundMixer::kMinRate, CSoundMixer::kMaxRate);
}

bool CSoundMixer::configure(int32_t rate, int32_t bits, int32_t channels)
{
    // An unsupported format is refused before anything is stored, so the previous output settings
    // stay in force.
    if (rate < 8000 || rate > 192000 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2))
        return false;
    m_rate = rate;
    m_bits = bits;
    m_channels = channels;
    return true;
}

int CSoundMixer::allocateVoice(const SoundSamples& samples)
{
    // The first free voice in index order is taken. It is reset to defaults and left done, so
    // render skips it until its state is set to playing.
    for (int i = 0; i < kVoices; ++i) {
        if (m_voices[i].state != SAMPLE_FREE)
            continue;
        MixerVoice& voice = m_voices[i];
        voice = MixerVoice {};
        voice.samples = samples;
        voice.state = SAMPLE_DONE;
        voice.rate = clampPlaybackRate(samples.rate);
        return i;
    }
    return -1;
}

void CSoundMixer::freeVoice(int index)
{
    // An out-of-range index is ignored. The reset sets the state back to free.
    if (index >= 0 && index < kVoices)
        m_voices[index] = MixerVoice {};
}

int32_t CSoundMixer::playingCount() const
{
    return int32_t(std::count_if(
        std::begin(m_voices), std::end(m_voices), [](const MixerVoice& v) { return v.state == SAMPLE_PLAYING; }));
}

void CSoundMixer::mixVoice(MixerVoice& voice, int32_t* sum, int32_t frames)
{
    // A voice with no frames or no data ends at once instead of being stepped.
    if (voice.samples.frames == 0 || !voice.samples.data) {
        voice.state = SAMPLE_DONE;
        return;
    }
    // Voice and master volumes multiply. For example, volume 127 with master 64 gives 64/127,
    // about 0.504.
    const double level = std::clamp(voice.volume, 0, kFullScale) / double(kFullScale)
        * (std::clamp(masterVolume, 0, kFullScale) / double(kFullScale));
    const int32_t pan = std::clamp(voice.pan, 0, kFullScale);
    // This is a balance pan. At 64 both sides are 1.0. Moving right only lowers the left side, so
    // pan 96 leaves left at 31/63 (about 0.49) and right at 1.0, and pan 127 silences the left;
    // pan 0 silences the right.
    const double leftShare = pan <= kCentre ? 1.0 : double(kFullScale - pan) / double(kFullScale - kCentre);
    const double rightShare = pan >= kCentre ? 1.0 : double(pan) / double(kCentre);
    const int32_t gainLeft = toGain(m_channels == 2 ? level * leftShare : level);
    const int32_t gainRight = toGain(level * rightShare);
    // The step is in 32.32 source frames per output frame, from the clamped rate: 22050 into 44100
    // gives 0x80000000, half a frame per output frame. The lowest rate, 100, at 192000 still gives
    // a step above zero.
    const uint64_t step = (uint64_t(uint32_t(clampPlaybackRate(voice.rate))) << 32) / uint64_t(m_rate);
    const bool stereo = voice.samples.channels == 2;
    if (voice.samples.format == SoundSamples::U8) {
        if (stereo)
            mixFor<SoundSamples::U8, 2>(voice, sum, frames, step, gainLeft, gainRight, m_channels);
        else
            mixFor<SoundSamples::U8, 1>(voice, sum, frames, step, gainLeft, gainRight, m_channels);
    } else {
        if (stereo)
            mixFor<SoundSamples::S16, 2>(voice, sum, frames, step, gainLeft, gainRight, m_channels);
        else
            mixFor<SoundSamples::S16, 1>(voice, sum, frames, step, gainLeft, gainRight, m_channels);
    }
}

void CSoundMixer::render(uint8_t* out, int32_t frames)
{
    int32_t sum[kChunkFrames * 2];
    // Unconfigured output writes silence: 128 is the midpoint of unsigned 8-bit and 0 of signed
    // 16-bit. A negative frame count writes nothing.
    if (m_rate == 0) {
        std::memset(out, m_bits == 8 ? 128 : 0, size_t(std::max(frames, 0)) * size_t(bytesPerFrame()));
        return;
    }
    while (frames > 0) {
        const int32_t n = std::min(frames, kChunkFrames);
        // Only the values this chunk uses are cleared.
        std::memset(sum, 0, sizeof(int32_t) * size_t(n * m_channels));
        // Only playing voices add to the sum; done, stopped and free voices are skipped.
        for (MixerVoice& voice : m_voices) {
            if (voice.state == SAMPLE_PLAYING)
                mixVoice(voice, sum, n);
        }
        const int32_t values = n * m_channels;
        if (m_bits == 16) {
            for (int32_t i = 0; i < values; ++i) {
                // Sums saturate at the 16-bit range and are then written low byte first.
                const auto value = uint16_t(int16_t(std::clamp(sum[i], -32768, 32767)));
                out[2 * i] = uint8_t(value);
                out[2 * i + 1] = uint8_t(value >> 8);
            }
        } else {
            for (int32_t i = 0; i < values; ++i)
                out[i] = uint8_t((std::clamp(sum[i], -32768, 32767) >> 8) + 128);
        }
        // out moves on by the values written times the bytes per sample, so the next chunk follows
        // directly.
        out += size_t(values) * size_t(m_bits / 8);
        frames -= n;
    }
}
