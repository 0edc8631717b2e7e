// Fuzz target: a CAN lump loaded as a sprite image, then every animation's frames drawn onto 8-bit
// and 16-bit targets plain, mirrored and blended, with bounds and hit tests.
#include "support/QuietLogger.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/LumpKind.h"
#include "assets/Lump.h"
#include "assets/formats/CanAnimation.h"
#include "foundation/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keepLoggerQuiet();
    installLumpKindHook(lumpKindHook);
    // The lump points at a copy of the input that this function owns; the copy lives until it
    // returns.
    std::vector<uint8_t> bytes(data, data + size);
    CLump lump;
    lump.data = bytes.data();
    lump.size = uint32_t(size);
    lump.kind = LUMP_CAN;
    CCanAnimation animation;
    if (!animation.load(&lump, nullptr))
        return 0;
    // Both targets share this 6144-byte buffer: the 8-bit one uses 64×48 bytes at a 64-byte
    // stride, and the 16-bit one fills all of it at a 128-byte stride.
    std::vector<uint8_t> pixels(64 * 48 * 2);
    PixelBuffer eight { pixels.data(), 64, 64, 48, 0x80 }, sixteen { pixels.data(), 128, 64, 48, 0x8001 };
    const RECT clip { 2, 3, 60, 45 };
    uint32_t* ids = animation.animationIds();
    const int animations = animation.animationCount;
    // At most 8 animations of 8 frames each are drawn, so each input does bounded work.
    for (int a = 0; a < animations && a < 8; ++a) {
        animation.setAnimation(ids[a]);
        for (int f = 0; f < animation.frameCount && f < 8; ++f) {
            animation.setFrame(f);
            // Bit 0 flips X and bit 1 flips Y; variants 4 and 5 blend with 14; odd variants draw
            // onto the 8-bit target. Variant 5 is drawn at (-5, -5), partly outside the target.
            for (int variant = 0; variant < 6; ++variant) {
                animation.setFlipX(variant & 1);
                animation.setFlipY(variant & 2);
                animation.setBlend(0.5f, variant >= 4 ? 14 : 0);
                animation.setTarget(variant % 2 ? &eight : &sixteen, &clip);
                RECT drawn;
                animation.draw(30 - variant * 7, 20 - variant * 5, &drawn);
            }
            RECT bounds;
            // Asks for the bounds of the next animation, wrapping to the first after the last.
            animation.frameBounds(&bounds, ids[(a + 1) % animations], f);
            // Probes from (-6, -2) to (15, 5), negative coordinates included.
            for (int y = -2; y < 6; ++y)
                animation.isTransparentAt(animation.linkPointCount() ? 1 : 0, y * 3, y);
            animation.pixelAt(0, 1, 1);
            animation.GetLayerPaletteEntry(0, 3);
            int x = 0, y = 0;
            animation.linkPointAt(0, f, &x, &y);
            memFree(animation.triggerIds(f));
        }
    }
    memFree(ids);
    return 0;
}
