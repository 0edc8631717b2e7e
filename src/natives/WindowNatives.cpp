// The Window natives. They keep no state: they work on the engine's display device, its back
// buffer, the three screen layers, the background cache and the lump cache. Every native but
// Window:open and Window:setDither needs the main window.
#include "natives/WindowNatives.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "engine/EngineState.h"
#include "engine/ModalWaitLoop.h"
#include "engine/Mouse.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "engine/WindowSystem.h"
#include "host/EngineServices.h"
#include "natives/BitmapNatives.h"
#include "pixels/blit/RowBlitters.h"
#include "render/DisplayDevice.h"
#include "render/Sprite.h"
#include "render/StillImage.h"

namespace {

// The depth given to the dialog picture's temporary sprite in Window:doModal.
constexpr int32_t kModalDepth = 0x10000001;

// Dereferences getEngineState() unconditionally, so callers must run only once an engine state
// exists; windowSetDither checks getEngineState() itself before calling this.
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
    // The unique_ptr frees the image when opening fails; on success release() hands ownership to
    // the caller.
    auto image = std::make_unique<CImage>();
    // An IMAGE lump is attached as it is, while a JPG lump is decoded with the engine's current
    // dither flag, so Window:setDither affects only later decodes.
    const bool opened = kind == LUMP_IMAGE ? image->attach(lump) : image->fromJpeg(lump, engine().dither);
    return opened ? image.release() : nullptr;
}

// Draws what changed in a screen layer: the root layer presents it; the background layer keeps it in
// its cache, also while Window:showBackground(0) has taken it off the screen.
void renderLayer(CMatteLayer& layer)
{
    // The layer is identified by address: only the engine's primary layer renders straight to the
    // screen, and every other layer renders into its own buffer.
    if (&layer == &engine().primaryLayer)
        layer.render(nullptr);
    else
        layer.renderIntoBuffer();
}

// Draws image (taken over: freed here) into layer through a temporary still image shown by a
// temporary sprite at (x, y) and depth; the layer is rendered once, the sprite removed (its area
// queued for the next frame) and the image's lump handed to the lump cache.
void paintThroughSprite(CMatteLayer& layer, CImage* image, int32_t x, int32_t y, int32_t depth, bool flipX = false,
    bool flipY = false)
{
    // still is declared outside the inner block so that the sprite, which points at it, is
    // destroyed before the image it shows.
    CStillImage still;
    {
        CSprite sprite;
        still.attachImage(image, &sprite);
        still.setFlipX(flipX);
        still.setFlipY(flipY);
        sprite.setImage(&still);
        sprite.setPosition(x, y);
        layer.add(&sprite);
        // The sprite is invalidated and given its depth before the single render, so the render
        // draws its whole area at that depth.
        sprite.invalidate();
        sprite.setDepth(depth);
        renderLayer(layer);
        // Removing the sprite right after the render leaves its pixels in the layer's output while
        // the sprite itself is gone.
        layer.remove(&sprite);
        // The lump is returned to the lump controller once the picture has been drawn.
        if (image->lump)
            engine().lumpController.addLump(image->lump);
    }
}

// Window:background and, flipped, Window:backgroundFlip: each reports under its own name but for
// the missing asset, which both report as Window:background.
void paintBackground(NativeName native, bool flipped, int32_t assetId, bool flipX, bool flipY)
{
    // The asset id is reinterpreted as an unsigned lump key, so a negative id is looked up as a
    // large unsigned value.
    CLump* lump = engine().lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        // Also Window:backgroundFlip's report, under Window:background's name.
        scriptError("Window:background attempted to load a background image %d that does not exist\n", assetId);
        return;
    }
    const int kind = engineLumpKind(lump);
    // Only IMAGE and JPG lumps can become backgrounds; a CAN, for example, is reported here.
    if (kind != LUMP_IMAGE && kind != LUMP_JPG) {
        scriptError("%s attempted to load unknown image type id:%d\n", native.text, assetId);
        return;
    }
    CImage* image = openPicture(lump, kind);
    if (!image) {
        // The two natives word the open failure differently; the flip variant names the lump kind.
        if (!flipped)
            scriptError("%s attempted to load a background image %d that did not successfully open.\n", native.text,
                assetId);
        else
            scriptError("%s couldn't open %s %d", native.text, kind == LUMP_IMAGE ? "IMAGE" : "JPG", assetId);
        return;
    }
    // Backgrounds are always placed at the layer's top left, at depth 0.
    paintThroughSprite(engine().backgroundLayer, image, 0, 0, 0, flipX, flipY);
}

int32_t windowOpen(int32_t x, int32_t y, int32_t width, int32_t height, int32_t deviceKind)
{
    // Maps initWindowSystem's success to the script's 1 or 0.
    return initWindowSystem(x, y, width, height, deviceKind) ? 1 : 0;
}

void windowBackground(NativeName native, int32_t assetId)
{
    paintBackground(native, false, assetId, false, false);
}

void windowBackgroundFlip(NativeName native, int32_t assetId, int32_t flipX, int32_t flipY)
{
    paintBackground(native, true, assetId, flipX != 0, flipY != 0);
}

void windowMove(int32_t x, int32_t y)
{
    // A refused move only warns; the script keeps running.
    if (!device().move(x, y))
        scriptWarning("%s", "Unable to move window\n");
}

void windowResizeVideo(int32_t width, int32_t height)
{
    engine().resizeVideo(width, height);
}

void windowSetBounds(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Each step is tried even when the other fails, and each failure warns separately.
    if (!device().move(x, y))
        scriptWarning("%s", "Unable to move window\n");
    if (!device().resize(width, height))
        scriptWarning("%s", "Unable to resize window\n");
    // Runs after both steps whatever their result, so the engine follows whichever display buffer
    // the device now has.
    engine().followDisplayBuffer();
}

int32_t windowGetX()
{
    return device().windowX();
}

int32_t windowGetY()
{
    return device().windowY();
}

int32_t windowGetWidth()
{
    // Width and height come from the device fields, not from the screen layers, which
    // Window:setBounds leaves at their old size.
    return device().width;
}

int32_t windowGetHeight()
{
    return device().height;
}

void windowClear(int32_t colour)
{
    // The screen and the background cache are filled with the same colour so that the two agree.
    device().clear(uint32_t(colour));
    engine().backgroundBuffer.fill(uint32_t(colour));
    // The fill wiped the drawables off the screen: the next frame draws them again.
    engine().redrawWholeScreen();
}

int32_t windowGetPixel(int32_t x, int32_t y)
{
    // Reads the drawn display, while windowGetBackgroundPixel reads the background cache instead.
    return engine().getDisplayPixel(x, y);
}

int32_t windowGetBackgroundPixel(int32_t x, int32_t y)
{
    return engine().getScreenPixel(x, y);
}

// Window:getPixels and Window:getBackgroundPixels: the colours of the x, y pairs of an INT32
// array in a new INT32 array 1..n, n = upper bound / 2; the null INT32 array when the argument is
// not one.
std::optional<Pushed> readPixels(
    NativeName native, IntArray handle, void (CEngineState::*read)(int32_t*, const EnginePoint*, int32_t))
{
    VeskoArrayInfo points;
    if (!checkArrayArgument(handle.handle, VESKO_INT32, native.text, points))
        return std::nullopt;
    // Only pairs that lie inside the array's elements are read.
    const int64_t elements = int64_t(points.hi) - points.lo + 1;
    const int64_t pairs = points.hi / 2;
    // max with 0 keeps count from going negative, so the vectors below are never sized from a
    // negative value.
    const int32_t count = int32_t(std::max<int64_t>(0, std::min(pairs, elements / 2)));
    std::vector<EnginePoint> xy(static_cast<size_t>(count));
    std::vector<int32_t> colours(static_cast<size_t>(count));
    // Pairs are read from the first stored element, whatever the array's lower bound is.
    const auto* values = reinterpret_cast<const int32_t*>(points.data);
    for (int32_t i = 0; i < count; ++i)
        xy[size_t(i)] = { values[2 * i], values[2 * i + 1] };
    (engine().*read)(colours.data(), xy.data(), count);
    VeskoArrayInfo result = vmNewArray(VESKO_INT32, 1, count);
    // Nothing is copied when count is 0 or the new array has no storage.
    if (count > 0 && result.data)
        std::copy(colours.begin(), colours.end(), reinterpret_cast<int32_t*>(result.data));
    // The array is pushed as the native's result, and the returned Pushed tells the caller that
    // the value is already on the stack.
    vmPushValue(VESKO_ARRAY_BIT | VESKO_INT32, result.handle);
    return Pushed {};
}

std::optional<Pushed> windowGetPixels(NativeName native, IntArray points)
{
    return readPixels(native, points, &CEngineState::getDisplayPixels);
}

std::optional<Pushed> windowGetBackgroundPixels(NativeName native, IntArray points)
{
    return readPixels(native, points, &CEngineState::getScreenPixels);
}

int32_t windowNativeColor(int32_t colour)
{
    // e.g. 0xFFFFFF becomes 0xF8F8F8 on an RGB555 screen (3 low bits of each channel cleared) and
    // 0xF8FCF8 on RGB565, where green keeps one more bit.
    switch (device().pixelFormat) {
    case int32_t(PixelFormatRgb555):
        return colour & ~0x070707;
    case int32_t(PixelFormatRgb565):
        return colour & ~0x070307;
    default:
        return colour;
    }
}

void windowDraw(NativeName native, int32_t assetId, int32_t animation, int32_t frame, int32_t x, int32_t y)
{
    CLump* lump = engine().lumpController.getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("%s attempted to load asset %d that does not exist\n", native.text, assetId);
        return;
    }
    const int kind = engineLumpKind(lump);
    if (kind == LUMP_IMAGE || kind == LUMP_JPG) {
        // A local unique_ptr owns the picture, so it is freed on every return from this branch.
        std::unique_ptr<CImage> image(openPicture(lump, kind));
        if (!image) {
            scriptError("%s unable to open %s %d\n", native.text, kind == LUMP_IMAGE ? "image" : "JPG", assetId);
            return;
        }
        PMemoryBuffer& cache = engine().backgroundBuffer;
        // The cache is locked only around the draw, and renderOpaque copies key-colour pixels as
        // well.
        cache.lock();
        image->setTarget(cache.pixelBuffer());
        // The source rectangle is the whole picture; nothing marks the area for redraw, so it
        // reaches the screen only where a later frame redraws.
        image->renderOpaque(x, y, RECT { 0, 0, image->buffer.width, image->buffer.height });
        cache.unlock();
        // The lump is handed back to the lump controller after the draw.
        if (image->lump)
            engine().lumpController.addLump(image->lump);
        return;
    }
    if (kind == LUMP_CAN) {
        CCanAnimation animationImage;
        CSprite sprite;
        if (!animationImage.load(lump, &sprite)) {
            scriptError("%s unable to open CAN %d\n", native.text, assetId);
            return;
        }
        sprite.setImage(&animationImage);
        CMatteLayer& layer = engine().backgroundLayer;
        layer.add(&sprite);
        // -1 leaves the sprite's default animation or frame.
        if (animation != -1)
            sprite.setAnimation(uint32_t(animation));
        if (frame != -1)
            sprite.setFrame(frame);
        sprite.setPosition(x, y);
        sprite.invalidate();
        sprite.setDepth(0);
        // A single render into the background buffer leaves the CAN frame in the cache; the sprite
        // is removed straight after.
        layer.renderIntoBuffer();
        layer.remove(&sprite);
        // Called before the local sprite and animation are destroyed, once the sprite has been
        // removed from the layer.
        sprite.releaseImage();
        return;
    }
    scriptWarning("%s attempted to draw asset %d which is not a drawable asset\n", native.text, assetId);
}

std::optional<int32_t> windowScreenShot(NativeName native)
{
    PDisplayBuffer* screen = device().displayBuffer();
    auto image = std::make_unique<CImage>();
    // Checked after the image is allocated; a missing or unlockable screen gives nullopt, which
    // the script sees as 0.
    if (!screen || !screen->lock())
        return std::nullopt;
    const PixelBuffer source = *screen->pixelBuffer();
    // The bitmap copies the screen's size and pixel format, with that format's default key colour.
    if (!image->create(source.width, source.height, source.format, defaultKeyColour(source.format))) {
        screen->unlock();
        scriptError("%s could not make a bitmap of %d x %d\n", native.text, source.width, source.height);
        return std::nullopt;
    }
    // Every screen format is copied row by row (8-bit screens byte-wise, 16-bit ones by pixels).
    const int bytes = bytesPerPixel(source.format);
    // 16-bit rows are copied by pixel count; 1-, 3- and 4-byte rows are copied by bytes, width ×
    // bytes per pixel.
    if (bytes == 2)
        copyRows16(reinterpret_cast<uint16_t*>(image->pixels), image->buffer.pitch,
            reinterpret_cast<const uint16_t*>(source.pixels), source.pitch, uint32_t(source.width), source.height);
    else if (bytes == 1 || bytes == 3 || bytes == 4)
        copyRows(image->pixels, image->buffer.pitch, source.pixels, source.pitch, uint32_t(source.width * bytes),
            source.height);
    else
        scriptWarning("%s - Screen was in unsupported format, screen shot not taken\n", native.text);
    // The screen is unlocked before the bitmap is registered.
    screen->unlock();
    // The handle is read before release(), because registerNewBitmap takes the pointer over.
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    return int32_t(id);
}

void windowSetScreenOffset(int32_t dx, int32_t dy)
{
    PDisplayDevice& display = device();
    PDisplayBuffer* screen = display.displayBuffer();
    if (!screen)
        return;
    screen->offsetX = dx;
    screen->offsetY = dy;
    const int32_t w = display.width;
    const int32_t h = display.height;
    RECT horizontal {}, vertical {};
    // e.g. w = 640, dx = 10 gives the strip {0, 0, 10, h}, while dx = -10 gives {630, 0, 640, h};
    // dx = 0 leaves an empty strip.
    if (dx > 0)
        horizontal = { 0, 0, dx, h };
    else if (dx < 0)
        horizontal = { w + dx, 0, w, h };
    if (dy > 0)
        vertical = { 0, 0, w, dy };
    else if (dy < 0)
        vertical = { 0, h + dy, w, h };
    // Waits for vertical blank, then blackens the uncovered strips and presents the whole screen
    // at the new offset.
    display.waitForVerticalBlank();
    for (const RECT& strip : { vertical, horizontal })
        if (strip.right != strip.left && strip.bottom != strip.top)
            display.fillRect(strip, 0);
    screen->present(0, 0, RECT { 0, 0, w, h }, 0);
}

void windowRenderOnVBlank(int32_t flag)
{
    // Holding the device pointer makes the primary layer render in step with the refresh; null
    // turns that off.
    engine().primaryLayer.vblankDevice = flag != 0 ? &device() : nullptr;
}

void windowSetDirtyRendering(int32_t flag)
{
    setRenderPathFlag(flag != 0);
}

void windowShowBackground(int32_t flag)
{
    CMatteLayer& primary = engine().primaryLayer;
    CMatteLayer& background = engine().backgroundLayer;
    // Checking membership first keeps the background from being added twice or removed when it is
    // absent.
    const bool shown = primary.contains(&background);
    if (flag != 0) {
        if (!shown) {
            primary.add(&background);
            // resort is set only on the add path, after the background layer rejoins the primary
            // layer.
            primary.resort = true;
        }
    } else if (shown) {
        primary.remove(&background);
    }
}

// Window:doModal answers the key, the mouse position and the two clicks.
using ModalAnswer = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;

ModalAnswer windowDoModal(NativeName native, int32_t assetId)
{
    CEngineState& e = engine();
    // An id of 0 skips the picture and goes straight to the wait.
    if (assetId != 0) {
        CLump* lump = e.lumpController.getLump(uint32_t(assetId));
        if (!lump) {
            scriptError("%s attempted to load a dialog image %d that does not exist\n", native.text, assetId);
        } else {
            const int kind = engineLumpKind(lump);
            if (kind != LUMP_IMAGE && kind != LUMP_JPG) {
                scriptError("%s attempted to load unknown image type id:%d\n", native.text, assetId);
            } else if (CImage* image = openPicture(lump, kind)) {
                // An IMAGE goes on the primary layer, shown at once and overdrawn by later frames,
                // while a JPG goes into the background cache, where it stays.
                CMatteLayer& layer = kind == LUMP_IMAGE ? e.primaryLayer : e.backgroundLayer;
                const int32_t layerWidth = layer.bounds.right - layer.bounds.left;
                const int32_t layerHeight = layer.bounds.bottom - layer.bounds.top;
                // Centred, with the result clamped at 0: a 200-wide picture on a 640-wide layer
                // gets x = 220, and one wider than the layer gets x = 0.
                const int32_t x = std::max(0, (layerWidth - image->buffer.width) / 2);
                const int32_t y = std::max(0, (layerHeight - image->buffer.height) / 2);
                paintThroughSprite(layer, image, x, y, kModalDepth);
                // The background cache reaches the screen only when the layers are drawn, and no
                // frame is drawn during the wait: draw them now, so that the picture shows while
                // the title waits for the answer.
                if (kind == LUMP_JPG)
                    e.renderLayers();
            } else {
                scriptError("%s attempted to load a dialog image %d that did not successfully open.\n", native.text,
                    assetId);
            }
        }
    }
    // Blocks until a key or click arrives; every failed-picture path still reaches this wait.
    modalWaitLoop();
    // The key, the mouse position and the click flags are read after the wait ends.
    const ModalAnswer answer { e.popKey(), e.mouseX, e.mouseY, e.leftClick ? 1 : 0, e.rightClick ? 1 : 0 };
    // The buttons are cleared so that the click that ended the dialog is not reported again later.
    clearMouseButtons(e);
    return answer;
}

void windowSetTitle(Text text)
{
    // Passes the text's chars pointer to the device as it is.
    device().setTitle(text.chars); // the window shows it as UTF-8
}

void windowSetDither(int32_t flag)
{
    // Guarded because Window:setDither may run before any window or engine state exists.
    if (getEngineState())
        engine().dither = flag != 0;
}

// Each entry gives the id, the script name, the argument and result types, whether the main window
// must be open, the handler and its script-facing documentation.
constexpr NativeDeclaration kWindowNatives[] = {
    NATIVE(90001, "Window:open", "x:INT32, y:INT32, width:INT32, height:INT32, device:INT32", "INT32", ANY_WINDOW,
        windowOpen,
        "Opens the main window at x, y (both -1: centred, except under -d) with the given size, and starts the sound: "
        "device 1 full screen, 2 in a window, any other the [Video] Device setting. The command line's -f and -w "
        "choose over the setting, and full screen wins between a switch and the device: -f makes device 2 full "
        "screen, while -w leaves device 1 full screen. 1 when it opened, 0 when a window is open already (it is "
        "kept). A device that fails to open (a width or height below 1, a size the window system refuses) is "
        "reported and ends the title."),
    NATIVE(90002, "Window:background", "assetId:ASSET", "", MAIN_WINDOW, windowBackground,
        "Paints an IMAGE or JPG asset into the background cache at its top left, its key-colour pixels left as "
        "they were (Window:draw copies them), shown from the next frame (while Window:showBackground(0) has the "
        "background off the screen, it stays in the cache); a missing asset, another kind of asset or a picture "
        "that does not open is reported and nothing is painted."),
    NATIVE(90003, "Window:move", "x:INT32, y:INT32", "", MAIN_WINDOW, windowMove,
        "Moves the window to x, y on the desktop as far as the window system places it (X keeps 16-bit positions; "
        "under a window manager x, y place its frame): Window:getX and Window:getY read where its picture went; "
        "the full-screen device does not move and warns (\"Unable to move window\")."),
    NATIVE(90004, "Window:resizeVideo", "width:INT32, height:INT32", "", MAIN_WINDOW, windowResizeVideo,
        "Resizes the screen to width x height and builds the screen layers again at the size it then has (the sprites "
        "on screen stay on it), the background cache black; a refused resize (a width or height below 1, too large) "
        "is reported (\"Unable to resize video device\") and the old size kept, the layers and the cache built "
        "again all the same."),
    NATIVE(90005, "Window:setBounds", "x:INT32, y:INT32, width:INT32, height:INT32", "", MAIN_WINDOW, windowSetBounds,
        "Moves the window to x, y and resizes it to width x height; each refused step is a warning; the screen layers "
        "keep their size (Window:resizeVideo rebuilds them)."),
    NATIVE(90006, "Window:getX", "", "INT32", MAIN_WINDOW, windowGetX,
        "The left edge of the window's picture on the desktop (under a window manager, inside the frame it "
        "draws)."),
    NATIVE(90007, "Window:getY", "", "INT32", MAIN_WINDOW, windowGetY,
        "The top edge of the window's picture on the desktop (under a window manager, below the title bar it "
        "draws)."),
    NATIVE(90008, "Window:getWidth", "", "INT32", MAIN_WINDOW, windowGetWidth, "The width of the window's picture."),
    NATIVE(90009, "Window:getHeight", "", "INT32", MAIN_WINDOW, windowGetHeight, "The height of the window's picture."),
    NATIVE(90011, "Window:clear", "colour:INT32", "", MAIN_WINDOW, windowClear,
        "Fills the screen with the colour and shows it at once, and fills the background cache with it too; the "
        "sprites come back over it from the next frame."),
    NATIVE(90012, "Window:getPixel", "x:INT32, y:INT32", "INT32", MAIN_WINDOW, windowGetPixel,
        "The 0xRRGGBB colour of the screen's pixel x, y as drawn, before Window:setScreenOffset shifts the picture "
        "(on a 16-bit screen each channel's dropped low bits read 0: white reads 0xF8F8F8 or 0xF8FCF8); 0 outside "
        "the screen."),
    NATIVE(90013, "Window:getBackgroundPixel", "x:INT32, y:INT32", "INT32", MAIN_WINDOW, windowGetBackgroundPixel,
        "As Window:getPixel over the background cache (the picture the background layer shows); 0 outside it."),
    NATIVE(90014, "Window:getPixels", "points:INT32[]", "INT32[]", MAIN_WINDOW, windowGetPixels,
        "The screen colours (as Window:getPixel) of the x, y pairs of the array in a new array 1..n, n = upper bound / "
        "2 but no more than the pairs the array holds; an argument that is not a 1-D INT32 array is reported and gives "
        "the null array."),
    NATIVE(90015, "Window:getBackgroundPixels", "points:INT32[]", "INT32[]", MAIN_WINDOW, windowGetBackgroundPixels,
        "As Window:getPixels over the background cache."),
    NATIVE(90016, "Window:nativeColor", "colour:INT32", "INT32", MAIN_WINDOW, windowNativeColor,
        "The colour as the screen can show it: the low bits a 15- or 16-bit screen drops are cleared; unchanged on "
        "other screens."),
    NATIVE(90018, "Window:backgroundFlip", "assetId:ASSET, flipX:INT32, flipY:INT32", "", MAIN_WINDOW,
        windowBackgroundFlip,
        "As Window:background with the picture mirrored left to right (flipX not 0) and top to bottom (flipY not "
        "0); the same failures are reported."),
    NATIVE(90019, "Window:draw", "assetId:ASSET, animation:INT32, frame:INT32, x:INT32, y:INT32", "", MAIN_WINDOW,
        windowDraw,
        "Paints an IMAGE or JPG asset, or the animation and frame (from 1) of a CAN asset, into the background "
        "cache at x, y; an animation or frame of -1, or one the CAN lacks, is its first. A CAN frame shows from the "
        "next frame; an IMAGE or JPG marks nothing to redraw, so it reaches the screen only where something is "
        "next redrawn there. A missing asset or one that does not open is reported, another kind is a warning."),
    NATIVE(90020, "Window:screenShot", "", "BITMAP", MAIN_WINDOW, windowScreenShot,
        "A new bitmap holding a copy of the screen; 0 when the screen cannot be read or the bitmap not made "
        "(reported)."),
    NATIVE(90021, "Window:setScreenOffset", "dx:INT32, dy:INT32", "", MAIN_WINDOW, windowSetScreenOffset,
        "Shifts the whole picture on the screen by dx, dy, in this frame and the later ones, the strips it uncovers "
        "black; what Window:getPixel and Window:screenShot read is not shifted."),
    NATIVE(90022, "Window:renderOnVBlank", "flag:INT32", "", MAIN_WINDOW, windowRenderOnVBlank,
        "Not 0: frames are shown in step with the screen's refresh; 0: shown as soon as drawn."),
    NATIVE(90023, "Window:setDirtyRendering", "flag:INT32", "", MAIN_WINDOW, windowSetDirtyRendering,
        "Not 0: only the changed parts of the screen are redrawn each frame; 0: the whole screen."),
    NATIVE(90024, "Window:showBackground", "flag:INT32", "", MAIN_WINDOW, windowShowBackground,
        "Not 0: the background layer is put back under the sprites; 0: it is taken out. Neither repaints anything: "
        "without the layer the screen keeps the old background and sprites that move leave trails on it until "
        "something paints there, while what is painted into the background (Window:background, Window:draw, "
        "Bitmap:draw) goes into its cache only; put back, the background shows where the screen is next "
        "redrawn."),
    NATIVE(90025, "Window:doModal", "assetId:ASSET", "INT32, INT32, INT32, INT32, INT32", MAIN_WINDOW, windowDoModal,
        "Shows a dialog picture (none for the id 0) centred and waits for a key or a click; gives the key, the "
        "mouse's x and y, and 1 or 0 for the left and right click. An IMAGE is drawn over the screen, and goes where "
        "later frames redraw; a JPG is painted into the background cache, where it stays (unseen while "
        "Window:showBackground(0) has the background off the screen). A picture that fails is "
        "reported and the wait goes on without it."),
    NATIVE(90026, "Window:setTitle", "text:STRING", "", MAIN_WINDOW, windowSetTitle,
        "Sets the window's title (the script's Windows-1252 text, shown as UTF-8); the null string is the empty "
        "title."),
    NATIVE(90027, "Window:setDither", "flag:INT32", "", ANY_WINDOW, windowSetDither,
        "Not 0: JPG pictures decoded later are dithered; 0: they are not. Dithering is on from the start unless "
        "[General] Dither turns it off; works before the window is open."),
};
}

void registerWindowNatives()
{
    // Registers every entry of the table above.
    registerNatives(kWindowNatives);
}

const NativeFamily windowNativeFamily = { "Window", registerWindowNatives, nullptr };
