// Drawing a CImage into its target pixel buffer: opaque, with the key colour transparent, scaled,
// or blended. This file clips, mirrors and picks the row blitter; the blitters do the pixels.
//
// Clipping: the destination is cut to the effective clip rectangle (the image's clip when it is
// not empty, else the whole target) and to the target itself, and to the columns and rows whose
// source pixel lies inside the image, so that no blitter ever reads or writes outside a buffer.
#include "assets/Image.h"

#include <algorithm>

#include "foundation/Logger.h"
#include "render/blit/RowBlitters.h"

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

// Everything a clipped draw of one image into its target needs.
struct DrawPlan {
    uint8_t* destination;
    const uint8_t* source;
    uint32_t width;
    int32_t height;
    int32_t destinationPitch;
    int32_t sourcePitch;
};

enum class DrawKind { Opaque, Transparent, Blended };

// Shared by the three unscaled draws; false when nothing is to be drawn.
bool planDraw(const CImage& image, int x, int y, const RECT& source, bool mirrorX, bool mirrorY, DrawPlan& plan)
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
    const int targetBytes = bytesPerPixel(t.format);
    const int imageBytes = bytesPerPixel(image.buffer.format);
    plan.destination = t.pixels + rows.destination.begin * t.pitch + columns.destination.begin * targetBytes;
    plan.source = image.pixels + rows.sourceStart * image.buffer.pitch + columns.sourceStart * imageBytes;
    plan.width = uint32_t(columns.destination.end - columns.destination.begin);
    plan.height = int32_t(rows.destination.end - rows.destination.begin);
    plan.destinationPitch = t.pitch;
    plan.sourcePitch = image.buffer.pitch;
    return true;
}

uint16_t* as16(uint8_t* p) { return reinterpret_cast<uint16_t*>(p); }
const uint16_t* as16(const uint8_t* p) { return reinterpret_cast<const uint16_t*>(p); }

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

// Opaque, transparent and blended draws differ only in the blitter they end with.
void drawImage(CImage& image, int x, int y, RECT source, DrawKind kind, float alpha, BlendMode mode)
{
    if (!image.pixels || !image.target || !image.target->pixels)
        return;
    const int imageBytes = bytesPerPixel(image.buffer.format);
    const int targetBytes = bytesPerPixel(image.target->format);
    if (imageBytes == 2 && targetBytes == 1) {
        getLogger()->error("%s", SixteenOntoEightMessage);
        return;
    }
    const bool mirrored = image.flipX || image.flipY;
    if (kind == DrawKind::Blended) {
        if (imageBytes == 1 && (targetBytes != 2 || mirrored))
            return;
        if (imageBytes == 2 && targetBytes == 2 && image.buffer.format != image.target->format) {
            getLogger()->error("%s", BlendFormatMessage);
            return;
        }
    }
    if (imageBytes > 2 || targetBytes > 2)
        return;

    DrawPlan p;
    if (!planDraw(image, x, y, source, image.flipX, image.flipY, p))
        return;
    const uint32_t key = image.keyColour();
    const uint8_t mx = image.flipX, my = image.flipY;
    const uint32_t* table = imageBytes == 1 && targetBytes == 2 ? convertedPalette(image) : nullptr;

    if (imageBytes == 1 && targetBytes == 1) {
        if (kind == DrawKind::Opaque) {
            if (mirrored)
                blitFlip8(p.destination, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height, mx, my);
            else
                copyRows(p.destination, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height);
        } else if (mirrored) {
            blitFlipKeyed8(p.destination, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height,
                uint8_t(key), mx, my);
        } else {
            blitKeyed8(p.destination, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height, uint8_t(key));
        }
    } else if (imageBytes == 1) {
        if (!table)
            return;
        uint16_t* d = as16(p.destination);
        if (kind == DrawKind::Blended)
            blitBlendIndexedTo16(d, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height, table,
                uint8_t(key), image.target->format, alpha, mode);
        else if (kind == DrawKind::Opaque && mirrored)
            blitFlipIndexedTo16(d, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height, table, mx, my);
        else if (kind == DrawKind::Opaque)
            blitIndexedTo16(d, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height, table);
        else if (mirrored)
            blitFlipKeyedIndexedTo16(d, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height, table,
                uint8_t(key), mx, my);
        else
            blitKeyedIndexedTo16(d, p.destinationPitch, p.source, p.sourcePitch, p.width, p.height, table,
                uint8_t(key));
    } else {
        uint16_t* d = as16(p.destination);
        const uint16_t* s = as16(p.source);
        if (kind == DrawKind::Blended)
            // No mirrored blend exists: the columns a mirrored draw would show are blended unmirrored.
            blitBlend16(d, p.destinationPitch, s, p.sourcePitch, p.width, p.height, uint16_t(key),
                image.target->format, alpha, mode);
        else if (kind == DrawKind::Opaque && mirrored)
            blitFlip16(d, p.destinationPitch, s, p.sourcePitch, p.width, p.height, mx, my);
        else if (kind == DrawKind::Opaque)
            copyRows16(d, p.destinationPitch, s, p.sourcePitch, p.width, p.height);
        else if (mirrored)
            blitFlipKeyed16(d, p.destinationPitch, s, p.sourcePitch, p.width, p.height, uint16_t(key), mx, my);
        else
            blitKeyed16(d, p.destinationPitch, s, p.sourcePitch, p.width, p.height, uint16_t(key));
    }
}

} // namespace

void CImage::setTarget(PixelBuffer* newTarget)
{
    if (newTarget == target)
        return;
    clip = RECT{};
    target = newTarget;
    if (palette && target && target->format != PixelFormatIndexed8) {
        if (!palette->converted)
            palette->converted = std::make_unique<uint32_t[]>(256);
        convertPalette(256);
    }
}

void CImage::renderOpaque(int x, int y, RECT source)
{
    drawImage(*this, x, y, source, DrawKind::Opaque, 0.0f, 0);
}

void CImage::renderTransparent(int x, int y, RECT source)
{
    drawImage(*this, x, y, source, DrawKind::Transparent, 0.0f, 0);
}

void CImage::renderBlended(int x, int y, RECT source, float alpha, BlendMode mode)
{
    drawImage(*this, x, y, source, DrawKind::Blended, alpha, mode);
}

void CImage::renderScaled(RECT destination, RECT source)
{
    if (!pixels || !target || !target->pixels)
        return;
    const int imageBytes = bytesPerPixel(buffer.format);
    const int targetBytes = bytesPerPixel(target->format);
    if (imageBytes == 2 && targetBytes == 1) {
        getLogger()->error("%s", SixteenOntoEightMessage);
        return;
    }
    if (imageBytes > 2 || targetBytes > 2)
        return;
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

    uint8_t* to = target->pixels + rows.begin * target->pitch + columns.begin * targetBytes;
    const uint8_t* from = pixels + sourceRows.begin * buffer.pitch + sourceColumns.begin * imageBytes;
    const int32_t toWidth = int32_t(columns.end - columns.begin), toHeight = int32_t(rows.end - rows.begin);
    const int32_t fromWidth = int32_t(sourceColumns.end - sourceColumns.begin);
    const int32_t fromHeight = int32_t(sourceRows.end - sourceRows.begin);
    if (imageBytes == 1 && targetBytes == 1) {
        blitScaled8(to, target->pitch, toWidth, toHeight, from, buffer.pitch, fromWidth, fromHeight);
    } else if (imageBytes == 1) {
        if (const uint32_t* table = convertedPalette(*this))
            blitScaledIndexedTo16(as16(to), target->pitch, toWidth, toHeight, from, buffer.pitch, fromWidth,
                fromHeight, table);
    } else {
        blitScaled16(as16(to), target->pitch, toWidth, toHeight, as16(from), buffer.pitch, fromWidth, fromHeight);
    }
}
