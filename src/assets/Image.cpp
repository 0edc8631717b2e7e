// CImage: creation, attachment to image lumps and IMAGE files held in memory, copies, comparison,
// palettes and the canvas.
//
// Image lump (the form create builds):
//
//   offset  size                 contents
//   0       4                    tag 'IMAG' (bytes "GAMI")
//   4       24                   ImageHeader
//   28      1024                 palette [flags, red, green, blue] × 256, 8-bit images only
//   28/1052 width×height×bpp     pixels, top row first, rows packed
//
// An IMAGE file held in a lump is walked with ImageChunkCursor (its layout is drawn there).
#include "assets/Image.h"

#include <cstring>
#include <unordered_map>

#include "assets/FixedHeap.h"
#include "assets/ImageEngineLink.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/ImageChunkCursor.h"
#include "foundation/IdRanges.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "pixels/Canvas.h"

namespace {

// Owner numbers passed to allocateId and releaseId: image handles are taken under the first and
// the lumps built by create under the second, and each id goes back under the number it came from.
constexpr unsigned IdOwnerImages = 1;
constexpr unsigned IdOwnerRuntimeLumps = 3;
// The 4-byte tag plus the 24-byte ImageHeader, so the palette or the pixels of the lump form begin
// here.
constexpr uint32_t ImageLumpHeaderBytes = 28;
constexpr uint32_t PaletteEntries = 256;
// Four bytes per entry (flags, red, green, blue), so 256 entries fill 1024 bytes.
constexpr uint32_t PaletteBytes = PaletteEntries * 4;

// memcpy reads the word from any address, so p needs no alignment.
uint32_t readU32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// True when p's address is a multiple of alignment; alignment must not be 0.
bool isAligned(const void* p, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Bytes of width × height pixels of the format, or -1 when over the image limits.
int64_t pixelBytes(int64_t width, int64_t height, PixelFormat format)
{
    // Bad sides are refused before multiplying, so the product stays small in 64 bits; at 4 bytes
    // per pixel, 100 × 50 gives 20000 bytes.
    if (width < 0 || height < 0 || width > ImageMaxSide || height > ImageMaxSide)
        return -1;
    const int64_t bytes = width * height * bytesPerPixel(format);
    return bytes > ImageMaxPixelBytes ? -1 : bytes;
}

// Where an image's parts lie inside a block of data.
struct ImageLayout {
    // Each part stays null until found; paletteEntries is set only for indexed 8-bit images.
    ImageHeader* header = nullptr;
    uint8_t* paletteEntries = nullptr;
    uint8_t* pixels = nullptr;
};

// Reads the image-lump form; false when the data are too short for what the header says.
bool readImageLump(uint8_t* data, uint32_t size, ImageLayout& layout)
{
    // The header is used in place through a cast, not copied, so its address must be 4-aligned and
    // the 28 bytes of tag and header must be present.
    if (size < ImageLumpHeaderBytes || !isAligned(data + 4, 4))
        return false;
    layout.header = reinterpret_cast<ImageHeader*>(data + 4);
    uint32_t offset = ImageLumpHeaderBytes;
    if (layout.header->format == PixelFormatIndexed8) {
        // size is at least 28 here, so size - offset cannot wrap below zero.
        if (size - offset < PaletteBytes)
            return false;
        layout.paletteEntries = data + offset;
        offset += PaletteBytes;
    }
    // Pixels start at 28, or at 1052 with a palette; attachData checks their length.
    layout.pixels = data + offset;
    return true;
}

// Reads the IMAGE file form; the pixel block must hold the header's pixels.
bool readImageFile(uint8_t* data, uint32_t size, ImageLayout& layout)
{
    // The first chunk must be the IMAGE container. In the chunks after it, a repeated HEAD,
    // palette or DATA chunk replaces the earlier one.
    ImageChunkCursor cursor;
    if (!cursor.init(data, size) || !cursor.next() || cursor.tag != ImageTagImage)
        return false;
    const uint8_t* pixelData = nullptr;
    uint32_t pixelDataSize = 0;
    const uint8_t* paletteData = nullptr;
    uint32_t paletteDataSize = 0;
    while (cursor.next()) {
        if (cursor.tag == ImageTagHead) {
            // The header is read in place, so the chunk must hold a whole ImageHeader at a
            // 4-aligned address.
            if (cursor.contentSize() < sizeof(ImageHeader) || !isAligned(cursor.data, 4))
                return false;
            layout.header = reinterpret_cast<ImageHeader*>(const_cast<uint8_t*>(cursor.data));
        } else if (cursor.tag == ImageTagPalette) {
            paletteData = cursor.data;
            paletteDataSize = cursor.contentSize();
        } else if (cursor.tag == ImageTagData) {
            pixelData = cursor.data;
            pixelDataSize = cursor.contentSize();
        }
    }
    // A walk that stopped on a malformed chunk fails even when the chunks before it were good, and
    // a file with no HEAD fails.
    if (cursor.malformed || !layout.header)
        return false;
    if (layout.header->format == PixelFormatIndexed8) {
        if (!paletteData || paletteDataSize < PaletteBytes)
            return false;
        layout.paletteEntries = const_cast<uint8_t*>(paletteData);
    }
    // Pixel data are optional. Their length is checked only when uncompressed, against width ×
    // height × bpp.
    if (pixelData) {
        const int64_t needed = pixelBytes(layout.header->width, layout.header->height, layout.header->format);
        if (layout.header->compression == ImageTagNone && (needed < 0 || pixelDataSize < needed))
            return false;
        layout.pixels = const_cast<uint8_t*>(pixelData);
    }
    return true;
}

// The images whose palettes lie at each place in lump data (the images attached to one lump): a
// palette change reaches them all. Each keeps its place in its list, so that it leaves at once
// however many share the entries. Never destroyed, so that images that outlive the statics can
// still leave it.
std::unordered_map<const uint8_t*, std::list<CImage*>>& imagesByPalette()
{
    // Lists are keyed by the palette's address in lump data, not by its contents, so two lumps
    // with equal palettes keep separate lists.
    static auto* images = new std::unordered_map<const uint8_t*, std::list<CImage*>>;
    return *images;
}

bool isLumpOfKind(const CLump* lump, LumpKind kind)
{
    // Compares against the kind mapLumpKind gives with its second argument true, the same mapping
    // create uses to tag its lumps.
    return lump->kind == uint32_t(mapLumpKind(int(kind), true));
}

} // namespace

// With the image fixed heap, the block is allocated with owner recorded and locked at once, so the
// heap's free leaves it alone until freeImageMemory unlocks it. A failed allocation or lock dumps
// the heap, logs a fatal message and returns null. Without the heap, memAlloc is used and the tag
// is ignored.
uint8_t* allocImageMemory(int size, CLump* owner, const char* /*tag*/)
{
    if (CFixedHeap* heap = imageFixedHeap()) {
        const uint32_t block = heap->alloc(unsigned(size), owner);
        if (uint8_t* data = block ? heap->lock(block) : nullptr)
            return data;
        heap->dump("FixedHeapDump.log");
        getLogger()->fatal("Out of heap memory allocating %d bytes for user bitmap", size);
        return nullptr;
    }
    return static_cast<uint8_t*>(memAlloc(size));
}

// A pointer that starts a fixed-heap block is unlocked first, because free skips LOCK blocks. Any
// other pointer, or any pointer when there is no heap, goes to memFree, so memory must return to
// the allocator it came from.
void freeImageMemory(uint8_t* data)
{
    CFixedHeap* heap = imageFixedHeap();
    if (const uint32_t block = heap ? heap->handleOf(data) : 0) {
        heap->unlock(block);
        heap->free(block);
        return;
    }
    memFree(data);
}

// The handle is released in the destructor, after clear.
CImage::CImage()
    : handle(uint32_t(allocateId(IdOwnerImages)))
{
}

CImage::~CImage()
{
    // clear runs first, while this image can still leave its palette list and drop its lock on the
    // lump.
    clear();
    releaseId(IdOwnerImages, int(handle));
}

// The new lump's memory is obtained before clear, so a failed create leaves the old picture in
// place. At one byte per pixel, an indexed 10 × 10 image needs 100 + 28 + 1024 = 1152 bytes.
bool CImage::create(int width, int height, PixelFormat format, uint32_t key)
{
    const int64_t bytes = pixelBytes(width, height, format);
    if (bytes < 0)
        return false;
    const int64_t size = bytes + ImageLumpHeaderBytes + (format == PixelFormatIndexed8 ? PaletteBytes : 0);

    CLump* record = new CLump;
    record->id = uint32_t(allocateId(IdOwnerRuntimeLumps));
    record->kind = uint32_t(mapLumpKind(LUMP_IMAGE, true));
    record->size = uint32_t(size);
    record->data = allocImageMemory(int(size), record, "image lump");
    if (!record->data) {
        releaseId(IdOwnerRuntimeLumps, int(record->id));
        delete record;
        return false;
    }
    // The old picture goes only once the new one has its memory.
    clear();
    // The header is written uncompressed, so attachData finds the pixels and the image is
    // drawable.
    const ImageHeader fresh = {1, uint32_t(width), uint32_t(height), format, key, ImageTagNone};
    std::memcpy(record->data, &ImageTagImage, 4);
    std::memcpy(record->data + 4, &fresh, sizeof fresh);
    // Every palette entry starts as flags 0 and black.
    if (format == PixelFormatIndexed8)
        std::memset(record->data + ImageLumpHeaderBytes, 0, PaletteBytes);

    // On failure adoptOwnLump has already cleared, and clear frees the record when nothing else
    // holds it.
    if (!adoptOwnLump(record))
        return false;
    fillAsNew();
    return true;
}

// Three-byte formats are zeroed a whole row at a time. Other formats get every pixel set to the
// key colour. The row address is computed in 64 bits so y × pitch cannot overflow.
void CImage::fillAsNew()
{
    if (!pixels)
        return;
    const int bytes = bytesPerPixel(buffer.format);
    const uint32_t key = keyColour();
    for (int32_t y = 0; y < buffer.height; ++y) {
        uint8_t* row = pixels + int64_t(y) * buffer.pitch;
        if (bytes == 3)
            fill8(row, buffer.pitch, 0);
        else
            fillPixels(row, buffer.width, bytes, key);
    }
}

// Owning the lump lets clear free it. The lock is counted before attaching so that clear can
// balance it on failure. Unlike attach, there is no kind check and no matchDisplayFormat, since
// create builds the lump itself.
bool CImage::adoptOwnLump(CLump* record)
{
    lump = record;
    m_ownsLump = true;
    ++record->lockCount;
    if (attachData(record->data, record->size))
        return true;
    clear();
    return false;
}

// clear drops the previous lump's lock before the new one is taken. The lock is counted before
// attachData so that the clear on failure balances it.
bool CImage::attach(CLump* newLump)
{
    if (!newLump || !isLumpOfKind(newLump, LUMP_IMAGE))
        return false;
    clear();
    lump = newLump;
    ++newLump->lockCount;
    if (!newLump->data || !attachData(newLump->data, newLump->size)) {
        clear();
        return false;
    }
    matchDisplayFormat();
    return true;
}

// The first word chooses the form: the IMAG tag means the lump layout, and anything else is tried
// as an IMAGE chunk file.
bool CImage::attachData(const uint8_t* constData, uint32_t size)
{
    uint8_t* data = const_cast<uint8_t*>(constData);
    ImageLayout layout;
    if (size < 4)
        return false;
    const bool isLumpForm = readU32(data) == ImageTagImage;
    if (!(isLumpForm ? readImageLump(data, size, layout) : readImageFile(data, size, layout)))
        return false;

    const ImageHeader& h = *layout.header;
    const int64_t bytes = pixelBytes(h.width, h.height, h.format);
    if (bytes < 0)
        return false;
    const bool compressed = h.compression != ImageTagNone;
    // In the lump form, the bytes after the pixel offset must cover the pixels. For example, 4 × 2
    // at 2 bytes per pixel needs 8 × 2 = 16 bytes past offset 28.
    if (isLumpForm && !compressed && size - uint32_t(layout.pixels - data) < bytes)
        return false;
    // Compressed pixels are not drawable: the image keeps its header and palette only.
    if (compressed || bytes == 0)
        layout.pixels = nullptr;
    const int bpp = bytesPerPixel(h.format);
    // Pixels must be aligned to their size, except 3-byte pixels, which need only byte alignment.
    if (layout.pixels && !isAligned(layout.pixels, bpp == 3 ? 1 : uintptr_t(bpp)))
        return false;

    // Nothing is stored until every check has passed. Rows are packed, so the pitch is width ×
    // bpp.
    header = layout.header;
    if (h.format == PixelFormatIndexed8)
        takePalette(layout.paletteEntries);
    pixels = layout.pixels;
    buffer = PixelBuffer{pixels, int32_t(int64_t(h.width) * bpp), int32_t(h.width), int32_t(h.height), h.format};
    return true;
}

void CImage::matchDisplayFormat()
{
    // Only uncompressed Rgb555 images on an Rgb565 display are widened. The change is made in
    // place in the lump, so every image attached to that lump sees it. Once the header reads
    // Rgb565, a later attach leaves the data alone.
    if (!header || header->format != PixelFormatRgb555 || header->compression != ImageTagNone
        || imageDisplayFormat() != PixelFormatRgb565)
        return;
    // Red and green move up one bit and blue stays, so 0x7FFF becomes 0xFFDF with the new green
    // low bit 0.
    auto widen = [](uint32_t p) { return ((p & 0xFFE0) << 1) | (p & 0x1F); };
    if (pixels) {
        uint16_t* p = reinterpret_cast<uint16_t*>(pixels);
        const int64_t count = int64_t(buffer.width) * buffer.height;
        for (int64_t i = 0; i < count; ++i)
            p[i] = uint16_t(widen(p[i]));
    }
    header->key = widen(header->key) & 0xFFFF;
    header->format = PixelFormatRgb565;
    buffer.format = PixelFormatRgb565;
}

void CImage::clear()
{
    // Every field is reset so the image can be created or attached again; releaseOwnLump runs
    // while lump is still set.
    buffer = PixelBuffer{};
    if (lump)
        releaseOwnLump();
    lump = nullptr;
    m_ownsLump = false;
    // The header lies inside the lump that may be gone now.
    header = nullptr;
    dropPalette();
    canvas.reset();
    pixels = nullptr;
    flipX = 0;
    flipY = 0;
}

// Each attached image holds one lock. Only the owning image frees the lump's memory and id, and
// only when the count reaches zero and the lump is not in the cache.
void CImage::releaseOwnLump()
{
    --lump->lockCount;
    if (!m_ownsLump || lump->lockCount > 0 || isCachedLump(lump))
        return;
    freeImageMemory(lump->data);
    releaseId(IdOwnerRuntimeLumps, int(lump->id));
    delete lump;
}

uint32_t CImage::keyColour() const
{
    // 0 when no lump is attached.
    return header ? header->key : 0;
}

// Rows are copied at this image's pitch while the source steps by its own, so a source with padded
// rows is accepted. The key colour is the format's default.
bool CImage::copyFromBuffer(const PixelBuffer& source)
{
    clear();
    if (!create(source.width, source.height, source.format, defaultKeyColour(source.format)))
        return false;
    if (pixels && source.pixels) {
        const uint8_t* from = source.pixels;
        uint8_t* to = pixels;
        for (int row = 0; row < buffer.height; ++row) {
            copyBytes(to, from, buffer.pitch);
            from += source.pitch;
            to += buffer.pitch;
        }
    }
    return true;
}

bool CImage::copyFrom(const CImage& other)
{
    // Without this early return, clear would wipe the source before the copy.
    if (&other == this)
        return true;
    clear();
    if (!create(other.buffer.width, other.buffer.height, other.buffer.format, other.keyColour()))
        return false;
    // Both images are packed with the same width and format, so a single memcpy covers every row.
    if (pixels && other.pixels)
        std::memcpy(pixels, other.pixels, size_t(int64_t(buffer.pitch) * buffer.height));
    copyPaletteFrom(other.lump);
    return true;
}

// Returns the share of equal bytes as a whole percent, rounded down: 150 equal out of 200 compared
// gives 75. The same object, or two images both without pixels, gives 1. The divisor is never
// zero, because attachData leaves pixels null when an image has no bytes.
int CImage::compare(const CImage& other) const
{
    if (&other == this)
        return 1;
    if (buffer.format != other.buffer.format || buffer.height != other.buffer.height
        || buffer.width != other.buffer.width)
        return 0;
    if (!pixels || !other.pixels)
        return !pixels && !other.pixels ? 1 : 0;
    int64_t equal = 0;
    const uint8_t* a = pixels;
    const uint8_t* b = other.pixels;
    for (int row = 0; row < buffer.height; ++row) {
        for (int i = 0; i < buffer.width; ++i)
            equal += a[i] == b[i];
        a += buffer.pitch;
        b += other.buffer.pitch;
    }
    return int(equal * 100 / (int64_t(buffer.width) * buffer.height));
}

// The entries are used in place, not copied. The list iterator is kept so that dropPalette removes
// this image in constant time.
void CImage::takePalette(uint8_t* entries)
{
    dropPalette();
    palette = std::make_unique<ImagePalette>(ImagePalette { PaletteEntries, nullptr, entries });
    std::list<CImage*>& sharing = imagesByPalette()[entries];
    palette->sharedAt = sharing.insert(sharing.end(), this);
}

// An emptied list is erased so the map does not keep addresses of lumps that are gone. Only the
// address is used, so this is safe to run after the lump is freed.
void CImage::dropPalette()
{
    if (!palette)
        return;
    const auto sharing = imagesByPalette().find(palette->entries);
    sharing->second.erase(palette->sharedAt);
    if (sharing->second.empty())
        imagesByPalette().erase(sharing);
    palette.reset();
}

bool CImage::sharesPaletteWith(const CImage& other) const
{
    return hasPalette() && other.hasPalette() && palette->entries == other.palette->entries;
}

// Every image sharing the entries, this one included, reconverts. which is one index, or 256 for
// all.
void CImage::paletteChanged(int which)
{
    for (CImage* image : imagesByPalette().at(palette->entries))
        image->convertPalette(which);
}

void CImage::setPaletteEntry(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags)
{
    if (buffer.format != PixelFormatIndexed8 || !hasPalette())
        return;
    // The index is masked, so 257 writes entry 1.
    uint8_t* entry = palette->entries + (index & 255) * 4;
    entry[0] = flags;
    entry[1] = r;
    entry[2] = g;
    entry[3] = b;
    paletteChanged(index & 255);
}

void CImage::copyPaletteFrom(CLump* source)
{
    if (buffer.format != PixelFormatIndexed8)
        return;
    // A temporary attachment finds the source's palette, and its destructor releases its lock on
    // the source lump.
    CImage temporary;
    if (!temporary.attach(source))
        return;
    if (!hasPalette() || !temporary.hasPalette())
        return;
    std::memcpy(palette->entries, temporary.palette->entries, PaletteBytes);
    paletteChanged(256);
}

void CImage::setPalette(const uint32_t entries[256])
{
    if (buffer.format != PixelFormatIndexed8 || !hasPalette())
        return;
    // Each value is packed as flags<<24, red<<16, green<<8, blue, so 0x00FF8000 gives flags 0, red
    // 255, green 128, blue 0.
    for (uint32_t i = 0; i < PaletteEntries; ++i) {
        const uint32_t v = entries[i];
        uint8_t* entry = palette->entries + i * 4;
        entry[0] = uint8_t(v >> 24);
        entry[1] = uint8_t(v >> 16);
        entry[2] = uint8_t(v >> 8);
        entry[3] = uint8_t(v);
    }
    paletteChanged(256);
}

void CImage::setDefaultPalette()
{
    if (buffer.format != PixelFormatIndexed8 || !hasPalette())
        return;
    static const uint8_t named[16][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0},
        {128, 0, 0}, {0, 0, 128}, {0, 128, 0}, {128, 128, 0}, {128, 0, 128}, {0, 128, 128}, {255, 128, 128},
        {128, 64, 64}, {64, 128, 128}, {0, 128, 64}, {255, 64, 128}};
    static const uint8_t levels8[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    static const uint8_t levels4[4] = {0, 85, 170, 255};
    // After 16 named colours and 16 greys from 128 to 248, entries 32 to 255 step through 8 red, 8
    // green and 4 blue levels. For example, i = 100 gives j = 68: red 146, green 0, blue 85. The
    // flags bytes are left as they were.
    for (uint32_t i = 0; i < PaletteEntries; ++i) {
        uint8_t* entry = palette->entries + i * 4;
        if (i < 16) {
            std::memcpy(entry + 1, named[i], 3);
        } else if (i < 32) {
            entry[1] = entry[2] = entry[3] = uint8_t(i * 8);
        } else {
            const uint32_t j = i - 32;
            entry[1] = levels8[j & 7];
            entry[2] = levels8[(j >> 3) & 7];
            entry[3] = levels4[(j >> 6) & 3];
        }
    }
    paletteChanged(256);
}

void CImage::convertPalette(int which)
{
    // Nothing happens without a target and a converted table; a negative which converts nothing.
    if (!target || !palette || !palette->converted || !palette->entries)
        return;
    const int first = which >= 256 ? 0 : which;
    const int last = which >= 256 ? 255 : which;
    if (first < 0)
        return;
    for (int i = first; i <= last; ++i) {
        const uint8_t* e = palette->entries + i * 4;
        const uint32_t f = e[0], r = e[1], g = e[2], b = e[3];
        uint32_t value;
        switch (target->format) {
        case PixelFormatRgb555: value = ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3); break;
        // For example, red 255, green 128, blue 0 gives 0xF800 | 0x400 | 0 = 0xFC00.
        case PixelFormatRgb565: value = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3); break;
        case PixelFormatArgb4444: value = ((f & 0xF0) << 8) | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4); break;
        case PixelFormatIndexed8:
        case PixelFormatRgb24: value = (r << 16) | (g << 8) | b; break;
        case PixelFormatRgb32: value = (f << 24) | (r << 16) | (g << 8) | b; break;
        default: value = 0; break;
        }
        palette->converted[i] = value;
    }
}

// The canvas is made once and kept. An image without pixels gets none.
CCanvas* CImage::getCanvas()
{
    if (!pixels)
        return nullptr;
    if (canvas)
        return canvas.get();
    if (lump && lump->readOnly) {
        // Drawing must never change a lump shared through the cache: work on a private copy.
        CImage shared;
        // copyFrom clears this image, dropping its lock on the shared lump while shared still
        // holds one. The image then draws on its own lump, which is not read-only.
        if (!shared.attach(lump) || !copyFrom(shared) || !pixels)
            return nullptr;
    }
    canvas = std::make_unique<CCanvas>();
    canvas->attach(&buffer);
    return canvas.get();
}
