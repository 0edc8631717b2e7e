// A scene of sprites on the engine's screen layers, kept twice: in the engine's own objects
// (pictures, CAN animations, sprites in the Foreground Matte Layer, stamps in the background
// cache) and in a plain model from which the painter's reference paints each frame afresh. Every
// change goes through both; the model places attached sprites and rounds positions itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "render/Sprite.h"
#include "support/CanTestLump.h"
#include "support/PainterReference.h"

class CEngine;
class CImage;

// A picture known to both sides: an engine image and the reference's surface with the same pixels.
struct ScenePicture {
    ~ScenePicture();
    CImage* image = nullptr; // the scene holds one count of its reference count
    SurfacePtr surface { nullptr, SDL_FreeSurface };
};

// Random pixels in 5-6-5 or 8-bit with a random palette; keyed pictures have transparent corners
// and a scattering of transparent pixels, the others none.
std::unique_ptr<ScenePicture> makeScenePicture(int width, int height, bool indexed, bool keyed, std::mt19937& random);
// The bytes of the IMAGE file the picture saves as, for titles that load it as an asset.
std::vector<uint8_t> imageFileBytes(CImage& picture);

// A CAN animation of one layer: frame f shows cel f % cels at an offset; link 7 and link 8 stand
// at the same place in every frame.
struct SceneCan {
    struct Placement {
        int cel, x, y;
    };
    std::unique_ptr<TestLump> lump;
    std::vector<SurfacePtr> cels;
    std::vector<Placement> frames;
    int link7X = 0, link7Y = 0, link8X = 0, link8Y = 0;
};
std::unique_ptr<SceneCan> makeSceneCan(int frames, std::mt19937& random);

struct SceneActor {
    CSprite sprite;
    std::unique_ptr<CSpriteImage> image;
    ScenePicture* picture = nullptr; // a still picture, or
    SceneCan* can = nullptr;         // a CAN animation
    // The model.
    int32_t depth = 0;
    int x = 0, y = 0;
    bool visible = true, flipX = false, flipY = false;
    BlendMode blend = 0;
    float alpha = 0.0f;
    std::optional<RECT> clip;
    int shown = 1; // the CAN frame on screen
    SceneActor* parent = nullptr;
};

class PainterScene {
public:
    explicit PainterScene(CEngine& engine);
    ~PainterScene();
    PainterScene(const PainterScene&) = delete;
    PainterScene& operator=(const PainterScene&) = delete;

    SceneActor& addStill(ScenePicture& picture, int32_t depth, float fx, float fy);
    // Plays forward for ever at rate ticks per frame, from frame 1.
    SceneActor& addCan(SceneCan& can, int32_t depth, float fx, float fy, float rate);

    // As the Sprite natives do it: each change that shows marks the sprite dirty.
    void move(SceneActor& actor, float fx, float fy);
    void setFlip(SceneActor& actor, bool flipX, bool flipY);
    void setBlend(SceneActor& actor, float alpha, BlendMode mode);
    void setClip(SceneActor& actor, std::optional<RECT> clip);
    void setVisible(SceneActor& actor, bool visible);
    void setDepth(SceneActor& actor, int32_t depth);
    // The child's link 8 (a still's link 1) pinned on the parent's link 7 (a still's link 1).
    void attach(SceneActor& parent, SceneActor& child);
    void detach(SceneActor& child);
    // Paints a picture into the background cache the way the Window natives do: a passing sprite
    // in the Background Matte Layer, rendered once and removed.
    void stamp(ScenePicture& picture, int x, int y);

    // One engine frame: the sprite update and the render of the screen layers.
    void tick();
    // The frame the model shows, painted from scratch.
    SurfacePtr reference() const;
    // "" when the screen shows the reference, else where they differ.
    std::string compareWithScreen() const;

private:
    SceneActor& add(std::unique_ptr<SceneActor> actor, int32_t depth, float fx, float fy);
    // Attached sprites in the model follow their parents' links.
    void layoutModel();

    CEngine& m_engine;
    SurfacePtr m_background;
    std::vector<std::unique_ptr<SceneActor>> m_actors;
};

// The sprites' rounding of a float position: truncation of v + 0.5 toward zero.
int nearestPosition(float v);
