// What the three files of the Sprite natives share: the sprite arguments with the family's two
// warnings, and each file's table.
#pragma once

#include <span>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"

class CSprite;
class CSpriteImage;

// A sprite id looked up before the handler runs. An id that names no sprite warns with the
// native's name followed by " attempted to use sprite id %d, which doesn't appear to be loaded\n"
// (LoadedSprite) or " attempted to use sprite ID %d which has not been created\n"
// (CreatedSprite), and the native gives its neutral result; a QuietSprite fails without a report.
inline constexpr IdReport kSpriteNotLoaded
    = unknownId("%s attempted to use sprite id %d, which doesn't appear to be loaded\n", NativeReport::WARNING);
inline constexpr IdReport kSpriteNotCreated
    = unknownId("%s attempted to use sprite ID %d which has not been created\n", NativeReport::WARNING);
using LoadedSprite = Found<CSprite, kSpriteNotLoaded>;
using CreatedSprite = Found<CSprite, kSpriteNotCreated>;
using QuietSprite = Found<CSprite, unknownId("")>;

// Deletes an image that no sprite holds any more; nothing for null or an image still held.
void deleteUnheldImage(CSpriteImage* image);

// Whether the sprite's image has the frame (counted from 1); a frame it lacks warns "<native>
// attempted to select to frame <frame> in sprite <id>, which doesn't exist".
bool frameSelectable(NativeName native, const LoadedSprite& sprite, int32_t frame);

// The natives of each file.
std::span<const NativeDeclaration> spriteLifetimeNatives();
std::span<const NativeDeclaration> spriteAnimationNatives();
std::span<const NativeDeclaration> spriteLinkNatives();
