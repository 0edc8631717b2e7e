// Run-length encoder for XRL8 and XRL6 cel rows.
#include "cangen/RleEncoder.h"

#include <algorithm>

namespace cangen {

namespace {

// XRL8 stores counts in a single byte, and the same cap is applied to XRL6 rows.
constexpr std::uint32_t maxCount = 255;

enum Opcode : std::uint32_t { opSkip = 0, opRun = 1, opLiteral = 2, opKeyedLiteral = 4 };

// Writes the low sizeof(Value) bytes of value little-endian: one byte per opcode, count or value
// in XRL8, two bytes in XRL6.
template <typename Value>
void put(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (unsigned i = 0; i < sizeof(Value); ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Returns the length of the run of values equal to pixels[from], which is at least 1.
template <typename Value>
std::uint32_t sameRun(const Value* pixels, std::uint32_t from, std::uint32_t width)
{
    std::uint32_t end = from + 1;
    while (end < width && pixels[end] == pixels[from])
        ++end;
    return end - from;
}

template <typename Value>
void encodeRow(const Value* pixels, std::uint32_t width, Value key, std::vector<std::uint8_t>& out)
{
    std::uint32_t x = 0;
    while (x < width) {
        std::uint32_t same = sameRun(pixels, x, width);
        // A key pixel becomes a skip when it starts a run of two or more, or when it is at the
        // row's start or end. Trace for the row K A A A K B: skip 1, run 3 A, then a keyed literal
        // of 2 holding K and B.
        if (pixels[x] == key && (same >= 2 || x == 0 || x + same == width)) {
            std::uint32_t n = std::min(same, maxCount);
            put<Value>(out, opSkip);
            put<Value>(out, n);
            x += n;
            continue;
        }
        if (pixels[x] != key && same >= 3) {
            std::uint32_t n = std::min(same, maxCount);
            put<Value>(out, opRun);
            put<Value>(out, n);
            put<Value>(out, pixels[x]);
            x += n;
            continue;
        }
        // A literal: drawn pixels and lone transparent ones, up to the next run or transparent gap.
        std::uint32_t end = x;
        bool keyed = false;
        // The first pass always advances end, because the cases handled above leave only drawn
        // pixels with a run under three, or lone inner key pixels. The loop stops at the cap, or
        // before pixels that would start a skip or a run.
        while (end < width && end - x < maxCount) {
            std::uint32_t ahead = sameRun(pixels, end, width);
            if (pixels[end] == key) {
                if (ahead >= 2 || end + ahead == width)
                    break;
                keyed = true;
            } else if (ahead >= 3) {
                break;
            }
            ++end;
        }
        // A literal containing a lone key pixel is marked keyed, and the key value is stored among
        // its pixels.
        put<Value>(out, keyed ? opKeyedLiteral : opLiteral);
        put<Value>(out, end - x);
        for (std::uint32_t i = x; i < end; ++i)
            put<Value>(out, pixels[i]);
        x = end;
    }
}

}

void encodeXrl8Row(const std::uint8_t* pixels, std::uint32_t width, std::uint8_t key,
    std::vector<std::uint8_t>& out)
{
    encodeRow<std::uint8_t>(pixels, width, key, out);
}

void encodeXrl6Row(const std::uint16_t* pixels, std::uint32_t width, std::uint16_t key,
    std::vector<std::uint8_t>& out)
{
    encodeRow<std::uint16_t>(pixels, width, key, out);
}

}
