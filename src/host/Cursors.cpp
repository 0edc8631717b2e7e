// Script cursors over SDL cursors.
#include "host/Cursors.h"

#include <SDL.h>

#include "foundation/ConfigChain.h"

namespace {

// Createcursor only makes cursors of this side. Each mask holds one bit per pixel, so a mask is 32
// × 32 / 8 = 128 bytes, and Createcursor reads exactly that many bytes from each of its two masks.
constexpr int kCursorSide = 32;
constexpr int kMaskBytes = kCursorSide * kCursorSide / 8;
// Windows error codes recorded for a cursor that could not be made.
constexpr int kErrorInvalidParameter = 87;
constexpr int kErrorCannotCreate = 8;

// The cursor last given to setCurrentCursor. It is not owned here; destroyCursor clears it before
// freeing that same cursor, so it never points at a freed cursor.
SDL_Cursor* theCurrentCursor = nullptr;

// Stores the code in [Error] "Createcursor" and gives back the null that Createcursor returns on
// any failure.
SDL_Cursor* refuse(int code)
{
    configSetInt("Error", "Createcursor", code);
    return nullptr;
}

}

SDL_Cursor* currentCursor()
{
    return theCurrentCursor;
}

void setCurrentCursor(SDL_Cursor* cursor)
{
    // The cursor is stored even without video, so a cursor chosen before video starts is still
    // reported by currentCursor. Null shows SDL's default cursor.
    theCurrentCursor = cursor;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetCursor(cursor ? cursor : SDL_GetDefaultCursor());
}

SDL_Cursor* standardCursor(int kind)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return nullptr;
    // Kind 1, and any number not listed below, keeps this arrow.
    SDL_SystemCursor shape = SDL_SYSTEM_CURSOR_ARROW;
    switch (kind) {
    case 2:
        shape = SDL_SYSTEM_CURSOR_WAIT;
        break;
    case 3:
        shape = SDL_SYSTEM_CURSOR_NO;
        break;
    case 4:
        shape = SDL_SYSTEM_CURSOR_IBEAM;
        break;
    case 5:
        shape = SDL_SYSTEM_CURSOR_CROSSHAIR;
        break;
    default:
        break;
    }
    return SDL_CreateSystemCursor(shape);
}

SDL_Cursor* Createcursor(const unsigned char* andMask, const unsigned char* xorMask, int hotX, int hotY)
{
    // The hot spot must lie inside the square, from 0 to 31 on each axis.
    if (!andMask || !xorMask || hotX < 0 || hotY < 0 || hotX >= kCursorSide || hotY >= kCursorSide)
        return refuse(kErrorInvalidParameter);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return refuse(kErrorCannotCreate);
    // SDL: data 1 and mask 1 black, data 0 and mask 1 white, data 0 and mask 0 transparent,
    // data 1 and mask 0 inverted.
    Uint8 data[kMaskBytes];
    Uint8 mask[kMaskBytes];
    // Worked per bit: AND 0 and XOR 0 gives data 1 and mask 1 (black). AND 0 and XOR 1 gives data
    // 0 and mask 1 (white). AND 1 and XOR 0 gives data 0 and mask 0 (transparent). AND 1 and XOR 1
    // gives data 1 and mask 0 (inverted).
    for (int i = 0; i < kMaskBytes; ++i) {
        data[i] = Uint8(~(andMask[i] ^ xorMask[i]));
        mask[i] = Uint8(~andMask[i]);
    }
    SDL_Cursor* cursor = SDL_CreateCursor(data, mask, kCursorSide, kCursorSide, hotX, hotY);
    return cursor ? cursor : refuse(kErrorCannotCreate);
}

void destroyCursor(SDL_Cursor* cursor)
{
    if (!cursor)
        return;
    // The cursor is dropped as current first, so the window switches to the default cursor before
    // this one is freed.
    if (cursor == theCurrentCursor)
        setCurrentCursor(nullptr);
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_FreeCursor(cursor);
}
