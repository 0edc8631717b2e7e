// Filling the blitter table: the files that hold the loops each add their entries once per
// process, when the table is first asked for. A faster variant of an entry (one chosen for the
// processor, say) is added after the plain one and replaces it. Private to the blitters.
#pragma once

#include <cstdint>
#include <utility>

#include "pixels/blit/BlitTable.h"

struct BlitTable {
    BlitterSet sets[2][2]; // [source bytes - 1][target bytes - 1]

    void add(int sourceBytes, int targetBytes, BlitKind kind, BlitMirror mirror, Blitter blitter)
    {
        BlitterSet& set = sets[sourceBytes - 1][targetBytes - 1];
        set.sourceBytes = uint8_t(sourceBytes);
        set.targetBytes = uint8_t(targetBytes);
        set.entries[int(kind)][int(mirror)] = blitter;
    }
};

// Plain, keyed and mirrored blitters (RowBlitters.cpp), scaled (ScaledBlitters.cpp) and blended
// (BlendBlitters.cpp).
void addRowBlitters(BlitTable& table);
void addScaledBlitters(BlitTable& table);
void addBlendBlitters(BlitTable& table);

// Every mirroring, for adding the four instances of a template over BlitMirror.
inline constexpr std::make_integer_sequence<int, BlitMirrorCount> EveryBlitMirror {};

// A BlitInfo of two rectangles of typed pixels, for the blitters' fixed-argument forms.
template <class Dst, class Src>
BlitInfo blitRectangles(Dst* dst, int32_t dstPitch, const Src* src, int32_t srcPitch, uint32_t width, int32_t height)
{
    BlitInfo info;
    info.destination = reinterpret_cast<uint8_t*>(dst);
    info.destinationPitch = dstPitch;
    info.source = reinterpret_cast<const uint8_t*>(src);
    info.sourcePitch = srcPitch;
    info.width = width;
    info.height = height;
    return info;
}

// The typed pixels of a BlitInfo's rectangles.
template <class Dst>
Dst* blitDestination(const BlitInfo& info)
{
    return reinterpret_cast<Dst*>(info.destination);
}

template <class Src>
const Src* blitSource(const BlitInfo& info)
{
    return reinterpret_cast<const Src*>(info.source);
}
