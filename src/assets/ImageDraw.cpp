// Drawing a CImage into its target pixel buffer: opaque, with the key colour transparent, scaled,
// or blended. This file clips and mirrors; the blitter table (pixels/blit/BlitTable.h) gives the
// blitter of the pixel sizes, kind and mirroring, which does the pixels.
//
// Clipping: the destination is cut to the effective clip rectangle (the image's clip when it is
// not empty, else the whole target) and to the target itself, and to the columns and rows whose
// source pixel lies inside the image, so that no blitter ever reads or writes outside a buffer.
#include "assets/Image.h"

#include <algorithm>

#include "foundation/Logger.h"
#include "pixels/blit/BlitTable.h"

namespace {

const char* const SixteenOntoEightMessage =
    "Attempted to render a 16-bit image into an 8-bit surface, this is not currently implemented";
const char* const BlendFormatMessage =
    "Attempted to blend bitmaps with different 16bpp pixel formats - not currently supported!";

struct Span {
    int64_t begin, end;
    bool empty() const { return begin >= end; }
};

Span intersect(Span a, Span b)
{
    return {std::max(a.begin, b.begin), std::min(a.end, b.end)};
}

// One axis of a clipped draw: the destination span and the first source index that the blitter
// reads (the low end of the visible source span; a mirrored blitter reads it from the high end).
struct AxisPlan {
    Span destination;
    int64_t sourceStart;
};

// Destination position of source span [sourceBegin, sourceEnd) drawn at position, mirrored or
// not, cut to the allowed destination span and to the source pixels [0, sourceSize).
AxisPlan planAxis(int64_t position, int64_t sourceBegin, int64_t sourceEnd, bool mirrored, Span allowed,
    int64_t sourceSize)
{
    Span destination = intersect({position, position + (sourceEnd - sourceBegin)}, allowed);
    // Destination index p shows source index sourceBegin + (p - position), or sourceEnd - 1 - (p -
    // position) when mirrored; keep the p whose source index lies in [0, sourceSize).
    const Span inImage = mirrored ? Span{position + sourceEnd - sourceSize, position + sourceEnd}
                                  : Span{position - sourceBegin, position - sourceBegin + sourceSize};
    destination = intersect(destination, inImage);
    const int64_t sourceStart = mirrored ? sourceEnd - (destination.end - position)
                                         : sourceBegin + (destination.begin - position);
    return {destination, sourceStart};
}

// The rectangles of a clipped draw of one image into its target, shared by the three unscaled
// draws; false when nothing is to be drawn.
bool planDraw(const CImage& image, const BlitterSet& sizes, int x, int y, const RECT& source, bool mirrorX,
    bool mirrorY, BlitInfo& plan)
{
    const PixelBuffer& t = *image.target;
    const bool useClip = image.clip.left != image.clip.right && image.clip.top != image.clip.bottom;
    const RECT area = useClip ? image.clip : RECT{0, 0, t.width, t.height};
    const Span allowedX = intersect({area.left, area.right}, {0, t.width});
    const Span allowedY = intersect({area.top, area.bottom}, {0, t.height});
    const AxisPlan columns = planAxis(x, source.left, source.right, mirrorX, allowedX, image.buffer.width);
    const AxisPlan rows = planAxis(y, source.top, source.bottom, mirrorY, allowedY, image.buffer.height);
    if (columns.destination.empty() || rows.destination.empty())
        return false;
    plan.destination = t.pixels + rows.destination.begin * t.pitch + columns.destination.begin * sizes.targetBytes;
    plan.source = image.pixels + rows.sourceStart * image.buffer.pitch + columns.sourceStart * sizes.sourceBytes;
    plan.width = uint32_t(columns.destination.end - columns.destination.begin);
    plan.height = int32_t(rows.destination.end - rows.destination.begin);
    plan.destinationPitch = t.pitch;
    plan.sourcePitch = image.buffer.pitch;
    return true;
}

// The palette converted for the target's format, made when missing (clearing or re-attaching
// an image frees it while the target stays the same).
const uint32_t* convertedPalette(CImage& image)
{
    if (!image.palette)
        return nullptr;
    if (!image.palette->converted) {
        image.palette->converted = std::make_unique<uint32_t[]>(256);
        image.convertPalette(256);
    }
    return image.palette->converted.get();
}

// Reports why a draw that has no blitter draws nothing; most such draws are silent.
void reportMissingBlitter(const CImage& image)
{
    if (bytesPerPixel(image.buffer.format) == 2 && bytesPerPixel(image.target->format) == 1)
        getLogger()->error("%s", SixteenOntoEightMessage);
}

} // namespace

const BlitterSet* CImage::blitters()
{
    if (!m_blittersChosen || m_blitterSourceFormat != buffer.format || m_blitterTargetFormat != target->format) {
        m_blitters = findBlitters(bytesPerPixel(buffer.format), bytesPerPixel(target->format));
        m_blitterSourceFormat = buffer.format;
        m_blitterTargetFormat = target->format;
        m_blittersChosen = true;
    }
    return m_blitters;
}

void CImage::setTarget(PixelBuffer* newTarget)
{
    if (newTarget == target)
        return;
    clip = RECT{};
    target = newTarget;
    if (target)
        blitters();
    if (palette && target && target->format != PixelFormatIndexed8) {
        if (!palette->converted)
            palette->converted = std::make_unique<uint32_t[]>(256);
        convertPalette(256);
    }
}

// Opaque, transparent and blended draws differ only in the blitter they end with.
void CImage::draw(int x, int y, RECT source, BlitKind kind, float alpha, BlendMode mode)
{
    if (!pixels || !target || !target->pixels)
        return;
    const BlitterSet* set = blitters();
    const Blitter blit = set ? set->find(kind, blitMirror(flipX, flipY)) : nullptr;
    if (!blit) {
        reportMissingBlitter(*this);
        return;
    }
    if (kind == BlitKind::Blended && set->sourceBytes == 2 && buffer.format != target->format) {
        getLogger()->error("%s", BlendFormatMessage);
        return;
    }

    BlitInfo info;
    if (!planDraw(*this, *set, x, y, source, flipX, flipY, info))
        return;
    info.key = keyColour();
    info.targetFormat = target->format;
    info.alpha = alpha;
    info.mode = mode;
    if (set->needsPalette() && !(info.palette = convertedPalette(*this)))
        return;
    blit(info);
}

void CImage::renderOpaque(int x, int y, RECT source)
{
    draw(x, y, source, BlitKind::Opaque, 0.0f, 0);
}

void CImage::renderTransparent(int x, int y, RECT source)
{
    draw(x, y, source, BlitKind::Transparent, 0.0f, 0);
}

void CImage::renderBlended(int x, int y, RECT source, float alpha, BlendMode mode)
{
    draw(x, y, source, BlitKind::Blended, alpha, mode);
}

void CImage::renderScaled(RECT destination, RECT source)
{
    if (!pixels || !target || !target->pixels)
        return;
    const BlitterSet* set = blitters();
    const Blitter blit = set ? set->find(BlitKind::Scaled, BlitMirror::None) : nullptr;
    if (!blit) {
        reportMissingBlitter(*this);
        return;
    }
    const bool useClip = clip.left != clip.right && clip.top != clip.bottom;
    const RECT area = useClip ? clip : RECT{0, 0, target->width, target->height};
    const Span columns = intersect(intersect({destination.left, destination.right}, {area.left, area.right}),
        {0, target->width});
    const Span rows = intersect(intersect({destination.top, destination.bottom}, {area.top, area.bottom}),
        {0, target->height});
    const Span sourceColumns = intersect({source.left, source.right}, {0, buffer.width});
    const Span sourceRows = intersect({source.top, source.bottom}, {0, buffer.height});
    if (columns.empty() || rows.empty() || sourceColumns.empty() || sourceRows.empty())
        return;

    BlitInfo info;
    info.destination = target->pixels + rows.begin * target->pitch + columns.begin * set->targetBytes;
    info.destinationPitch = target->pitch;
    info.source = pixels + sourceRows.begin * buffer.pitch + sourceColumns.begin * set->sourceBytes;
    info.sourcePitch = buffer.pitch;
    info.width = uint32_t(columns.end - columns.begin);
    info.height = int32_t(rows.end - rows.begin);
    info.sourceWidth = int32_t(sourceColumns.end - sourceColumns.begin);
    info.sourceHeight = int32_t(sourceRows.end - sourceRows.begin);
    if (set->needsPalette() && !(info.palette = convertedPalette(*this)))
        return;
    blit(info);
}
