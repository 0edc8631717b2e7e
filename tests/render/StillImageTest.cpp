// Still images: the sprite-image answers of one picture, loading IMAGE and JPG lumps (and refusing
// other kinds and damaged data), drawing keyed, mirrored and blended, the clip, palettes, pixel
// reads, render-state bits and the reference count of a shared picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "render/StillImage.h"
#include "support/BlendReference.h"
#include "support/CanTestLump.h"
#include "support/FileTestKit.h"
#include "support/PictureFiles.h"
#include "support/RectPrinting.h"

namespace {

// Color key passed to create; draws skip pixels equal to it. No numbered value from
// numberedPicture (0x101 to 0x304) equals it, so only pixel (1, 1) is ever keyed.
constexpr uint16_t Key565 = 0x8010;

// Owner that only stores the last setAlwaysRedraw argument, so the blend test can see whether the
// sprite asked for constant redraws; redraw does nothing.
class RecordingOwner final : public CSpriteImageOwner {
public:
    void setAlwaysRedraw(bool on) override { alwaysRedraw = on; }
    void redraw() override {}
    bool alwaysRedraw = false;
};

// A 4 × 3 5-6-5 picture whose pixel (x, y) is 0x100 × (y + 1) + x + 1, with the key at (1, 1).
CImage* numberedPicture()
{
    CImage* image = new CImage;
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // pointer.
    EXPECT_TRUE(image->create(4, 3, PixelFormatRgb565, Key565));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Worked values: (0, 0) gives 0x101, (3, 0) gives 0x104 and (3, 2) gives 0x304. The
            // tests below check these exact numbers after flips and pixel reads.
            const uint16_t v = x == 1 && y == 1 ? Key565 : uint16_t(0x100 * (y + 1) + x + 1);
            // Each row starts at y × pitch and each pixel is 2 bytes. memcpy writes the 16-bit
            // value without assuming the row is aligned.
            std::memcpy(image->pixels + y * image->buffer.pitch + x * 2, &v, 2);
        }
    // The picture returned here has no holder yet. Once attachImage takes it, releasing the last
    // still image frees it; if it is never attached, the caller must delete it.
    return image;
}

// The bytes of a picture's own lump, as an archive would hold them.
std::vector<uint8_t> lumpBytes(const CImage& image)
{
    // Copies the lump bytes, so the copy stays valid after the picture is deleted.
    return std::vector<uint8_t>(image.lump->data, image.lump->data + image.lump->size);
}

// A w × h 16-bit drawing surface kept in a vector, with a pitch of w × 2 bytes. The format label
// can differ from the storage, as the Indexed8 target in the blend test shows.
struct Target {
    std::vector<uint16_t> pixels;
    PixelBuffer buffer;
    Target(int w, int h, uint16_t fill, PixelFormat format = PixelFormatRgb565)
        : pixels(size_t(w * h), fill)
        , buffer { reinterpret_cast<uint8_t*>(pixels.data()), w * 2, w, h, format }
    {
    }
    // Reads by row × width, which matches the pitch because rows are packed.
    uint16_t at(int x, int y) const { return pixels[size_t(y * buffer.width + x)]; }
};

TEST(StillImage, AnswersAsOneFrameOfOneLayerWithOneLinkPoint)
{
    CStillImage still;
    CImage* picture = numberedPicture();
    still.attachImage(picture, nullptr);
    EXPECT_EQ(still.layerCount, 1);
    EXPECT_EQ(still.frameCount, 1);
    EXPECT_EQ(still.animationCount, 1);
    EXPECT_EQ(still.extent, (RECT { 0, 0, 4, 3 }));
    EXPECT_EQ(still.linkPointCount(), 1);
    EXPECT_EQ(still.linkPointId(0), 1u);
    // Both are preset to 7, so the zeros checked below must have been written by linkPointAt.
    int x = 7, y = 7;
    still.linkPointAt(0, 0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Frame 3 and animation 5 do not exist; the counts and the current animation must stay as they
    // were.
    still.setFrame(3);
    still.setAnimation(5);
    EXPECT_EQ(still.frameCount, 1);
    EXPECT_EQ(still.currentAnimation(), 0u);
    EXPECT_FALSE(still.hasAnimation(0));
    EXPECT_EQ(still.animationIds(), nullptr);
    EXPECT_EQ(still.triggerIds(0), nullptr);
    EXPECT_EQ(still.triggerCount(0), 0);
    EXPECT_FALSE(still.hasTriggers(0));
    EXPECT_EQ(still.layerIds(), nullptr);
    EXPECT_FALSE(still.hasLayer(1));
    EXPECT_FALSE(still.isTransparentAt(1, 0, 0));
    // The one render state is returned for any layer id, even an unknown one like 99.
    EXPECT_EQ(still.layerRenderState(99), still.renderState()) << "every layer id names its one state";
    RECT r;
    still.currentFrameBounds(&r, 0);
    EXPECT_EQ(r, (RECT { 0, 0, 4, 3 }));
    // Out-of-range frame, layer and index arguments still give the whole picture extent.
    still.frameBounds(&r, 9, 9);
    EXPECT_EQ(r, (RECT { 0, 0, 4, 3 }));
    still.layerBounds(&r, 1, 9, 9);
    EXPECT_EQ(r, (RECT { 0, 0, 4, 3 }));
    still.layerBoundsAt(&r, 0, 9, 9);
    EXPECT_EQ(r, (RECT { 0, 0, 4, 3 }));
}

TEST(StillImage, LoadsImageAndJpgLumpsAndRefusesEverythingElse)
{
    CImage* picture = numberedPicture();
    const std::vector<uint8_t> image = lumpBytes(*picture);
    // The bytes were copied first, so the picture can be freed before any lump is built.
    delete picture;

    const std::string folder = makeTestFolder();
    RgbPicture scene { 6, 5, std::vector<uint8_t>(6 * 5 * 3, 200) };
    writePpm(folder + "/scene.ppm", scene);
    // Builds a real JPEG by running the cjpeg tool on a 6 × 5 picture filled with the value 200.
    // The expected JPG bounds below come from this size.
    commandOutput("cjpeg '" + folder + "/scene.ppm' > '" + folder + "/scene.jpg'");
    const std::string jpeg = readHostFile(folder + "/scene.jpg");
    // Empty output means the tool did not run; ASSERT stops the test there instead of failing
    // every case.
    ASSERT_FALSE(jpeg.empty()) << "cjpeg is not installed";

    // A well-formed CAN file with one palette, one 1 × 1 cel and one animation. It shows that
    // valid sprite data of another kind is still refused.
    cangen::CanFileSpec can;
    can.palettes.resize(1);
    can.cels.push_back(cangen::CanPicture { 1, 1, false, { 1 } });
    can.animations.push_back(
        cangen::CanAnimationSpec { 1, false, 0, 0, 0, 0, 1, 1, 0, { 1 }, { 0 }, {}, { { { { 0, 0, 0 } }, {}, {} } } });

    std::vector<uint8_t> truncated = image;
    // Drops the last 5 bytes, so the header promises more pixel data than the lump holds.
    truncated.resize(truncated.size() - 5);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t kind;
        bool loads;
        RECT bounds;
    };
    // The sound case reuses good IMAGE bytes under the WAV kind, so its refusal can only come from
    // the kind. Each refused case expects empty bounds, no owner and no lump.
    const Case cases[] = {
        { "IMAGE lump", image, LUMP_IMAGE, true, { 0, 0, 4, 3 } },
        { "JPG lump", std::vector<uint8_t>(jpeg.begin(), jpeg.end()), LUMP_JPG, true, { 0, 0, 6, 5 } },
        { "CAN lump", cangen::writeCan(can), LUMP_CAN, false, {} },
        { "sound lump", image, LUMP_WAV, false, {} },
        { "truncated IMAGE lump", truncated, LUMP_IMAGE, false, {} },
        { "damaged JPG lump", { 0xFF, 0xD8, 0xFF, 0x00 }, LUMP_JPG, false, {} },
    };
    for (const Case& c : cases) {
        TestLump lump(c.bytes, c.kind);
        RecordingOwner owner;
        CStillImage still;
        EXPECT_EQ(still.load(lump.get(), &owner), c.loads) << c.what;
        // Preset to nonzero values, so a failed load must actively write the empty rectangle.
        RECT bounds { 1, 1, 1, 1 };
        still.frameBounds(&bounds, 0, 0);
        EXPECT_EQ(bounds, c.bounds) << c.what;
        EXPECT_EQ(still.owner, c.loads ? &owner : nullptr) << c.what;
        EXPECT_EQ(still.lump() != nullptr, c.loads) << c.what;
        // Release runs after failed loads too; the lock count below must return to 0 either way.
        still.release();
        EXPECT_EQ(lump->lockCount, 0) << c.what << ": released lumps are unlocked";
    }
    // A null lump is refused without needing an owner.
    EXPECT_FALSE(CStillImage().load(nullptr, nullptr));
}

TEST(StillImage, ACompressedPictureHasNoAreaAndDrawsNothing)
{
    CImage* picture = numberedPicture();
    std::vector<uint8_t> bytes = lumpBytes(*picture);
    // The header's offset inside the lump, taken from its pointer, so the compression field can be
    // patched in the copied bytes.
    const size_t header = size_t(reinterpret_cast<uint8_t*>(picture->header) - picture->lump->data);
    delete picture;
    const uint32_t packed = 0x454C5252; // any compression but "ENON"
    std::memcpy(&bytes[header + offsetof(ImageHeader, compression)], &packed, 4);
    TestLump lump(bytes, LUMP_IMAGE);
    CStillImage still;
    // The load still succeeds; only the picture's area and drawing are affected.
    ASSERT_TRUE(still.load(lump.get(), nullptr));
    RECT r { 1, 1, 1, 1 };
    still.currentFrameBounds(&r, 0);
    // The empty rectangle, the untouched target and the zero pixel read all show that the picture
    // now has no usable area.
    EXPECT_EQ(r, RECT {});
    Target target(8, 8, 0x1234);
    const RECT clip { 0, 0, 8, 8 };
    still.setTarget(&target.buffer, &clip);
    still.draw(2, 2, &r);
    EXPECT_EQ(r, RECT {});
    EXPECT_EQ(target.pixels, std::vector<uint16_t>(64, 0x1234));
    EXPECT_EQ(still.pixelAt(0, 0, 0), 0u);
}

// The drawn origin is the draw point minus the registration point. Drawing at (4, 3) with regX 1
// and regY -1 puts the top-left at (3, 4), and the 4 × 3 size gives right and bottom (7, 7).
TEST(StillImage, DrawsKeyedAndMirroredAtItsRegistrationPoint)
{
    CStillImage still;
    still.attachImage(numberedPicture(), nullptr);
    still.regX = 1;
    still.regY = -1;
    struct Case {
        bool flipX, flipY;
        // The picture's source column and row for target column 3 + i and row 4 + j.
        int (*column)(int);
        int (*row)(int);
    };
    // Mirroring reverses the source index: column 3 - i and row 2 - j.
    const Case cases[] = {
        { false, false, [](int i) { return i; }, [](int j) { return j; } },
        { true, false, [](int i) { return 3 - i; }, [](int j) { return j; } },
        { false, true, [](int i) { return i; }, [](int j) { return 2 - j; } },
        { true, true, [](int i) { return 3 - i; }, [](int j) { return 2 - j; } },
    };
    for (const Case& c : cases) {
        still.setFlipX(c.flipX);
        still.setFlipY(c.flipY);
        Target target(10, 10, 0x4444);
        still.setTarget(&target.buffer, nullptr);
        RECT drawn;
        still.draw(4, 3, &drawn);
        EXPECT_EQ(drawn, (RECT { 3, 4, 7, 7 }));
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 4; ++i) {
                const int sx = c.column(i), sy = c.row(j);
                // The keyed source pixel leaves the 0x4444 background showing, wherever the flip
                // moves it.
                const uint16_t expected = sx == 1 && sy == 1 ? 0x4444 : uint16_t(0x100 * (sy + 1) + sx + 1);
                ASSERT_EQ(target.at(3 + i, 4 + j), expected) << c.flipX << c.flipY << " at " << i << ", " << j;
            }
        // Column 2 lies just left of the drawn area and must stay untouched.
        EXPECT_EQ(target.at(2, 4), 0x4444);
    }
}

TEST(StillImage, AScriptBitmapKeepsItsOwnFlipSwitches)
{
    CImage* picture = numberedPicture();
    // The picture's own switch, set the way a script would set it.
    picture->flipY = 1;
    CStillImage still;
    still.attachImage(picture, nullptr);
    still.setFlipX(true);
    Target target(10, 10, 0);
    still.setTarget(&target.buffer, nullptr);
    RECT drawn;
    still.draw(0, 0, &drawn);
    // With only the sprite's flipX, target (0, 0) takes source (3, 0) = 0x104. Applying the
    // picture's flipY as well would give 0x304.
    EXPECT_EQ(target.at(0, 0), 0x104) << "drawn by the sprite's bits alone";
    EXPECT_EQ(picture->flipX, 0);
    EXPECT_EQ(picture->flipY, 1);
}

TEST(StillImage, TheClipCutsTheDrawAndAnEmptyClipDrawsNothing)
{
    CStillImage still;
    still.attachImage(numberedPicture(), nullptr);
    struct Case {
        const char* what;
        RECT clip;
        int drawnPixels;
    };
    // The "inside" clip covers all 12 pixels minus the key, giving 11. Column 2 has 3 rows and no
    // key, giving 3. A clip with no width, no height or inverted corners draws nothing.
    const Case cases[] = {
        { "inside", { 0, 0, 10, 10 }, 11 },
        { "one column", { 2, 0, 3, 10 }, 3 },
        { "no width", { 2, 0, 2, 10 }, 0 },
        { "no height", { 0, 5, 10, 5 }, 0 },
        { "inverted", { 5, 5, 1, 1 }, 0 },
    };
    for (const Case& c : cases) {
        Target target(10, 10, 0);
        still.setTarget(&target.buffer, &c.clip);
        RECT drawn;
        still.draw(0, 0, &drawn);
        // The reported rectangle is the unclipped picture bounds, even when the clip hides
        // everything.
        EXPECT_EQ(drawn, (RECT { 0, 0, 4, 3 })) << c.what << ": the bounds are reported all the same";
        int count = 0;
        // Every picture value is nonzero and the target starts at 0, so counting nonzero pixels
        // counts the pixels drawn.
        for (uint16_t p : target.pixels)
            count += p != 0;
        EXPECT_EQ(count, c.drawnPixels) << c.what;
    }
}

TEST(StillImage, BlendsOntoSixteenBitsOnlyAndTellsTheOwnerToRedraw)
{
    RecordingOwner owner;
    CStillImage still;
    still.attachImage(numberedPicture(), &owner);
    // A nonzero mode sets the blend bit and makes the owner redraw every time.
    still.setBlend(0.5f, BlendAlphaMode);
    EXPECT_TRUE(owner.alwaysRedraw);
    EXPECT_EQ(still.renderState()->flags, RenderBlend);
    still.setFlipX(true); // blends are never mirrored

    Target target(6, 4, 0xFFFF);
    still.setTarget(&target.buffer, nullptr);
    RECT drawn;
    still.draw(0, 0, &drawn);
    // Source column x lands at target column x even though flipX is set, so blending ignores
    // mirroring. Each result must match the reference blend of the picture value with the white
    // background.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(target.at(x, 0), blendOne(uint16_t(0x100 + x + 1), 0xFFFF, PixelFormatRgb565, 0.5f, BlendAlphaMode))
            << x;
    EXPECT_EQ(target.at(1, 1), 0xFFFF) << "the key is not blended";

    // An Indexed8 target gets no blended pixels, yet the bounds are still reported from the draw
    // point (1, 1).
    Target eightBit(6, 4, 0x0909, PixelFormatIndexed8);
    still.setTarget(&eightBit.buffer, nullptr);
    still.draw(1, 1, &drawn);
    EXPECT_EQ(drawn, (RECT { 1, 1, 5, 4 }));
    EXPECT_EQ(eightBit.pixels, std::vector<uint16_t>(24, 0x0909));

    // Mode 0 turns the blend off whatever the alpha is. It clears the blend bit and the redraw
    // request and leaves only the flip bit set earlier.
    still.setBlend(0.7f, 0);
    EXPECT_FALSE(owner.alwaysRedraw);
    EXPECT_EQ(still.renderState()->flags, RenderFlipX);
    EXPECT_EQ(still.renderState()->blendAlpha, 0.0f);
}

TEST(StillImage, RotationAndScaleBitsAreRecordedAndClearedAtTheirNeutralValues)
{
    CStillImage still;
    still.attachImage(numberedPicture(), nullptr);
    struct Step {
        // The setters are declared on CSpriteImage and called through the still image, so both go
        // through one table.
        void (CSpriteImage::*set)(float, bool);
        float value;
        bool kind;
        uint32_t flags;
    };
    // The bool picks which of the two bits is set, and a new value replaces the other bit of the
    // same pair. Rotation 0 and scale 1 clear their pair; scale 0 is not neutral and sets
    // RenderScale0.
    const Step steps[] = {
        { &CSpriteImage::setRotation, 30.0f, true, RenderRotation1 },
        { &CSpriteImage::setRotation, 10.0f, false, RenderRotation0 },
        { &CSpriteImage::setScale, 2.0f, false, RenderRotation0 | RenderScale0 },
        { &CSpriteImage::setScale, 0.5f, true, RenderRotation0 | RenderScale1 },
        { &CSpriteImage::setRotation, 0.0f, true, RenderScale1 },
        { &CSpriteImage::setScale, 1.0f, false, 0 },
        { &CSpriteImage::setScale, 0.0f, false, RenderScale0 },
    };
    for (const Step& s : steps) {
        (still.*s.set)(s.value, s.kind);
        EXPECT_EQ(still.renderState()->flags, s.flags) << s.value;
    }
    EXPECT_EQ(still.renderState()->angle, 0.0f);

    // Rotated and scaled pictures draw as if neither were set.
    Target target(6, 4, 0);
    still.setTarget(&target.buffer, nullptr);
    RECT drawn;
    still.draw(0, 0, &drawn);
    // RenderScale0 is still set here, yet pixel (0, 0) is drawn 1:1 with the value 0x101.
    EXPECT_EQ(target.at(0, 0), 0x101);
    still.resetRenderState();
    EXPECT_EQ(still.renderState()->flags, 0u);
}

TEST(StillImage, PalettesAndPixelReads)
{
    CImage* indexed = new CImage;
    ASSERT_TRUE(indexed->create(5, 2, PixelFormatIndexed8, 0));
    for (int i = 0; i < 10; ++i)
        indexed->pixels[i] = uint8_t(10 + i);
    CStillImage still;
    still.attachImage(indexed, nullptr);
    EXPECT_TRUE(still.is8Bit());
    still.setPaletteEntry(3, 0x11, 0x22, 0x33, 0x44);
    // The fourth channel goes into the top byte, then the first, second and third channels. Entry
    // 259 reads entry 3 because 259 mod 256 = 3.
    EXPECT_EQ(still.getPaletteEntry(3), 0x44112233u);
    EXPECT_EQ(still.getPaletteEntry(259), 0x44112233u) << "indexes are taken modulo 256";
    still.SetLayerPaletteEntry(7, 4, 1, 2, 3, 0);
    EXPECT_EQ(still.GetLayerPaletteEntry(7, 4), 0x00010203u);
    ASSERT_NE(still.palette(), nullptr);
    EXPECT_EQ(still.palette()[3], 0x44112233u);
    std::vector<uint32_t> grey(256);
    for (uint32_t i = 0; i < 256; ++i)
        grey[i] = 0x01000000u | i * 0x010101u;
    still.setPalette(grey.data());
    EXPECT_EQ(still.getPaletteEntry(200), 0x01C8C8C8u);

    EXPECT_EQ(still.pixelAt(0, 4, 1), 19u);
    struct Outside {
        int x, y;
    };
    // Points past either edge, negative points and very large points all read 0.
    for (Outside o :
        { Outside { 5, 0 }, Outside { 0, 2 }, Outside { -1, 0 }, Outside { 0, -1 }, Outside { 1 << 30, 1 << 30 } })
        EXPECT_EQ(still.pixelAt(0, o.x, o.y), 0u) << o.x << ", " << o.y;

    CStillImage sixteen;
    sixteen.attachImage(numberedPicture(), nullptr);
    EXPECT_FALSE(sixteen.is8Bit());
    // A 16-bit picture has no palette, so entry reads give 0 and palette() gives null.
    EXPECT_EQ(sixteen.getPaletteEntry(3), 0u) << "no palette";
    EXPECT_EQ(sixteen.palette(), nullptr);
    EXPECT_EQ(sixteen.pixelAt(0, 3, 2), 0x304u);
}

TEST(StillImage, ASharedPictureLivesUntilItsLastHolderLetsGo)
{
    CImage* picture = numberedPicture();
    ++picture->refCount; // the script's own count
    {
        CStillImage a, b;
        a.attachImage(picture, nullptr);
        b.attachImage(picture, nullptr);
        // The script's count of 1 plus one count from each still image gives 3.
        EXPECT_EQ(picture->refCount, 3u);
    }
    // Each destructor dropped its own count; the script's count keeps the picture alive.
    EXPECT_EQ(picture->refCount, 1u);
    CStillImage last;
    last.attachImage(picture, nullptr);
    // After this, the one still image is the only holder, with a count of 1.
    --picture->refCount;
    // Attaching the picture it already shows must not add a second count, and must not free it
    // either.
    last.attachImage(picture, nullptr); // its only holder shows it again
    EXPECT_EQ(picture->refCount, 1u);
    EXPECT_EQ(last.image(), picture);
    last.release(); // frees the picture (checked by the sanitizer build)
    // Release also resets the frame count and the lump, not just the picture.
    EXPECT_EQ(last.frameCount, 0);
    EXPECT_EQ(last.lump(), nullptr);
}

}
