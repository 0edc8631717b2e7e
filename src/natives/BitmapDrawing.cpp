// The Bitmap natives that draw: a bitmap onto the background and into other bitmaps, a sprite into
// a bitmap, the pen's dots, lines, rectangles, circles, ellipses and flood fills, and the queries of
// pixels, sizes, similarity, opaque area, registration point and flips. Every native but
// Bitmap:renderInto first needs the main window. Drawing natives make their bitmap writable first
// (see BitmapPixels.h).
#include <algorithm>
#include <cstring>

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "natives/BitmapNatives.h"
#include "natives/BitmapPixels.h"
#include "pixels/Canvas.h"
#include "pixels/SpriteImage.h"
#include "render/Sprite.h"

namespace {

RECT wholeOf(const CImage& image)
{
    return RECT { 0, 0, image.buffer.width, image.buffer.height };
}

// Draws source into destination keyed (or scaled to the whole destination), after making the
// destination writable. A bitmap drawn into itself is drawn from a copy of its pixels.
void drawBitmapInto(CImage& destination, CImage& source, int32_t x, int32_t y, bool scaled)
{
    if (!source.pixels)
        return;
    makeBitmapWritable(destination);
    CImage copy;
    CImage* from = &source;
    if (&source == &destination) {
        if (!copy.copyFrom(source))
            return;
        copy.flipX = source.flipX;
        copy.flipY = source.flipY;
        from = &copy;
    }
    from->setTarget(&destination.buffer);
    if (scaled)
        from->renderScaled(wholeOf(destination), wholeOf(*from));
    else
        from->renderTransparent(x, y, wholeOf(*from));
    from->setTarget(nullptr);
}

// ---- Onto the background, into bitmaps ----

void bitmapDraw()
{
    if (!requireMainWindow(4))
        return;
    auto [id, x, y] = popInts<3>();
    vmPopRaw(); // not used
    if (id == 0) {
        scriptError("%s", "Bitmap:draw image hasn't been created yet\n");
        return;
    }
    CImage* bitmap = findBitmapOr(
        uint32_t(id), NativeReport::FATAL, "Bitmap:draw attempted to access image id %d that doesn't exist\n");
    if (!bitmap || !bitmap->pixels)
        return;
    CEngineState* engine = getEngineState();
    PMemoryBuffer& cache = engine->backgroundBuffer;
    if (!cache.lock())
        return;
    bitmap->setTarget(cache.pixelBuffer());
    bitmap->renderTransparent(x, y, wholeOf(*bitmap));
    bitmap->setTarget(nullptr);
    cache.unlock();
    // The background layer copies its cache to the screen under its changed rectangles.
    CMatteLayer& layer = engine->backgroundLayer;
    layer.invalidate();
    layer.target.addRect(x, y, int32_t(int64_t(x) + bitmap->buffer.width), int32_t(int64_t(y) + bitmap->buffer.height));
}

// The destination and source of renderInto and renderIntoSimple, or nulls after the report.
bool findDrawPair(int32_t destinationId, int32_t sourceId, const char* native, CImage*& destination, CImage*& source)
{
    destination = findBitmap(uint32_t(destinationId));
    if (!destination) {
        scriptError("%s attempted to draw to image id %d that doesn't exist\n", native, destinationId);
        return false;
    }
    source = findBitmap(uint32_t(sourceId));
    if (!source) {
        scriptError("%s attempted to use source image id %d that doesn't exist\n", native, sourceId);
        return false;
    }
    return true;
}

void bitmapRenderInto()
{
    auto [destinationId, sourceId, x, y] = popInts<4>();
    CImage *destination, *source;
    if (findDrawPair(destinationId, sourceId, "Bitmap:renderInto", destination, source))
        drawBitmapInto(*destination, *source, x, y, false);
}

void bitmapRenderIntoSimple()
{
    if (!requireMainWindow(2))
        return;
    auto [destinationId, sourceId] = popInts<2>();
    CImage *destination, *source;
    if (findDrawPair(destinationId, sourceId, "Bitmap:renderIntoSimple", destination, source))
        drawBitmapInto(*destination, *source, 0, 0, true);
}

void bitmapRenderSprite()
{
    if (!requireMainWindow(4))
        return;
    auto [bitmapId, spriteId, dx, dy] = popInts<4>();
    CImage* bitmap = findBitmapOr(uint32_t(bitmapId), NativeReport::FATAL,
        "Bitmap:renderSprite attempted to use source image id %d that doesn't exist\n");
    if (!bitmap)
        return;
    CSprite* sprite = findSpriteOr(
        uint32_t(spriteId), NativeReport::FATAL, "Bitmap:renderSprite attempted to use sprite id %d that doesn't exist.\n");
    if (!sprite || !sprite->image)
        return;
    CSpriteImage* image = sprite->image;
    PixelBuffer* previousTarget = image->target();
    RECT previousClip;
    image->clipRect(&previousClip);
    if (!bitmap->pixels) {
        scriptWarning("Bitmap:renderSprite attempted to render into a bitmap %d which was empty, make sure to new your "
                      "bitmap first!\n",
            bitmapId);
        return;
    }
    makeBitmapWritable(*bitmap);
    const RECT clip = wholeOf(*bitmap);
    image->setTarget(&bitmap->buffer, &clip);
    RECT drawn;
    image->draw(int32_t(int64_t(sprite->x) + dx), int32_t(int64_t(sprite->y) + dy), &drawn);
    // The image draws for its sprite again from where it drew before.
    image->setTarget(previousTarget, &previousClip);
}

// ---- The pen ----

void bitmapClearNative()
{
    if (!requireMainWindow(2))
        return;
    auto [id, colour] = popInts<2>();
    bitmapClear(id, uint32_t(colour));
}

// The canvas of a pen native's bitmap: null after the native's fatal report for id 0, and quietly
// for an unknown id or a bitmap without pixels.
CCanvas* penCanvas(int32_t id, const char* notCreated, CImage** bitmapOut = nullptr)
{
    if (id == 0) {
        scriptError("%s", notCreated);
        return nullptr;
    }
    CImage* bitmap = findBitmap(uint32_t(id));
    if (!bitmap)
        return nullptr;
    if (bitmapOut)
        *bitmapOut = bitmap;
    return bitmapCanvas(*bitmap);
}

void bitmapPlot()
{
    if (!requireMainWindow(3))
        return;
    auto [id, x, y] = popInts<3>();
    CCanvas* canvas = penCanvas(id, "Bitmap:plot image hasn't been created yet\n");
    if (canvas && x >= canvas->clip.left && x < canvas->clip.right && y >= canvas->clip.top && y < canvas->clip.bottom)
        canvas->pen.dot(x, y);
}

void bitmapLine()
{
    if (!requireMainWindow(5))
        return;
    auto [id, x0, y0, x1, y1] = popInts<5>();
    if (CCanvas* canvas = penCanvas(id, "Bitmap:line image hasn't been created yet\n"))
        canvas->line(x0, y0, x1, y1);
}

void bitmapRect()
{
    if (!requireMainWindow(5))
        return;
    auto [id, x0, y0, x1, y1] = popInts<5>();
    if (CCanvas* canvas = penCanvas(id, "Bitmap:rect image hasn't been created yet\n"))
        canvas->rect(x0, y0, x1, y1);
}

void bitmapCircle()
{
    if (!requireMainWindow(4))
        return;
    auto [id, x, y, radius] = popInts<4>();
    if (CCanvas* canvas = penCanvas(id, "Bitmap:circle image hasn't been created yet\n"))
        canvas->circle(x, y, radius);
}

void bitmapEllipse()
{
    if (!requireMainWindow(6))
        return;
    vmPopRaw(); // not used
    auto [id, x, y, radiusX, radiusY] = popInts<5>();
    if (CCanvas* canvas = penCanvas(id, "Bitmap:ellipse image hasn't been created yet\n"))
        canvas->ellipse(x, y, radiusX, radiusY, 0);
}

void bitmapRectFilled()
{
    if (!requireMainWindow(6))
        return;
    auto [id, x0, y0, x1, y1, colour] = popInts<6>();
    CImage* bitmap = nullptr;
    if (CCanvas* canvas = penCanvas(id, "Bitmap:rectFilled image hasn't been created yet\n", &bitmap))
        canvas->fillRect(toPixelValue(uint32_t(colour), bitmap->buffer.format), x0, y0, x1, y1);
}

void bitmapPenColor()
{
    if (!requireMainWindow(2))
        return;
    auto [id, colour] = popInts<2>();
    CImage* bitmap = nullptr;
    if (penCanvas(id, "Bitmap:penColor image hasn't been created yet\n", &bitmap))
        setBitmapPenColor(uint32_t(colour), *bitmap);
}

void bitmapPenSize()
{
    if (!requireMainWindow(2))
        return;
    auto [id, size] = popInts<2>();
    if (CCanvas* canvas = penCanvas(id, "Bitmap:penSize image hasn't been created yet\n"))
        canvas->pen.size = size;
}

void bitmapFill()
{
    if (!requireMainWindow(4))
        return;
    auto [id, x, y, colour] = popInts<4>();
    CImage* bitmap = nullptr;
    CCanvas* canvas = penCanvas(id, "Bitmap:fill image hasn't been created yet\n", &bitmap);
    // Three-byte pixels take no pen colour: nothing would change.
    if (!canvas || bytesPerPixel(bitmap->buffer.format) == 3)
        return;
    if (x < 0 || y < 0 || x >= bitmap->buffer.width || y >= bitmap->buffer.height)
        return;
    const uint32_t start = uint32_t(readBitmapPixel(*bitmap, x, y));
    const uint32_t value = toPixelValue(uint32_t(colour), bitmap->buffer.format);
    if (start == value)
        return;
    const uint32_t pen = canvas->pen.colour;
    canvas->pen.colour = value;
    canvas->floodFill(x, y, start);
    canvas->pen.colour = pen;
}

// ---- Accepted and not implemented ----

// Pops the arguments after the bitmap id (of any type) and the id; reports notCreated (fatal) for
// id 0; otherwise makes a found bitmap writable when asked and warns that the native does nothing.
void notImplemented(int argumentsAfterId, const char* warning, const char* notCreated, bool writable = true)
{
    if (!requireMainWindow(argumentsAfterId + 1))
        return;
    dropArguments(argumentsAfterId);
    const int32_t id = vmPopInt();
    if (id == 0) {
        scriptError("%s", notCreated);
        return;
    }
    if (CImage* bitmap = findBitmap(uint32_t(id)); bitmap && writable)
        makeBitmapWritable(*bitmap);
    scriptWarning("%s", warning);
}

void bitmapPolygon()
{
    notImplemented(1, "Bitmap:polygon() not yet implemented", "Bitmap:polygon image hasn't been created yet\n");
}

void bitmapCurve()
{
    notImplemented(5, "Bitmap:curve() not yet implemented", "Bitmap:curve image hasn't been created yet\n");
}

void bitmapPlotArray()
{
    notImplemented(1, "Bitmap:plotArray() not yet implemented", "Bitmap:plotArray image hasn't been created yet\n");
}

void bitmapCircleFilled()
{
    notImplemented(
        4, "Bitmap:circleFilled() not yet implemented", "Bitmap:circleFilled image hasn't been created yet\n");
}

void bitmapPolygonFilled()
{
    notImplemented(
        2, "Bitmap:polygonFilled() not yet implemented", "Bitmap:polygonFilled image hasn't been created yet\n");
}

void bitmapEllipseFilled()
{
    notImplemented(
        6, "Bitmap:ellipseFilled() not yet implemented", "Bitmap:elllipeseFilled image hasn't been created yet\n");
}

void bitmapPenImage()
{
    notImplemented(
        1, "Bitmap:penImage() not yet implemented", "Bitmap:penImage image hasn't been created yet\n", false);
}

// ---- Queries ----

void bitmapGetPixelNative()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    auto [id, x, y] = popInts<3>();
    vmPushInt(bitmapGetPixel(id, x, y));
}

void bitmapGetXSizeNative()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    vmPushInt(bitmapGetXSize(vmPopInt()));
}

void bitmapGetYSizeNative()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    vmPushInt(bitmapGetYSize(vmPopInt()));
}

void bitmapGetBitDepthNative()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    vmPushInt(bitmapGetBitDepth(vmPopInt()));
}

void bitmapCompare()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    auto [firstId, secondId] = popInts<2>();
    if (firstId == 0) {
        scriptError("%s", "Bitmap:compare image hasn't been created yet\n");
        vmPushInt(0);
        return;
    }
    if (secondId == 0) {
        scriptError("%s", "Bitmap:compare comparison image hasn't been created yet\n");
        vmPushInt(0);
        return;
    }
    const CImage* second = findBitmapOr(
        uint32_t(secondId), NativeReport::FATAL, "Bitmap:compare no data contained in comparison image id %d\n");
    const CImage* first = second
        ? findBitmapOr(uint32_t(firstId), NativeReport::FATAL, "Bitmap:compare no data contained in image id %d\n")
        : nullptr;
    vmPushInt(first ? first->compare(*second) : 0);
}

// The box of the pixels that differ from the key colour: x, y, width, height; {0, 0, 1, 1} when
// none does or the bitmap has no width, {0, 0, 0, 0} without pixels.
RECT opaqueBox(const CImage& bitmap)
{
    if (!bitmap.pixels)
        return RECT { 0, 0, 0, 0 };
    const int32_t width = bitmap.buffer.width, height = bitmap.buffer.height;
    const int bytes = bytesPerPixel(bitmap.buffer.format);
    // The key as the bytes a key-coloured pixel holds.
    uint8_t key[4];
    const uint32_t keyValue = bitmap.keyColour();
    std::memcpy(key, &keyValue, 4);
    int32_t left = width, right = -1, top = height, bottom = -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.pixels + int64_t(y) * bitmap.buffer.pitch;
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < width; ++x) {
            if (std::memcmp(row + int64_t(x) * bytes, key, size_t(bytes)) != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    if (right < 0)
        return RECT { 0, 0, 1, 1 };
    return RECT { left, top, right - left + 1, bottom - top + 1 };
}

void bitmapOpaqueBounds()
{
    if (!requireMainWindow(1)) {
        for (int i = 0; i < 4; ++i)
            vmPushInt(0);
        return;
    }
    const int32_t id = vmPopInt();
    // The size queries report a missing bitmap, each with its own message.
    bitmapGetXSize(id);
    bitmapGetYSize(id);
    bitmapGetBitDepth(id);
    const CImage* bitmap = id ? findBitmap(uint32_t(id)) : nullptr;
    const RECT box = bitmap ? opaqueBox(*bitmap) : RECT { 0, 0, 0, 0 };
    vmPushInt(box.left);
    vmPushInt(box.top);
    vmPushInt(box.right);
    vmPushInt(box.bottom);
}

void bitmapRegistrationPoint()
{
    if (!requireMainWindow(1)) {
        vmPushInt(0);
        vmPushInt(0);
        return;
    }
    const int32_t id = vmPopInt();
    const CImage* bitmap = nullptr;
    if (id == 0)
        scriptError("Bitmap:registrationPoint - Bitmap %d hasn't been created yet\n", id);
    else
        bitmap = findBitmapOr(uint32_t(id), NativeReport::WARNING,
            "Bitmap:registrationPoint attempted to access image id %d that doesn't exist\n");
    vmPushInt(bitmap ? bitmap->regX : 0);
    vmPushInt(bitmap ? bitmap->regY : 0);
}

void setFlip(bool horizontal)
{
    if (!requireMainWindow(2))
        return;
    auto [id, flag] = popInts<2>();
    if (id == 0) {
        scriptError(horizontal ? "Bitmap:flipX - Bitmap %d hasn't been created yet\n"
                               : "Bitmap:flipY - Bitmap %d hasn't been created yet\n",
            id);
        return;
    }
    CImage* bitmap = findBitmapOr(
        uint32_t(id), NativeReport::WARNING, "Bitmap:flipX attempted to access image id %d that doesn't exist\n");
    if (!bitmap)
        return;
    (horizontal ? bitmap->flipX : bitmap->flipY) = flag != 0;
}

void bitmapFlipX()
{
    setFlip(true);
}

void bitmapFlipY()
{
    setFlip(false);
}

const NativeEntry kDrawingNatives[] = {
    { 100003, "Bitmap:draw", bitmapDraw },
    { 100036, "Bitmap:renderInto", bitmapRenderInto },
    { 100038, "Bitmap:renderIntoSimple", bitmapRenderIntoSimple },
    { 100052, "Bitmap:renderSprite", bitmapRenderSprite },
    { 100007, "Bitmap:clear", bitmapClearNative },
    { 100018, "Bitmap:plot", bitmapPlot },
    { 100011, "Bitmap:line", bitmapLine },
    { 100012, "Bitmap:rect", bitmapRect },
    { 100013, "Bitmap:circle", bitmapCircle },
    { 100015, "Bitmap:ellipse", bitmapEllipse },
    { 100017, "Bitmap:fill", bitmapFill },
    { 100020, "Bitmap:rectFilled", bitmapRectFilled },
    { 100028, "Bitmap:penColor", bitmapPenColor },
    { 100029, "Bitmap:penSize", bitmapPenSize },
    { 100014, "Bitmap:polygon", bitmapPolygon },
    { 100016, "Bitmap:curve", bitmapCurve },
    { 100019, "Bitmap:plotArray", bitmapPlotArray },
    { 100021, "Bitmap:circleFilled", bitmapCircleFilled },
    { 100022, "Bitmap:polygonFilled", bitmapPolygonFilled },
    { 100023, "Bitmap:ellipseFilled", bitmapEllipseFilled },
    { 100030, "Bitmap:penImage", bitmapPenImage },
    { 100024, "Bitmap:getPixel", bitmapGetPixelNative },
    { 100025, "Bitmap:getXSize", bitmapGetXSizeNative },
    { 100026, "Bitmap:getYSize", bitmapGetYSizeNative },
    { 100027, "Bitmap:getBitDepth", bitmapGetBitDepthNative },
    { 100041, "Bitmap:compare", bitmapCompare },
    { 100037, "Bitmap:opaqueBounds", bitmapOpaqueBounds },
    { 100047, "Bitmap:registrationPoint", bitmapRegistrationPoint },
    { 100049, "Bitmap:flipX", bitmapFlipX },
    { 100050, "Bitmap:flipY", bitmapFlipY },
};

}

void registerBitmapDrawingNatives()
{
    registerNatives(kDrawingNatives);
}
