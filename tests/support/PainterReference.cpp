// The painter's reference: full repaints with SDL, pixman and the long-way blend.
#include "support/PainterReference.h"

#include <algorithm>
#include <cstring>

#include "support/BlendReference.h"
#include "support/PixmanLibrary.h"

SurfacePtr makePictureSurface(int width, int height, bool indexed)
{
    // Depth 0 lets the format alone decide: 8-bit palette indices or 16-bit RGB565.
    return SurfacePtr(
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 0, indexed ? SDL_PIXELFORMAT_INDEX8 : SDL_PIXELFORMAT_RGB565),
        SDL_FreeSurface);
}

SurfacePtr mirroredPicture(SDL_Surface* picture, bool mirrorX, bool mirrorY)
{
    const bool indexed = picture->format->BytesPerPixel == 1;
    SurfacePtr copy = makePictureSurface(picture->w, picture->h, indexed);
    // All 256 palette entries and the colour key are copied, so the mirrored copy draws like the
    // picture.
    if (indexed)
        SDL_SetPaletteColors(copy->format->palette, picture->format->palette->colors, 0, 256);
    Uint32 key = 0;
    if (SDL_GetColorKey(picture, &key) == 0)
        SDL_SetColorKey(copy.get(), SDL_TRUE, key);
    const PixmanLibrary* pixman = PixmanLibrary::get();
    // When pixman cannot be had, the copy is returned with its fresh pixels, not mirrored.
    if (!pixman)
        return copy;
    // SDL rows are padded to four bytes, as pixman wants them.
    const uint32_t format = indexed ? PixmanLibrary::A8 : PixmanLibrary::R5G6B5;
    PixmanLibrary::Image* source
        = pixman->createBits(format, picture->w, picture->h, static_cast<uint32_t*>(picture->pixels), picture->pitch);
    PixmanLibrary::Image* target
        = pixman->createBits(format, copy->w, copy->h, static_cast<uint32_t*>(copy->pixels), copy->pitch);
    const PixmanLibrary::Transform mirror = PixmanLibrary::mirror(picture->w, picture->h, mirrorX, mirrorY);
    pixman->setTransform(source, &mirror);
    pixman->setFilter(source, PixmanLibrary::FilterNearest, nullptr, 0);
    pixman->composite32(PixmanLibrary::OpSrc, source, nullptr, target, 0, 0, 0, 0, 0, 0, picture->w, picture->h);
    // Only the pixman images are released; the pixel memory stays with the SDL surfaces.
    pixman->unref(source);
    pixman->unref(target);
    return copy;
}

namespace {

uint16_t& pixel16(SDL_Surface* s, int x, int y)
{
    // Rows are addressed through pitch, because a row can be longer than width times two bytes.
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
}

// Every picture pixel but the key blended onto the frame inside the clip.
void blendPicture(SDL_Surface* frame, SDL_Surface* p, const PainterItem& item)
{
    // The clip is intersected with the frame, so pixels outside the frame are skipped as well. For
    // example, item.x = -2 puts picture column 0 at fx = -2, which is skipped.
    SDL_Rect area { 0, 0, frame->w, frame->h };
    if (item.clip)
        SDL_IntersectRect(&area, &*item.clip, &area);
    Uint32 key = 0;
    const bool keyed = SDL_GetColorKey(p, &key) == 0;
    for (int y = 0; y < p->h; ++y) {
        for (int x = 0; x < p->w; ++x) {
            const int fx = item.x + x, fy = item.y + y;
            if (fx < area.x || fy < area.y || fx >= area.x + area.w || fy >= area.y + area.h)
                continue;
            const uint8_t* row = static_cast<const uint8_t*>(p->pixels) + y * p->pitch;
            uint16_t source;
            if (p->format->BytesPerPixel == 1) {
                // With a palette the key is compared with the index, and with 16-bit pixels it is
                // compared with the raw pixel value.
                if (keyed && row[x] == key)
                    continue;
                const SDL_Color c = p->format->palette->colors[row[x]];
                // The palette colour is mapped into the frame's RGB565 format before blending.
                source = uint16_t(SDL_MapRGB(frame->format, c.r, c.g, c.b));
            } else {
                std::memcpy(&source, row + 2 * x, 2);
                if (keyed && source == key)
                    continue;
            }
            uint16_t& target = pixel16(frame, fx, fy);
            // The frame pixel is read, blended with the item's alpha and blend mode, and written
            // back in place.
            target = blendOne(source, target, PixelFormatRgb565, item.alpha, item.blend);
        }
    }
}

}

SurfacePtr paintFrame(SDL_Surface* background, const std::vector<PainterItem>& items)
{
    SurfacePtr frame(
        SDL_CreateRGBSurfaceWithFormat(0, background->w, background->h, 0, SDL_PIXELFORMAT_RGB565), SDL_FreeSurface);
    // The background is copied without blending. This call leaves the caller's surface set to
    // SDL_BLENDMODE_NONE.
    SDL_SetSurfaceBlendMode(background, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(background, nullptr, frame.get(), nullptr);
    for (const PainterItem& item : items) {
        // Held for the whole loop pass, so the mirrored copy lives until the item has been drawn.
        SurfacePtr mirrored(nullptr, SDL_FreeSurface);
        SDL_Surface* picture = item.picture;
        if (item.flipX || item.flipY) {
            mirrored = mirroredPicture(item.picture, item.flipX, item.flipY);
            picture = mirrored.get();
        }
        // A non-zero blend takes the per-pixel path. Blend 0 uses SDL's blit, which applies the
        // picture's colour key and the clip set below.
        if (item.blend != 0) {
            blendPicture(frame.get(), picture, item);
            continue;
        }
        SDL_SetClipRect(frame.get(), item.clip ? &*item.clip : nullptr);
        SDL_Rect to { item.x, item.y, 0, 0 };
        SDL_BlitSurface(picture, nullptr, frame.get(), &to);
        // The clip is reset after each item, so the next item is not cut by this one's clip.
        SDL_SetClipRect(frame.get(), nullptr);
    }
    return frame;
}

std::vector<uint32_t> screenColours(SDL_Surface* frame)
{
    // Converted to RGB888 so that each pixel is 32 bits. The 0xFFFFFF mask drops the unused top
    // byte.
    SurfacePtr converted(SDL_ConvertSurfaceFormat(frame, SDL_PIXELFORMAT_RGB888, 0), SDL_FreeSurface);
    std::vector<uint32_t> colours(size_t(frame->w * frame->h));
    // Colours are stored row by row: on a 4-wide frame, (1,0) is at index 1 and (0,1) at index 4.
    for (int y = 0; y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x)
            colours[size_t(y * frame->w + x)]
                = reinterpret_cast<const uint32_t*>(
                      static_cast<const uint8_t*>(converted->pixels) + y * converted->pitch)[x]
                & 0xFFFFFF;
    return colours;
}
