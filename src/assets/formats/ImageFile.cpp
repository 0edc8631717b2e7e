// IMAGE files: reading one whole into a new lump, and writing an image as the chunk tree
//
//   'IMAG' container   size (file length - 12) | 0x80000000
//     'HEAD'           24   ImageHeader
//     'CLUT'           1024 palette entries [flags, red, green, blue], images with a palette only
//     'DATA'           width × height × bytes per pixel: the pixels
//
// behind the magic (ImageChunkCursor.h draws the chunk layout).
#include "assets/Image.h"

#include "assets/AssetErrors.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/ChunkWriter.h"
#include "assets/formats/StreamAccess.h"
#include "foundation/FileStream.h"
#include "foundation/LastError.h"

namespace {

// An IMAGE file holds at most the largest image and its palette and chunk headers.
constexpr int64_t MaxImageFileBytes = ImageMaxPixelBytes + 4096;

} // namespace

bool CImage::openIMAGE(PFileStream* stream)
{
    if (!streamCanRead(stream)) {
        setLastErrorCode(MEDIAERR_OPEN_MODE);
        return false;
    }
    clear();
    const int64_t size = stream->size();
    if (size <= 0 || size > MaxImageFileBytes)
        return false;
    CLump* record = new CLump;
    record->kind = uint32_t(mapLumpKind(LUMP_IMAGE, true));
    record->size = uint32_t(size);
    record->data = allocImageMemory(int(size), record, "image lump");
    if (!record->data) {
        delete record;
        return false;
    }
    stream->rewind();
    if (stream->read(record->data, record->size) != record->size) {
        freeImageMemory(record->data);
        delete record;
        return false;
    }
    if (!adoptOwnLump(record))
        return false;
    matchDisplayFormat();
    return true;
}

bool CImage::saveIMAGE(PFileStream* stream)
{
    if (!lump)
        return false;
    if (!pixels)
        return true;
    if (lump->readOnly) {
        // A lump shared from an asset source goes out as it is, in whichever form it holds.
        return streamCanWrite(stream) && stream->write(lump->data, lump->size) == lump->size;
    }
    CChunkWriter writer;
    if (!writer.open(stream, ImageTagImage, true))
        return false;
    const uint32_t pixelBytes = uint32_t(int64_t(buffer.pitch) * buffer.height);
    bool written = writer.writeChunk(ImageTagHead, sizeof(ImageHeader), header);
    if (written && palette && palette->entries)
        written = writer.writeChunk(ImageTagPalette, palette->count * 4, palette->entries);
    written = written && writer.writeChunk(ImageTagData, pixelBytes, pixels);
    written = writer.endChunk() && written;
    writer.destroy();
    return written;
}
