// A headless title for the Sprite natives: an engine with a GDI display of W × H under SDL's dummy
// driver, the screen layers, the sprite and bitmap tables, the Sprite, Bitmap and test natives
// registered, a script runner with a recording debugger (warnings are live), assets handed to the
// lump cache, and CAN files made by cangen, with or without an embedded script class.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cangen/CanWriter.h"
#include "render/GdiDisplay.h"
#include "support/EngineStubs.h"
#include "support/MethodRunner.h"
#include "support/PainterReference.h"

// A one-layer animation 1 of `frames` frames, frame f a solid w × h cel of colour index 10 + f at
// (0, 0); link 7 at (w, 0) in every frame; palette entry i is 0x010203 × i.
cangen::CanFileSpec solidCan(int frames, int w, int h);
// The file of spec as version 6 with an embedded class (the assembled text) appended.
std::vector<uint8_t> canWithClass(cangen::CanFileSpec spec, const std::string& className, const std::string& classText);

class SpriteTitle : public testing::Test {
protected:
    static constexpr int W = 96;
    static constexpr int H = 64;

    void SetUp() override;
    // Destroys every sprite and bitmap and detaches the debugger.
    void TearDown() override;

    // Hands the lump cache an asset of a kind.
    void addAsset(uint32_t id, const std::vector<uint8_t>& bytes, uint32_t kind);
    // Runs assembled lines in a static method with three INT32 locals.
    MethodOutcome run(const std::string& body, const std::vector<CVeskoValue>& supplied = {});
    // The native called from a title with a sentinel pushed below its arguments: what it left, bottom
    // first, read as `results` values; the test fails unless the sentinel is found right below them
    // (the native popped exactly its arguments and pushed exactly that many values).
    std::vector<CVeskoValue> call(int number, const std::vector<CVeskoValue>& args, size_t results = 0);
    // The single INT32 the native leaves, called so.
    int32_t callInt(int number, const std::vector<CVeskoValue>& args);
    // A new sprite showing the asset, made by a title, its playback stopped (rate 0.0).
    int32_t stillSprite(uint32_t asset);
    // One engine frame: the sprite update and the render.
    void tick();
    // The screen as 0xRRGGBB.
    uint32_t screenPixel(int x, int y) const;
    // "" when the screen shows the items painted on black.
    std::string screenAgainst(const std::vector<PainterItem>& items) const;

    EngineForTest engineScope { "sprites" };
    PGdiDisplay* device = nullptr;
    MethodRunner runner;
    RecordingDebugger* debugger = nullptr;
};
