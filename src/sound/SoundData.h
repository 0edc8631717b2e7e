// The playable samples of one sound lump: PCM WAV data in place in the lump's memory; IMA and MS
// ADPCM WAV and MP3 decoded to 16-bit samples that this object owns. MP3 lengths and positions
// are gapless: the encoder's delay and padding are not part of the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Interleaved frames as a mixer voice reads them.
struct SoundSamples {
    enum Format : uint8_t { U8, S16 };
    const uint8_t* data = nullptr;
    Format format = S16;
    uint8_t channels = 1;
    uint32_t frames = 0;
    int32_t rate = 0; // frames per second
};

class CSoundData {
public:
    // Null on success; otherwise the reason the bytes are refused, and nothing is held. The bytes
    // must outlive this object when they are PCM WAV (played in place).
    const char* loadWav(const uint8_t* data, size_t size);
    const char* loadMp3(const uint8_t* data, size_t size);
    void clear();

    const SoundSamples& samples() const { return m_samples; }
    // Byte offsets into the sample data: of the source's bytes for WAV (ADPCM by block, in
    // proportion inside a block), of the decoded 16-bit frames for MP3.
    uint32_t byteOffsetOf(uint32_t frame) const;
    // The frame at a byte offset, clamped to 0..frames.
    uint32_t frameAt(int64_t byteOffset) const;

private:
    SoundSamples m_samples;
    std::vector<int16_t> m_decoded;
    uint32_t m_blockBytes = 0;     // bytes of one block of the source (a frame for PCM)
    uint32_t m_framesPerBlock = 1; // frames of one block
};
