// The Sprite natives (family 3: numbers 30001 to 30038 and 30041 to 30093). Scripts name a sprite
// by the id Sprite:create hands out; every native finds the sprite again through the sprite table,
// so a sprite that script code destroyed meanwhile is never touched. A sprite joins the Foreground
// Matte Layer and the engine's sprite list with its first image.
//
// Script objects the natives keep: the owner object made from a CAN asset's embedded class (it
// receives the frame callbacks) and the attachment object of an attached sprite. Both stay locked
// while a sprite holds them, so the collector never frees a handle a sprite still uses.
#pragma once

#include "vm/NativeFamilies.h"
#include "vm/debug/DebugPageWriter.h"

// The family's entry for the engine's table: { "Sprite", registerSpriteNatives, nullptr }.
extern const NativeFamily spriteNativeFamily;

// Registers the 91 natives, the detach hook that unlocks attachment objects, and the "sprites"
// debugger page when a debugger exists.
void registerSpriteNatives();

// The "sprites" page: -1 writes the view link, -2 nothing, anything else the table of sprites.
void spritesPage(CDebugPageWriter* writer, int* args);
