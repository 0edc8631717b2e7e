// The painter's reference: a whole frame painted from scratch with SDL (a background, then every
// picture in order with SDL_BlitSurface and its colour key), pixman for mirrored pictures and the
// long-way blend for blended ones. Tests compare what the engine's layers present with it; it
// shares no code with the layers, sprites or images it checks.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pixels/blit/BlendOperators.h"

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// A picture: an INDEX8 surface with its palette or an RGB565 surface, with a colour key.
SurfacePtr makePictureSurface(int width, int height, bool indexed);
// A copy of a picture (palette and colour key included), mirrored by pixman's transform.
SurfacePtr mirroredPicture(SDL_Surface* picture, bool mirrorX, bool mirrorY);

struct PainterItem {
    SDL_Surface* picture = nullptr;
    int x = 0; // where the picture's top-left lands
    int y = 0;
    bool flipX = false;
    bool flipY = false;
    BlendMode blend = 0; // 0 drawn keyed; otherwise blended
    float alpha = 0.0f;
    std::optional<SDL_Rect> clip;
};

// A new RGB565 frame of the background's size: the background, then the items in order.
SurfacePtr paintFrame(SDL_Surface* background, const std::vector<PainterItem>& items);

// Where a frame and what a screen shows differ, as "(x, y) expected 0x.., got 0x.." for the first
// pixel and a count; empty when they agree. screenPixel reads the screen as 0xRRGGBB.
template <class ScreenPixel>
std::string compareWithScreen(SDL_Surface* frame, ScreenPixel screenPixel);

// The frame as a 24-bit screen would show it, 0xRRGGBB per pixel, row by row, converted by SDL.
std::vector<uint32_t> screenColours(SDL_Surface* frame);

template <class ScreenPixel>
std::string compareWithScreen(SDL_Surface* frame, ScreenPixel screenPixel)
{
    const std::vector<uint32_t> expected = screenColours(frame);
    int differing = 0;
    std::string first;
    for (int y = 0; y < frame->h; ++y) {
        for (int x = 0; x < frame->w; ++x) {
            const uint32_t want = expected[size_t(y * frame->w + x)];
            const uint32_t got = uint32_t(screenPixel(x, y)) & 0xFFFFFF;
            if (want == got)
                continue;
            if (differing++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) expected 0x%06X, got 0x%06X", x, y, want, got);
                first = text;
            }
        }
    }
    return differing ? first + " and " + std::to_string(differing - 1) + " more" : std::string();
}
