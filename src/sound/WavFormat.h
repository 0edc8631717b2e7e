// The RIFF WAVE layout that sounds play from, read in place and bounded by the bytes given.
//
//   offset  size  content
//   0       4     "RIFF"
//   4       4     RIFF size R: the bytes after this field (the walk stops at 8 + R or the data's end)
//   8       4     "WAVE"
//   12      ...   chunks: tag (4), size S (4), S bytes, one pad byte when S is odd; when the format
//                 and data chunks are not found that way, the chunks are walked again without it
//
//   "fmt " chunk (16 bytes at least)
//   +0  u16 format tag: 1 PCM, 2 MS ADPCM, 0x11 IMA ADPCM, 0xFFFE extensible (PCM sub-format only)
//   +2  u16 channels (1 or 2)      +4  u32 frames per second (1..384000)
//   +8  u32 bytes per second       +12 u16 block align (bytes of one frame, or of one ADPCM block)
//   +14 u16 bits per sample (PCM 8 unsigned or 16 signed; ADPCM 4)
//   +16 u16 extra size             +18 u16 ADPCM: frames per block; extensible: valid bits
//   +24 16-byte sub-format GUID of the extensible form, whose first two bytes are the format tag
//
//   "data" chunk: the samples, frames of block-align bytes; it must end inside the data given.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint16_t {
    WAVE_FORMAT_PCM = 1,
    WAVE_FORMAT_MS_ADPCM = 2,
    WAVE_FORMAT_IMA_ADPCM = 0x11,
    WAVE_FORMAT_EXTENSIBLE = 0xFFFE,
};

struct WavLayout {
    uint16_t formatTag = 0; // PCM (also for the extensible PCM form) or one of the ADPCM tags
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t framesPerBlock = 1; // ADPCM: frames that one block decodes to
    size_t dataOffset = 0;       // of the "data" chunk's samples, from the start of the bytes
    size_t dataSize = 0;         // PCM: whole frames only
};

// Reads the layout of the WAVE bytes. Null on success; otherwise the reason they are refused.
const char* readWavLayout(const uint8_t* data, size_t size, WavLayout& layout);
