// Engine pixel formats as SDL pixel formats.
#include "pixels/SdlPixelFormat.h"

#include <SDL.h>

// SDL_PIXELFORMAT_UNKNOWN is 0, so any unlisted code, PixelFormatUnknown included, gives a result
// a caller can test as false; every listed code maps to exactly one SDL code.
uint32_t sdlPixelFormatOf(PixelFormat format)
{
    switch (format) {
    case PixelFormatIndexed8:
        return SDL_PIXELFORMAT_INDEX8;
    case PixelFormatRgb555:
        return SDL_PIXELFORMAT_RGB555;
    case PixelFormatRgb565:
        return SDL_PIXELFORMAT_RGB565;
    case PixelFormatArgb4444:
        return SDL_PIXELFORMAT_ARGB4444;
    case PixelFormatRgb24:
        return SDL_PIXELFORMAT_BGR24;
    case PixelFormatRgb32:
        return SDL_PIXELFORMAT_RGB888;
    default:
        return SDL_PIXELFORMAT_UNKNOWN;
    }
}
