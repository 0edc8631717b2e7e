// CImage: the engine's picture object, one image of a known pixel format whose bytes live in a
// lump. An image attaches to a lump that already holds a picture (an image lump or an IMAGE file)
// or makes a fresh lump in memory and fills it: empty, as a copy, from a BMP or JPEG file. The
// palette of 8-bit images, the lazily made drawing canvas and the draws into a target pixel buffer
// hang off it.
//
// Lump ownership: a lump the image made itself (create, openIMAGE) belongs to the image until a
// caller hands it to the lump cache (CLumpController::addLump); an image that is cleared while its
// own lump is neither cached nor locked by anyone else frees it, so temporary images never leak.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "pixels/PixelBuffer.h"
#include "pixels/Rect.h"
#include "pixels/blit/BlendOperators.h"
#include "pixels/blit/BlitTable.h"

class CCanvas;
class CLump;
class PFileStream;

// The 24-byte header of every image, inside its lump; all fields little-endian u32.
struct ImageHeader {
    uint32_t version;     // 1 when written; not checked when read
    uint32_t width;
    uint32_t height;
    uint32_t format;      // PixelFormat
    uint32_t key;         // key colour in the format; a palette index for 8-bit images
    uint32_t compression; // ImageTagNone for plain pixels; anything else marks a compressed image
};
static_assert(sizeof(ImageHeader) == 24);

// Four-character tags as little-endian u32 values (their file bytes read reversed).
inline constexpr uint32_t ImageTagImage = 0x494D4147;   // 'IMAG', bytes "GAMI"
inline constexpr uint32_t ImageTagHead = 0x48454144;    // 'HEAD', bytes "DAEH"
inline constexpr uint32_t ImageTagPalette = 0x434C5554; // 'CLUT', bytes "TULC"
inline constexpr uint32_t ImageTagData = 0x44415441;    // 'DATA', bytes "ATAD"
inline constexpr uint32_t ImageTagNone = 0x4E4F4E45;    // 'NONE', bytes "ENON"
inline constexpr uint32_t ImageTagFile = 0x4D494646;    // 'MIFF', bytes "FFIM"

// Limits on every image size, whatever its source: a side of at most 65535 pixels and at most
// 256 MiB of pixels.
inline constexpr int64_t ImageMaxSide = 65535;
inline constexpr int64_t ImageMaxPixelBytes = int64_t(1) << 28;

class CImage;

// The palette of an 8-bit image: 256 entries of [flags, red, green, blue] inside the lump, and the
// entries converted to the target's format, made when first needed. Images attached to one lump
// share its entries.
struct ImagePalette {
    uint32_t count = 0;
    std::unique_ptr<uint32_t[]> converted; // 256 entries; the 16-bit value in the low half
    uint8_t* entries = nullptr;            // count × 4 bytes inside the lump
    std::list<CImage*>::iterator sharedAt {}; // in the list of the images sharing the entries
};

class CImage {
public:
    CImage();
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // A new image in a new lump, every pixel the key colour. False, leaving the image as it was,
    // for a negative size, a size over the limits or no memory.
    bool create(int width, int height, PixelFormat format, uint32_t key);
    // Gives every pixel what an image made by create starts with: the key colour, 0 in a 24-bit
    // image.
    void fillAsNew();
    // Shows a lump of kind IMAGE that holds an image lump or an IMAGE file; false, leaving the
    // image as it was, for another kind, and false, leaving it empty, for data that do not hold a
    // whole image.
    bool attach(CLump* lump);
    void clear();

    // Become a private copy; false (the image empty) when the copy cannot be made.
    bool copyFromBuffer(const PixelBuffer& source);
    bool copyFrom(const CImage& other);
    // Similarity in percent of the first width bytes of every row; 1 for the image itself.
    int compare(const CImage& other) const;

    // Palette operations; all do nothing unless the image is 8-bit. The entries lie in the lump,
    // so a change reaches every image attached to it: each converts the entries anew.
    void setPaletteEntry(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags);
    void copyPaletteFrom(CLump* lump);
    void setPalette(const uint32_t entries[256]);
    void setDefaultPalette();
    // Converts entry which (all 256 when which ≥ 256) for the target's format.
    void convertPalette(int which);
    // True when both images show the same palette entries (images of one lump).
    bool sharesPaletteWith(const CImage& other) const;

    // The drawing canvas over the pixels, made on first use (after making a private copy of a
    // read-only lump); null for an image without pixels.
    CCanvas* getCanvas();

    // IMAGE files.
    bool openIMAGE(PFileStream* stream);
    bool saveIMAGE(PFileStream* stream);
    // BMP files.
    bool openBMP(PFileStream* stream);
    bool saveBMP(PFileStream* stream);
    // JPEG pictures, always decoded to 16 bits.
    bool openJPG(PFileStream* stream, bool dither);
    bool fromJpeg(CLump* lump, bool dither);
    bool saveJPG(const char* fileName, int quality);
    // One frame of an FLC animation (from 1; -1 means 1) as an 8-bit image with its palette.
    bool fromFlc(CLump* lump, int frame);
    // One frame of a CAN animation (frame from 0) in a new image sized to the frame's bounds, 8-bit
    // or in the display's 16-bit format; the registration point becomes the animation's origin.
    bool fromCan(CLump* lump, uint32_t animationId, int frame, bool eightBit);

    // Drawing into the target. setTarget chooses the blitters for the image's and the target's
    // pixel sizes; a draw chooses again when either format has changed since.
    void setTarget(PixelBuffer* newTarget);
    void renderOpaque(int x, int y, RECT source);
    void renderTransparent(int x, int y, RECT source);
    void renderScaled(RECT destination, RECT source);
    void renderBlended(int x, int y, RECT source, float alpha, BlendMode mode);

    // The key colour of the header, 0 without one.
    uint32_t keyColour() const;

    uint32_t handle = 0;           // bitmap id from id owner 1
    CLump* lump = nullptr;         // holds one lock while attached
    ImageHeader* header = nullptr; // inside the lump
    std::unique_ptr<ImagePalette> palette; // 8-bit images only
    uint8_t* pixels = nullptr;     // first pixel inside the lump; null without pixels
    PixelBuffer* target = nullptr; // not owned
    PixelBuffer buffer;            // this image; format unknown and all else 0 when empty
    std::unique_ptr<CCanvas> canvas; // made by getCanvas
    uint32_t refCount = 0;         // counted by the holders; the image never reads it
    int32_t regX = 0;
    int32_t regY = 0;
    RECT clip;                     // in target coordinates; empty means the whole target
    uint8_t flipX = 0;
    uint8_t flipY = 0;

private:
    // Attaches the lump's data as an image lump or IMAGE file; false when they hold no image.
    bool attachData(const uint8_t* data, uint32_t size);
    bool hasPalette() const { return palette && palette->entries; }
    // Takes the palette of entries inside the lump, joining the images that share them.
    void takePalette(uint8_t* entries);
    // Drops the palette, leaving the images that share its entries.
    void dropPalette();
    // The palette's entry which (all 256 when which ≥ 256) changed: every image sharing the
    // entries converts it.
    void paletteChanged(int which);
    // Takes a lump record the image made itself and attaches it.
    bool adoptOwnLump(CLump* record);
    // Frees the lump the image made, unless the lump cache took it or someone still locks it.
    void releaseOwnLump();
    // A 5-5-5 image shown on a 5-6-5 display is converted in place: every pixel p and the key
    // become ((p & 0xFFE0) << 1) | (p & 0x1F) and the header and buffer read 5-6-5.
    void matchDisplayFormat();
    // The unscaled draws: clipping, mirroring and the blitter of the kind.
    void draw(int x, int y, RECT source, BlitKind kind, float alpha, BlendMode mode);
    // The blitters for the current formats of the image and the target; null when there are none.
    const BlitterSet* blitters();

    bool m_ownsLump = false;
    // The blitters chosen last and the formats they were chosen for.
    bool m_blittersChosen = false;
    const BlitterSet* m_blitters = nullptr;
    PixelFormat m_blitterSourceFormat = PixelFormatUnknown;
    PixelFormat m_blitterTargetFormat = PixelFormatUnknown;
};

// Memory for a new image lump: from the engine's fixed heap when it has one (the block stays
// locked), else from the general heap; null when none is left.
uint8_t* allocImageMemory(int size, CLump* owner, const char* tag);
// Gives back memory from allocImageMemory.
void freeImageMemory(uint8_t* data);
