// One frame of sprites on the engine's screen layers against a full repaint with SDL: 300 moving
// and 300 still 32 × 32 keyed sprites on an 800 × 600 5-6-5 screen, then all 600 moving, and 30
// moving among 570 still to show what local changes cost. Ours is
// the frame's moves, addDirtyArea and render (only the changed areas are redrawn from the
// background cache and presented); SDL's is the background and every sprite blitted onto the frame
// with SDL_BlitSurface and the whole frame presented to the same screen. Then moving the root of a
// 20-deep attached chain against moving twenty loose sprites. SDL's dummy video driver stands in
// for the display. Prints the time ratios with their goals, and for each layer frame the sprites
// drawn and the share of the screen presented.
//
// 600 sprites of 32 × 32 cover this screen 1.3 times over, so they overlap in chains across it.
// A clean sprite that touches a changed rectangle is drawn whole and queues its whole area, which
// in turn reaches the sprites above it, and merging overlapping rectangles into their bounding
// boxes joins the rest: with 300 moving, every sprite is drawn and more than the whole screen is
// presented each frame, as in the full repaint, so that case stays near 1 whatever the blitters
// cost. The 30-moving case shows the dirty rectangles' gain where less changes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "host/ScreenSurface.h"
#include "host/Window.h"
#include "render/GdiDisplay.h"
#include "render/MatteLayer.h"
#include "render/MemoryBuffer.h"
#include "render/Sprite.h"
#include "render/StillImage.h"

namespace {

constexpr int W = 800, H = 600, Side = 32, Sprites = 600;
constexpr uint16_t Key = 0x8010;

// The same sprite pictures for both sides: 32 × 32 with transparent corners and a scattering of
// transparent pixels.
struct Pictures {
    std::vector<CImage*> images;
    std::vector<SDL_Surface*> surfaces;
    Pictures()
    {
        std::mt19937 random(32);
        for (int n = 0; n < 4; ++n) {
            CImage* image = new CImage;
            image->create(Side, Side, PixelFormatRgb565, Key);
            image->refCount = 1;
            SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, Side, Side, 16, SDL_PIXELFORMAT_RGB565);
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x) {
                    const int corner = std::min(x, Side - 1 - x) + std::min(y, Side - 1 - y);
                    uint16_t v = corner < 6 || random() % 7 == 0 ? Key : uint16_t(random() | 1);
                    std::memcpy(image->pixels + y * image->buffer.pitch + 2 * x, &v, 2);
                    std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + 2 * x, &v, 2);
                }
            SDL_SetColorKey(surface, SDL_TRUE, Key);
            images.push_back(image);
            surfaces.push_back(surface);
        }
    }
    ~Pictures()
    {
        for (CImage* image : images)
            if (--image->refCount == 0)
                delete image;
        for (SDL_Surface* surface : surfaces)
            SDL_FreeSurface(surface);
    }
};

struct Place {
    float x, y, vx, vy;
    bool moving;
    int picture;
    void step()
    {
        x += vx;
        y += vy;
        if (x < 0 || x > W - Side)
            vx = -vx;
        if (y < 0 || y > H - Side)
            vy = -vy;
    }
};

std::vector<Place> places(int moving)
{
    std::mt19937 random(600);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random() % 10000) / 10000.0f; };
    std::vector<Place> all;
    for (int i = 0; i < Sprites; ++i)
        all.push_back(
            { uniform(0, W - Side), uniform(0, H - Side), uniform(-3, 3), uniform(-3, 3), i < moving, i % 4 });
    return all;
}

// The screen, its back buffer and a backdrop both sides start from.
struct Screen {
    PGdiDisplay device;
    SDL_Surface* backdrop = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
    bool ok;
    Screen()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ok = device.open("bench", PixelFormatRgb565, false, 0, 0, W, H, false);
        std::mt19937 random(1);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(backdrop->pixels) + y * backdrop->pitch)[x]
                    = uint16_t(x * 3 + y * 5);
    }
    ~Screen() { SDL_FreeSurface(backdrop); }
};

// The back buffer as the root layer sees it, counting what a frame costs: the sprites drawn into
// it (each render locks it once) and the pixels presented from it.
class CountingBuffer final : public PDisplayBuffer {
public:
    explicit CountingBuffer(PDisplayBuffer& back)
        : m_back(back)
    {
    }
    bool lock() override
    {
        ++locks;
        return m_back.lock();
    }
    void unlock() override { m_back.unlock(); }
    PixelBuffer* pixelBuffer() override { return m_back.pixelBuffer(); }
    void present(int32_t x, int32_t y, const RECT& source, uint32_t flags) override
    {
        presented += double(source.right - source.left) * double(source.bottom - source.top);
        m_back.present(x, y, source, flags);
    }
    void fill(uint32_t colour) override { m_back.fill(colour); }

    double locks = 0;
    double presented = 0;

private:
    PDisplayBuffer& m_back;
};

// The engine's three layers with the sprites in the foreground.
struct LayerScene {
    Screen& screen;
    CountingBuffer counted { *screen.device.displayBuffer() };
    PMemoryBuffer cache;
    CMatteLayer root, background, foreground;
    std::vector<std::unique_ptr<CStillImage>> images;
    std::vector<std::unique_ptr<CSprite>> sprites;

    LayerScene(Screen& s, Pictures& pictures, const std::vector<Place>& all)
        : screen(s)
    {
        PDisplayBuffer* back = screen.device.displayBuffer();
        root.setBuffer(&counted);
        cache.create(back, W, H, PixelFormatRgb565);
        std::memcpy(cache.pixelBuffer()->pixels, screen.backdrop->pixels, size_t(W * H * 2));
        background.setBuffer(&cache);
        foreground.setSize(W, H);
        foreground.setDepth(0x10000000);
        root.add(&background);
        root.add(&foreground);
        root.target.addRect(root.bounds);
        for (const Place& p : all) {
            auto sprite = std::make_unique<CSprite>();
            auto image = std::make_unique<CStillImage>();
            image->attachImage(pictures.images[size_t(p.picture)], sprite.get());
            sprite->setImage(image.get());
            sprite->setDepth(int32_t(sprites.size()));
            foreground.add(sprite.get());
            sprite->setPositionF(p.x, p.y);
            sprite->invalidate();
            images.push_back(std::move(image));
            sprites.push_back(std::move(sprite));
        }
        frame();
    }
    ~LayerScene()
    {
        for (auto& sprite : sprites) {
            foreground.remove(sprite.get());
            sprite->releaseImage();
        }
    }
    void frame()
    {
        root.addDirtyArea(nullptr);
        root.render(nullptr);
        root.dirty = false;
    }
};

// What both sides of a frame start from.
struct Stage {
    explicit Stage(int moving)
        : all(places(moving))
    {
    }
    Pictures pictures;
    Screen screen;
    std::vector<Place> all;
};

void oursFrame(benchmark::State& state, int moving)
{
    Stage stage(moving);
    if (!stage.screen.ok)
        return state.SkipWithError("no display");
    std::vector<Place>& all = stage.all;
    LayerScene scene(stage.screen, stage.pictures, all);
    scene.counted.locks = scene.counted.presented = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (!all[i].moving)
                continue;
            all[i].step();
            scene.sprites[i]->setPositionF(all[i].x, all[i].y);
        }
        scene.frame();
    }
    state.SetItemsProcessed(state.iterations());
    // Per frame: the sprites drawn, and the pixels presented as a share of the screen (rectangles
    // merged into their bounding boxes may overlap, so it can pass 1).
    state.counters["drawn"] = benchmark::Counter(scene.counted.locks, benchmark::Counter::kAvgIterations);
    state.counters["presented"]
        = benchmark::Counter(scene.counted.presented / (W * H), benchmark::Counter::kAvgIterations);
}

void sdlFrame(benchmark::State& state, int moving)
{
    Stage stage(moving);
    if (!stage.screen.ok)
        return state.SkipWithError("no display");
    std::vector<Place>& all = stage.all;
    Pictures& pictures = stage.pictures;
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, W, H, 16, SDL_PIXELFORMAT_RGB565);
    PScreenSurface& shown = *stage.screen.device.window->dc;
    const PixelBuffer pixels { static_cast<uint8_t*>(frame->pixels), frame->pitch, W, H, PixelFormatRgb565 };
    for (auto _ : state) {
        for (Place& p : all)
            if (p.moving)
                p.step();
        SDL_BlitSurface(stage.screen.backdrop, nullptr, frame, nullptr);
        for (const Place& p : all) {
            SDL_Rect to { int(p.x + 0.5f), int(p.y + 0.5f), 0, 0 };
            SDL_BlitSurface(pictures.surfaces[size_t(p.picture)], nullptr, frame, &to);
        }
        shown.blit(pixels, RECT { 0, 0, W, H }, 0, 0);
    }
    SDL_FreeSurface(frame);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(oursFrame, few, Sprites / 20);
BENCHMARK_CAPTURE(sdlFrame, few, Sprites / 20);
BENCHMARK_CAPTURE(oursFrame, half, Sprites / 2);
BENCHMARK_CAPTURE(sdlFrame, half, Sprites / 2);
BENCHMARK_CAPTURE(oursFrame, all, Sprites);
BENCHMARK_CAPTURE(sdlFrame, all, Sprites);

// Sprites with still pictures; the chain hangs each one on the link of the one before.
struct Loose {
    Pictures pictures;
    std::vector<std::unique_ptr<CStillImage>> images;
    std::vector<std::unique_ptr<CSprite>> sprites;
    explicit Loose(bool chained)
    {
        for (int i = 0; i < 20; ++i) {
            auto sprite = std::make_unique<CSprite>();
            auto image = std::make_unique<CStillImage>();
            image->attachImage(pictures.images[size_t(i % 4)], sprite.get());
            sprite->setImage(image.get());
            if (chained && i > 0)
                sprites.back()->attach(1, sprite.get(), 1);
            images.push_back(std::move(image));
            sprites.push_back(std::move(sprite));
        }
    }
    ~Loose()
    {
        for (auto& sprite : sprites)
            sprite->releaseImage();
    }
};

void BM_ChainOfTwenty_moveRoot(benchmark::State& state)
{
    Loose chain(true);
    float x = 0;
    for (auto _ : state) {
        x = x > 500 ? 0 : x + 1;
        chain.sprites[0]->setPositionF(x, x);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ChainOfTwenty_moveTwentyLoose(benchmark::State& state)
{
    Loose loose(false);
    float x = 0;
    for (auto _ : state) {
        x = x > 500 ? 0 : x + 1;
        for (auto& sprite : loose.sprites)
            sprite->setPositionF(x, x);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChainOfTwenty_moveRoot);
BENCHMARK(BM_ChainOfTwenty_moveTwentyLoose);

// Prints Google Benchmark's table, then the processor time of each case over its reference's
// (the medians when the runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_times[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
    }
    void printRatios() const
    {
        struct Ratio {
            const char* what;
            const char* ours;
            const char* reference;
            double goal;
        };
        const Ratio ratios[] = {
            { "30 moving + 570 still: layers / SDL repaint", "oursFrame/few", "sdlFrame/few", 0.0 },
            { "300 moving + 300 still: layers / SDL repaint", "oursFrame/half", "sdlFrame/half", 1.1 },
            { "600 moving: layers / SDL repaint", "oursFrame/all", "sdlFrame/all", 1.2 },
            { "20-deep chain root / 20 loose sprites", "BM_ChainOfTwenty_moveRoot", "BM_ChainOfTwenty_moveTwentyLoose",
                2.0 },
        };
        std::printf("\n%-48s %8s %8s\n", "time ratio", "ratio", "goal");
        for (const Ratio& r : ratios) {
            const auto a = m_times.find(r.ours), b = m_times.find(r.reference);
            if (a == m_times.end() || b == m_times.end() || b->second <= 0)
                continue;
            if (r.goal > 0)
                std::printf("%-48s %8.2f %8.2f\n", r.what, a->second / b->second, r.goal);
            else
                std::printf("%-48s %8.2f %8s\n", r.what, a->second / b->second, "-");
        }
    }

private:
    std::map<std::string, double> m_times;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
