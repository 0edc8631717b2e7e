// A scene kept in the engine's objects and in a model that the painter's reference paints from.
#include "support/PainterScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets/Image.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "cangen/CanWriter.h"
#include "foundation/FileStream.h"
#include "host/ScreenSurface.h"
#include "host/Window.h"
#include "render/DisplayDevice.h"
#include "render/StillImage.h"
#include "shell/Engine.h"
#include "support/FileTestKit.h"

namespace {

// The colour keys the engine images and the reference surfaces share, so both sides treat the same
// pixels as transparent.
constexpr uint16_t Key565 = 0x8010;
constexpr uint8_t KeyIndex = 0;

// The corner measure adds the distance to the nearest left or right edge and to the nearest top or
// bottom edge. Below 2 covers three pixels at each corner: (0, 0) gives 0, while (1, 0) and (0, 1)
// give 1. (1, 1) gives 2 and is not forced clear. Other pixels are clear about one time in nine.
// Because of the short-circuit, random is drawn only for non-corner pixels, so the sequence of
// draws depends on the picture's size.
bool transparentAt(int x, int y, int w, int h, std::mt19937& random)
{
    const int corner = std::min(x, w - 1 - x) + std::min(y, h - 1 - y);
    return corner < 2 || random() % 9 == 0;
}

// Inclusive at both ends, with hi - lo + 1 possible values; between(random, -3, 3) yields one of
// the seven values -3 to 3. It needs hi >= lo.
int between(std::mt19937& random, int lo, int hi)
{
    return lo + int(random() % unsigned(hi - lo + 1));
}

}

// The double keeps v + 0.5 from rounding in float. Truncation makes negative halves go toward
// zero: 2.5 gives 3, -0.4 gives 0, and -1.6 gives -1.
int nearestPosition(float v)
{
    return int(std::trunc(double(v) + 0.5));
}

ScenePicture::~ScenePicture()
{
    // Drops the count the scene holds; the image is deleted only when that leaves no count.
    if (image && --image->refCount == 0)
        delete image;
}

std::unique_ptr<ScenePicture> makeScenePicture(int width, int height, bool indexed, bool keyed, std::mt19937& random)
{
    auto picture = std::make_unique<ScenePicture>();
    picture->image = new CImage;
    CImage& image = *picture->image;
    image.refCount = 1;
    // When the engine image cannot be created, the picture comes back with a null surface.
    if (!image.create(width, height, indexed ? PixelFormatIndexed8 : PixelFormatRgb565, indexed ? KeyIndex : Key565))
        return picture;
    picture->surface = makePictureSurface(width, height, indexed);
    SDL_Surface* surface = picture->surface.get();
    if (indexed) {
        // Both palettes get the same random colours. The engine's entries carry 0xFF in the top
        // byte, while SDL's take the three channels apart.
        uint32_t entries[256];
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            const uint32_t rgb = random() & 0xFFFFFF;
            entries[i] = 0xFF000000u | rgb;
            colours[i] = SDL_Color { Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb), 255 };
        }
        image.setPalette(entries);
        SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
    }
    // Each pixel is drawn once and written to both buffers, so the engine image and the SDL
    // surface hold identical pixels even where their pitches differ.
    for (int y = 0; y < height; ++y) {
        uint8_t* to = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
        uint8_t* mine = image.pixels + y * image.buffer.pitch;
        for (int x = 0; x < width; ++x) {
            const bool clear = keyed && transparentAt(x, y, width, height, random);
            if (indexed) {
                // Opaque indexed pixels take 1 to 255, so they never land on the key index.
                to[x] = mine[x] = clear ? KeyIndex : uint8_t(between(random, 1, 255));
            } else {
                uint16_t v = clear ? Key565 : uint16_t(random());
                // An opaque 5-6-5 pixel that happened to equal the key has its lowest bit flipped,
                // so it stays visible on both sides.
                if (!clear && v == Key565)
                    v ^= 1;
                std::memcpy(to + 2 * x, &v, 2);
                std::memcpy(mine + 2 * x, &v, 2);
            }
        }
    }
    // With the colour key set here, SDL_BlitSurface in the reference skips the same pixels the
    // engine treats as transparent.
    SDL_SetColorKey(surface, SDL_TRUE, indexed ? KeyIndex : Key565);
    return picture;
}

// Saves to a fixed name in the test folder, so each call overwrites the previous file. Failures
// only mark the test failed, and the bytes returned may then be empty or stale.
std::vector<uint8_t> imageFileBytes(CImage& picture)
{
    const std::string path = makeTestFolder() + "/picture.image";
    PFileStream file;
    EXPECT_TRUE(file.open(path.c_str(), 2));
    EXPECT_TRUE(picture.saveIMAGE(&file));
    file.close();
    const std::string text = readHostFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::unique_ptr<SceneCan> makeSceneCan(int frames, std::mt19937& random)
{
    auto can = std::make_unique<SceneCan>();
    // Every cel uses the single shared palette, index 0, and key index, so the cel surfaces get
    // the same colours.
    cangen::CanFileSpec spec;
    spec.key = KeyIndex;
    cangen::CanPalette palette;
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = random() & 0xFFFFFF;
        palette[size_t(i)] = 0xFF000000u | rgb;
        colours[i] = SDL_Color { Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb), 255 };
    }
    spec.palettes = { palette };
    for (int c = 0; c < 3; ++c) {
        const int w = between(random, 8, 20), h = between(random, 8, 20);
        // The cel's pixels are filled row by row without padding. The surface beside it is written
        // through its pitch.
        cangen::CanPicture cel { uint32_t(w), uint32_t(h), false, {} };
        SurfacePtr surface = makePictureSurface(w, h, true);
        SDL_SetPaletteColors(surface->format->palette, colours, 0, 256);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t index = transparentAt(x, y, w, h, random) ? KeyIndex : uint8_t(between(random, 1, 255));
                cel.pixels.push_back(index);
                static_cast<uint8_t*>(surface->pixels)[y * surface->pitch + x] = index;
            }
        SDL_SetColorKey(surface.get(), SDL_TRUE, KeyIndex);
        spec.cels.push_back(cel);
        can->cels.push_back(std::move(surface));
    }
    // The link positions are drawn once per CAN, and every frame repeats them. layoutModel reads
    // the same fields, so the model pins attached sprites where the engine does.
    can->link7X = between(random, 10, 20);
    can->link7Y = between(random, -4, 4);
    can->link8X = between(random, 0, 6);
    can->link8Y = between(random, 0, 6);
    cangen::CanAnimationSpec animation;
    animation.id = 1;
    animation.right = animation.bottom = 24;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    animation.linkIds = { 7, 8 };
    for (int f = 0; f < frames; ++f) {
        // Frame f uses cel f % 3 at a random offset of -3 to 3. The placement is kept so reference
        // can draw the cel that frame shows.
        const SceneCan::Placement place { f % 3, between(random, -3, 3), between(random, -3, 3) };
        can->frames.push_back(place);
        // The link positions follow the order of linkIds: link 7 first, then link 8.
        animation.frames.push_back(cangen::CanFrame { { { uint32_t(place.cel), place.x, place.y } },
            { { can->link7X, can->link7Y }, { can->link8X, can->link8Y } }, {} });
    }
    spec.animations = { animation };
    can->lump = std::make_unique<TestLump>(cangen::writeCan(spec), LUMP_CAN);
    return can;
}

PainterScene::PainterScene(CEngine& engine)
    : m_engine(engine)
    , m_background(SDL_CreateRGBSurfaceWithFormat(0, engine.primaryLayer.bounds.right,
                       engine.primaryLayer.bounds.bottom, 0, SDL_PIXELFORMAT_RGB565),
          SDL_FreeSurface)
{
    SDL_FillRect(m_background.get(), nullptr, 0);
}

PainterScene::~PainterScene()
{
    // All links and sprite-list entries are removed first, so no sprite is still attached or
    // listed when any image is released in the loop below.
    for (auto& actor : m_actors) {
        if (actor->parent)
            actor->parent->sprite.detach(&actor->sprite);
        m_engine.spriteList.eraseValue(&actor->sprite);
    }
    // Images are released and sprites removed from the layer in reverse order of adding.
    for (auto it = m_actors.rbegin(); it != m_actors.rend(); ++it) {
        (*it)->sprite.releaseImage();
        m_engine.foregroundLayer.remove(&(*it)->sprite);
    }
}

SceneActor& PainterScene::add(std::unique_ptr<SceneActor> actor, int32_t depth, float fx, float fy)
{
    SceneActor& a = *actor;
    // The actor list keeps the order of adding. layoutModel and the depth sort in reference rely
    // on it, so a parent must be added before its children.
    m_actors.push_back(std::move(actor));
    a.sprite.setDepth(depth);
    a.depth = depth;
    m_engine.foregroundLayer.add(&a.sprite);
    m_engine.spriteList.pushBack(&a.sprite);
    // The sprite is already in the layer and the sprite list when it is positioned. invalidate
    // then makes the next render draw it.
    move(a, fx, fy);
    a.sprite.invalidate();
    return a;
}

SceneActor& PainterScene::addStill(ScenePicture& picture, int32_t depth, float fx, float fy)
{
    auto actor = std::make_unique<SceneActor>();
    auto still = std::make_unique<CStillImage>();
    // The actor owns the CStillImage; the picture's engine image stays owned through its reference
    // count.
    still->attachImage(picture.image, &actor->sprite);
    actor->sprite.setImage(still.get());
    actor->image = std::move(still);
    actor->picture = &picture;
    return add(std::move(actor), depth, fx, fy);
}

SceneActor& PainterScene::addCan(SceneCan& can, int32_t depth, float fx, float fy, float rate)
{
    auto actor = std::make_unique<SceneActor>();
    auto animation = std::make_unique<CCanAnimation>();
    animation->load(can.lump->get(), &actor->sprite);
    CSprite& sprite = actor->sprite;
    sprite.setImage(animation.get());
    // Frame 1 is where play starts and matches the model's default shown frame.
    sprite.setFrame(1);
    sprite.rate = rate;
    sprite.repeat = -1;
    sprite.mode = SpriteForward;
    sprite.playing = true;
    actor->image = std::move(animation);
    actor->can = &can;
    return add(std::move(actor), depth, fx, fy);
}

void PainterScene::move(SceneActor& actor, float fx, float fy)
{
    actor.sprite.setPositionF(fx, fy);
    // An attached actor's model position comes from its parent through layoutModel, not from fx
    // and fy.
    if (!actor.parent) {
        actor.x = nearestPosition(fx);
        actor.y = nearestPosition(fy);
    }
    layoutModel();
}

void PainterScene::setFlip(SceneActor& actor, bool flipX, bool flipY)
{
    actor.image->setFlipX(flipX);
    actor.image->setFlipY(flipY);
    actor.sprite.invalidate();
    actor.flipX = flipX;
    actor.flipY = flipY;
}

void PainterScene::setBlend(SceneActor& actor, float alpha, BlendMode mode)
{
    actor.image->setBlend(alpha, mode);
    actor.sprite.invalidate();
    actor.alpha = alpha;
    actor.blend = mode;
}

void PainterScene::setClip(SceneActor& actor, std::optional<RECT> clip)
{
    // No clip goes to the engine as an empty RECT, while the model keeps nullopt, so the reference
    // paints the picture unclipped.
    actor.sprite.setClip(clip.value_or(RECT {}));
    actor.clip = clip;
}

void PainterScene::setVisible(SceneActor& actor, bool visible)
{
    if (visible)
        actor.sprite.show();
    else
        actor.sprite.hide();
    actor.visible = visible;
}

void PainterScene::setDepth(SceneActor& actor, int32_t depth)
{
    actor.sprite.setDepth(depth);
    actor.depth = depth;
}

void PainterScene::attach(SceneActor& parent, SceneActor& child)
{
    // Link 7 of a CAN parent, or link 1 of a still, receives link 8 of a CAN child, or link 1 of a
    // still.
    parent.sprite.attach(parent.can ? 7 : 1, &child.sprite, child.can ? 8 : 1);
    child.parent = &parent;
    layoutModel();
}

void PainterScene::detach(SceneActor& child)
{
    // The child must be attached. The model keeps the child at its last laid-out position until
    // the next move.
    child.parent->sprite.detach(&child.sprite);
    child.parent = nullptr;
}

void PainterScene::stamp(ScenePicture& picture, int x, int y)
{
    CMatteLayer& background = m_engine.backgroundLayer;
    // The still and the passing sprite live on the stack. The image is released before they go out
    // of scope.
    CStillImage still;
    CSprite passing;
    still.attachImage(picture.image, &passing);
    passing.setImage(&still);
    passing.setPositionF(float(x), float(y));
    background.add(&passing);
    passing.invalidate();
    passing.setDepth(0);
    // The background layer draws the passing sprite once at depth 0 into its cache; it is then
    // removed, so later renders leave the stamp in place.
    background.render(nullptr);
    background.remove(&passing);
    passing.releaseImage();

    SDL_Rect to { x, y, 0, 0 };
    // SDL_BlitSurface takes only x and y from the destination rect and honours the picture's
    // colour key.
    SDL_BlitSurface(picture.surface.get(), nullptr, m_background.get(), &to);
}

void PainterScene::layoutModel()
{
    // Parents come before their children in the actor list.
    for (auto& actor : m_actors) {
        const SceneActor* p = actor->parent;
        if (!p)
            continue;
        // Child position = parent position + parent's link 7 - child's link 8, with 0 for a still.
        // A parent at (100, 50) with link 7 at (12, -2), and a child whose link 8 is at (3, 4),
        // puts the child at (109, 44). One pass suffices because parents come first.
        const int anchorX = p->can ? p->can->link7X : 0, anchorY = p->can ? p->can->link7Y : 0;
        const int pinX = actor->can ? actor->can->link8X : 0, pinY = actor->can ? actor->can->link8Y : 0;
        actor->x = nearestPosition(float(p->x + anchorX - pinX));
        actor->y = nearestPosition(float(p->y + anchorY - pinY));
    }
}

void PainterScene::tick()
{
    // The frames from before the advance are kept. After the advance, a CAN actor whose ticks
    // counter is zero takes that earlier frame as its model's shown frame.
    std::vector<int32_t> before;
    for (auto& actor : m_actors)
        before.push_back(actor->sprite.frame);
    for (CSprite* sprite : m_engine.spriteList)
        sprite->advance();
    for (size_t i = 0; i < m_actors.size(); ++i)
        if (m_actors[i]->can && m_actors[i]->sprite.ticks == 0)
            m_actors[i]->shown = before[i];
    m_engine.renderLayers();
}

SurfacePtr PainterScene::reference() const
{
    std::vector<const SceneActor*> order;
    for (const auto& actor : m_actors)
        order.push_back(actor.get());
    // The sort is stable, so actors of equal depth keep their order of adding.
    std::stable_sort(
        order.begin(), order.end(), [](const SceneActor* a, const SceneActor* b) { return a->depth < b->depth; });
    std::vector<PainterItem> items;
    for (const SceneActor* a : order) {
        if (!a->visible)
            continue;
        PainterItem item;
        item.blend = a->blend;
        item.alpha = a->alpha;
        if (a->clip)
            item.clip = SDL_Rect { a->clip->left, a->clip->top, a->clip->right - a->clip->left,
                a->clip->bottom - a->clip->top };
        if (a->picture) {
            item.picture = a->picture->surface.get();
            item.x = a->x;
            item.y = a->y;
            item.flipX = a->flipX && !a->blend; // a still picture's blend is never mirrored
            item.flipY = a->flipY && !a->blend;
        } else {
            // CAN frames are numbered from 1, while the placement list starts at 0.
            const SceneCan::Placement& place = a->can->frames[size_t(a->shown - 1)];
            SDL_Surface* cel = a->can->cels[size_t(place.cel)].get();
            item.picture = cel;
            // A flipped CAN mirrors the cel's offset about the actor's position. With x 50,
            // place.x 2 and cel width 10, the cel lands at 38 flipped and at 52 unflipped.
            item.x = a->flipX ? a->x - place.x - cel->w : a->x + place.x;
            item.y = a->flipY ? a->y - place.y - cel->h : a->y + place.y;
            item.flipX = a->flipX;
            item.flipY = a->flipY;
        }
        items.push_back(item);
    }
    return paintFrame(m_background.get(), items);
}

std::string PainterScene::compareWithScreen() const
{
    const PScreenSurface* screen = m_engine.displayDevice()->window->dc.get();
    const SurfacePtr frame = reference();
    // Reads the window's screen surface pixel by pixel. An empty string means every pixel matches
    // the reference.
    return ::compareWithScreen(frame.get(), [&](int x, int y) { return screen->pixelAt(x, y); });
}
