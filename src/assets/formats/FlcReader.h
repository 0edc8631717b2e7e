// CFlcReader: decodes an FLC animation held in memory frame by frame into an 8-bit frame buffer
// of its own, and copies the current frame into a target pixel buffer (8-bit targets receive the
// indices, 16-bit targets 5-5-5 colours through the palette).
//
// File layout (little-endian):
//
//   header (128 bytes)                     frame                       chunk
//   0   u32 file size                      0  u32 frame size           0  u32 chunk size
//   4   u16 type: 0xAF12 FLC (0xAF11 FLI)  4  u16 0xF1FA               4  u16 type
//   6   u16 frame count                    6  u16 chunk count          6  contents
//   8   u16 width                          8  8 bytes, not read
//   10  u16 height                         16 chunks
//   80  u32 offset of frame 1
//
//   chunk types applied: 4 COLOR_256, 7 DELTA_FLC, 13 BLACK, 15 BYTE_RUN, 16 COPY; others are
//   passed over.
//
// Every read stays inside its chunk, its frame and the data; every write inside the frame buffer
// and the 256 palette entries.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pixels/PixelBuffer.h"

class CFlcReader {
public:
    CFlcReader() = default;
    ~CFlcReader();
    CFlcReader(const CFlcReader&) = delete;
    CFlcReader& operator=(const CFlcReader&) = delete;

    // Reads the header and makes a zeroed frame buffer; false with last-error 20 for anything but
    // an FLC file of a sane size. The data must outlive the reader's use of it.
    bool open(const uint8_t* data, uint32_t size);
    // Frees the frame buffer and forgets the data; the reader can be opened again.
    void close();
    bool readHeader();
    // Enters the next frame; false at the end of the data, and with last-error 20 for a damaged
    // frame header.
    bool nextFrame();
    // Applies the current frame's chunks to the frame buffer, then copies the frame buffer into
    // target with its top-left corner at (x, y) when target is not null.
    void decodeFrame(PixelBuffer* target, int x, int y);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int frameCount() const { return m_frameCount; }
    int frameIndex() const { return int(m_frameIndex); }
    const uint32_t* palette() const { return m_palette.data(); } // 256 × 0x00RRGGBB
    const PixelBuffer* frameBuffer() const { return m_data ? &m_frameBuffer : nullptr; }

private:
    void applyChunk(uint16_t type, const uint8_t* contents, const uint8_t* end);
    void colour256(const uint8_t* at, const uint8_t* end);
    void deltaFlc(const uint8_t* at, const uint8_t* end);
    void byteRun(const uint8_t* at, const uint8_t* end);
    void copy(const uint8_t* at, const uint8_t* end);
    void copyToTarget(PixelBuffer* target, int x, int y);

    const uint8_t* m_data = nullptr;
    uint32_t m_size = 0;
    uint16_t m_type = 0;
    int m_frameCount = 0;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_firstFrame = 0;
    std::array<uint32_t, 256> m_palette {};
    std::array<uint32_t, 256> m_palette16 {};
    bool m_haveFrame = false;
    uint64_t m_frame = 0; // offset of the current frame header
    uint64_t m_offset = 0; // next unread byte of the frame sequence
    uint32_t m_frameIndex = 0;
    std::vector<uint8_t> m_pixels;
    PixelBuffer m_frameBuffer;
};
