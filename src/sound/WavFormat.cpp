// The bounded RIFF WAVE walk: every position is 64-bit, checked against the bytes given, and
// always moves forward.
#include "sound/WavFormat.h"

#include <algorithm>
#include <cstring>

#include "sound/RiffBytes.h"

namespace {

constexpr uint32_t kMaxRate = 384000;
constexpr uint8_t kPcmGuidTail[14]
    = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

const char* readFormat(const uint8_t* fmt, uint64_t size, WavLayout& layout)
{
    if (size < 16)
        return "WAV format chunk too short";
    layout.formatTag = riffU16(fmt);
    layout.channels = riffU16(fmt + 2);
    layout.rate = riffU32(fmt + 4);
    layout.blockAlign = riffU16(fmt + 12);
    layout.bitsPerSample = riffU16(fmt + 14);
    if (layout.formatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (size < 40 || riffU16(fmt + 16) < 22 || riffU16(fmt + 24) != WAVE_FORMAT_PCM
            || std::memcmp(fmt + 26, kPcmGuidTail, 14) != 0)
            return "Unsupported WAV format";
        layout.formatTag = WAVE_FORMAT_PCM;
    }
    if (layout.channels != 1 && layout.channels != 2)
        return "Unsupported WAV channel count";
    if (layout.rate == 0 || layout.rate > kMaxRate)
        return "Invalid WAV sample rate";
    if (layout.blockAlign == 0)
        return "Invalid WAV block align";
    switch (layout.formatTag) {
    case WAVE_FORMAT_PCM:
        if (layout.bitsPerSample != 8 && layout.bitsPerSample != 16)
            return "Unsupported WAV sample size";
        if (layout.blockAlign != layout.channels * layout.bitsPerSample / 8)
            return "Invalid WAV block align";
        layout.framesPerBlock = 1;
        return nullptr;
    case WAVE_FORMAT_IMA_ADPCM:
    case WAVE_FORMAT_MS_ADPCM: {
        const uint32_t header = layout.formatTag == WAVE_FORMAT_IMA_ADPCM ? 4u * layout.channels : 7u * layout.channels;
        if (layout.bitsPerSample != 4 || layout.blockAlign <= header)
            return "Invalid WAV ADPCM block";
        // Frames per block as the block's size implies: the header's samples and two a byte per channel.
        const uint32_t implied = layout.formatTag == WAVE_FORMAT_IMA_ADPCM
            ? (layout.blockAlign - header) * 2 / layout.channels + 1
            : (layout.blockAlign - header) * 2 / layout.channels + 2;
        layout.framesPerBlock = size >= 20 && riffU16(fmt + 16) >= 2 && riffU16(fmt + 18) != 0
            ? std::min<uint32_t>(riffU16(fmt + 18), implied)
            : implied;
        return nullptr;
    }
    default:
        return "Unsupported WAV format";
    }
}

// The reasons of a walk that has lost its way, as one does whose pad bytes are not the file's.
const char kChunkPastEnd[] = "WAV chunk runs past the end of the data";
const char kNoFormat[] = "WAV file has no format chunk";
const char kNoData[] = "WAV file has no data chunk";

// Reads the format and finds the samples, walking the chunks with a pad byte after each odd size
// when padded is set.
const char* readChunks(const uint8_t* data, size_t size, bool padded, WavLayout& layout)
{
    layout = WavLayout {};
    const uint64_t end = std::min<uint64_t>(size, 8 + uint64_t(riffU32(data + 4)));
    bool haveFormat = false;
    bool haveData = false;
    for (uint64_t at = 12; at + 8 <= end && !(haveFormat && haveData);) {
        const uint8_t* chunk = data + at;
        const uint64_t length = riffU32(chunk + 4);
        const uint64_t body = at + 8;
        if (body + length > size)
            return kChunkPastEnd;
        if (riffTagIs(chunk, "fmt ") && !haveFormat) {
            if (const char* refused = readFormat(data + body, length, layout))
                return refused;
            haveFormat = true;
        } else if (riffTagIs(chunk, "data") && !haveData) {
            layout.dataOffset = size_t(body);
            layout.dataSize = size_t(length);
            haveData = true;
        }
        at = body + length + (padded ? length & 1 : 0);
    }
    if (!haveFormat)
        return kNoFormat;
    if (!haveData)
        return kNoData;
    if (layout.formatTag == WAVE_FORMAT_PCM)
        layout.dataSize -= layout.dataSize % layout.blockAlign;
    return nullptr;
}

}

const char* readWavLayout(const uint8_t* data, size_t size, WavLayout& layout)
{
    layout = WavLayout {};
    if (!data || size < 12 || !riffTagIs(data, "RIFF") || !riffTagIs(data + 8, "WAVE"))
        return "Not a WAV file";
    const char* refused = readChunks(data, size, true, layout);
    if (refused == kChunkPastEnd || refused == kNoFormat || refused == kNoData) {
        // Some writers leave out the pad byte after an odd chunk: their files are walked without it.
        WavLayout unpadded;
        if (readChunks(data, size, false, unpadded) == nullptr) {
            layout = unpadded;
            return nullptr;
        }
    }
    return refused;
}
