// The walk shared by the cel decoders: clipping to the visible box, choosing the visible rows from
// the row table and the visible part of each row, and carrying out the row operations through a
// pixel writer; and the table the decoders fill. One template instance per cel kind, writer and
// mirroring, so the inner loops never branch on them. Private to the cel decoders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pixels/PixelBuffer.h"
#include "pixels/Rect.h"
#include "pixels/blit/CelDecoders.h"

namespace celdecode {

// How the operations and values of a cel kind are stored.
struct Xrl8 {
    static constexpr int valueSize = 1;
    static unsigned read(const uint8_t* at) { return *at; }
};

struct Xrl6 {
    static constexpr int valueSize = 2;
    static unsigned read(const uint8_t* at)
    {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
};

inline uint32_t readRowOffset(const uint8_t* rowTable, uint32_t row)
{
    uint32_t offset;
    std::memcpy(&offset, rowTable + 4 * size_t(row), 4);
    return offset;
}

enum Opcode : unsigned { opSkip = 0, opRun = 1, opLiteral = 2, opKeyedLiteral = 4 };

// Carries out one row's operations for the stream positions pL <= p < pR; dst is the target pixel
// of position pL and moves by step (−1 when mirrored in X) per position.
template <class Cel, bool FlipX, class Writer>
void decodeRow(const uint8_t* stream, typename Writer::Pixel* dst, int64_t pL, int64_t pR, const Writer& writer)
{
    constexpr int size = Cel::valueSize;
    constexpr int step = FlipX ? -1 : 1;
    int64_t p = 0;
    while (p < pR) {
        const unsigned op = Cel::read(stream);
        const int64_t n = Cel::read(stream + size);
        const uint8_t* data = stream + 2 * size;
        switch (op) {
        case opSkip:
            stream = data;
            break;
        case opRun:
            stream = data + size;
            break;
        case opLiteral:
        case opKeyedLiteral:
            stream = data + n * size;
            break;
        default:
            return; // never in a checked cel
        }
        const int64_t from = std::max(p, pL);
        const int64_t to = std::min(p + n, pR);
        if (from < to && op != opSkip) {
            typename Writer::Pixel* out = dst + (from - pL) * step;
            const int count = int(to - from);
            if (op == opRun)
                writer.template run<FlipX>(out, count, Cel::read(data));
            else if (op == opLiteral)
                writer.template literal<FlipX>(out, data + (from - p) * size, count);
            else
                writer.template keyedLiteral<FlipX>(out, data + (from - p) * size, count);
        }
        p += n;
    }
}

// Draws the cel with its top-left corner at (x, y), clipped to clip. The visible box decides the
// rows (each found through the row table, the others never read) and the stream positions of each
// row; a cel wholly inside clip simply has every row and position visible.
template <class Cel, BlitMirror Mirror, class Writer>
void drawCel(const CelBlitInfo& cel, const Writer& writer)
{
    using Pixel = typename Writer::Pixel;
    constexpr bool FlipX = mirrorsColumns(Mirror);
    constexpr bool FlipY = mirrorsRows(Mirror);
    const int64_t x = cel.x, y = cel.y, width = cel.width, height = cel.height;
    const int64_t left = std::max<int64_t>(x, cel.clip.left);
    const int64_t top = std::max<int64_t>(y, cel.clip.top);
    const int64_t right = std::min<int64_t>(x + width, cel.clip.right);
    const int64_t bottom = std::min<int64_t>(y + height, cel.clip.bottom);
    if (left >= right || top >= bottom)
        return;
    const int64_t pL = FlipX ? x + width - right : left - x;
    const int64_t pR = FlipX ? x + width - left : right - x;
    const int64_t firstColumn = FlipX ? right - 1 : left;
    const int64_t rowPixels = cel.target->pitch / int32_t(sizeof(Pixel));
    Pixel* const pixels = reinterpret_cast<Pixel*>(cel.target->pixels);
    const uint8_t* const rowTable = cel.rowTable; // in a register: the writers' copies may alias cel
    for (int64_t row = top; row < bottom; ++row) {
        const uint32_t celRow = uint32_t(FlipY ? y + height - 1 - row : row - y);
        const uint8_t* stream = rowTable + readRowOffset(rowTable, celRow);
        decodeRow<Cel, FlipX>(stream, pixels + row * rowPixels + firstColumn, pL, pR, writer);
    }
}

// The decoder table, [cel kind][0: 8-bit target, 1: any other][draw kind][mirroring]; the plain
// decoders (CelDecoders.cpp) fill it and add the blended ones (BlendedCelDecoders.cpp).
struct CelDecoderTable {
    CelDecoder entries[2][2][BlitKindCount][BlitMirrorCount] = {};

    void add(CelKind cel, bool eightBitTarget, BlitKind kind, BlitMirror mirror, CelDecoder decoder)
    {
        entries[int(cel)][eightBitTarget ? 0 : 1][int(kind)][int(mirror)] = decoder;
    }
};

void addBlendedCelDecoders(CelDecoderTable& table);
}
