// The Bitmap natives of creation, files and images. Every native here first needs the main window.
// A lump a bitmap made in memory goes to the lump cache when the bitmap is entered (the cache frees
// it when it trims); a lump from the asset store is shared and locked while the bitmap shows it.
#include "natives/BitmapNatives.h"

#include <algorithm>
#include <memory>
#include <string>

#include "assets/Image.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanAnimation.h"
#include "assets/formats/FlcReader.h"
#include "assets/formats/JpegDecoder.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "foundation/FileStream.h"
#include "foundation/Memory.h"
#include "host/CharacterInput.h"
#include "host/EngineServices.h"
#include "natives/BitmapPixels.h"
#include "natives/BitmapsPage.h"
#include "pixels/PixelFormat.h"

namespace {

constexpr int32_t kMaxBitmapSide = 10000;

CLumpController& lumps()
{
    return getEngineState()->lumpController;
}

// Holds a lock on a lump while a native reads it.
class LumpLock {
public:
    explicit LumpLock(CLump* lump)
        : m_lump(lump)
    {
        ++m_lump->lockCount;
    }
    ~LumpLock() { --m_lump->lockCount; }
    LumpLock(const LumpLock&) = delete;
    LumpLock& operator=(const LumpLock&) = delete;

private:
    CLump* m_lump;
};

// The format and key colour of a 16-bit bitmap: the display's 16-bit format when it is 5-6-5,
// else 5-5-5.
PixelFormat display16BitFormat()
{
    return getDisplayPixelFormat() == int(PixelFormatRgb565) ? PixelFormatRgb565 : PixelFormatRgb555;
}

// A file name from a script as the operating system wants it.
std::string hostFileName(const char* name)
{
    return utf8OfWindows1252(name);
}

// ---- Bitmap:newSize, newImage ----

void bitmapNewSizeNative()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    auto [width, height, depth] = popInts<3>();
    vmPushInt(int32_t(bitmapNewSize(width, height, depth)));
}

void bitmapNewImage()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    auto [assetId, animation, frame] = popInts<3>();
    CLump* lump = lumps().getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("Bitmap:newImage attempted to load image reource id %d but couldn't find it\n", assetId);
        vmPushInt(0);
        return;
    }
    auto image = std::make_unique<CImage>();
    const int kind = engineLumpKind(lump);
    const int fromOne = std::max(frame, 1);
    bool opened = false;
    const char* failure = nullptr;
    switch (kind) {
    case LUMP_IMAGE:
        opened = image->attach(lump);
        failure = "Bitmap:newImage failed to open image resource id %d\n";
        break;
    case LUMP_CAN:
        opened = image->fromCan(lump, uint32_t(animation), fromOne - 1, false);
        failure = "Bitmap:newImage failed to open can resource id %d\n";
        break;
    case LUMP_FLC: {
        // A frame beyond the animation's last shows the last one.
        CFlcReader reader;
        const int frames = reader.open(lump->data, lump->size) ? std::max(reader.frameCount(), 1) : 1;
        opened = image->fromFlc(lump, std::min(fromOne, frames));
        failure = "Bitmap:newImage failed to open flc resource id %d\n";
        break;
    }
    case LUMP_JPG:
        opened = image->fromJpeg(lump, getEngineState()->dither);
        failure = "Bitmap:newImage failed to open can resource id %d\n";
        break;
    default:
        scriptError("Bitmap:newImage attempted to load a non image resource id %d of type %d\n", assetId, kind);
        vmPushInt(0);
        return;
    }
    if (!opened) {
        scriptError(failure, assetId);
        vmPushInt(0);
        return;
    }
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    vmPushInt(int32_t(id));
}

// ---- Bitmap:image ----

// Gives bitmap pixels of width × height: kept when its own lump (made in memory) already has that
// size (and, when sameFormat is given, that format); otherwise created anew in format and key, the
// new lump handed to the cache. False when no image of that size can be made.
bool fitBitmap(CImage& bitmap, int32_t width, int32_t height, PixelFormat format, uint32_t key,
    const PixelFormat* sameFormat = nullptr)
{
    const bool keep = bitmap.lump && !bitmap.lump->readOnly && bitmap.buffer.width == width
        && bitmap.buffer.height == height && (!sameFormat || bitmap.buffer.format == *sameFormat);
    if (keep)
        return true;
    if (!bitmap.create(width, height, format, key))
        return false;
    giveBitmapLumpToCache(bitmap);
    return true;
}

// The format and key a re-created bitmap keeps: its own, or the given ones when it had no lump.
void formatToKeep(const CImage& bitmap, PixelFormat& format, uint32_t& key)
{
    if (bitmap.lump) {
        format = bitmap.buffer.format;
        key = bitmap.keyColour();
    }
}

bool imageFromImageLump(CImage& bitmap, CLump* lump, int32_t assetId)
{
    CImage source;
    if (!source.attach(lump)) {
        scriptError("Bitmap:image failed to open source image resource id %d\n", assetId);
        return false;
    }
    const int32_t width = source.buffer.width;
    const int32_t height = source.buffer.height;
    if (width == 0 || height == 0 || !source.pixels) {
        scriptError("Bitmap:image cannot draw from a 0 dimensioned image, resource id %d\n", assetId);
        return false;
    }
    PixelFormat format = source.buffer.format;
    uint32_t key = defaultKeyColour(format);
    formatToKeep(bitmap, format, key);
    if (!fitBitmap(bitmap, width, height, format, key))
        return false;
    source.setTarget(&bitmap.buffer);
    source.renderTransparent(0, 0, RECT { 0, 0, width, height });
    return true;
}

bool imageFromCan(CImage& bitmap, CLump* lump, int32_t assetId, int32_t animation, int32_t frame)
{
    LumpLock lock(lump);
    CCanAnimation can;
    if (!can.load(lump, nullptr)) {
        scriptError("Bitmap:image couldn't open can id %d for rendering\n", assetId);
        return false;
    }
    RECT bounds;
    can.frameBounds(&bounds, uint32_t(animation), frame - 1);
    can.setAnimation(uint32_t(animation));
    can.setFrame(frame - 1);
    const int32_t width = std::max(0, bounds.right - bounds.left);
    const int32_t height = std::max(0, bounds.bottom - bounds.top);
    const bool reused = bitmap.lump && !bitmap.lump->readOnly && bitmap.buffer.width == width
        && bitmap.buffer.height == height;
    PixelFormat format = PixelFormatIndexed8;
    uint32_t key = 0;
    formatToKeep(bitmap, format, key);
    if (!fitBitmap(bitmap, width, height, format, key)) {
        scriptError("Bitmap:image couldn't open can id %d for rendering\n", assetId);
        return false;
    }
    if (reused && bitmap.pixels)
        for (int32_t y = 0; y < height; ++y)
            fill8(bitmap.pixels + int64_t(y) * bitmap.buffer.pitch, bitmap.buffer.pitch, bitmap.keyColour());
    if (const uint32_t* palette = can.palette())
        bitmap.setPalette(palette);
    if (bitmap.pixels) {
        const RECT clip { 0, 0, width, height };
        can.setTarget(&bitmap.buffer, &clip);
        // The frame's bounds are measured from the animation's origin: its top-left lands at 0, 0.
        RECT drawn;
        can.draw(int(int64_t(can.regX) - bounds.left), int(int64_t(can.regY) - bounds.top), &drawn);
    }
    return true;
}

// Decodes the first frames of an FLC into its reader: frame -1 counts as 1, and no more frames are
// decoded than the file has.
void decodeFlcFrames(CFlcReader& reader, int32_t frame)
{
    const int32_t frames = std::min(frame < 1 ? 1 : frame, std::max(reader.frameCount(), 1));
    for (int32_t i = 0; i < frames; ++i) {
        reader.nextFrame();
        reader.decodeFrame(nullptr, 0, 0);
    }
}

bool imageFromFlc(CImage& bitmap, CLump* lump, int32_t assetId, int32_t frame)
{
    LumpLock lock(lump);
    CFlcReader reader;
    if (!reader.open(lump->data, lump->size)) {
        scriptError("Bitmap:image couldn't open flc id %d for rendering\n", assetId);
        return false;
    }
    if (reader.width() == 0 || reader.height() == 0) {
        scriptError("Bitmap:image attempted to open a 0 dimensioned FLC file, resource id %d\n", assetId);
        return false;
    }
    PixelFormat format = PixelFormatIndexed8;
    uint32_t key = 0;
    formatToKeep(bitmap, format, key);
    if (!fitBitmap(bitmap, reader.width(), reader.height(), format, key)) {
        scriptError("Bitmap:image couldn't open flc id %d for rendering\n", assetId);
        return false;
    }
    decodeFlcFrames(reader, frame);
    bitmap.setPalette(reader.palette());
    reader.decodeFrame(&bitmap.buffer, 0, 0);
    return true;
}

bool imageFromJpg(CImage& bitmap, CLump* lump, int32_t assetId)
{
    LumpLock lock(lump);
    uint32_t width = 0, height = 0;
    if (!jpegBeginDecode(lump->data, lump->size, &width, &height)) {
        scriptError("Bitmap:image Unable to open JPG image %d\n", assetId);
        return false;
    }
    const PixelFormat display = PixelFormat(getDisplayPixelFormat());
    if (!fitBitmap(bitmap, int32_t(width), int32_t(height), display, defaultKeyColour(display), &display)) {
        jpegEndDecode();
        scriptError("Bitmap:image Unable to open JPG image %d\n", assetId);
        return false;
    }
    jpegDecodeInto(&bitmap.buffer, getEngineState()->dither ? 0 : 2);
    jpegEndDecode();
    return true;
}

void bitmapImage()
{
    if (!requireMainWindow(4, NativeResult::INT))
        return;
    auto [bitmapId, assetId, animation, frame] = popInts<4>();
    // The asset is looked up before a bitmap is made for id 0, so a failure leaves no bitmap behind
    // whose id the script never learns.
    CLump* lump = lumps().getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("Bitmap:image attempted to load image reource id %d but couldn't find it\n", assetId);
        vmPushInt(0);
        return;
    }
    CImage* bitmap = nullptr;
    std::unique_ptr<CImage> fresh;
    if (bitmapId == 0) {
        fresh = std::make_unique<CImage>();
        bitmap = fresh.get();
    } else if (!(bitmap = findBitmap(uint32_t(bitmapId)))) {
        scriptError("Bitmap:image attempted to access image id %d that doesn't exist\n", bitmapId);
        vmPushInt(0);
        return;
    }
    const int kind = engineLumpKind(lump);
    const int32_t fromOne = frame < 1 ? 1 : frame;
    bool done = false;
    switch (kind) {
    case LUMP_IMAGE:
        done = imageFromImageLump(*bitmap, lump, assetId);
        break;
    case LUMP_CAN:
        done = imageFromCan(*bitmap, lump, assetId, animation, fromOne);
        break;
    case LUMP_FLC:
        done = imageFromFlc(*bitmap, lump, assetId, fromOne);
        break;
    case LUMP_JPG:
        done = imageFromJpg(*bitmap, lump, assetId);
        break;
    default:
        scriptError("Bitmap:image attempted to render a non image resource id %d of type %d\n", assetId, kind);
        break;
    }
    if (!done) {
        vmPushInt(0);
        return;
    }
    if (fresh)
        registerNewBitmap(fresh.release());
    vmPushInt(int32_t(bitmap->handle));
}

// ---- Bitmap:imageAt ----

void bitmapImageAt()
{
    if (!requireMainWindow(6))
        return;
    auto [bitmapId, assetId, animation, frame, x, y] = popInts<6>();
    if (bitmapId == 0) {
        scriptError("%s", "Bitmap:imageAt image hasn't been created yet\n");
        return;
    }
    CLump* lump = lumps().getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("Bitmap:imageAt attempted to load image reource id %d but couldn't find it\n", assetId);
        return;
    }
    CImage* bitmap = findBitmapOr(uint32_t(bitmapId), NativeReport::FATAL,
        "Bitmap:imageAt attempted to access image id %d that doesn't exist\n");
    if (!bitmap)
        return;
    makeBitmapWritable(*bitmap);
    const int32_t fromOne = frame < 1 ? 1 : frame;
    switch (engineLumpKind(lump)) {
    case LUMP_IMAGE: {
        CImage source;
        if (!source.attach(lump)) {
            scriptError("Bitmap:imageAt unable to open image resource id %d\n", assetId);
            return;
        }
        if (bitmap->pixels) {
            source.setTarget(&bitmap->buffer);
            source.renderTransparent(x, y, RECT { 0, 0, source.buffer.width, source.buffer.height });
        }
        return;
    }
    case LUMP_CAN: {
        CCanAnimation can;
        if (!can.load(lump, nullptr)) {
            scriptError("Bitmap:imageAt was unable to open CAN %d\n", assetId);
            return;
        }
        can.setAnimation(uint32_t(animation));
        can.setFrame(fromOne - 1);
        if (bitmap->pixels) {
            const RECT clip { 0, 0, bitmap->buffer.width, bitmap->buffer.height };
            can.setTarget(&bitmap->buffer, &clip);
            RECT drawn;
            can.draw(x, y, &drawn);
        }
        return;
    }
    case LUMP_FLC: {
        LumpLock lock(lump);
        CFlcReader reader;
        if (!reader.open(lump->data, lump->size)) {
            scriptError("Bitmap:imageAt couldn't open flc id %d for rendering\n", assetId);
            return;
        }
        decodeFlcFrames(reader, fromOne);
        bitmap->setPalette(reader.palette());
        if (bitmap->pixels)
            reader.decodeFrame(&bitmap->buffer, x, y);
        return;
    }
    case LUMP_JPG:
        scriptError("Bitmap:imageAt cannot draw JPG asset %d: clipped JPEG rendering is not supported\n", assetId);
        return;
    default:
        scriptError("Bitmap:imageAt attempted to render a non image resource id %d of type %d\n", assetId,
            engineLumpKind(lump));
    }
}

// ---- Bitmap:copy ----

void bitmapCopy()
{
    if (!requireMainWindow(5, NativeResult::INT))
        return;
    auto [bitmapId, left, top, right, bottom] = popInts<5>();
    if (bitmapId == 0) {
        scriptError("%s", "Bitmap:copy source image hasn't been created yet\n");
        vmPushInt(0);
        return;
    }
    CImage* source = findBitmapOr(
        uint32_t(bitmapId), NativeReport::FATAL, "Bitmap:copy attempted to access image id %d that doesn't exist\n");
    if (!source) {
        vmPushInt(0);
        return;
    }
    auto copy = std::make_unique<CImage>();
    bool made = false;
    if (left == -1 && top == -1 && right == -1 && bottom == -1) {
        made = copy->copyFrom(*source);
    } else if (left < right && top < bottom) {
        const int64_t width = int64_t(right) - left;
        const int64_t height = int64_t(bottom) - top;
        made = width <= ImageMaxSide && height <= ImageMaxSide
            && copy->create(int(width), int(height), source->buffer.format, defaultKeyColour(source->buffer.format));
        if (made) {
            if (source->lump)
                copy->copyPaletteFrom(source->lump);
            // Only the part of the rectangle inside the bitmap has pixels to copy.
            const RECT inside { std::max(left, 0), std::max(top, 0), std::min(right, source->buffer.width),
                std::min(bottom, source->buffer.height) };
            if (source->pixels && !isEmptyRect(inside)) {
                source->setTarget(&copy->buffer);
                source->renderOpaque(inside.left - left, inside.top - top, inside);
            }
        }
    } else {
        scriptError("Bitmap:copy passed invalid rect %d, %d, %d, %d with image id %d\n", left, top, right, bottom,
            bitmapId);
        vmPushInt(0);
        return;
    }
    if (!made) {
        scriptError("Bitmap:copy could not copy image id %d\n", bitmapId);
        vmPushInt(0);
        return;
    }
    const uint32_t id = copy->handle;
    registerNewBitmap(copy.release());
    vmPushInt(int32_t(id));
}

// ---- Bitmap:destroy, getLumpID ----

void bitmapDestroyNative()
{
    if (!requireMainWindow(1))
        return;
    bitmapDestroy(uint32_t(vmPopInt()));
}

void bitmapGetLumpId()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const int32_t bitmapId = vmPopInt();
    CImage* bitmap = findBitmapOr(uint32_t(bitmapId), NativeReport::WARNING,
        "Bitmap:getLumpID attempted to use image id %d, which doesn't appear to be loaded\n");
    vmPushInt(bitmap && bitmap->lump ? int32_t(bitmap->lump->id) : 0);
}

// ---- Files ----

enum class PictureFile { BMP, JPG, IMAGE };

void openPictureFile(PictureFile kind)
{
    static const char* const unableToOpen[]
        = { "Bitmap:openBMP was unable to open file %s\n", "Bitmap:openJPG was unable to open file %s\n",
              "Bitmap:openIMAGE was unable to open file %s\n" };
    static const char* const unableToRead[] = { "Bitmap:openBMP Unable to read BMP file %s\n",
        "Bitmap:openJPG Unable to read JPEG file %s\n", "Bitmap:openIMAGE Unable to read image file %s\n" };
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const char* name = popText();
    const int which = int(kind);
    PFileStream stream;
    if (!stream.open(hostFileName(name).c_str(), 1)) {
        scriptWarning(unableToOpen[which], name);
        vmPushInt(0);
        return;
    }
    auto image = std::make_unique<CImage>();
    bool read = false;
    switch (kind) {
    case PictureFile::BMP:
        read = image->openBMP(&stream);
        break;
    case PictureFile::JPG:
        read = image->openJPG(&stream, getEngineState()->dither);
        break;
    case PictureFile::IMAGE:
        read = image->openIMAGE(&stream);
        break;
    }
    stream.close();
    if (!read) {
        scriptWarning(unableToRead[which], name);
        vmPushInt(0);
        return;
    }
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    vmPushInt(int32_t(id));
}

void bitmapOpenBmp()
{
    openPictureFile(PictureFile::BMP);
}

void bitmapOpenJpg()
{
    openPictureFile(PictureFile::JPG);
}

void bitmapOpenImage()
{
    openPictureFile(PictureFile::IMAGE);
}

void savePictureFile(const char* native, bool asBmp)
{
    if (!requireMainWindow(2))
        return;
    const char* name = popText();
    const int32_t bitmapId = vmPopInt();
    if (bitmapId == 0) {
        scriptError("%s image hasn't been created yet\n", native);
        return;
    }
    CImage* bitmap = findBitmap(uint32_t(bitmapId));
    if (!bitmap) {
        scriptError("%s attempt to save invalid image id %d\n", native, bitmapId);
        return;
    }
    PFileStream stream;
    if (!stream.open(hostFileName(name).c_str(), 2)) {
        scriptError("%s attempt to open file %s for writing failed\n", native, name);
        return;
    }
    const bool written = asBmp ? bitmap->saveBMP(&stream) : bitmap->saveIMAGE(&stream);
    stream.close();
    if (!written)
        scriptError("%s could not write image id %d to %s\n", native, bitmapId, name);
}

void bitmapSaveBmp()
{
    savePictureFile("Bitmap:saveBMP", true);
}

void bitmapSaveImage()
{
    savePictureFile("Bitmap:saveIMAGE", false);
}

void bitmapSaveJpg()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    const int32_t quality = vmPopInt();
    const char* name = popText();
    const int32_t bitmapId = vmPopInt();
    if (bitmapId == 0) {
        scriptError("%s", "Bitmap:saveJPG image hasn't been created yet\n");
        vmPushInt(0);
        return;
    }
    CImage* bitmap = findBitmapOr(
        uint32_t(bitmapId), NativeReport::FATAL, "Bitmap:saveJPG attempt to save invalid image id %d\n");
    vmPushInt(bitmap && bitmap->saveJPG(hostFileName(name).c_str(), quality) ? 1 : 0);
}

const NativeEntry kBitmapNatives[] = {
    { 100001, "Bitmap:newSize", bitmapNewSizeNative },
    { 100002, "Bitmap:newImage", bitmapNewImage },
    { 100004, "Bitmap:image", bitmapImage },
    { 100005, "Bitmap:imageAt", bitmapImageAt },
    { 100006, "Bitmap:copy", bitmapCopy },
    { 100031, "Bitmap:destroy", bitmapDestroyNative },
    { 100035, "Bitmap:openBMP", bitmapOpenBmp },
    { 100042, "Bitmap:openJPG", bitmapOpenJpg },
    { 100053, "Bitmap:openIMAGE", bitmapOpenImage },
    { 100039, "Bitmap:saveBMP", bitmapSaveBmp },
    { 100043, "Bitmap:saveJPG", bitmapSaveJpg },
    { 100040, "Bitmap:saveIMAGE", bitmapSaveImage },
    { 100051, "Bitmap:getLumpID", bitmapGetLumpId },
};

}

void giveBitmapLumpToCache(CImage& image)
{
    if (image.lump && !image.lump->readOnly)
        lumps().addLump(image.lump);
}

void registerNewBitmap(CImage* image)
{
    ++image->refCount;
    addBitmap(image->handle, image);
    giveBitmapLumpToCache(*image);
}

void releaseBitmapReference(CImage* image)
{
    if (image && --image->refCount <= 0)
        delete image;
}

uint32_t bitmapNewSize(int32_t width, int32_t height, int32_t depth)
{
    if (width < 0 || height < 0) {
        scriptError("Bitmap:newSize - negative size values passed in, width = %d height = %d\n", width, height);
        return 0;
    }
    if (width > kMaxBitmapSide || height > kMaxBitmapSide) {
        scriptError("Bitmap:newSize - your width is way too big!  width = %d, height = %d\n", width, height);
        return 0;
    }
    PixelFormat format = PixelFormatIndexed8;
    if (depth == 16)
        format = display16BitFormat();
    else if (depth == 24)
        format = PixelFormatRgb24;
    else if (depth == 32)
        format = PixelFormatRgb32;
    auto image = std::make_unique<CImage>();
    if (!image->create(width, height, format, defaultKeyColour(format))) {
        scriptError("Bitmap:newSize could not make a bitmap of %d x %d\n", width, height);
        return 0;
    }
    image->setDefaultPalette();
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    return id;
}

void bitmapDestroy(uint32_t id)
{
    if (id == 0) {
        scriptWarning("%s", "Bitmap:destroy image hasn't been created yet\n");
        return;
    }
    CImage* image = findBitmapOr(
        id, NativeReport::WARNING, "Bitmap:destroy attempted to use image id %d, which doesn't appear to be loaded\n");
    if (!image)
        return;
    removeBitmap(id);
    releaseBitmapReference(image);
}

void registerBitmapNatives()
{
    registerNatives(kBitmapNatives);
    registerBitmapDrawingNatives();
    registerBitmapPaletteNatives();
    registerBitmapTextNatives();
    registerDebuggerPage("bitmaps", "Show Bitmaps", 0, bitmapsPage);
}

const NativeFamily bitmapNativeFamily = { "Bitmap", registerBitmapNatives, nullptr };
