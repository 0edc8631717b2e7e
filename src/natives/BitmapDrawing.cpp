// The Bitmap natives that draw: a bitmap onto the background and into other bitmaps, a sprite into
// a bitmap, the pen's dots, lines, rectangles, circles, ellipses and flood fills, and the queries of
// pixels, sizes, similarity, opaque area, registration point and flips. Every native but
// Bitmap:renderInto first needs the main window. Drawing natives make their bitmap writable first
// (see BitmapPixels.h).
#include <algorithm>
#include <cstring>
#include <tuple>

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "engine/NativeDeclarations.h"
#include "pixels/Canvas.h"
#include "pixels/SpriteImage.h"
#include "render/Sprite.h"

namespace {

RECT wholeOf(const CImage& image)
{
    // The RECT runs from the origin to the full width and height. It serves both as the clip and
    // as the source area.
    return RECT { 0, 0, image.buffer.width, image.buffer.height };
}

// Draws source into destination keyed (or scaled to the whole destination), after making the
// destination writable. A bitmap drawn into itself is drawn from a copy of its pixels.
void drawBitmapInto(CImage& destination, CImage& source, int32_t x, int32_t y, bool scaled)
{
    // A source without pixels draws nothing, and the destination is then not made writable either.
    if (!source.pixels)
        return;
    // Writability comes first, so when source and destination are one bitmap, the copy below is
    // taken of the pixels about to be drawn over.
    makeBitmapWritable(destination);
    CImage copy;
    CImage* from = &source;
    // Drawing a bitmap into itself would read pixels it has already overwritten, so it draws from
    // a copy. The flips are set on the copy so it mirrors as the source does, and a failed copy
    // draws nothing.
    if (&source == &destination) {
        if (!copy.copyFrom(source))
            return;
        copy.flipX = source.flipX;
        copy.flipY = source.flipY;
        from = &copy;
    }
    // The target is set for this one render and cleared right after, so the image is not left
    // pointing at another bitmap's buffer.
    from->setTarget(&destination.buffer);
    // Scaled drawing stretches the whole source over the whole destination and ignores x and y.
    // Unscaled drawing keys out the key colour at x, y.
    if (scaled)
        from->renderScaled(wholeOf(destination), wholeOf(*from));
    else
        from->renderTransparent(x, y, wholeOf(*from));
    from->setTarget(nullptr);
}

// ---- Onto the background, into bitmaps ----

using DrawnBitmap = Found<CImage, kBitmapAccess>;
using PenBitmap = Found<CImage, kBitmapPen>;
using DrawTarget = Found<CImage, unknownId("%s attempted to draw to image id %d that doesn't exist\n")>;
using DrawSource = Found<CImage, unknownId("%s attempted to use source image id %d that doesn't exist\n")>;
using DrawnSprite = Found<CSprite, unknownId("%s attempted to use sprite id %d that doesn't exist.\n")>;

void bitmapDraw(Unused, DrawnBitmap bitmap, int32_t x, int32_t y)
{
    // A bitmap without pixels draws nothing and marks no area.
    if (!bitmap->pixels)
        return;
    CEngineState* engine = getEngineState();
    PMemoryBuffer& cache = engine->backgroundBuffer;
    // If the background cache cannot be locked, nothing is drawn and nothing is invalidated. The
    // lock spans only the render, and the unlock comes before the layer is touched.
    if (!cache.lock())
        return;
    bitmap->setTarget(cache.pixelBuffer());
    bitmap->renderTransparent(x, y, wholeOf(*bitmap));
    bitmap->setTarget(nullptr);
    cache.unlock();
    // The background layer copies its cache to the screen under its changed rectangles.
    CMatteLayer& layer = engine->backgroundLayer;
    layer.invalidate();
    // The right and bottom edges are summed in 64 bits before narrowing. For example, x 10, y 5
    // and a 32 x 16 bitmap add the rectangle 10, 5 to 42, 21.
    layer.target.addRect(x, y, int32_t(int64_t(x) + bitmap->buffer.width), int32_t(int64_t(y) + bitmap->buffer.height));
}

void bitmapRenderInto(DrawTarget destination, DrawSource source, int32_t x, int32_t y)
{
    drawBitmapInto(*destination, *source, x, y, false);
}

void bitmapRenderIntoSimple(DrawTarget destination, DrawSource source)
{
    drawBitmapInto(*destination, *source, 0, 0, true);
}

void bitmapRenderSprite(
    NativeName native, Found<CImage, DrawSource::report> bitmap, DrawnSprite sprite, int32_t dx, int32_t dy)
{
    // A sprite without an image returns at once, before the bitmap's pixels are even checked.
    if (!sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    // The image's current target and clip are saved before anything changes, so the sprite keeps
    // drawing where it did after this call.
    PixelBuffer* previousTarget = image->target();
    RECT previousClip;
    image->clipRect(&previousClip);
    // An empty bitmap warns and returns with the image's target still unchanged.
    if (!bitmap->pixels) {
        scriptWarning("%s attempted to render into a bitmap %d which was empty, make sure to new your bitmap first!\n",
            native.text, bitmap.id);
        return;
    }
    makeBitmapWritable(*bitmap);
    // A sprite showing this very bitmap would read pixels it has already overwritten: it draws
    // into a copy, which then becomes the bitmap's pixels.
    CImage copy;
    // The image and the bitmap count as the same picture when they share a lump. A failed copy
    // then draws nothing.
    const bool showsItself = image->lump() == bitmap->lump;
    if (showsItself && !copy.copyFrom(*bitmap))
        return;
    PixelBuffer& target = showsItself ? copy.buffer : bitmap->buffer;
    const RECT clip = wholeOf(*bitmap);
    image->setTarget(&target, &clip);
    RECT drawn;
    // The position is the sprite's own plus the offset, summed in 64 bits. For example, a sprite
    // at 100, 50 with dx -10 and dy 5 draws at 90, 55.
    image->draw(int32_t(int64_t(sprite->x) + dx), int32_t(int64_t(sprite->y) + dy), &drawn);
    // The image draws for its sprite again from where it drew before.
    image->setTarget(previousTarget, &previousClip);
    // The copy, made from this bitmap and so of the same pitch and height, replaces its pixels
    // byte for byte once the sprite is drawn.
    if (showsItself)
        std::memcpy(bitmap->pixels, copy.pixels, size_t(int64_t(bitmap->buffer.pitch) * bitmap->buffer.height));
}

// ---- The pen ----

void bitmapClearNative(NativeName native, int32_t id, int32_t colour)
{
    // bitmapClear looks the id up itself and reports under the native's name.
    bitmapClear(id, uint32_t(colour), native.text);
}

void bitmapPlot(PenBitmap bitmap, int32_t x, int32_t y)
{
    // bitmapCanvas gives null for a bitmap that takes no pen, and then every pen native here does
    // nothing.
    CCanvas* canvas = bitmapCanvas(*bitmap);
    // The dot is drawn only when x, y lies inside the canvas clip, with the right and bottom edges
    // excluded.
    if (canvas && x >= canvas->clip.left && x < canvas->clip.right && y >= canvas->clip.top && y < canvas->clip.bottom)
        canvas->pen.dot(x, y);
}

void bitmapLine(PenBitmap bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (CCanvas* canvas = bitmapCanvas(*bitmap))
        canvas->line(x0, y0, x1, y1);
}

void bitmapRect(PenBitmap bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (CCanvas* canvas = bitmapCanvas(*bitmap))
        canvas->rect(x0, y0, x1, y1);
}

void bitmapCircle(PenBitmap bitmap, int32_t x, int32_t y, int32_t radius)
{
    if (CCanvas* canvas = bitmapCanvas(*bitmap))
        canvas->circle(x, y, radius);
}

void bitmapEllipse(PenBitmap bitmap, int32_t x, int32_t y, int32_t radiusX, int32_t radiusY, Unused)
{
    if (CCanvas* canvas = bitmapCanvas(*bitmap))
        canvas->ellipse(x, y, radiusX, radiusY, 0);
}

void bitmapRectFilled(PenBitmap bitmap, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour)
{
    // fillRect takes a raw pixel value, so the 0xRRGGBB colour is converted for the bitmap's
    // format first. The pen colour is not used.
    if (CCanvas* canvas = bitmapCanvas(*bitmap))
        canvas->fillRect(toPixelValue(uint32_t(colour), bitmap->buffer.format), x0, y0, x1, y1);
}

void bitmapPenColor(PenBitmap bitmap, int32_t colour)
{
    // setBitmapPenColor does the conversion. The canvas check only keeps out bitmaps that take no
    // pen.
    if (bitmapCanvas(*bitmap))
        setBitmapPenColor(uint32_t(colour), *bitmap);
}

void bitmapPenSize(PenBitmap bitmap, int32_t size)
{
    // The size is stored as given. Per the declaration, 0 or below makes the dots draw nothing.
    if (CCanvas* canvas = bitmapCanvas(*bitmap))
        canvas->pen.size = size;
}

void bitmapFill(PenBitmap bitmap, int32_t x, int32_t y, int32_t colour)
{
    CCanvas* canvas = bitmapCanvas(*bitmap);
    // Three-byte pixels take no pen colour: nothing would change.
    if (!canvas || bytesPerPixel(bitmap->buffer.format) == 3)
        return;
    // A point outside the bitmap returns before any pixel is read.
    if (x < 0 || y < 0 || x >= bitmap->buffer.width || y >= bitmap->buffer.height)
        return;
    // The start pixel's raw value is the one the fill replaces. When it already equals the new
    // value, there is nothing to fill.
    const uint32_t start = uint32_t(readBitmapPixel(*bitmap, x, y));
    const uint32_t value = toPixelValue(uint32_t(colour), bitmap->buffer.format);
    if (start == value)
        return;
    // floodFill paints with the pen colour, so the pen is swapped for the fill value and restored
    // afterwards. The script's pen keeps its colour.
    const uint32_t pen = canvas->pen.colour;
    canvas->pen.colour = value;
    canvas->floodFill(x, y, start);
    canvas->pen.colour = pen;
}

// ---- Accepted and not implemented ----

// The id 0 is reported (fatal); an unknown id is not, and the native still warns that it does
// nothing.
constexpr IdReport kNotImplemented = optionalId(withZero(unknownId(""), "%s image hasn't been created yet\n"));
using UnimplementedOn = Found<CImage, kNotImplemented>;

// Makes a found bitmap writable when asked and warns "<name>() not yet implemented".
void notImplemented(NativeName native, const UnimplementedOn& bitmap, bool writable = true)
{
    // Only a found bitmap is made writable. With an unknown id the call still falls through to the
    // warning.
    if (bitmap.object && writable)
        makeBitmapWritable(*bitmap);
    scriptWarning("%s() not yet implemented", native.text);
}

void bitmapPolygon(NativeName native, UnimplementedOn bitmap, Unused)
{
    notImplemented(native, bitmap);
}

void bitmapCurve(NativeName native, UnimplementedOn bitmap, Unused, Unused, Unused, Unused, Unused)
{
    notImplemented(native, bitmap);
}

void bitmapPlotArray(NativeName native, UnimplementedOn bitmap, Unused)
{
    notImplemented(native, bitmap);
}

void bitmapCircleFilled(NativeName native, UnimplementedOn bitmap, Unused, Unused, Unused, Unused)
{
    notImplemented(native, bitmap);
}

void bitmapPolygonFilled(NativeName native, UnimplementedOn bitmap, Unused, Unused)
{
    notImplemented(native, bitmap);
}

// This native's report for the id 0 spells its name differently; titles may match the text.
void bitmapEllipseFilled(NativeName native,
    Found<CImage, optionalId(withZero(unknownId(""), "Bitmap:elllipeseFilled image hasn't been created yet\n"))> bitmap,
    Unused, Unused, Unused, Unused, Unused, Unused)
{
    // These are the steps of notImplemented written out, because this parameter's report text
    // makes its type differ from UnimplementedOn.
    if (bitmap.object)
        makeBitmapWritable(*bitmap);
    scriptWarning("%s() not yet implemented", native.text);
}

// Does not make the bitmap writable.
void bitmapPenImage(NativeName native, UnimplementedOn bitmap, Unused)
{
    // The false flag leaves the bitmap's pixels as they are and only warns.
    notImplemented(native, bitmap, false);
}

// ---- Queries ----

int32_t bitmapGetPixelNative(Found<CImage, kBitmapAccess> bitmap, int32_t x, int32_t y)
{
    // The value is raw, in the bitmap's own format. Per the declaration, -1 means outside and 0
    // means no pixels.
    return readBitmapPixel(*bitmap, x, y);
}

// The size queries misspell their own names in the report of an unknown id; titles may match the
// texts.
constexpr IdReport kGetXSize
    = withZero(unknownId("Bitmap:getXsize attempted to access image id %d that doesn't exist\n"),
        "%s image hasn't been created yet\n");
constexpr IdReport kGetYSize
    = withZero(unknownId("Bitmap:getYsize attempted to access image id %d that doesn't exist\n"),
        "%s image hasn't been created yet\n");

int32_t bitmapGetXSize(Found<CImage, kGetXSize> bitmap)
{
    // The width is returned as stored, even for a bitmap made without pixels.
    return bitmap->buffer.width;
}

int32_t bitmapGetYSize(Found<CImage, kGetYSize> bitmap)
{
    return bitmap->buffer.height;
}

int32_t bitmapGetBitDepth(Found<CImage, kBitmapAccess> bitmap)
{
    // bitDepthOf goes by bytes per pixel, which per the declaration makes a 24-bit bitmap answer
    // 32.
    return bitDepthOf(*bitmap);
}

// Both ids 0 are checked before either is looked up, and the second is looked up first.
int32_t bitmapCompare(NativeName native, int32_t firstId, int32_t secondId)
{
    // Zero ids are rejected before any lookup, the first id first. The second bitmap is then
    // looked up before the first, so when both are missing the report names the comparison image.
    if (firstId == 0) {
        scriptError("%s image hasn't been created yet\n", native.text);
        return 0;
    }
    if (secondId == 0) {
        scriptError("%s comparison image hasn't been created yet\n", native.text);
        return 0;
    }
    const CImage* second = findBitmap(uint32_t(secondId));
    if (!second) {
        scriptError("%s no data contained in comparison image id %d\n", native.text, secondId);
        return 0;
    }
    const CImage* first = findBitmap(uint32_t(firstId));
    if (!first) {
        scriptError("%s no data contained in image id %d\n", native.text, firstId);
        return 0;
    }
    // Per the declaration, 0 means format or size differ; otherwise it is the percentage of equal
    // bytes.
    return first->compare(*second);
}

// The box of the pixels that differ from the key colour: x, y, width, height; {0, 0, 1, 1} when
// none does or the bitmap has no width, {0, 0, 0, 0} without pixels.
RECT opaqueBox(const CImage& bitmap)
{
    if (!bitmap.pixels)
        return RECT { 0, 0, 0, 0 };
    // width and height come from the buffer, and bytes is the format's pixel size, which also sets
    // how many key bytes are compared.
    const int32_t width = bitmap.buffer.width, height = bitmap.buffer.height;
    const int bytes = bytesPerPixel(bitmap.buffer.format);
    // The key as the bytes a key-coloured pixel holds.
    uint8_t key[4];
    // The key is kept as a 32-bit value and compared through its first bytes bytes in memory, so
    // an 8-bit bitmap compares one byte.
    const uint32_t keyValue = bitmap.keyColour();
    std::memcpy(key, &keyValue, 4);
    // The bounds start inverted, left at width and right at -1. The first differing pixel sets
    // them, and a right still below 0 means none was found.
    int32_t left = width, right = -1, top = height, bottom = -1;
    for (int32_t y = 0; y < height; ++y) {
        // Each row starts at its pitch offset, computed in 64 bits, and the pitch may exceed width
        // times bytes.
        const uint8_t* row = bitmap.pixels + int64_t(y) * bitmap.buffer.pitch;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < width; ++x) {
            if (std::memcmp(row + int64_t(x) * bytes, key, size_t(bytes)) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        // A row with no differing pixel leaves the bounds unchanged.
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        // Rows run from top to bottom, so the last row with a differing pixel becomes the bottom.
        bottom = y;
    }
    // No differing pixel gives 0, 0, 1, 1. So does a width or height of 0, where no pixel was
    // scanned.
    if (right < 0)
        return RECT { 0, 0, 1, 1 };
    // The RECT fields carry x, y, width and height here, not corners. For example, differing
    // pixels in columns 2 to 5 of rows 3 to 4 give 2, 3, 4, 2.
    return RECT { left, top, right - left + 1, bottom - top + 1 };
}

std::tuple<int32_t, int32_t, int32_t, int32_t> bitmapOpaqueBounds(int32_t id)
{
    // A missing bitmap is reported by the three size queries, under their names (which titles may
    // match), each with its own message.
    Found<CImage, kGetXSize> { id }.resolve("Bitmap:getXSize");
    Found<CImage, kGetYSize> { id }.resolve("Bitmap:getYSize");
    // This third lookup's object is the one used for the box. Its resolve reports under
    // Bitmap:getBitDepth.
    Found<CImage, kBitmapAccess> bitmap { id };
    bitmap.resolve("Bitmap:getBitDepth");
    // object is null when the id is missing or 0, and the zeros are returned after the three
    // reports.
    const RECT box = bitmap.object ? opaqueBox(*bitmap) : RECT { 0, 0, 0, 0 };
    return { box.left, box.top, box.right, box.bottom };
}

std::tuple<int32_t, int32_t> bitmapRegistrationPoint(Found<CImage,
    withZero(unknownId("%s attempted to access image id %d that doesn't exist\n", NativeReport::WARNING),
        "%s - Bitmap %d hasn't been created yet\n")> bitmap)
{
    // Both values are read as stored on the bitmap. Per the declaration, a missing bitmap gives 0,
    // 0 after its report.
    return { bitmap->regX, bitmap->regY };
}

// Both flips report an unknown id with the text of Bitmap:flipX, which titles may match.
constexpr IdReport kFlip = withZero(
    unknownId("Bitmap:flipX attempted to access image id %d that doesn't exist\n", NativeReport::WARNING),
    "%s - Bitmap %d hasn't been created yet\n");

void bitmapFlipX(Found<CImage, kFlip> bitmap, int32_t flag)
{
    // Only the flag is stored, any non-zero value counting as mirrored. Drawing reads it later,
    // and drawBitmapInto carries it onto a self-draw copy.
    bitmap->flipX = flag != 0;
}

void bitmapFlipY(Found<CImage, kFlip> bitmap, int32_t flag)
{
    bitmap->flipY = flag != 0;
}

// Entries are grouped by purpose rather than by number, and every number starts with the family's
// 10. The whole table goes to registerNatives at once.
const NativeDeclaration kDrawingNatives[] = {
    NATIVE(100003, "Bitmap:draw", "unused:ANY, bitmap:BITMAP, x:INT32, y:INT32", "", MAIN_WINDOW, bitmapDraw,
        "Draws the bitmap into the background cache at x, y, key-colour pixels skipped and mirrored as its flips say "
        "(shown from the next frame); id 0 or an unknown id is reported; a bitmap without pixels, 24-bit or 32-bit "
        "draws nothing."),
    NATIVE(100036, "Bitmap:renderInto", "destination:BITMAP, source:BITMAP, x:INT32, y:INT32", "", ANY_WINDOW,
        bitmapRenderInto,
        "Draws the source bitmap into the destination at x, y, key-colour pixels skipped: 8-bit into 8- or 16-bit, "
        "16-bit into 16-bit; 16-bit into 8-bit is reported (\"Attempted to render a 16-bit image into an 8-bit "
        "surface, this is not currently implemented\"), other pairs draw nothing; unknown ids (0 too) are "
        "reported."),
    NATIVE(100038, "Bitmap:renderIntoSimple", "destination:BITMAP, source:BITMAP", "", MAIN_WINDOW,
        bitmapRenderIntoSimple,
        "Draws the source bitmap scaled over the whole destination, key colour included: 8-bit into 8- or 16-bit, "
        "16-bit into 16-bit; 16-bit into 8-bit is reported as Bitmap:renderInto reports it, other pairs draw "
        "nothing; unknown ids (0 too) are reported."),
    NATIVE(100052, "Bitmap:renderSprite", "bitmap:BITMAP, sprite:SPRITE, dx:INT32, dy:INT32", "", MAIN_WINDOW,
        bitmapRenderSprite,
        "Draws the sprite's current image and frame into the bitmap at the sprite's position plus dx, dy, mirrored "
        "and blended as the sprite is (a blended sprite puts nothing into an 8-bit bitmap); a sprite showing this "
        "very bitmap draws it as it was before the call. A sprite without an image draws nothing, nor does "
        "anything go into a 24- or 32-bit bitmap; unknown ids (0 too) are reported, a bitmap without pixels "
        "warns."),
    NATIVE(100007, "Bitmap:clear", "bitmap:BITMAP, colour:INT32", "", MAIN_WINDOW, bitmapClearNative,
        "Fills the whole bitmap with the 0xRRGGBB colour (on an 8-bit bitmap a palette index below 256, else 0); a "
        "24-bit bitmap is left unchanged; id 0 or an unknown id is reported."),
    NATIVE(100018, "Bitmap:plot", "bitmap:BITMAP, x:INT32, y:INT32", "", MAIN_WINDOW, bitmapPlot,
        "Draws a dot of the pen, a square of its size (0 or below: nothing) centred on x, y, when x, y lies inside "
        "the bitmap; nothing on 24-bit bitmaps; id 0 is reported, an unknown id does nothing."),
    NATIVE(100011, "Bitmap:line", "bitmap:BITMAP, x0:INT32, y0:INT32, x1:INT32, y1:INT32", "", MAIN_WINDOW, bitmapLine,
        "Draws a line from x0, y0 to x1, y1, both ends included, with the pen's dots; nothing on 24-bit bitmaps; id 0 "
        "is reported, an unknown id does nothing."),
    NATIVE(100012, "Bitmap:rect", "bitmap:BITMAP, x0:INT32, y0:INT32, x1:INT32, y1:INT32", "", MAIN_WINDOW, bitmapRect,
        "Draws the outline of the rectangle of corners x0, y0 and x1, y1 (both included, in either order) with the "
        "pen's dots; nothing on 24-bit bitmaps; id 0 is reported, an unknown id does nothing."),
    NATIVE(100013, "Bitmap:circle", "bitmap:BITMAP, x:INT32, y:INT32, radius:INT32", "", MAIN_WINDOW, bitmapCircle,
        "Draws a circle outline around x, y with the pen's dots (a negative radius as its size, 0 a dot); nothing on "
        "24-bit bitmaps; id 0 is reported, an unknown id does nothing."),
    NATIVE(100015, "Bitmap:ellipse", "bitmap:BITMAP, x:INT32, y:INT32, radiusX:INT32, radiusY:INT32, unused:ANY", "",
        MAIN_WINDOW, bitmapEllipse,
        "Draws an ellipse outline around x, y with the pen's dots (both radii 0: a dot; negative radii: nothing); "
        "nothing on 24-bit bitmaps; id 0 is reported, an unknown id does nothing."),
    NATIVE(100017, "Bitmap:fill", "bitmap:BITMAP, x:INT32, y:INT32, colour:INT32", "", MAIN_WINDOW, bitmapFill,
        "Flood-fills the area of the pixel x, y (the pixels of its value joined to it) with the colour (0xRRGGBB, or a "
        "palette index on 8-bit bitmaps); nothing on 24-bit bitmaps; the pen keeps its colour; id 0 is reported, an "
        "unknown id or a point outside does nothing."),
    NATIVE(100020, "Bitmap:rectFilled", "bitmap:BITMAP, x0:INT32, y0:INT32, x1:INT32, y1:INT32, colour:INT32", "",
        MAIN_WINDOW, bitmapRectFilled,
        "Fills the pixels x0..x1 - 1, y0..y1 - 1 inside the bitmap (none when x1 <= x0 or y1 <= y0) with the "
        "0xRRGGBB colour (on an 8-bit bitmap a palette index below 256, else 0); nothing on 24-bit bitmaps; id 0 is "
        "reported, an unknown id does nothing."),
    NATIVE(100028, "Bitmap:penColor", "bitmap:BITMAP, colour:INT32", "", MAIN_WINDOW, bitmapPenColor,
        "Sets the bitmap's pen colour from the 0xRRGGBB colour (on an 8-bit bitmap a palette index below 256, else 0); "
        "id 0 is reported, an unknown id does nothing."),
    NATIVE(100029, "Bitmap:penSize", "bitmap:BITMAP, size:INT32", "", MAIN_WINDOW, bitmapPenSize,
        "Sets the bitmap's pen size, the side of the square of each dot (1 at first; 0 or below: the dots draw "
        "nothing); id 0 is reported, an unknown id does nothing."),
    NATIVE(100014, "Bitmap:polygon", "bitmap:BITMAP, unused:ANY", "", MAIN_WINDOW, bitmapPolygon,
        "Not implemented: warns (id 0 is reported)."),
    NATIVE(100016, "Bitmap:curve", "bitmap:BITMAP, x1:INT32, y1:INT32, x2:INT32, y2:INT32, unused:ANY", "", MAIN_WINDOW,
        bitmapCurve, "Not implemented: warns (id 0 is reported)."),
    NATIVE(100019, "Bitmap:plotArray", "bitmap:BITMAP, unused:ANY", "", MAIN_WINDOW, bitmapPlotArray,
        "Not implemented: warns (id 0 is reported)."),
    NATIVE(100021, "Bitmap:circleFilled", "bitmap:BITMAP, a:INT32, b:INT32, c:INT32, d:INT32", "", MAIN_WINDOW,
        bitmapCircleFilled, "Not implemented: warns (id 0 is reported)."),
    NATIVE(100022, "Bitmap:polygonFilled", "bitmap:BITMAP, unused:ANY, n:INT32", "", MAIN_WINDOW, bitmapPolygonFilled,
        "Not implemented: warns (id 0 is reported)."),
    NATIVE(100023, "Bitmap:ellipseFilled", "bitmap:BITMAP, a:INT32, b:INT32, c:INT32, d:INT32, e:INT32, f:INT32", "",
        MAIN_WINDOW, bitmapEllipseFilled, "Not implemented: warns (id 0 is reported)."),
    NATIVE(100030, "Bitmap:penImage", "bitmap:BITMAP, n:INT32", "", MAIN_WINDOW, bitmapPenImage,
        "Not implemented: warns (id 0 is reported)."),
    NATIVE(100024, "Bitmap:getPixel", "bitmap:BITMAP, x:INT32, y:INT32", "INT32", MAIN_WINDOW, bitmapGetPixelNative,
        "The raw value of the pixel x, y in the bitmap's own format, not a 0xRRGGBB colour: a palette index (8-bit), "
        "the 5-5-5 or 5-6-5 word (16-bit), the 32-bit word, or for the 24-bit bytes b0 b1 b2 the value b0 << 16 | b2 "
        "<< 8 | b1; -1 outside the bitmap, 0 for a bitmap without pixels; id 0 or an unknown id is reported (0)."),
    NATIVE(100025, "Bitmap:getXSize", "bitmap:BITMAP", "INT32", MAIN_WINDOW, bitmapGetXSize,
        "The bitmap's width as made (a bitmap of width 5 and height 0 gives 5, though it has no pixels); id 0 or an "
        "unknown id is reported (0)."),
    NATIVE(100026, "Bitmap:getYSize", "bitmap:BITMAP", "INT32", MAIN_WINDOW, bitmapGetYSize,
        "The bitmap's height as made (Bitmap:newSize(0, 5, depth) gives 5, though it has no pixels); id 0 or an "
        "unknown id is reported (0)."),
    NATIVE(100027, "Bitmap:getBitDepth", "bitmap:BITMAP", "INT32", MAIN_WINDOW, bitmapGetBitDepth,
        "8, 16 or 32 by the bitmap's bytes per pixel (a 24-bit bitmap gives 32); id 0 or an unknown id is reported "
        "(0)."),
    NATIVE(100041, "Bitmap:compare", "bitmap:BITMAP, other:BITMAP", "INT32", MAIN_WINDOW, bitmapCompare,
        "0 when the two bitmaps differ in format or size, else the percentage (0 to 100) of equal bytes among the "
        "first width bytes of each row (only part of a 16- or 32-bit row); 1 for a bitmap compared with itself or two "
        "without pixels; id 0 or an unknown id is reported (0)."),
    NATIVE(100037, "Bitmap:opaqueBounds", "bitmap:BITMAP", "INT32, INT32, INT32, INT32", MAIN_WINDOW,
        bitmapOpaqueBounds,
        "The x, y, width and height of the box around the pixels that are not the bitmap's key colour; 0, 0, 1, 1 when "
        "every pixel is; 0, 0, 0, 0 for a bitmap without pixels; id 0 or an unknown id is reported, as "
        "Bitmap:getXSize, Bitmap:getYSize and Bitmap:getBitDepth report it (zeros)."),
    NATIVE(100047, "Bitmap:registrationPoint", "bitmap:BITMAP", "INT32, INT32", MAIN_WINDOW, bitmapRegistrationPoint,
        "The bitmap's registration point x, y. For a bitmap Bitmap:newImage made from a CAN frame, the origin of the "
        "CAN's first animation, counted from the top left of the animation's area: where the origin lies in the "
        "bitmap when the frame starts at that corner, as cangen's frames do (24, 24 for a 48 x 48 frame with origin "
        "24, 24, whose Sprite:frameBounds left and top are -24, -24). Else 0, 0; 0, 0 after reporting id 0 (fatal) "
        "or an unknown id (warning)."),
    NATIVE(100049, "Bitmap:flipX", "bitmap:BITMAP, flag:INT32", "", MAIN_WINDOW, bitmapFlipX,
        "Draws the bitmap mirrored left to right from now on when flag is not 0, unmirrored when 0; id 0 is reported, "
        "an unknown id warns."),
    NATIVE(100050, "Bitmap:flipY", "bitmap:BITMAP, flag:INT32", "", MAIN_WINDOW, bitmapFlipY,
        "Draws the bitmap mirrored top to bottom from now on when flag is not 0, unmirrored when 0; id 0 is reported, "
        "an unknown id warns."),
};
}

void registerBitmapDrawingNatives()
{
    // Only this file's drawing table is registered here.
    registerNatives(kDrawingNatives);
}
