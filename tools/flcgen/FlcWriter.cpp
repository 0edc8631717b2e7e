// Writes FLC animations.
#include "flcgen/FlcWriter.h"

#include <algorithm>

namespace flcgen {

namespace {

// Two bytes, low byte first. Values above 0xFFFF lose their upper bits.
void putU16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// Patches a word that was reserved earlier, once the size it records is known.
void setU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The size field counts the header and the contents exactly (readers check COPY chunks by it).
FlcChunk finishChunk(std::uint16_t type, const std::vector<std::uint8_t>& contents)
{
    FlcChunk chunk;
    putU32(chunk, static_cast<std::uint32_t>(contents.size() + 6));
    putU16(chunk, type);
    chunk.insert(chunk.end(), contents.begin(), contents.end());
    return chunk;
}

// Starts with a placeholder packet-count byte. Repeats of two or more bytes (up to 127) are
// written as a positive count and one byte; other bytes are written as a negative count and a
// literal. Trace for 5 5 5 1 2: packets (3, 5) and (0xFE, 1, 2), count 2.
void byteRunLine(const std::uint8_t* row, int width, std::vector<std::uint8_t>& out)
{
    std::size_t packetCount = out.size();
    out.push_back(0);
    int packets = 0;
    int x = 0;
    while (x < width) {
        int same = 1;
        while (x + same < width && same < 127 && row[x + same] == row[x])
            ++same;
        if (same >= 2) {
            out.push_back(static_cast<std::uint8_t>(same));
            out.push_back(row[x]);
            x += same;
        } else {
            int end = x + 1;
            // A literal ends before a byte equal to the one after it, so that pair can start a
            // repeat packet.
            while (end < width && end - x < 127 && !(end + 1 < width && row[end] == row[end + 1]))
                ++end;
            out.push_back(static_cast<std::uint8_t>(-(end - x)));
            out.insert(out.end(), row + x, row + end);
            x = end;
        }
        ++packets;
    }
    out[packetCount] = static_cast<std::uint8_t>(std::min(packets, 255));
}

}

FlcChunk rawChunk(std::uint16_t type, const std::vector<std::uint8_t>& contents)
{
    return finishChunk(type, contents);
}

// Writes one packet: skip 0, then count 0 standing for 256 entries, followed by 256 RGB triples.
// The top byte of each palette entry is dropped.
FlcChunk colorChunk(const FlcPalette& palette)
{
    std::vector<std::uint8_t> out;
    putU16(out, 1);
    out.push_back(0); // skip
    out.push_back(0); // count 0 means 256
    for (std::uint32_t c : palette) {
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return finishChunk(4, out);
}

// A black chunk has no contents, so its size word is 6.
FlcChunk blackChunk()
{
    return finishChunk(13, {});
}

// Encodes every line of the whole picture; this is used for the first frame that is not all black.
FlcChunk byteRunChunk(const std::uint8_t* pixels, int width, int height)
{
    std::vector<std::uint8_t> out;
    for (int y = 0; y < height; ++y)
        byteRunLine(pixels + std::size_t(y) * width, width, out);
    return finishChunk(15, out);
}

// Stores width × height raw bytes, with nothing else in the contents.
FlcChunk copyChunk(const std::uint8_t* pixels, int width, int height)
{
    return finishChunk(16, std::vector<std::uint8_t>(pixels, pixels + std::size_t(width) * height));
}

// For each line that differs, writes an optional skip word, an optional last-pixel word for odd
// widths, a packet-count word and then the packets. Each packet holds a skip in columns followed
// by a pair count: positive for literal pairs, negative for one repeated pair.
FlcChunk deltaChunk(const std::uint8_t* previous, const std::uint8_t* current, int width, int height)
{
    std::vector<std::uint8_t> out;
    putU16(out, 0); // line count, set below
    int lines = 0;
    int skipped = 0;
    const int pairs = width / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* was = previous + std::size_t(y) * width;
        const std::uint8_t* now = current + std::size_t(y) * width;
        // This is tested before the equality check, because the pairs do not cover the last pixel
        // of an odd-width line, which is sent in its own word.
        bool oddChanged = (width % 2) && was[width - 1] != now[width - 1];
        if (std::equal(now, now + width, was)) {
            ++skipped;
            continue;
        }
        if (skipped) {
            // Three unchanged lines give 0xFFFD. Unchanged lines at the bottom of the picture
            // produce no word at all.
            putU16(out, static_cast<std::uint16_t>(-skipped)); // bits 15 and 14 set
            skipped = 0;
        }
        if (oddChanged)
            putU16(out, 0x8000u | now[width - 1]);
        std::vector<std::uint8_t> packets;
        int packetCount = 0;
        int column = 0; // in pixels, always even
        int pair = 0;
        while (pair < pairs) {
            auto differs = [&](int p) { return was[2 * p] != now[2 * p] || was[2 * p + 1] != now[2 * p + 1]; };
            if (!differs(pair)) {
                ++pair;
                continue;
            }
            int skip = 2 * pair - column;
            // A skip of 600 columns becomes two empty packets of 254 each, followed by a skip byte
            // of 92 on the real packet.
            while (skip > 255) { // an empty packet carries the columns a skip byte cannot
                packets.push_back(254);
                packets.push_back(0);
                skip -= 254;
                ++packetCount;
            }
            int end = pair + 1;
            while (end < pairs && end - pair < 127 && differs(end))
                ++end;
            packets.push_back(static_cast<std::uint8_t>(skip));
            int count = end - pair;
            // A repeat is used only when the span has two or more pairs and all of them equal the
            // first pair.
            bool repeat = count >= 2;
            for (int p = pair + 1; repeat && p < end; ++p)
                repeat = now[2 * p] == now[2 * pair] && now[2 * p + 1] == now[2 * pair + 1];
            if (repeat) {
                packets.push_back(static_cast<std::uint8_t>(-count));
                packets.push_back(now[2 * pair]);
                packets.push_back(now[2 * pair + 1]);
            } else {
                packets.push_back(static_cast<std::uint8_t>(count));
                packets.insert(packets.end(), now + 2 * pair, now + 2 * end);
            }
            ++packetCount;
            // The next skip is counted from just after the last pair written.
            column = 2 * end;
            pair = end;
        }
        putU16(out, static_cast<std::uint16_t>(packetCount));
        out.insert(out.end(), packets.begin(), packets.end());
        ++lines;
    }
    // Patches the placeholder line count written at the start.
    out[0] = static_cast<std::uint8_t>(lines);
    out[1] = static_cast<std::uint8_t>(lines >> 8);
    return finishChunk(7, out);
}

FlcWriter::FlcWriter(int width, int height, std::uint16_t fileType)
    : m_width(width)
    , m_height(height)
    , m_fileType(fileType)
{
}

// Writes a 16-byte frame header: a size word patched afterwards, the 0xF1FA word, the chunk count
// and eight zero bytes. The chunks follow it.
void FlcWriter::addFrame(const std::vector<FlcChunk>& chunks)
{
    std::size_t start = m_frames.size();
    putU32(m_frames, 0);
    putU16(m_frames, 0xF1FA);
    putU16(m_frames, static_cast<std::uint16_t>(chunks.size()));
    for (int i = 0; i < 8; ++i)
        m_frames.push_back(0);
    for (const FlcChunk& c : chunks)
        m_frames.insert(m_frames.end(), c.begin(), c.end());
    setU32(m_frames, start, static_cast<std::uint32_t>(m_frames.size() - start));
    ++m_frameCount;
}

// A colour chunk is added only on the first picture or when the palette changes. An all-zero
// picture gets a black chunk, the first other picture a byte-run chunk, and later pictures a delta
// against the previous picture. pixels must hold width × height bytes.
void FlcWriter::addPicture(const std::vector<std::uint8_t>& pixels, const FlcPalette& palette)
{
    std::vector<FlcChunk> chunks;
    if (!m_havePalette || palette != m_palette)
        chunks.push_back(colorChunk(palette));
    if (std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p == 0; }))
        chunks.push_back(blackChunk());
    else if (m_previous.empty())
        chunks.push_back(byteRunChunk(pixels.data(), m_width, m_height));
    else
        chunks.push_back(deltaChunk(m_previous.data(), pixels.data(), m_width, m_height));
    addFrame(chunks);
    // The previous picture is kept even after a black frame, so the next delta is computed against
    // zeros.
    m_previous = pixels;
    m_palette = palette;
    m_havePalette = true;
}

std::vector<std::uint8_t> FlcWriter::finish() const
{
    std::vector<std::uint8_t> out;
    // The size word is the 128-byte header plus all frames.
    putU32(out, static_cast<std::uint32_t>(128 + m_frames.size()));
    putU16(out, m_fileType);
    putU16(out, static_cast<std::uint16_t>(m_frameCount));
    putU16(out, static_cast<std::uint16_t>(m_width));
    putU16(out, static_cast<std::uint16_t>(m_height));
    putU16(out, 8); // depth
    putU16(out, 3); // flags: written and updated
    putU32(out, 70); // milliseconds per frame
    // Zero-pads the header to byte 80, where the first-frame offset is written.
    out.resize(80, 0);
    putU32(out, 128); // first frame
    putU32(out, 0); // second frame, unused here
    out.resize(128, 0);
    out.insert(out.end(), m_frames.begin(), m_frames.end());
    return out;
}

}
