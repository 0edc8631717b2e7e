// Nearest-neighbour scaled row blitters: the scaled entries of the blitter table and their
// fixed-argument forms.
//
// Every destination row reads the same sequence of source columns (the column position starts at
// 0.0 on each row), so the columns are computed once per strip of destination columns into a table
// on the stack and reused for all rows; wide destinations are done strip by strip, continuing the
// column position where the previous strip ended; a destination row that reads the same source
// row as the one above it is a copy of that row. The results are those of stepping the position
// pixel by pixel.
#include "pixels/blit/RowBlitters.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "pixels/blit/BlitTableEntries.h"
#include "pixels/blit/RowLoop.h"

namespace {

constexpr int32_t StripColumns = 1024;

template <class Dst, class Src, class Op>
void scaleRows(Dst* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const Src* src, int32_t srcPitch,
    int32_t srcWidth, int32_t srcHeight, const Op& op)
{
    if (dstHeight < 1 || dstWidth < 1)
        return;
    const float columnStep = float(double(srcWidth) / double(dstWidth));
    const float rowStep = float(double(srcHeight) / double(dstHeight));
    const std::ptrdiff_t dstStep = rowloop::pixelStep<Dst>(dstPitch);
    const std::ptrdiff_t srcStep = rowloop::pixelStep<Src>(srcPitch);
    const int32_t lastColumn = srcWidth > 0 ? srcWidth - 1 : 0;
    const int32_t lastRow = srcHeight > 0 ? srcHeight - 1 : 0;

    int32_t columns[StripColumns];
    double x = 0.0;
    for (int32_t stripStart = 0; stripStart < dstWidth; stripStart += StripColumns) {
        const int32_t stripWidth = dstWidth - stripStart < StripColumns ? dstWidth - stripStart : StripColumns;
        for (int32_t i = 0; i < stripWidth; ++i) {
            const int32_t column = int32_t(x);
            columns[i] = column < lastColumn ? column : lastColumn;
            x += double(columnStep);
        }
        Dst* dstRow = dst + stripStart;
        float y = 0.0f;
        int32_t previousRow = -1;
        for (int32_t j = 0; j < dstHeight; ++j) {
            int32_t row = int32_t(y);
            if (row > lastRow)
                row = lastRow;
            if (row == previousRow) {
                // The same source row again (enlarging): the row just made is copied.
                std::memcpy(dstRow, dstRow - dstStep, size_t(stripWidth) * sizeof(Dst));
            } else {
                const Src* srcRow = src + std::ptrdiff_t(row) * srcStep;
                for (int32_t i = 0; i < stripWidth; ++i)
                    op(dstRow[i], srcRow[columns[i]]);
            }
            previousRow = row;
            dstRow += dstStep;
            y = y + rowStep;
        }
    }
}

template <class Dst, class Src>
void scaledBlit(const BlitInfo& b)
{
    if constexpr (std::is_same_v<Dst, Src>)
        scaleRows(blitDestination<Dst>(b), b.destinationPitch, int32_t(b.width), b.height, blitSource<Src>(b),
            b.sourcePitch, b.sourceWidth, b.sourceHeight, rowloop::Copy {});
    else
        scaleRows(blitDestination<Dst>(b), b.destinationPitch, int32_t(b.width), b.height, blitSource<Src>(b),
            b.sourcePitch, b.sourceWidth, b.sourceHeight, rowloop::PixelLookup { b.palette });
}

// The BlitInfo of the fixed-argument forms.
template <class Dst, class Src>
BlitInfo scaledRectangles(Dst* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const Src* src,
    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight)
{
    BlitInfo info = blitRectangles(dst, dstPitch, src, srcPitch, uint32_t(dstWidth), dstHeight);
    info.sourceWidth = srcWidth;
    info.sourceHeight = srcHeight;
    return info;
}

} // namespace

void addScaledBlitters(BlitTable& table)
{
    table.add(1, 1, BlitKind::Scaled, BlitMirror::None, scaledBlit<uint8_t, uint8_t>);
    table.add(1, 2, BlitKind::Scaled, BlitMirror::None, scaledBlit<uint16_t, uint8_t>);
    table.add(2, 2, BlitKind::Scaled, BlitMirror::None, scaledBlit<uint16_t, uint16_t>);
}

void blitScaled8(uint8_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight)
{
    scaledBlit<uint8_t, uint8_t>(
        scaledRectangles(dst, dstPitch, dstWidth, dstHeight, src, srcPitch, srcWidth, srcHeight));
}

void blitScaledIndexedTo16(uint16_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, const uint32_t* table)
{
    BlitInfo info = scaledRectangles(dst, dstPitch, dstWidth, dstHeight, src, srcPitch, srcWidth, srcHeight);
    info.palette = table;
    scaledBlit<uint16_t, uint8_t>(info);
}

void blitScaled16(uint16_t* dst, int32_t dstPitch, int32_t dstWidth, int32_t dstHeight, const uint16_t* src,
    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight)
{
    scaledBlit<uint16_t, uint16_t>(
        scaledRectangles(dst, dstPitch, dstWidth, dstHeight, src, srcPitch, srcWidth, srcHeight));
}
