// The row walk shared by the blitters: one template over source and destination pixel types,
// mirroring and the per-pixel operation, so that each entry of the blitter table is one instance
// whose inner loop does not branch on format, mirroring or key. Private to the blitters.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/blit/IndexedRows.h"

namespace rowloop {

// Pixel operations: write(destination pixel, source pixel).
struct Copy {
    template <class Dst, class Src>
    void operator()(Dst& d, Src s) const { d = Dst(s); }
};

struct PixelLookup {
    const uint32_t* table;
    void operator()(uint16_t& d, uint8_t s) const { d = uint16_t(table[s]); }
};

// The row forms prepare the palette for whole rows once per blit.
struct Lookup : PixelLookup {
    explicit Lookup(const uint32_t* table)
        : PixelLookup{table}
        , rows(table)
    {
    }
    PaletteRows rows;
    void row(uint16_t* d, const uint8_t* s, uint32_t width) const { rows.lookup(d, s, width); }
};

// Keyed forms select rather than branch: the target keeps its value under a key pixel, which lets
// the compiler turn the row into vector compares and blends.
template <class Src>
struct KeyedCopy {
    Src key;
    template <class Dst>
    void operator()(Dst& d, Src s) const { d = s != key ? Dst(s) : d; }
};

struct KeyedLookup {
    KeyedLookup(const uint32_t* table, uint8_t key)
        : table(table)
        , key(key)
        , rows(table)
    {
    }
    const uint32_t* table;
    uint8_t key;
    PaletteRows rows;
    void operator()(uint16_t& d, uint8_t s) const
    {
        const uint16_t value = uint16_t(table[s]);
        d = s != key ? value : d;
    }
    void row(uint16_t* d, const uint8_t* s, uint32_t width) const { rows.keyedLookup(d, s, width, key); }
};

// Pitch in bytes to a step in pixels, rounded toward zero.
template <class Pixel>
constexpr std::ptrdiff_t pixelStep(int32_t pitch)
{
    return std::ptrdiff_t(pitch / int32_t(sizeof(Pixel)));
}

// Operations that can do a whole unmirrored row at once say so with a row member.
template <class Op, class Dst, class Src>
concept RowOperation = requires(const Op op, Dst* d, const Src* s, uint32_t n) { op.row(d, s, n); };

template <bool MirrorX, bool MirrorY, class Dst, class Src, class Op>
inline void walkRows(Dst* dst, int32_t dstPitch, const Src* src, int32_t srcPitch, uint32_t width, int32_t height,
    const Op& op)
{
    if (height < 1 || width == 0)
        return;
    const std::ptrdiff_t dstStep = pixelStep<Dst>(dstPitch);
    std::ptrdiff_t srcStep = pixelStep<Src>(srcPitch);
    if constexpr (MirrorY) {
        src += std::ptrdiff_t(height - 1) * srcStep;
        srcStep = -srcStep;
    }
    for (int32_t row = 0; row < height; ++row) {
        if constexpr (MirrorX) {
            const Src* last = src + (width - 1);
            for (uint32_t i = 0; i < width; ++i)
                op(dst[i], *(last - i));
        } else if constexpr (RowOperation<Op, Dst, Src>) {
            op.row(dst, src, width);
        } else {
            for (uint32_t i = 0; i < width; ++i)
                op(dst[i], src[i]);
        }
        dst += dstStep;
        src += srcStep;
    }
}

} // namespace rowloop
