// The painter's check: a scene of some seventy sprites (keyed, mirrored, blended, clipped, hidden
// and shown, re-stacked, moving, attached in chains, still pictures and CAN animations, over
// panning tiles that cover the background's exclusion rectangle the way a tile map does, with
// pictures stamped into the background cache) runs for 36 frames through the engine's screen
// layers on a headless display. After every frame the screen must equal the same scene painted
// from scratch with SDL, on both render paths: any trail, missed rectangle or stale cache shows.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "host/EngineServices.h"
#include "render/GdiDisplay.h"
#include "shell/Engine.h"
#include "support/EngineStubs.h"
#include "support/PainterScene.h"

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr int Frames = 36;
const RECT Exclusion { 200, 140, 300, 220 };
constexpr int Tile = 20;

struct Mover {
    SceneActor* actor;
    float fx, fy, vx, vy;
};

void runScene(bool dirtyRectangles)
{
    setRenderPathFlag(dirtyRectangles);
    EngineForTest engineScope("painter");
    CEngine& engine = *getEngine();
    PGdiDisplay& device = installDisplay<PGdiDisplay>();
    ASSERT_TRUE(device.open("painter", PixelFormatRgb565, false, 0, 0, W, H, false));
    engine.resizeVideo(W, H);
    engine.backgroundLayer.exclusion = Exclusion;

    std::mt19937 random(190);
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(random() % 10000) / 10000.0f; };
    std::vector<std::unique_ptr<ScenePicture>> pictures;
    auto picture = [&](int w, int h, bool indexed, bool keyed) -> ScenePicture& {
        pictures.push_back(makeScenePicture(w, h, indexed, keyed, random));
        return *pictures.back();
    };
    ScenePicture& backdrop = picture(W, H, false, false);
    ScenePicture& patch = picture(60, 40, false, true);
    std::vector<ScenePicture*> tiles;
    for (int i = 0; i < 4; ++i)
        tiles.push_back(&picture(Tile, Tile, false, false));
    std::unique_ptr<SceneCan> walk = makeSceneCan(4, random), flame = makeSceneCan(3, random);

    {
        PainterScene scene(engine);
        scene.stamp(backdrop, 0, 0);

        // Tiles under everything, clipped to the exclusion rectangle, panning one pixel a frame.
        std::vector<SceneActor*> tileSprites;
        for (int row = 0; row < 5; ++row)
            for (int column = 0; column < 6; ++column) {
                SceneActor& t = scene.addStill(*tiles[size_t((row + column) % 4)], -100, 0, 0);
                scene.setClip(t, Exclusion);
                tileSprites.push_back(&t);
            }
        auto panTiles = [&](int frame) {
            const int offset = frame % Tile;
            for (int i = 0; i < 30; ++i)
                scene.move(*tileSprites[size_t(i)], float(Exclusion.left - offset + Tile * (i % 6)),
                    float(Exclusion.top - offset + Tile * (i / 6)));
        };
        panTiles(0);

        // Keyed pictures moving about, some of them partly off the screen.
        std::vector<Mover> movers;
        for (int i = 0; i < 12; ++i) {
            ScenePicture& p = picture(int(uniform(10, 28)), int(uniform(10, 28)), i % 4 == 3, true);
            const float fx = uniform(-8, W - 8), fy = uniform(-8, H - 8);
            movers.push_back({ &scene.addStill(p, 1 + i, fx, fy), fx, fy, uniform(-3.3f, 3.3f), uniform(-3.3f, 3.3f) });
        }
        // Still ones, stacked over the movers' paths; two blink, one changes depth.
        std::vector<SceneActor*> statics;
        for (int i = 0; i < 6; ++i)
            statics.push_back(
                &scene.addStill(picture(24, 18, i % 2 == 1, true), 20 + i, uniform(0, W - 24), uniform(0, H - 18)));
        // Clipped ones moving through their clips.
        std::vector<Mover> clipped;
        for (int i = 0; i < 3; ++i) {
            ScenePicture& p = picture(22, 22, false, true);
            const float fx = uniform(40, 200), fy = uniform(40, 160);
            SceneActor& a = scene.addStill(p, 30 + i, fx, fy);
            scene.setClip(a, RECT { int(fx) - 10, int(fy) - 6, int(fx) + 25, int(fy) + 20 });
            clipped.push_back({ &a, fx, fy, uniform(-1.5f, 1.5f), uniform(-1.5f, 1.5f) });
        }
        // Blended ones: a moving alpha blend, add, multiply over the tiles and an 8-bit picture.
        SceneActor& glass = scene.addStill(picture(30, 26, false, true), 40, 60, 60);
        scene.setBlend(glass, 0.5f, BlendAlphaMode);
        SceneActor& glow = scene.addStill(picture(40, 30, false, true), 41, 120, 100);
        scene.setBlend(glow, 1.0f, BlendAdd);
        SceneActor& shade = scene.addStill(picture(36, 30, false, true), 42, 185, 130);
        scene.setBlend(shade, 1.0f, BlendMultiply);
        SceneActor& tint = scene.addStill(picture(20, 20, true, true), 43, 90, 180);
        scene.setBlend(tint, 0.25f, BlendAlphaMode);
        Mover glassMover { &glass, 60, 60, 2.6f, 1.3f };

        // CAN animations: two rates, one mirrored, one blended, one moving.
        SceneActor& runner = scene.addCan(*walk, 50, 30, 200, 1.0f);
        scene.addCan(*walk, 51, 250, 40, 2.0f);
        SceneActor& mirrored = scene.addCan(*flame, 52, 160, 30, 1.0f);
        scene.setFlip(mirrored, true, false);
        SceneActor& ghost = scene.addCan(*flame, 53, 210, 160, 1.0f);
        scene.setBlend(ghost, 1.0f, BlendScreen);

        // A chain of five animations hanging link to link, and a chain of two on a still picture.
        std::vector<SceneActor*> chain { &scene.addCan(*walk, 60, 100, 120, 1.0f) };
        for (int i = 1; i < 5; ++i) {
            chain.push_back(&scene.addCan(i % 2 ? *flame : *walk, 60 + i, 0, 0, 1.0f));
            scene.attach(*chain[size_t(i) - 1], *chain[size_t(i)]);
        }
        SceneActor& banner = scene.addStill(picture(26, 12, false, true), 70, 20, 20);
        SceneActor& flag = scene.addCan(*flame, 71, 0, 0, 2.0f);
        SceneActor& pennant = scene.addCan(*walk, 72, 0, 0, 1.0f);
        scene.attach(banner, flag);
        scene.attach(flag, pennant);

        auto step = [&](Mover& m, float lo, float hiX, float hiY) {
            m.fx += m.vx;
            m.fy += m.vy;
            if (m.fx < lo || m.fx > hiX)
                m.vx = -m.vx;
            if (m.fy < lo || m.fy > hiY)
                m.vy = -m.vy;
            scene.move(*m.actor, m.fx, m.fy);
        };

        for (int frame = 0; frame < Frames; ++frame) {
            if (frame > 0) {
                panTiles(frame);
                for (Mover& m : movers)
                    step(m, -12, W - 8, H - 8);
                for (Mover& m : clipped)
                    step(m, 20, 220, 180);
                step(glassMover, 0, W - 30, H - 26);
                scene.move(runner, 30 + 4.5f * float(frame), 200 - 1.25f * float(frame));
                scene.move(*chain[0], 100 + 40 * std::cos(float(frame) / 5), 120 + 40 * std::sin(float(frame) / 5));
                scene.move(banner, 20 + 3.3f * float(frame), 20 + 0.7f * float(frame));
            }
            if (frame % 5 == 2) {
                scene.setFlip(*movers[0].actor, frame % 10 == 2, false);
                scene.setFlip(*movers[5].actor, false, frame % 10 == 7);
                scene.setFlip(*movers[3].actor, true, frame % 10 == 2);
            }
            if (frame % 4 == 1) {
                scene.setVisible(*statics[1], frame % 8 != 1);
                scene.setVisible(*movers[7].actor, frame % 8 == 1);
            }
            if (frame == 10 || frame == 22) {
                scene.setDepth(*statics[2], frame == 10 ? 100 : 22);
                scene.setDepth(*movers[2].actor, frame == 10 ? -5 : 3);
            }
            if (frame == 12)
                scene.stamp(patch, 180, 120); // straddles the exclusion rectangle
            if (frame == 15)
                scene.setClip(*clipped[0].actor, RECT { 0, 0, W / 2, H });
            if (frame == 18) {
                scene.detach(*chain[4]);
                scene.setBlend(glow, 0.0f, 0);
            }
            if (frame == 26)
                scene.setVisible(*chain[1], false);

            scene.tick();
            const std::string difference = scene.compareWithScreen();
            if (!difference.empty()) {
                const std::string artifacts = std::string(GORVAX_BINARY_DIR) + "/artifacts";
                std::filesystem::create_directories(artifacts);
                SDL_SaveBMP(scene.reference().get(), (artifacts + "/painter-expected.bmp").c_str());
            }
            ASSERT_EQ(difference, "") << (dirtyRectangles ? "dirty rectangles" : "full repaint") << ", frame " << frame;
        }
    }
    engine.closeDisplayDevice();
    setRenderPathFlag(true);
}

TEST(PainterCheck, EveryFrameOfDirtyRectangleRenderingEqualsAFullRepaint)
{
    runScene(true);
}

TEST(PainterCheck, EveryFrameOfFullRenderingEqualsAFullRepaint)
{
    runScene(false);
}

}
