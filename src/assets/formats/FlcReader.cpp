// Decodes FLC animations.
#include "assets/formats/FlcReader.h"

#include <algorithm>
#include <cstring>

#include "foundation/LastError.h"
#include "foundation/Logger.h"
#include "pixels/blit/RowBlitters.h"

namespace {

constexpr uint32_t headerSize = 128;
constexpr uint32_t frameHeaderSize = 16;
constexpr uint32_t chunkHeaderSize = 6;
constexpr uint16_t typeFlc = 0xAF12;
constexpr uint16_t typeFli = 0xAF11;
constexpr uint16_t frameType = 0xF1FA;
// The largest frame buffer made: 4096 × 4096 pixels.
constexpr uint64_t maxPixels = 4096ull * 4096ull;

// Values of the u16 type field at offset 4 of a chunk header, as applyChunk dispatches on it.
enum ChunkType : uint16_t {
    chunkColour256 = 4,
    chunkDeltaFlc = 7,
    chunkFliColour = 11,
    chunkFliLc = 12,
    chunkBlack = 13,
    chunkByteRun = 15,
    chunkCopy = 16,
    chunkFliPostageStamp = 18,
};

// Built from two bytes, so the result is little-endian whatever the host order.
uint16_t u16At(const uint8_t* at)
{
    return uint16_t(at[0] | (at[1] << 8));
}

uint32_t u32At(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// Reads forward inside [at, end); once a read would pass the end it fails and stays failed.
class ChunkCursor {
public:
    ChunkCursor(const uint8_t* at, const uint8_t* end)
        : m_at(at)
        , m_end(end)
    {
    }
    // take does not check. Every caller tests has or left first, so the cursor never moves past
    // m_end.
    bool has(size_t count) const { return size_t(m_end - m_at) >= count; }
    bool byte(int* out)
    {
        if (!has(1))
            return false;
        *out = *m_at++;
        return true;
    }
    bool word(int* out)
    {
        if (!has(2))
            return false;
        *out = u16At(m_at);
        m_at += 2;
        return true;
    }
    const uint8_t* take(size_t count)
    {
        const uint8_t* start = m_at;
        m_at += count;
        return start;
    }
    size_t left() const { return size_t(m_end - m_at); }

private:
    const uint8_t* m_at;
    const uint8_t* m_end;
};

}

CFlcReader::~CFlcReader()
{
    close();
}

// On a bad header the reader is closed again, so no earlier data or frame buffer stays bound. The
// first nextFrame starts at the header's frame-1 offset.
bool CFlcReader::open(const uint8_t* data, uint32_t size)
{
    close();
    m_data = data;
    m_size = size;
    if (!readHeader()) {
        close();
        setLastErrorCode(LASTERR_BAD_FLC_HEADER);
        return false;
    }
    // width × height zero bytes at pitch width. A width or height of 0 leaves it empty, which
    // byteRun and copy test for.
    m_pixels.assign(size_t(m_width) * size_t(m_height), 0);
    m_frameBuffer = PixelBuffer { m_pixels.data(), m_width, m_width, m_height, PixelFormatIndexed8 };
    m_palette.fill(0);
    m_palette16.fill(0);
    m_offset = m_firstFrame;
    m_frameIndex = 0;
    m_haveFrame = false;
    return true;
}

void CFlcReader::close()
{
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_frameBuffer = PixelBuffer {};
    m_data = nullptr;
    m_size = 0;
    m_haveFrame = false;
    m_frameIndex = 0;
}

bool CFlcReader::readHeader()
{
    if (!m_data || m_size < headerSize)
        return false;
    m_type = u16At(m_data + 4);
    if (m_type == typeFli) {
        // An FLI file is refused with a message before the FLC type check. Any other type fails
        // that check silently.
        getLogger()->error("Attempt to load FLI into FLC parser.\nFLI files not allowed at this time, sorry");
        return false;
    }
    m_frameCount = u16At(m_data + 6);
    m_width = u16At(m_data + 8);
    m_height = u16At(m_data + 10);
    m_firstFrame = u32At(m_data + 80);
    // Width and height are u16 each, so the pixel count is capped here before open allocates the
    // buffer.
    return m_type == typeFlc && uint64_t(m_width) * uint64_t(m_height) <= maxPixels;
}

bool CFlcReader::nextFrame()
{
    if (!m_data)
        return false;
    // The first call stays at m_firstFrame. Later calls step past the current frame by its size
    // field, which is at least 16, so the offset always grows: a frame at 128 of size 0x400 leads
    // to 1152.
    if (m_haveFrame)
        m_offset = m_frame + u32At(m_data + m_frame);
    if (m_offset >= m_size)
        return false;
    if (m_size - m_offset < frameHeaderSize || u16At(m_data + m_offset + 4) != frameType
        || u32At(m_data + m_offset) < frameHeaderSize) {
        getLogger()->errorCode(LASTERR_BAD_FLC_HEADER, "Incorrect frame header in FLC");
        setLastErrorCode(LASTERR_BAD_FLC_HEADER);
        return false;
    }
    m_frame = m_offset;
    m_offset += frameHeaderSize;
    m_haveFrame = true;
    ++m_frameIndex;
    return true;
}

void CFlcReader::decodeFrame(PixelBuffer* target, int x, int y)
{
    if (!m_haveFrame)
        return;
    // The frame's own size may claim more than the data holds, so its end is clamped to the data
    // size.
    const uint64_t frameEnd = std::min<uint64_t>(m_frame + u32At(m_data + m_frame), m_size);
    const int chunks = u16At(m_data + m_frame + 6);
    uint64_t at = m_frame + frameHeaderSize;
    // A chunk needs its 6-byte header inside the frame. Once at passes frameEnd, the loop ends
    // even if the chunk count says more.
    for (int i = 0; i < chunks && at < frameEnd && frameEnd - at >= chunkHeaderSize; ++i) {
        const uint32_t chunkSize = u32At(m_data + at);
        // A size below the header would leave the contents end before their start, and a size of 0
        // would not advance, so decoding stops.
        if (chunkSize < chunkHeaderSize)
            break;
        // Each chunk is decoded only up to the frame end, even when its size runs past it.
        const uint64_t chunkEnd = std::min<uint64_t>(at + chunkSize, frameEnd);
        applyChunk(u16At(m_data + at + 4), m_data + at + chunkHeaderSize, m_data + chunkEnd);
        at += chunkSize;
    }
    if (target)
        copyToTarget(target, x, y);
}

void CFlcReader::applyChunk(uint16_t type, const uint8_t* contents, const uint8_t* end)
{
    switch (type) {
    case chunkColour256:
        colour256(contents, end);
        break;
    case chunkDeltaFlc:
        deltaFlc(contents, end);
        break;
    case chunkBlack:
        std::fill(m_pixels.begin(), m_pixels.end(), 0);
        break;
    case chunkByteRun:
        byteRun(contents, end);
        break;
    case chunkCopy:
        copy(contents, end);
        break;
    case chunkFliColour:
        getLogger()->trace("Encountered FLI_COLOR chunk in FLC, skipping");
        break;
    case chunkFliLc:
        getLogger()->trace("Encountered FLI_LC chunk in FLC, skipping");
        break;
    case chunkFliPostageStamp:
        getLogger()->trace("Encountered FLI_PSTAMP chunk in FLC, skipping");
        break;
    default:
        getLogger()->trace("Encountered unknown chunk in FLC, skipping");
        break;
    }
}

// u16 packet count; per packet a skip byte (added to the colour index), a count byte (0 means
// 256) and count colours of red, green and blue bytes.
void CFlcReader::colour256(const uint8_t* at, const uint8_t* end)
{
    ChunkCursor in(at, end);
    int packets = 0;
    if (!in.word(&packets))
        return;
    int index = 0;
    for (int p = 0; p < packets; ++p) {
        int skip = 0, count = 0;
        if (!in.byte(&skip) || !in.byte(&count))
            return;
        // skip is added to the index that the previous packet left, so skips count from where the
        // last colours ended.
        index += skip;
        if (count == 0)
            count = 256;
        // Entries past index 255 are still consumed, which keeps the cursor on the packet layout,
        // but they are not stored.
        for (int c = 0; c < count; ++c, ++index) {
            if (!in.has(3))
                return;
            const uint8_t* rgb = in.take(3);
            if (index >= 256)
                continue;
            const uint32_t r = rgb[0], g = rgb[1], b = rgb[2];
            m_palette[size_t(index)] = (r << 16) | (g << 8) | b;
            // Each component keeps its top 5 bits, placed at bits 10–14, 5–9 and 0–4: red 0xFF
            // becomes 0x7C00.
            m_palette16[size_t(index)] = ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
        }
    }
}

// u16 line count; per line control words (0xC000 bits: skip lines; 0x8000 alone: the line's last
// pixel; otherwise the packet count), then packets of a column-skip byte and a signed count of
// 2-byte pairs (positive: copied; negative: one pair repeated).
void CFlcReader::deltaFlc(const uint8_t* at, const uint8_t* end)
{
    ChunkCursor in(at, end);
    int lines = 0;
    if (!in.word(&lines))
        return;
    const int64_t width = m_width;
    const int64_t height = m_height;
    auto plot = [&](int64_t column, int64_t row, uint8_t value) {
        if (column >= 0 && column < width && row >= 0 && row < height)
            m_pixels[size_t(row * width + column)] = value;
    };
    // y carries across lines: skip controls move it forward, and each decoded line adds one.
    int64_t y = 0;
    for (int line = 0; line < lines; ++line) {
        int packets = 0;
        bool lastPixelPending = false;
        int lastPixel = 0;
        for (;;) {
            int control = 0;
            if (!in.word(&control))
                return;
            // Both top bits set make the word a negative 16-bit skip: 0xFFFE is −2, so y grows by
            // 2 without using up a line of the count.
            if ((control & 0xC000) == 0xC000) {
                y += -int16_t(control);
            } else if (control & 0x8000) {
                lastPixelPending = true;
                lastPixel = control & 0xFF;
            } else {
                packets = control;
                break;
            }
        }
        int64_t x = 0;
        for (int p = 0; p < packets; ++p) {
            int skip = 0, count = 0;
            if (!in.byte(&skip) || !in.byte(&count))
                return;
            x += skip;
            // The count byte is signed: 3 copies 6 bytes, 0xFD (−3) repeats one pair 3 times, also
            // 6 pixels.
            const int signedCount = int8_t(count);
            if (signedCount >= 0) {
                if (!in.has(2 * size_t(signedCount)))
                    return;
                const uint8_t* pairs = in.take(2 * size_t(signedCount));
                // plot drops anything outside the frame buffer, so skips and counts from the file
                // cannot write out of bounds.
                for (int i = 0; i < 2 * signedCount; ++i)
                    plot(x + i, y, pairs[i]);
                x += 2 * signedCount;
            } else {
                if (!in.has(2))
                    return;
                const uint8_t* pair = in.take(2);
                for (int i = 0; i < -signedCount; ++i) {
                    plot(x, y, pair[0]);
                    plot(x + 1, y, pair[1]);
                    x += 2;
                }
            }
        }
        if (lastPixelPending)
            plot(width - 1, y, uint8_t(lastPixel));
        ++y;
    }
}

// Per line: a packet-count byte (not used), then signed counts until the width is filled
// (negative: that many literal bytes; positive: the next byte repeated).
void CFlcReader::byteRun(const uint8_t* at, const uint8_t* end)
{
    if (m_pixels.empty())
        return;
    ChunkCursor in(at, end);
    for (int y = 0; y < m_height; ++y) {
        int ignored = 0;
        // The packet-count byte is read and passed over. Each row is decoded until its width is
        // filled instead.
        if (!in.byte(&ignored))
            return;
        uint8_t* row = m_pixels.data() + size_t(y) * size_t(m_width);
        int x = 0;
        while (x < m_width) {
            int count = 0;
            if (!in.byte(&count))
                return;
            const int signedCount = int8_t(count);
            // Negative counts are literals here, the opposite sign of deltaFlc's copied pairs:
            // 0xFE (−2) copies the next 2 bytes.
            if (signedCount < 0) {
                const size_t n = size_t(-signedCount);
                if (!in.has(n))
                    return;
                const uint8_t* literal = in.take(n);
                // Bytes beyond the row's end are consumed but not stored. x may then pass the
                // width, which ends the row.
                const size_t fits = std::min<size_t>(n, size_t(m_width - x));
                std::memcpy(row + x, literal, fits);
                x += int(n);
            } else {
                int value = 0;
                if (!in.byte(&value))
                    return;
                // A count of 0 reads a value and writes nothing. The row loop continues with the
                // next count.
                const int fits = std::min(signedCount, m_width - x);
                std::memset(row + x, value, size_t(fits));
                x += signedCount;
            }
        }
    }
}

void CFlcReader::copy(const uint8_t* at, const uint8_t* end)
{
    if (m_pixels.empty())
        return;
    ChunkCursor in(at, end);
    // Rows are filled in order until the chunk runs out. A short chunk fills the last row partly
    // and leaves later rows as they were.
    for (int y = 0; y < m_height && in.left() > 0; ++y) {
        const size_t n = std::min<size_t>(size_t(m_width), in.left());
        std::memcpy(m_pixels.data() + size_t(y) * size_t(m_width), in.take(n), n);
    }
}

void CFlcReader::copyToTarget(PixelBuffer* target, int x, int y)
{
    // The frame is clipped to the target: for x = −3, left is 0 and the source starts 3 columns
    // into each frame row.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + m_width, target->width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + m_height, target->height);
    if (left >= right || top >= bottom || !target->pixels)
        return;
    const uint8_t* source = m_pixels.data() + size_t(top - y) * size_t(m_width) + size_t(left - x);
    const uint32_t columns = uint32_t(right - left);
    const int32_t rows = int32_t(bottom - top);
    switch (target->format) {
    case PixelFormatIndexed8:
        // 8-bit targets receive the indices as they are. 16-bit formats all take the 5-5-5 values
        // in m_palette16.
        copyRows(target->pixels + top * target->pitch + left, target->pitch, source, m_width, columns, rows);
        break;
    case PixelFormatRgb555:
    case PixelFormatRgb565:
    case PixelFormatArgb4444:
        // pitch counts bytes, so the row is found in bytes before the pointer becomes 16-bit and
        // steps left pixels.
        blitIndexedTo16(reinterpret_cast<uint16_t*>(target->pixels + top * target->pitch) + left, target->pitch,
            source, m_width, columns, rows, m_palette16.data());
        break;
    // Targets of any other format are left unchanged.
    default:
        break;
    }
}
