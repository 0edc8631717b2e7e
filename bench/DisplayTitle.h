// What the benchmarks of natives that need a window share: an engine with a display on SDL's dummy
// video driver, and assets made in memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "foundation/Memory.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "vm/VmLifeCycle.h"

// A fresh script machine and an engine instance named name whose display is width × height in
// 5-6-5; the id ranges, tables and natives are the caller's.
inline void startDisplayTitle(const char* name, int width, int height)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    vmReset();
    vmInit(nullptr);
    createInstance(name);
    installLumpKindHook(lumpKindHook);
    auto device = std::make_unique<PGdiDisplay>();
    device->open("bench", PixelFormatRgb565, false, 0, 0, width, height, false);
    getEngine()->setDisplayDevice(std::move(device));
    getEngine()->resizeVideo(width, height);
}

// Gives the engine's lump controller a lump of the kind holding a copy of bytes.
inline void addLumpOfBytes(uint32_t id, uint32_t kind, const std::vector<uint8_t>& bytes)
{
    auto* lump = new CLump;
    lump->id = id;
    lump->kind = kind;
    lump->size = uint32_t(bytes.size());
    lump->data = static_cast<uint8_t*>(memAlloc(int(bytes.size())));
    std::memcpy(lump->data, bytes.data(), bytes.size());
    getEngine()->lumpController.addLump(lump);
}
