// The Bitmap natives of creation, files and images. Every native here first needs the main window.
// A lump a bitmap made in memory goes to the lump cache when the bitmap is entered (the cache frees
// it when it trims); a lump from the asset store is shared and locked while the bitmap shows it.
#include "natives/BitmapNatives.h"

#include <algorithm>
#include <memory>
#include <optional>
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
#include "host/CharacterInput.h"
#include "host/EngineServices.h"
#include "natives/BitmapPixels.h"
#include "engine/NativeDeclarations.h"
#include "natives/BitmapsPage.h"
#include "pixels/PixelFormat.h"

namespace {

// Implements the Bitmap script natives: making bitmaps from a size, an asset or a file, filling or
// drawing into existing ones, copying, saving, destroying, and the table that declares them. Every
// native that makes a bitmap builds a CImage in a unique_ptr and passes it to registerNewBitmap
// only after success, so on a failure path the pointer frees the image and no id reaches the
// script. The asset natives look up the lump, switch on its kind (IMAGE, CAN, FLC, JPG) and hand
// off to one helper per kind. fitBitmap decides whether a bitmap's memory can be reused or must be
// made again. bitmapDestroy removes the id and drops the reference that registerNewBitmap took,
// and registerBitmapNatives registers this table, the drawing, palette and text native groups, and
// a debugger page.
constexpr int32_t kMaxBitmapSide = 10000;

// The engine's lump controller, used both to find asset lumps by id and to take the lumps that
// bitmaps make.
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
    // Copying is forbidden because each copy would lower the lock count again when destroyed,
    // unbalancing the single increment.
    LumpLock(const LumpLock&) = delete;
    LumpLock& operator=(const LumpLock&) = delete;

private:
    // Not owned; the lump must outlive the lock because the destructor writes through this
    // pointer.
    CLump* m_lump;
};

// The format and key colour of a 16-bit bitmap: the display's 16-bit format when it is 5-6-5,
// else 5-5-5.
PixelFormat display16BitFormat()
{
    // The display format comes back as an int and is compared against the 5-6-5 value. Any other
    // display format, such as a 32-bit one, gives 5-5-5.
    return getDisplayPixelFormat() == int(PixelFormatRgb565) ? PixelFormatRgb565 : PixelFormatRgb555;
}

// A file name from a script as the operating system wants it.
std::string hostFileName(const char* name)
{
    // Script strings are taken as Windows-1252 and converted to UTF-8 before they reach the file
    // stream.
    return utf8OfWindows1252(name);
}

// ---- Bitmap:newSize, newImage ----

int32_t bitmapNewSizeNative(NativeName native, int32_t width, int32_t height, int32_t depth)
{
    // The native's name is passed on so reports quote it, and the unsigned id is returned as the
    // script's int32.
    return int32_t(bitmapNewSize(width, height, depth, native.text));
}

// The bitmap shows the asset itself rather than a copy in memory of its own. It is registered only
// when the kind's open succeeds, so on every failure the unique_ptr frees it.
int32_t bitmapNewImage(NativeName native, int32_t assetId, int32_t animation, int32_t frame)
{
    CLump* lump = lumps().getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("%s attempted to load image reource id %d but couldn't find it\n", native.text, assetId);
        return 0;
    }
    auto image = std::make_unique<CImage>();
    const int kind = engineLumpKind(lump);
    // Frames are counted from 1 for the script, and 0 or a negative frame becomes 1. For example,
    // frame -3 gives 1, which fromCan receives as index 0.
    const int fromOne = std::max(frame, 1);
    bool opened = false;
    const char* failure = nullptr;
    switch (kind) {
    case LUMP_IMAGE:
        opened = image->attach(lump);
        failure = "%s failed to open image resource id %d\n";
        break;
    case LUMP_CAN:
        opened = image->fromCan(lump, uint32_t(animation), fromOne - 1, false);
        failure = "%s failed to open can resource id %d\n";
        break;
    case LUMP_FLC: {
        // A frame beyond the animation's last shows the last one.
        CFlcReader reader;
        // If the FLC does not open, or reports 0 frames, frames is taken as 1, so the min below
        // still asks for frame 1. For example, frame 9 of a 5-frame FLC opens frame 5.
        const int frames = reader.open(lump->data, lump->size) ? std::max(reader.frameCount(), 1) : 1;
        opened = image->fromFlc(lump, std::min(fromOne, frames));
        failure = "%s failed to open flc resource id %d\n";
        break;
    }
    case LUMP_JPG:
        opened = image->fromJpeg(lump, getEngineState()->dither);
        failure = "%s failed to open can resource id %d\n";
        break;
    default:
        scriptError("%s attempted to load a non image resource id %d of type %d\n", native.text, assetId, kind);
        return 0;
    }
    if (!opened) {
        scriptError(failure, native.text, assetId);
        return 0;
    }
    // The handle is read before release(), after which the unique_ptr no longer points at the
    // image.
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    return int32_t(id);
}

// ---- Bitmap:image ----

// Gives bitmap pixels of width × height: kept when its own lump (made in memory) already has that
// size (and, when sameFormat is given, that format); otherwise created anew in format and key, the
// new lump handed to the cache. False when no image of that size can be made.
bool fitBitmap(CImage& bitmap, int32_t width, int32_t height, PixelFormat format, uint32_t key,
    const PixelFormat* sameFormat = nullptr)
{
    // Only a bitmap with a writable lump of its own is reused. A bitmap with no lump, or one
    // showing a read-only asset lump, is always made again through create.
    const bool keep = bitmap.lump && !bitmap.lump->readOnly && bitmap.buffer.width == width
        && bitmap.buffer.height == height && (!sameFormat || bitmap.buffer.format == *sameFormat);
    if (keep)
        return true;
    if (!bitmap.create(width, height, format, key))
        return false;
    // The lump that create just made goes to the cache here, because a bitmap that is already
    // registered does not pass through registerNewBitmap again.
    giveBitmapLumpToCache(bitmap);
    return true;
}

// The format and key a re-created bitmap keeps: its own, or the given ones when it had no lump.
void formatToKeep(const CImage& bitmap, PixelFormat& format, uint32_t& key)
{
    // A bitmap without a lump, such as a fresh CImage, takes the caller's format and key: the
    // source IMAGE's format, or 8-bit with key 0 for CAN and FLC frames.
    if (bitmap.lump) {
        format = bitmap.buffer.format;
        key = bitmap.keyColour();
    }
}

// Sizes the bitmap to the source image, then draws the source over it with its key colour skipped.
// On a reused bitmap, the old pixels show through where the source is transparent.
bool imageFromImageLump(const char* native, CImage& bitmap, CLump* lump, int32_t assetId)
{
    CImage source;
    if (!source.attach(lump)) {
        scriptError("%s failed to open source image resource id %d\n", native, assetId);
        return false;
    }
    const int32_t width = source.buffer.width;
    const int32_t height = source.buffer.height;
    // A zero side or missing pixels is refused before fitBitmap, so the target bitmap is not
    // resized.
    if (width == 0 || height == 0 || !source.pixels) {
        scriptError("%s cannot draw from a 0 dimensioned image, resource id %d\n", native, assetId);
        return false;
    }
    PixelFormat format = source.buffer.format;
    // This default key is used only when the bitmap has no lump; otherwise formatToKeep replaces
    // both values, so an existing 8-bit bitmap stays 8-bit even for a 16-bit source.
    uint32_t key = defaultKeyColour(format);
    formatToKeep(bitmap, format, key);
    if (!fitBitmap(bitmap, width, height, format, key)) {
        scriptError("%s failed to open source image resource id %d\n", native, assetId);
        return false;
    }
    // The target must be set before renderTransparent, which draws into whatever buffer setTarget
    // last named.
    source.setTarget(&bitmap.buffer);
    source.renderTransparent(0, 0, RECT { 0, 0, width, height });
    return true;
}

bool imageFromCan(const char* native, CImage& bitmap, CLump* lump, int32_t assetId, int32_t animation, int32_t frame)
{
    // The lock is held for the whole load, measure and draw, and is released on every return path.
    LumpLock lock(lump);
    CCanAnimation can;
    if (!can.load(lump, nullptr)) {
        scriptError("%s couldn't open can id %d for rendering\n", native, assetId);
        return false;
    }
    RECT bounds;
    // The bounds are asked for before the animation and frame are selected for drawing, using the
    // same 0-based frame.
    can.frameBounds(&bounds, uint32_t(animation), frame - 1);
    can.setAnimation(uint32_t(animation));
    can.setFrame(frame - 1);
    // Inverted bounds clamp to 0. For example, left 10 and right 4 give width 0, and therefore a
    // bitmap without pixels.
    const int32_t width = std::max(0, bounds.right - bounds.left);
    const int32_t height = std::max(0, bounds.bottom - bounds.top);
    // This must be computed before fitBitmap, because afterwards the size always matches and no
    // longer tells a reused bitmap from a new one.
    const bool reused = bitmap.lump && !bitmap.lump->readOnly && bitmap.buffer.width == width
        && bitmap.buffer.height == height;
    PixelFormat format = PixelFormatIndexed8;
    uint32_t key = 0;
    formatToKeep(bitmap, format, key);
    if (!fitBitmap(bitmap, width, height, format, key)) {
        scriptError("%s couldn't open can id %d for rendering\n", native, assetId);
        return false;
    }
    // A reused bitmap starts as a bitmap made anew does.
    if (reused)
        bitmap.fillAsNew();
    // A CAN without a palette leaves the bitmap's palette as it was.
    if (const uint32_t* palette = can.palette())
        bitmap.setPalette(palette);
    // A bitmap without pixels, such as one of width 0, still counts as success, with nothing
    // drawn.
    if (bitmap.pixels) {
        const RECT clip { 0, 0, width, height };
        can.setTarget(&bitmap.buffer, &clip);
        // The frame's bounds are measured from the animation's origin: its top-left lands at 0, 0.
        RECT drawn;
        // The sums are formed in 64 bits before narrowing to int. For example, regX 50 with
        // bounds.left 20 draws at x 30.
        can.draw(int(int64_t(can.regX) - bounds.left), int(int64_t(can.regY) - bounds.top), &drawn);
    }
    return true;
}

// Decodes the first frames of an FLC into its reader: frame -1 counts as 1, and no more frames are
// decoded than the file has.
void decodeFlcFrames(CFlcReader& reader, int32_t frame)
{
    // For example, frame 0 decodes 1 frame, and frame 7 of a 3-frame file decodes 3. A frame count
    // of 0 still decodes 1.
    const int32_t frames = std::min(frame < 1 ? 1 : frame, std::max(reader.frameCount(), 1));
    for (int32_t i = 0; i < frames; ++i) {
        reader.nextFrame();
        // Each frame is decoded with no target. The caller then calls decodeFrame again with the
        // bitmap's buffer to draw the frame reached.
        reader.decodeFrame(nullptr, 0, 0);
    }
}

bool imageFromFlc(const char* native, CImage& bitmap, CLump* lump, int32_t assetId, int32_t frame)
{
    LumpLock lock(lump);
    CFlcReader reader;
    if (!reader.open(lump->data, lump->size)) {
        scriptError("%s couldn't open flc id %d for rendering\n", native, assetId);
        return false;
    }
    // A zero side is refused before fitBitmap, so the bitmap is not resized for a file that has
    // nothing to draw.
    if (reader.width() == 0 || reader.height() == 0) {
        scriptError("%s attempted to open a 0 dimensioned FLC file, resource id %d\n", native, assetId);
        return false;
    }
    PixelFormat format = PixelFormatIndexed8;
    uint32_t key = 0;
    formatToKeep(bitmap, format, key);
    if (!fitBitmap(bitmap, reader.width(), reader.height(), format, key)) {
        scriptError("%s couldn't open flc id %d for rendering\n", native, assetId);
        return false;
    }
    decodeFlcFrames(reader, frame);
    // The palette is read after the frames are decoded, so it is the palette as of the requested
    // frame.
    bitmap.setPalette(reader.palette());
    reader.decodeFrame(&bitmap.buffer, 0, 0);
    return true;
}

bool imageFromJpg(const char* native, CImage& bitmap, CLump* lump, int32_t assetId)
{
    LumpLock lock(lump);
    uint32_t width = 0, height = 0;
    // jpegBeginDecode and jpegEndDecode bracket each decode, and every path after a successful
    // begin, including the fitBitmap failure, calls end.
    if (!jpegBeginDecode(lump->data, lump->size, &width, &height)) {
        scriptError("%s Unable to open JPG image %d\n", native, assetId);
        return false;
    }
    const PixelFormat display = PixelFormat(getDisplayPixelFormat());
    // Passing &display as sameFormat means a bitmap of the right size in another format is made
    // again in the display format, which is also the format of a new bitmap.
    if (!fitBitmap(bitmap, int32_t(width), int32_t(height), display, defaultKeyColour(display), &display)) {
        jpegEndDecode();
        scriptError("%s Unable to open JPG image %d\n", native, assetId);
        return false;
    }
    jpegDecodeInto(&bitmap.buffer, getEngineState()->dither ? 0 : 2);
    jpegEndDecode();
    return true;
}

// Id 0 makes a fresh bitmap, owned by the unique_ptr until success; any other id fills an existing
// registered bitmap in place. Either way it returns the bitmap's id, or 0 after a report.
int32_t bitmapImage(NativeName native, int32_t bitmapId, int32_t assetId, int32_t animation, int32_t frame)
{
    // The asset is looked up before a bitmap is made for id 0, so a failure leaves no bitmap behind
    // whose id the script never learns.
    CLump* lump = lumps().getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("%s attempted to load image reource id %d but couldn't find it\n", native.text, assetId);
        return 0;
    }
    CImage* bitmap = nullptr;
    std::unique_ptr<CImage> fresh;
    if (bitmapId == 0) {
        fresh = std::make_unique<CImage>();
        bitmap = fresh.get();
    } else if (!(bitmap = findBitmap(uint32_t(bitmapId)))) {
        scriptError("%s attempted to access image id %d that doesn't exist\n", native.text, bitmapId);
        return 0;
    }
    const int kind = engineLumpKind(lump);
    // Frame 0 or a negative frame becomes 1 before the helpers, which subtract 1 for the CAN
    // index.
    const int32_t fromOne = frame < 1 ? 1 : frame;
    bool done = false;
    switch (kind) {
    case LUMP_IMAGE:
        done = imageFromImageLump(native.text, *bitmap, lump, assetId);
        break;
    case LUMP_CAN:
        done = imageFromCan(native.text, *bitmap, lump, assetId, animation, fromOne);
        break;
    case LUMP_FLC:
        done = imageFromFlc(native.text, *bitmap, lump, assetId, fromOne);
        break;
    case LUMP_JPG:
        done = imageFromJpg(native.text, *bitmap, lump, assetId);
        break;
    default:
        scriptError("%s attempted to render a non image resource id %d of type %d\n", native.text, assetId, kind);
        break;
    }
    // On failure a fresh bitmap is freed when fresh goes out of scope, and the script gets 0.
    if (!done) {
        return 0;
    }
    // The id is read while the bitmap is reachable through both bitmap and fresh, before ownership
    // moves to the registry.
    const int32_t id = int32_t(bitmap->handle);
    if (fresh)
        registerNewBitmap(fresh.release());
    return id;
}

// ---- Bitmap:imageAt ----

void bitmapImageAt(
    NativeName native, int32_t bitmapId, int32_t assetId, int32_t animation, int32_t frame, int32_t x, int32_t y)
{
    // This native never makes a bitmap, so id 0 is refused. It draws at x, y without changing the
    // bitmap's size.
    if (bitmapId == 0) {
        scriptError("%s image hasn't been created yet\n", native.text);
        return;
    }
    CLump* lump = lumps().getLump(uint32_t(assetId));
    if (!lump) {
        scriptError("%s attempted to load image reource id %d but couldn't find it\n", native.text, assetId);
        return;
    }
    CImage* bitmap = findBitmap(uint32_t(bitmapId));
    if (!bitmap) {
        scriptError("%s attempted to access image id %d that doesn't exist\n", native.text, bitmapId);
        return;
    }
    // This runs before the kind switch, so the bitmap has already been made writable even when the
    // asset then fails to open.
    makeBitmapWritable(*bitmap);
    const int32_t fromOne = frame < 1 ? 1 : frame;
    switch (engineLumpKind(lump)) {
    case LUMP_IMAGE: {
        CImage source;
        if (!source.attach(lump)) {
            scriptError("%s unable to open image resource id %d\n", native.text, assetId);
            return;
        }
        // A bitmap without pixels is skipped silently, with no report.
        if (bitmap->pixels) {
            source.setTarget(&bitmap->buffer);
            source.renderTransparent(x, y, RECT { 0, 0, source.buffer.width, source.buffer.height });
        }
        return;
    }
    case LUMP_CAN: {
        CCanAnimation can;
        if (!can.load(lump, nullptr)) {
            scriptError("%s was unable to open CAN %d\n", native.text, assetId);
            return;
        }
        // Unlike imageFromCan, no bounds are measured and the bitmap is not emptied first; the
        // frame is drawn at x, y and clipped to the whole bitmap.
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
            scriptError("%s couldn't open flc id %d for rendering\n", native.text, assetId);
            return;
        }
        decodeFlcFrames(reader, fromOne);
        // The FLC palette is copied even into a bitmap without pixels, which then receives no
        // frame.
        bitmap->setPalette(reader.palette());
        if (bitmap->pixels)
            reader.decodeFrame(&bitmap->buffer, x, y);
        return;
    }
    case LUMP_JPG:
        scriptError("%s cannot draw JPG asset %d: clipped JPEG rendering is not supported\n", native.text, assetId);
        return;
    default:
        scriptError("%s attempted to render a non image resource id %d of type %d\n", native.text, assetId,
            engineLumpKind(lump));
    }
}

// ---- Bitmap:copy ----

std::optional<int32_t> bitmapCopy(NativeName native,
    Found<CImage, withZero(unknownId("%s attempted to access image id %d that doesn't exist\n"),
        "%s source image hasn't been created yet\n")> source,
    int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The script's id, kept only for quoting in reports.
    const int32_t bitmapId = source.id;
    auto copy = std::make_unique<CImage>();
    bool made = false;
    // All four -1 copies the whole bitmap with copyFrom. Any other rectangle must have left <
    // right and top < bottom, so right == left is refused as invalid.
    if (left == -1 && top == -1 && right == -1 && bottom == -1) {
        made = copy->copyFrom(*source);
    } else if (left < right && top < bottom) {
        // The extents are formed in 64 bits. For example, left -2147483648 with right 2147483647
        // gives 4294967295, which the ImageMaxSide test then rejects instead of overflowing.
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
                // renderOpaque copies key-coloured pixels too, unlike the transparent render in
                // imageFromImageLump.
                source->renderOpaque(inside.left - left, inside.top - top, inside);
            }
        }
    } else {
        scriptError("%s passed invalid rect %d, %d, %d, %d with image id %d\n", native.text, left, top, right, bottom,
            bitmapId);
        return std::nullopt;
    }
    if (!made) {
        scriptError("%s could not copy image id %d\n", native.text, bitmapId);
        return std::nullopt;
    }
    const uint32_t id = copy->handle;
    registerNewBitmap(copy.release());
    return int32_t(id);
}

// ---- Bitmap:destroy, getLumpID ----

void bitmapDestroyNative(NativeName native, int32_t id)
{
    bitmapDestroy(uint32_t(id), native.text);
}

int32_t bitmapGetLumpId(Found<CImage, kBitmapNotLoaded> bitmap)
{
    // A bitmap without a lump gives 0, the same value a script uses for no asset.
    return bitmap->lump ? int32_t(bitmap->lump->id) : 0;
}

// ---- Files ----

enum class PictureFile { BMP, JPG, IMAGE };

// kind indexes unableToRead, so the enum order BMP, JPG, IMAGE must match the order of the message
// table.
int32_t openPictureFile(const char* native, PictureFile kind, const char* name)
{
    static const char* const unableToRead[] = { "%s Unable to read BMP file %s\n", "%s Unable to read JPEG file %s\n",
        "%s Unable to read image file %s\n" };
    const int which = int(kind);
    PFileStream stream;
    if (!stream.open(hostFileName(name).c_str(), 1)) {
        // File failures here are warnings, whereas the asset natives report errors.
        scriptWarning("%s was unable to open file %s\n", native, name);
        return 0;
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
    // The stream is closed before the result is checked, so it is closed on both the success and
    // the failure path.
    stream.close();
    if (!read) {
        scriptWarning(unableToRead[which], native, name);
        return 0;
    }
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    return int32_t(id);
}

int32_t bitmapOpenBmp(NativeName native, Text name)
{
    return openPictureFile(native.text, PictureFile::BMP, name.chars);
}

int32_t bitmapOpenJpg(NativeName native, Text name)
{
    return openPictureFile(native.text, PictureFile::JPG, name.chars);
}

int32_t bitmapOpenImage(NativeName native, Text name)
{
    return openPictureFile(native.text, PictureFile::IMAGE, name.chars);
}

using SavedBitmap = Found<CImage,
    withZero(unknownId("%s attempt to save invalid image id %d\n"), "%s image hasn't been created yet\n")>;

// BMP and IMAGE share one stream path; JPG goes through saveJPG with a file name instead.
void savePictureFile(const char* native, SavedBitmap bitmap, const char* name, bool asBmp)
{
    PFileStream stream;
    // The file is opened before anything is written, so a failure here leaves the bitmap untouched
    // and writes nothing.
    if (!stream.open(hostFileName(name).c_str(), 2)) {
        scriptError("%s attempt to open file %s for writing failed\n", native, name);
        return;
    }
    const bool written = asBmp ? bitmap->saveBMP(&stream) : bitmap->saveIMAGE(&stream);
    stream.close();
    if (!written)
        scriptError("%s could not write image id %d to %s\n", native, bitmap.id, name);
}

void bitmapSaveBmp(NativeName native, SavedBitmap bitmap, Text name)
{
    savePictureFile(native.text, bitmap, name.chars, true);
}

void bitmapSaveImage(NativeName native, SavedBitmap bitmap, Text name)
{
    savePictureFile(native.text, bitmap, name.chars, false);
}

int32_t bitmapSaveJpg(SavedBitmap bitmap, Text name, int32_t quality)
{
    // A failure is not reported here; the script sees only the 0.
    return bitmap->saveJPG(hostFileName(name.chars).c_str(), quality) ? 1 : 0;
}

// Each entry gives the native's id, its script name, parameters, return type, window requirement,
// function and the description shown to script authors.
const NativeDeclaration kBitmapNatives[] = {
    NATIVE(100001, "Bitmap:newSize", "width:INT32, height:INT32, depth:INT32", "BITMAP", MAIN_WINDOW,
        bitmapNewSizeNative,
        "A new bitmap of width x height filled with its key colour (24-bit pixels start as 0): depth 16 in the "
        "screen's 16-bit format (5-6-5, else 5-5-5), 24 and 32 at those depths, any other depth 8-bit with the "
        "default palette; a side of 0 gives a bitmap without pixels that keeps the other side as its size; 0 after "
        "reporting a negative size, a side above 10000 or more than 256 MiB of pixels (10000 x 10000 at 24 or 32 "
        "bits: \"Bitmap:newSize could not make a bitmap of <width> x <height>\")."),
    NATIVE(100002, "Bitmap:newImage", "asset:ASSET, animation:INT32, frame:INT32", "BITMAP", MAIN_WINDOW,
        bitmapNewImage,
        "A new bitmap holding an IMAGE asset (sharing its pixels), a CAN frame in the screen's 16-bit format "
        "(animation, frame from 1; an animation the CAN lacks gives its first), an FLC frame or a JPG asset (dithered "
        "as Window:setDither says); a frame below 1 is the first, one past the last the last; 0 after reporting a "
        "missing asset, another kind or one that does not open."),
    NATIVE(100004, "Bitmap:image", "bitmap:BITMAP, asset:ASSET, animation:INT32, frame:INT32", "BITMAP", MAIN_WINDOW,
        bitmapImage,
        "Fills the bitmap (0: a new one, of the IMAGE's format or 8-bit for a CAN or FLC frame) with an IMAGE "
        "asset (drawn over its old pixels, which show where the picture has its key colour), a CAN or FLC frame "
        "(from 1, below 1 the first, past the last the last; an animation the CAN lacks gives its first; a CAN "
        "frame first empties the bitmap to its key colour, 24-bit pixels to 0; neither frame is drawn into a 24- "
        "or 32-bit bitmap, which an FLC frame leaves as it was when the size fits) or a JPG asset (in the screen's "
        "format, dithered as Window:setDither says). It keeps the bitmap's memory when the size fits (for a JPG "
        "the screen's format too) and the bitmap does not show an asset's pixels (Bitmap:newImage of an IMAGE), "
        "and makes it anew otherwise, in its own format (a JPG in the screen's); it gives the id. 0 after "
        "reporting a missing asset or bitmap, another kind or a picture that does not open (a compressed IMAGE "
        "and an FLC of width or height 0 too) or whose pixels cannot be made (a CAN frame past 65535 pixels, a full "
        "image heap), the bitmap left as it was; a 16-bit IMAGE asset into an 8-bit bitmap is reported as "
        "Bitmap:renderInto reports it."),
    NATIVE(100005, "Bitmap:imageAt", "bitmap:BITMAP, asset:ASSET, animation:INT32, frame:INT32, x:INT32, y:INT32", "",
        MAIN_WINDOW, bitmapImageAt,
        "Draws an IMAGE asset (its top left at x, y, key colour skipped), a CAN frame (its origin at x, y; an "
        "animation the CAN lacks gives its first) or an FLC frame (its top left at x, y, its palette copied into the "
        "bitmap) into the bitmap without resizing it; a 24- or 32-bit bitmap takes nothing; id 0, a missing asset "
        "or bitmap, a JPG or another kind is reported, and so is a 16-bit IMAGE asset into an 8-bit bitmap, as "
        "Bitmap:renderInto reports it."),
    NATIVE(100006, "Bitmap:copy", "bitmap:BITMAP, left:INT32, top:INT32, right:INT32, bottom:INT32", "BITMAP",
        MAIN_WINDOW, bitmapCopy,
        "A new bitmap copied from the rectangle left, top to right, bottom (exclusive), with the palette; the part "
        "outside the bitmap is key colour, and so is all of it for a 24- or 32-bit bitmap; all four -1: the whole "
        "bitmap, pixels of any depth; 0 after reporting id 0, an unknown id, an empty rectangle or one past the "
        "size limit (\"Bitmap:copy could not copy image id <id>\")."),
    NATIVE(100031, "Bitmap:destroy", "bitmap:BITMAP", "", MAIN_WINDOW, bitmapDestroyNative,
        "Drops the script's reference to the bitmap (freed with its last one); id 0 or an unknown id only warns."),
    NATIVE(100035, "Bitmap:openBMP", "file:STRING", "BITMAP", MAIN_WINDOW, bitmapOpenBmp,
        "A new bitmap read from an uncompressed 8-bit or 16-bit (5-5-5) BMP file; 0 with a warning when the file "
        "does not open or read: other BMP files (24- and 32-bit, fewer bits, compressed) do not read."),
    NATIVE(100042, "Bitmap:openJPG", "file:STRING", "BITMAP", MAIN_WINDOW, bitmapOpenJpg,
        "A new bitmap read from a JPEG file, in the screen's 16-bit format; 0 with a warning when the file does not "
        "open or read (a CMYK JPEG does not)."),
    NATIVE(100053, "Bitmap:openIMAGE", "file:STRING", "BITMAP", MAIN_WINDOW, bitmapOpenImage,
        "A new bitmap read from an IMAGE file; 0 with a warning when the file does not open or read."),
    NATIVE(100039, "Bitmap:saveBMP", "bitmap:BITMAP, file:STRING", "", MAIN_WINDOW, bitmapSaveBmp,
        "Writes the bitmap as a BMP file, uncompressed at its own depth (24- and 32-bit files, which Bitmap:openBMP "
        "does not read); a bitmap without pixels leaves an empty file; id 0, an unknown id or a file that cannot be "
        "written is reported."),
    NATIVE(100043, "Bitmap:saveJPG", "bitmap:BITMAP, file:STRING, quality:INT32", "INT32", MAIN_WINDOW, bitmapSaveJpg,
        "Writes the bitmap as a JPEG of the quality (held to 1..100): 1 when written, else 0, as for a 24-bit "
        "bitmap or one without pixels, which write nothing, and a file that cannot be made; id 0 or an unknown id is "
        "reported (0)."),
    NATIVE(100040, "Bitmap:saveIMAGE", "bitmap:BITMAP, file:STRING", "", MAIN_WINDOW, bitmapSaveImage,
        "Writes the bitmap as an IMAGE file; a bitmap without pixels leaves an empty file; id 0, an unknown id or a "
        "file that cannot be written is reported."),
    NATIVE(100051, "Bitmap:getLumpID", "bitmap:BITMAP", "ASSET", MAIN_WINDOW, bitmapGetLumpId,
        "The id of the lump holding the bitmap's pixels, 0 without one; id 0 or an unknown id warns and gives 0."),
};
}

void giveBitmapLumpToCache(CImage& image)
{
    // Read-only lumps are never added, so a lump shared from the asset store is not handed to the
    // cache.
    if (image.lump && !image.lump->readOnly)
        lumps().addLump(image.lump);
}

void registerNewBitmap(CImage* image)
{
    // Takes one reference for the registry, which releaseBitmapReference in bitmapDestroy later
    // drops. The lump is cached last, after the id is registered.
    ++image->refCount;
    addBitmap(image->handle, image);
    giveBitmapLumpToCache(*image);
}

void releaseBitmapReference(CImage* image)
{
    // Null is allowed. The image is deleted only when its count falls to 0 or below, so other
    // holders of references keep it alive.
    if (image && --image->refCount <= 0)
        delete image;
}

uint32_t bitmapNewSize(int32_t width, int32_t height, int32_t depth, const char* native)
{
    // Negative sides are checked before the side limit and before any allocation. For example, -1
    // x 5 reports the negative size and gives 0.
    if (width < 0 || height < 0) {
        scriptError("%s - negative size values passed in, width = %d height = %d\n", native, width, height);
        return 0;
    }
    // For example, 10001 x 1 is refused here before create is tried.
    if (width > kMaxBitmapSide || height > kMaxBitmapSide) {
        scriptError("%s - your width is way too big!  width = %d, height = %d\n", native, width, height);
        return 0;
    }
    // Any depth other than 16, 24 or 32 gives 8-bit, such as depth 15 or depth 0.
    PixelFormat format = PixelFormatIndexed8;
    if (depth == 16)
        format = display16BitFormat();
    else if (depth == 24)
        format = PixelFormatRgb24;
    else if (depth == 32)
        format = PixelFormatRgb32;
    auto image = std::make_unique<CImage>();
    if (!image->create(width, height, format, defaultKeyColour(format))) {
        scriptError("%s could not make a bitmap of %d x %d\n", native, width, height);
        return 0;
    }
    // The default palette is set on every new bitmap, whatever its depth.
    image->setDefaultPalette();
    const uint32_t id = image->handle;
    registerNewBitmap(image.release());
    return id;
}

void bitmapDestroy(uint32_t id, const char* native)
{
    // Unlike the other lookups in this file, id 0 and unknown ids here are reported as warnings.
    Found<CImage, withZero(kBitmapNotLoaded, "%s image hasn't been created yet\n", NativeReport::WARNING)> image {
        int32_t(id)
    };
    if (!image.resolve(native))
        return;
    // The id is removed before the reference is dropped, so the table never names an image that
    // has just been deleted.
    removeBitmap(id);
    releaseBitmapReference(image.object);
}

void registerBitmapNatives()
{
    registerFamilyNote(10,
        "A bitmap id names what Bitmap:newSize or another native that makes a bitmap gave, until Bitmap:destroy. "
        "Colours are 0xRRGGBB; on an 8-bit bitmap a colour below 256 is a palette index and any other is index 0. "
        "A bitmap has at most 65535 pixels a side and 256 MiB of pixels (Bitmap:newSize makes at most 10000 a "
        "side). File names may start with a path alias (\"$user\\\") and reach the disk as UTF-8; a name of more "
        "than 259 characters, before or after its alias is expanded, names no file. A report quotes at most 1023 "
        "characters of its text.");
    // The table above is registered before the drawing, palette and text groups that the next
    // lines add.
    registerNatives(kBitmapNatives);
    registerBitmapDrawingNatives();
    registerBitmapPaletteNatives();
    registerBitmapTextNatives();
    registerDebuggerPage("bitmaps", "Show Bitmaps", 0, bitmapsPage);
}

// Pairs the family name with its registering function; the third field is null for this family.
const NativeFamily bitmapNativeFamily = { "Bitmap", registerBitmapNatives, nullptr };
