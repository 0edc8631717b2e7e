// Plain, indexed, keyed and mirrored row blitters: the opaque and transparent entries of the
// blitter table, one instance per pixel pair and mirroring, and their fixed-argument forms.
#include "pixels/blit/RowBlitters.h"

#include <type_traits>

#include "pixels/blit/BlitTableEntries.h"
#include "pixels/blit/RowLoop.h"
#include "pixels/blit/RowMove.h"

using namespace rowloop;

namespace {

template <class Dst, class Src, BlitMirror Mirror, class Op>
void walk(const BlitInfo& b, const Op& op)
{
    // The column and row bits of the mirroring become compile-time arguments of walkRows, so each
    // of the four instances is fixed to one mirroring.
    walkRows<mirrorsColumns(Mirror), mirrorsRows(Mirror)>(
        blitDestination<Dst>(b), b.destinationPitch, blitSource<Src>(b), b.sourcePitch, b.width, b.height, op);
}

// Copies, or palette lookups from an 8-bit source onto a 16-bit target; unmirrored copies go row
// by row through moveRow.
template <class Dst, class Src, BlitMirror Mirror>
void opaqueBlit(const BlitInfo& b)
{
    // Pixel types differ only for the pair added with an 8-bit source and a 16-bit target, which
    // goes through the palette. Unmirrored 8-bit copies pass width as the byte count because each
    // pixel is one byte.
    if constexpr (!std::is_same_v<Dst, Src>)
        walk<Dst, Src, Mirror>(b, Lookup { b.palette });
    else if constexpr (Mirror != BlitMirror::None)
        walk<Dst, Src, Mirror>(b, Copy {});
    else if constexpr (sizeof(Dst) == 1)
        copyRows(b.destination, b.destinationPitch, b.source, b.sourcePitch, b.width, b.height);
    else
        copyRows16(blitDestination<Dst>(b), b.destinationPitch, blitSource<Src>(b), b.sourcePitch, b.width, b.height);
}

// The same, leaving the target under source pixels equal to the key.
template <class Dst, class Src, BlitMirror Mirror>
void keyedBlit(const BlitInfo& b)
{
    // Src(b.key) keeps the key's low 8 or 16 bits to match the pixel size. The lookup pair
    // compares the key against the 8-bit indices.
    if constexpr (std::is_same_v<Dst, Src>)
        walk<Dst, Src, Mirror>(b, KeyedCopy<Src> { Src(b.key) });
    else
        walk<Dst, Src, Mirror>(b, KeyedLookup { b.palette, uint8_t(b.key) });
}

// The fold adds, for each of the four mirrorings, one opaque and one transparent entry, indexed by
// the pixel sizes in bytes. The template lists Dst before Src.
template <class Dst, class Src, int... Mirror>
void addPair(BlitTable& table, std::integer_sequence<int, Mirror...>)
{
    (table.add(
         sizeof(Src), sizeof(Dst), BlitKind::Opaque, BlitMirror(Mirror), opaqueBlit<Dst, Src, BlitMirror(Mirror)>),
        ...);
    (table.add(
         sizeof(Src), sizeof(Dst), BlitKind::Transparent, BlitMirror(Mirror), keyedBlit<Dst, Src, BlitMirror(Mirror)>),
        ...);
}

// The fixed-argument forms of the mirrored blitters go through the table.
void blitMirrored(
    int sourceBytes, int targetBytes, BlitKind kind, uint8_t mirrorX, uint8_t mirrorY, const BlitInfo& info)
{
    // Only pairs that addRowBlitters fills, and only the opaque and transparent kinds, reach this
    // call, and those have all four mirrorings. Any nonzero mirrorX or mirrorY counts as mirrored.
    findBlitters(sourceBytes, targetBytes)->find(kind, blitMirror(mirrorX, mirrorY))(info);
}

} // namespace

void addRowBlitters(BlitTable& table)
{
    // No pair with a 16-bit source and an 8-bit target is added, so that set keeps sourceBytes 0
    // and findBlitters returns null for it.
    addPair<uint8_t, uint8_t>(table, EveryBlitMirror);
    addPair<uint16_t, uint8_t>(table, EveryBlitMirror);
    addPair<uint16_t, uint16_t>(table, EveryBlitMirror);
}

void copyRows(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t bytesPerRow, int32_t rows)
{
    // Pitches are in bytes and may be negative. When rows is 0 or less, nothing is copied.
    for (int32_t row = 0; row < rows; ++row) {
        moveRow(dst, src, bytesPerRow);
        dst += dstPitch;
        src += srcPitch;
    }
}

void copyRows16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height)
{
    // The pitches are in bytes while dst and src advance in uint16_t units, so they are converted
    // to pixel steps before the loop.
    const std::ptrdiff_t dstStep = pixelStep<uint16_t>(dstPitch);
    const std::ptrdiff_t srcStep = pixelStep<uint16_t>(srcPitch);
    for (int32_t row = 0; row < height; ++row) {
        // The byte count is computed in size_t, so doubling a large width cannot wrap in 32 bits.
        moveRow(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), size_t(width) * 2);
        dst += dstStep;
        src += srcStep;
    }
}

void blitIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table)
{
    // The unmirrored fixed-argument forms call their instance directly and skip the table lookup.
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.palette = table;
    opaqueBlit<uint16_t, uint8_t, BlitMirror::None>(info);
}

void blitKeyed8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t key)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.key = key;
    keyedBlit<uint8_t, uint8_t, BlitMirror::None>(info);
}

void blitKeyedIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.palette = table;
    info.key = key;
    keyedBlit<uint16_t, uint8_t, BlitMirror::None>(info);
}

void blitKeyed16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint16_t key)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.key = key;
    keyedBlit<uint16_t, uint16_t, BlitMirror::None>(info);
}

void blitFlip8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t mirrorX, uint8_t mirrorY)
{
    // Mirrored forms go through the table, so each call chooses its instance from the two mirror
    // flags at run time.
    blitMirrored(1, 1, BlitKind::Opaque, mirrorX, mirrorY, blitRectangles(dst, dstPitch, src, srcPitch, width, height));
}

void blitFlipIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t mirrorX, uint8_t mirrorY)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.palette = table;
    blitMirrored(1, 2, BlitKind::Opaque, mirrorX, mirrorY, info);
}

void blitFlip16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width, int32_t height,
    uint8_t mirrorX, uint8_t mirrorY)
{
    blitMirrored(2, 2, BlitKind::Opaque, mirrorX, mirrorY, blitRectangles(dst, dstPitch, src, srcPitch, width, height));
}

void blitFlipKeyed8(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint8_t key, uint8_t mirrorX, uint8_t mirrorY)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.key = key;
    blitMirrored(1, 1, BlitKind::Transparent, mirrorX, mirrorY, info);
}

void blitFlipKeyedIndexedTo16(uint16_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, const uint32_t* table, uint8_t key, uint8_t mirrorX, uint8_t mirrorY)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.palette = table;
    info.key = key;
    blitMirrored(1, 2, BlitKind::Transparent, mirrorX, mirrorY, info);
}

void blitFlipKeyed16(uint16_t* dst, int32_t dstPitch, const uint16_t* src, int32_t srcPitch, uint32_t width,
    int32_t height, uint16_t key, uint8_t mirrorX, uint8_t mirrorY)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, width, height);
    info.key = key;
    blitMirrored(2, 2, BlitKind::Transparent, mirrorX, mirrorY, info);
}
