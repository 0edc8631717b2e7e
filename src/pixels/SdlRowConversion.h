// One row of pixels converted by SDL's own blit: the reference our row converters read their
// tables from and are checked against.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// Converts width pixels of rowFormat (bitsPerPixel deep, packed) to the 32-bit targetFormat into out
// (resized to width). False when SDL cannot make either surface or convert between them.
inline bool convertRowWithSdl(const void* row, int width, int bitsPerPixel, uint32_t rowFormat, uint32_t targetFormat,
    std::vector<uint32_t>& out)
{
    out.assign(size_t(width), 0);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(row), width, 1, bitsPerPixel,
        width * (bitsPerPixel / 8), rowFormat);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(out.data(), width, 1, 32, width * 4, targetFormat);
    bool done = false;
    if (source && target) {
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        done = SDL_BlitSurface(source, nullptr, target, nullptr) == 0;
    }
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
    return done;
}
