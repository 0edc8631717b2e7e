// Blended row blits of 5-6-5 pixels against pixman's operators on the same r5g6b5 buffers: the
// separable operators pixman shares with the blend modes, and the alpha mode against OVER
// through a solid mask of the same alpha.
#include <random>
#include <string>
#include <vector>

#include "../tests/support/PixmanLibrary.h"
#include "BlitRatioReport.h"
#include "pixels/blit/RowBlitters.h"

namespace {

constexpr int Width = 640, Height = 480;

// Each vector holds Width × Height / 2 words, which is Width × Height 5-6-5 pixels (640 × 480 × 2
// bytes). The fixed seed 9 makes every run blend the same random data. source16 and target16 view
// that same storage, so our blitter and pixman read and write the same bytes.
struct Buffers {
    std::vector<uint32_t> source = std::vector<uint32_t>(size_t(Width * Height / 2));
    std::vector<uint32_t> target = std::vector<uint32_t>(size_t(Width * Height / 2));
    Buffers()
    {
        std::mt19937 random(9);
        for (uint32_t& w : source)
            w = random();
        for (uint32_t& w : target)
            w = random();
    }
    uint16_t* source16() { return reinterpret_cast<uint16_t*>(source.data()); }
    uint16_t* target16() { return reinterpret_cast<uint16_t*>(target.data()); }
};

Buffers& buffers()
{
    // There is one Buffers for the whole process, made on first use. Each case blends into the
    // target that the previous case left.
    static Buffers b;
    return b;
}

struct Pair {
    const char* name;
    BlendMode mode;
    int pixmanOp;
};

void registerAll()
{
    const Pair pairs[] = {
        {"add", BlendAdd, PixmanLibrary::OpAdd},
        {"multiply", BlendMultiply, PixmanLibrary::OpMultiply},
        {"screen", BlendScreen, PixmanLibrary::OpScreen},
        {"softLight", BlendSoftLight, PixmanLibrary::OpSoftLight},
        {"darken", BlendDarken, PixmanLibrary::OpDarken},
        {"lighten", BlendLighten, PixmanLibrary::OpLighten},
        {"difference", BlendDifference, PixmanLibrary::OpDifference},
        {"alpha0.5", BlendAlphaMode, PixmanLibrary::OpOver},
    };
    // When this is null, only the "/ours" cases are registered (see the check below).
    const PixmanLibrary* pixman = PixmanLibrary::get();
    const int64_t pixels = int64_t(Width) * Height;
    for (const Pair& pair : pairs) {
        const std::string base = std::string("blend565/") + pair.name;
        benchmark::RegisterBenchmark((base + "/ours").c_str(), [pair, pixels](benchmark::State& state) {
            Buffers& b = buffers();
            for (auto _ : state) {
                // The pitch Width * 2 is 1,280 bytes for 640 pixels, so rows are packed with no
                // gap.
                blitBlend16(b.target16(), Width * 2, b.source16(), Width * 2, Width, Height, 0x8010,
                    PixelFormatRgb565, 0.5f, pair.mode);
                benchmark::ClobberMemory();
            }
            state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
        });
        if (!pixman)
            continue;
        benchmark::RegisterBenchmark((base + "/pixman").c_str(), [pair, pixels, pixman](benchmark::State& state) {
            Buffers& b = buffers();
            // The images are made over the shared buffers once per benchmark run, outside the
            // timed loop, so only composite32 is timed.
            PixmanLibrary::Image* source = pixman->createBits(PixmanLibrary::R5G6B5, Width, Height, b.source.data(), Width * 2);
            PixmanLibrary::Image* target = pixman->createBits(PixmanLibrary::R5G6B5, Width, Height, b.target.data(), Width * 2);
            const PixmanLibrary::Colour half{0, 0, 0, 0x8000};
            // Only the alpha mode gets a mask: a solid fill whose 16-bit alpha 0x8000 is about
            // half of 0xFFFF, matching the 0.5f given to blitBlend16. The separable operators
            // composite with no mask.
            PixmanLibrary::Image* mask = pair.mode == BlendAlphaMode ? pixman->createSolidFill(&half) : nullptr;
            for (auto _ : state) {
                pixman->composite32(pair.pixmanOp, source, mask, target, 0, 0, 0, 0, 0, 0, Width, Height);
                benchmark::ClobberMemory();
            }
            if (mask)
                pixman->unref(mask);
            pixman->unref(source);
            pixman->unref(target);
            // The count is pixels per iteration, so the reported rate is pixels per second, the
            // same unit as the "/ours" case.
            state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
        });
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerAll();
    return runBlitBenchmarks(argc, argv);
}
