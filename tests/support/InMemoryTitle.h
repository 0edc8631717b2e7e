// A title made in memory, for the tests, benchmarks and fuzz targets that drive natives without a
// title on disk: an engine with a display on SDL's dummy video driver, lumps cached from bytes and
// classes assembled from text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "assembler/CAssembler.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "foundation/Memory.h"
#include "host/MemoryCodeStream.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "vm/VmInterface.h"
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
    device->open(name, PixelFormatRgb565, false, 0, 0, width, height, false);
    getEngine()->setDisplayDevice(std::move(device));
    getEngine()->resizeVideo(width, height);
}

// Hands the engine's lump cache a lump of an id and a kind holding a copy of bytes; false when the
// cache refuses it (the id is cached already).
inline bool cacheLump(uint32_t id, const std::vector<uint8_t>& bytes, uint32_t kind)
{
    auto* lump = new CLump;
    lump->id = id;
    lump->kind = kind;
    lump->size = uint32_t(bytes.size());
    lump->data = static_cast<uint8_t*>(memAlloc(int(bytes.size())));
    std::memcpy(lump->data, bytes.data(), bytes.size());
    return getEngine()->lumpController.addLump(lump);
}

// Assembles the text and loads its classes under the name, for as long as the process runs; a text
// that does not assemble ends the process.
inline void loadScriptClass(const std::string& text, const std::string& name)
{
    std::vector<uint8_t> bytes;
    CAssembler assembler;
    if (!assembler.assemble(text, bytes)) {
        std::fprintf(stderr, "the class %s does not assemble\n", name.c_str());
        std::abort();
    }
    // The stream reads the bytes in place: they stay, where no later class moves them.
    static std::list<std::vector<uint8_t>> kept;
    const std::vector<uint8_t>& held = kept.emplace_back(std::move(bytes));
    auto stream = std::make_unique<CMemoryCodeStream>();
    stream->setBuffer(held.data(), int(held.size()));
    vmLoadClasses(std::move(stream), name.c_str());
}
