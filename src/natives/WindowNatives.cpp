// The Window natives. They keep no state: they work on the engine's display device, its back
// buffer, the three screen layers, the background cache and the lump cache. Every native but
// Window:open and Window:setDither needs the main window.
#include "natives/WindowNatives.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "engine/EngineState.h"
#include "engine/ModalWaitLoop.h"
#include "engine/NativeArgs.h"
#include "engine/WindowSystem.h"
#include "host/EngineServices.h"
#include "natives/BitmapNatives.h"
#include "engine/NativeDeclarations.h"
#include "pixels/blit/RowBlitters.h"
#include "render/DisplayDevice.h"
#include "render/Sprite.h"
#include "render/StillImage.h"

namespace {

constexpr int32_t kModalDepth = 0x10000001;

CEngineState& engine()
{
    return *getEngineState();
}

PDisplayDevice& device()
{
    return *engine().displayDevice();
}

// A new image showing an IMAGE lump or decoding a JPG lump (with the engine's Dither flag); null
// when it does not open.
CImage* openPicture(CLump* lump, int kind)
{
    auto image = std::make_unique<CImage>();
    const bool opened = kind == LUMP_IMAGE ? image->attach(lump) : image->fromJpeg(lump, engine().dither);
    return opened ? image.release() : nullptr;
}

// Draws image (taken over: freed here) into layer through a temporary still image shown by a
// temporary sprite at (x, y) and depth; the layer is rendered once, the sprite removed (its area
// queued for the next frame) and the image's lump handed to the lump cache.
void paintThroughSprite(CMatteLayer& layer, CImage* image, int32_t x, int32_t y, int32_t depth, bool flipX = false,
    bool flipY = false)
{
    CStillImage still;
    {
        CSprite sprite;
        still.attachImage(image, &sprite);
        still.setFlipX(flipX);
        still.setFlipY(flipY);
        sprite.setImage(&still);
        sprite.setPosition(x, y);
        layer.add(&sprite);
        sprite.invalidate();
        sprite.setDepth(depth);
        layer.render(nullptr);
        layer.remove(&sprite);
        if (image->lump)
            engine().lumpController.addLump(image->lump);
    }
}

// Window:background and, flipped, Window:backgroundFlip (each names itself in its reports but for
// the missing asset, which both report alike).
void paintBackground(bool flipped, int32_t assetId, bool flipX, bool flipY)
{
    CLump* lump = engine().lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("Window:background attempted to load a background image %d that does not exist\n", assetId);
        return;
    }
    const int kind = engineLumpKind(lump);
    if (kind != LUMP_IMAGE && kind != LUMP_JPG) {
        scriptError(flipped ? "Window:backgroundFlip attempted to load unknown image type id:%d\n"
                            : "Window:background attempted to load unknown image type id:%d\n",
            assetId);
        return;
    }
    CImage* image = openPicture(lump, kind);
    if (!image) {
        if (!flipped)
            scriptError("Window:background attempted to load a background image %d that did not successfully open.\n",
                assetId);
        else if (kind == LUMP_IMAGE)
            scriptError("Window:backgroundFlip couldn't open IMAGE %d", assetId);
        else
            scriptError("Window:backgroundFlip couldn't open JPG %d", assetId);
        return;
    }
    paintThroughSprite(engine().backgroundLayer, image, 0, 0, 0, flipX, flipY);
}

void windowOpen()
{
    auto [x, y, width, height, deviceKind] = popInts<5>();
    vmPushInt(initWindowSystem(x, y, width, height, deviceKind) ? 1 : 0);
}

void windowBackground()
{
    if (!requireMainWindow(1))
        return;
    paintBackground(false, vmPopInt(), false, false);
}

void windowBackgroundFlip()
{
    if (!requireMainWindow(3))
        return;
    auto [assetId, flipX, flipY] = popInts<3>();
    paintBackground(true, assetId, flipX != 0, flipY != 0);
}

void windowMove()
{
    if (!requireMainWindow(2))
        return;
    auto [x, y] = popInts<2>();
    if (!device().move(x, y))
        scriptWarning("%s", "Unable to move window\n");
}

void windowResizeVideo()
{
    if (!requireMainWindow(2))
        return;
    auto [width, height] = popInts<2>();
    engine().resizeVideo(width, height);
}

void windowSetBounds()
{
    if (!requireMainWindow(4))
        return;
    auto [x, y, width, height] = popInts<4>();
    if (!device().move(x, y))
        scriptWarning("%s", "Unable to move window\n");
    if (!device().resize(width, height))
        scriptWarning("%s", "Unable to resize window\n");
    engine().followDisplayBuffer();
}

void windowGetX()
{
    if (!requireMainWindow(0, NativeResult::INT))
        return;
    vmPushInt(device().windowX());
}

void windowGetY()
{
    if (!requireMainWindow(0, NativeResult::INT))
        return;
    vmPushInt(device().windowY());
}

void windowGetWidth()
{
    if (!requireMainWindow(0, NativeResult::INT))
        return;
    vmPushInt(device().width);
}

void windowGetHeight()
{
    if (!requireMainWindow(0, NativeResult::INT))
        return;
    vmPushInt(device().height);
}

void windowClear()
{
    if (!requireMainWindow(1))
        return;
    const uint32_t colour = uint32_t(vmPopInt());
    device().clear(colour);
    engine().backgroundBuffer.fill(colour);
}

void windowGetPixel()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    auto [x, y] = popInts<2>();
    vmPushInt(engine().getDisplayPixel(x, y));
}

void windowGetBackgroundPixel()
{
    if (!requireMainWindow(2, NativeResult::INT))
        return;
    auto [x, y] = popInts<2>();
    vmPushInt(engine().getScreenPixel(x, y));
}

// Window:getPixels and Window:getBackgroundPixels: the colours of the x, y pairs of an INT32
// array in a new INT32 array 1..n, n = upper bound / 2.
void readPixels(const char* native, void (CEngineState::*read)(int32_t*, const EnginePoint*, int32_t))
{
    if (!requireMainWindow(1, NativeResult::OBJECT))
        return;
    const uint32_t handle = vmPopValue(VESKO_ARRAY_BIT | VESKO_INT32);
    VeskoArrayInfo points;
    if (!checkArrayArgument(handle, VESKO_INT32, native, points)) {
        vmPushValue(VESKO_ARRAY_BIT | VESKO_INT32, 0);
        return;
    }
    // Only pairs that lie inside the array's elements are read.
    const int64_t elements = int64_t(points.hi) - points.lo + 1;
    const int64_t pairs = points.hi / 2;
    const int32_t count = int32_t(std::max<int64_t>(0, std::min(pairs, elements / 2)));
    std::vector<EnginePoint> xy(static_cast<size_t>(count));
    std::vector<int32_t> colours(static_cast<size_t>(count));
    const auto* values = reinterpret_cast<const int32_t*>(points.data);
    for (int32_t i = 0; i < count; ++i)
        xy[size_t(i)] = { values[2 * i], values[2 * i + 1] };
    (engine().*read)(colours.data(), xy.data(), count);
    VeskoArrayInfo result = vmNewArray(VESKO_INT32, 1, count);
    if (count > 0 && result.data)
        std::copy(colours.begin(), colours.end(), reinterpret_cast<int32_t*>(result.data));
    vmPushValue(VESKO_ARRAY_BIT | VESKO_INT32, result.handle);
}

void windowGetPixels()
{
    readPixels("Window:getPixels", &CEngineState::getDisplayPixels);
}

void windowGetBackgroundPixels()
{
    readPixels("Window:getBackgroundPixels", &CEngineState::getScreenPixels);
}

void windowNativeColor()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const int32_t colour = vmPopInt();
    switch (device().pixelFormat) {
    case int32_t(PixelFormatRgb555):
        vmPushInt(colour & ~0x070707);
        break;
    case int32_t(PixelFormatRgb565):
        vmPushInt(colour & ~0x070307);
        break;
    default:
        vmPushInt(colour);
    }
}

void windowDraw()
{
    if (!requireMainWindow(5))
        return;
    auto [assetId, animation, frame, x, y] = popInts<5>();
    CLump* lump = engine().lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("Window:draw attempted to load asset %d that does not exist\n", assetId);
        return;
    }
    const int kind = engineLumpKind(lump);
    if (kind == LUMP_IMAGE || kind == LUMP_JPG) {
        std::unique_ptr<CImage> image(openPicture(lump, kind));
        if (!image) {
            scriptError(kind == LUMP_IMAGE ? "Window:draw unable to open image %d\n" : "Window:draw unable to open JPG %d\n",
                assetId);
            return;
        }
        PMemoryBuffer& cache = engine().backgroundBuffer;
        cache.lock();
        image->setTarget(cache.pixelBuffer());
        image->renderOpaque(x, y, RECT { 0, 0, image->buffer.width, image->buffer.height });
        cache.unlock();
        if (image->lump)
            engine().lumpController.addLump(image->lump);
        return;
    }
    if (kind == LUMP_CAN) {
        CCanAnimation animationImage;
        CSprite sprite;
        if (!animationImage.load(lump, &sprite)) {
            scriptError("Window:draw unable to open CAN %d\n", assetId);
            return;
        }
        sprite.setImage(&animationImage);
        CMatteLayer& layer = engine().backgroundLayer;
        layer.add(&sprite);
        if (animation != -1)
            sprite.setAnimation(uint32_t(animation));
        if (frame != -1)
            sprite.setFrame(frame);
        sprite.setPosition(x, y);
        sprite.invalidate();
        sprite.setDepth(0);
        layer.render(nullptr);
        layer.remove(&sprite);
        sprite.releaseImage();
        return;
    }
    scriptWarning("Window:draw attempted to draw asset %d which is not a drawable asset\n", assetId);
}

void windowScreenShot()
{
    if (!requireMainWindow(0, NativeResult::INT))
        return;
    PDisplayBuffer* screen = device().displayBuffer();
    auto image = std::make_unique<CImage>();
    if (!screen || !screen->lock()) {
        vmPushInt(0);
        return;
    }
    const PixelBuffer source = *screen->pixelBuffer();
    if (!image->create(source.width, source.height, source.format, defaultKeyColour(source.format))) {
        screen->unlock();
        scriptError("Window:screenShot could not make a bitmap of %d x %d\n", source.width, source.height);
        vmPushInt(0);
        return;
    }
    // Every screen format is copied row by row (8-bit screens byte-wise, 16-bit ones by pixels).
    const int bytes = bytesPerPixel(source.format);
    if (bytes == 2)
        copyRows16(reinterpret_cast<uint16_t*>(image->pixels), image->buffer.pitch,
            reinterpret_cast<const uint16_t*>(source.pixels), source.pitch, uint32_t(source.width), source.height);
    else if (bytes == 1 || bytes == 3 || bytes == 4)
        copyRows(image->pixels, image->buffer.pitch, source.pixels, source.pitch, uint32_t(source.width * bytes),
            source.height);
    else
        scriptWarning("%s", "Window:screenShot - Screen was in unsupported format, screen shot not taken\n");
    screen->unlock();
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    vmPushInt(int32_t(id));
}

void windowSetScreenOffset()
{
    if (!requireMainWindow(2))
        return;
    auto [dx, dy] = popInts<2>();
    PDisplayDevice& display = device();
    PDisplayBuffer* screen = display.displayBuffer();
    if (!screen)
        return;
    screen->offsetX = dx;
    screen->offsetY = dy;
    const int32_t w = display.width;
    const int32_t h = display.height;
    RECT horizontal {}, vertical {};
    if (dx > 0)
        horizontal = { 0, 0, dx, h };
    else if (dx < 0)
        horizontal = { w + dx, 0, w, h };
    if (dy > 0)
        vertical = { 0, 0, w, dy };
    else if (dy < 0)
        vertical = { 0, h + dy, w, h };
    display.waitForVerticalBlank();
    for (const RECT& strip : { vertical, horizontal })
        if (strip.right != strip.left && strip.bottom != strip.top)
            display.fillRect(strip, 0);
    screen->present(0, 0, RECT { 0, 0, w, h }, 0);
}

void windowRenderOnVBlank()
{
    if (!requireMainWindow(1))
        return;
    engine().primaryLayer.vblankDevice = vmPopInt() != 0 ? &device() : nullptr;
}

void windowSetDirtyRendering()
{
    if (!requireMainWindow(1))
        return;
    setRenderPathFlag(vmPopInt() != 0);
}

void windowShowBackground()
{
    if (!requireMainWindow(1))
        return;
    CMatteLayer& primary = engine().primaryLayer;
    CMatteLayer& background = engine().backgroundLayer;
    const bool shown = primary.contains(&background);
    if (vmPopInt() != 0) {
        if (!shown) {
            primary.add(&background);
            primary.resort = true;
        }
    } else if (shown) {
        primary.remove(&background);
    }
}

void windowDoModal()
{
    if (!requireMainWindow(1)) {
        for (int i = 0; i < 5; ++i)
            vmPushInt(0);
        return;
    }
    const int32_t assetId = vmPopInt();
    CEngineState& e = engine();
    if (assetId != 0) {
        CLump* lump = e.lumpController.getLump(uint32_t(assetId));
        if (!lump) {
            scriptError("Window:doModal attempted to load a dialog image %d that does not exist\n", assetId);
        } else {
            const int kind = engineLumpKind(lump);
            if (kind != LUMP_IMAGE && kind != LUMP_JPG) {
                scriptError("Window:doModal attempted to load unknown image type id:%d\n", assetId);
            } else if (CImage* image = openPicture(lump, kind)) {
                CMatteLayer& layer = kind == LUMP_IMAGE ? e.primaryLayer : e.backgroundLayer;
                const int32_t layerWidth = layer.bounds.right - layer.bounds.left;
                const int32_t layerHeight = layer.bounds.bottom - layer.bounds.top;
                const int32_t x = std::max(0, (layerWidth - image->buffer.width) / 2);
                const int32_t y = std::max(0, (layerHeight - image->buffer.height) / 2);
                paintThroughSprite(layer, image, x, y, kModalDepth);
            } else {
                scriptError("Window:doModal attempted to load a dialog image %d that did not successfully open.\n", assetId);
            }
        }
    }
    modalWaitLoop();
    vmPushInt(e.popKey());
    vmPushInt(e.mouseX);
    vmPushInt(e.mouseY);
    vmPushInt(e.leftClick ? 1 : 0);
    vmPushInt(e.rightClick ? 1 : 0);
    e.leftDown = e.rightDown = false;
    e.leftClick = e.rightClick = e.leftDoubleClick = e.rightDoubleClick = false;
}

void windowSetTitle()
{
    if (!requireMainWindow(1))
        return;
    device().setTitle(popText()); // the window shows it as UTF-8
}

void windowSetDither()
{
    const bool dither = vmPopInt() != 0;
    if (getEngineState())
        engine().dither = dither;
}

const NativeDeclaration kWindowNatives[] = {
    DECLARED(90001, "Window:open", "x:INT32, y:INT32, width:INT32, height:INT32, device:INT32", "INT32", ANY_WINDOW, windowOpen,
        "InitWindowSystem(x, y, width, height, device)."),
    DECLARED(90002, "Window:background", "assetId:ASSET", "", MAIN_WINDOW, windowBackground,
        "Paints an IMAGE or JPG asset into the background."),
    DECLARED(90003, "Window:move", "x:INT32, y:INT32", "", MAIN_WINDOW, windowMove,
        "Display device move(x, y)."),
    DECLARED(90004, "Window:resizeVideo", "width:INT32, height:INT32", "", MAIN_WINDOW, windowResizeVideo,
        "CEngine::resizeVideo(width, height)."),
    DECLARED(90005, "Window:setBounds", "x:INT32, y:INT32, width:INT32, height:INT32", "", MAIN_WINDOW, windowSetBounds,
        "Display device move(x, y), then display device resize(width, height)."),
    DECLARED(90006, "Window:getX", "", "INT32", MAIN_WINDOW, windowGetX,
        "The window's left edge on the desktop."),
    DECLARED(90007, "Window:getY", "", "INT32", MAIN_WINDOW, windowGetY,
        "The window's top edge on the desktop."),
    DECLARED(90008, "Window:getWidth", "", "INT32", MAIN_WINDOW, windowGetWidth,
        "The display device's width."),
    DECLARED(90009, "Window:getHeight", "", "INT32", MAIN_WINDOW, windowGetHeight,
        "The display device's height."),
    DECLARED(90011, "Window:clear", "colour:INT32", "", MAIN_WINDOW, windowClear,
        "Display device clear(colour) (fills and presents the back buffer), then fills the background cache with the same colour."),
    DECLARED(90012, "Window:getPixel", "x:INT32, y:INT32", "INT32", MAIN_WINDOW, windowGetPixel,
        "CEngine::getDisplayPixel: the back buffer's pixel."),
    DECLARED(90013, "Window:getBackgroundPixel", "x:INT32, y:INT32", "INT32", MAIN_WINDOW, windowGetBackgroundPixel,
        "CEngine::getScreenPixel: the background cache's pixel."),
    DECLARED(90014, "Window:getPixels", "points:INT32[]", "INT32[]", ANY_WINDOW, windowGetPixels,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(90015, "Window:getBackgroundPixels", "points:INT32[]", "INT32[]", ANY_WINDOW, windowGetBackgroundPixels,
        "As 90014 over the background cache (CEngine::getScreenPixels)."),
    DECLARED(90016, "Window:nativeColor", "colour:INT32", "INT32", MAIN_WINDOW, windowNativeColor,
        "The colour as the screen can show it: for 5-5-5 screens colour with the bits 0x070707 cleared, for 5-6-5 screens with 0x070307 cleared, otherwise unchanged."),
    DECLARED(90018, "Window:backgroundFlip", "assetId:ASSET, flipX:INT32, flipY:INT32", "", MAIN_WINDOW, windowBackgroundFlip,
        "As Window:background with the picture mirrored."),
    DECLARED(90019, "Window:draw", "assetId:ASSET, animation:INT32, frame:INT32, x:INT32, y:INT32", "", MAIN_WINDOW, windowDraw,
        "Paints an IMAGE, CAN or JPG asset into the background cache at x, y."),
    DECLARED(90020, "Window:screenShot", "", "BITMAP", MAIN_WINDOW, windowScreenShot,
        "Copies the back buffer into a new bitmap."),
    DECLARED(90021, "Window:setScreenOffset", "dx:INT32, dy:INT32", "", MAIN_WINDOW, windowSetScreenOffset,
        "Shifts the whole picture on the screen."),
    DECLARED(90022, "Window:renderOnVBlank", "flag:INT32", "", MAIN_WINDOW, windowRenderOnVBlank,
        "Flag 0: the Primary Matte Layer presents without waiting."),
    DECLARED(90023, "Window:setDirtyRendering", "flag:INT32", "", MAIN_WINDOW, windowSetDirtyRendering,
        "SetRenderPathFlag(flag != 0)."),
    DECLARED(90024, "Window:showBackground", "flag:INT32", "", MAIN_WINDOW, windowShowBackground,
        "Flag non-zero: when the Background Matte Layer is not a child of the Primary Matte Layer, add it and set the primary's resort flag."),
    DECLARED(90025, "Window:doModal", "assetId:ASSET", "INT32, INT32, INT32, INT32, INT32", MAIN_WINDOW, windowDoModal,
        "Shows a dialog picture and waits for a key or a click."),
    DECLARED(90026, "Window:setTitle", "text:STRING", "", MAIN_WINDOW, windowSetTitle,
        "Display device setTitle(text)."),
    DECLARED(90027, "Window:setDither", "flag:INT32", "", ANY_WINDOW, windowSetDither,
        "Engine Dither flag = (flag != 0)."),
};

}

void registerWindowNatives()
{
    registerNatives(kWindowNatives);
}

const NativeFamily windowNativeFamily = { "Window", registerWindowNatives, nullptr };
