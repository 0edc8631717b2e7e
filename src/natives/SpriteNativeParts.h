// What the three files of the Sprite natives share: the sprite lookups with the family's two
// warnings, the main-window check of natives with several results, and each file's table.
#pragma once

#include <cstdint>
#include <span>

#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"

class CSprite;
class CSpriteImage;

// What a native reports for an id that names no sprite: LOADED " attempted to use sprite id %d,
// which doesn't appear to be loaded\n", CREATED " attempted to use sprite ID %d which has not been
// created\n" (each after the native's name), or nothing.
enum class SpriteMissing { LOADED, CREATED, SILENT };

// The sprite of id; null after the report.
CSprite* spriteOr(int32_t id, const char* name, SpriteMissing missing);

// The main-window check of a native that pushes `zeros` INT32 results (0 for none): on failure
// its arguments are popped and the zeros pushed.
bool spriteWindow(int argumentCount, int zeros);
// Pushes count INT32 zeros.
void pushZeros(int count);

// Deletes an image that no sprite holds any more; nothing for null or an image still held.
void deleteUnheldImage(CSpriteImage* image);

// The natives of each file.
std::span<const NativeDeclaration> spriteLifetimeNatives();
std::span<const NativeDeclaration> spriteAnimationNatives();
std::span<const NativeDeclaration> spriteLinkNatives();
