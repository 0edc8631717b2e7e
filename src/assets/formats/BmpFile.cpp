// BMP files: uncompressed 8-bit and 5-5-5 16-bit pictures are read into an image; every image is
// written uncompressed. All values little-endian.
//
//   offset  size  BITMAPFILEHEADER
//   0       2     type "BM"
//   2       4     file size
//   6       4     reserved
//   10      4     offset of the pixel rows from the file's start
//
//   offset  size  info header (BITMAPINFOHEADER; V4 and V5 headers extend it)
//   14      4     header size (40, 108 or 124)
//   18      4     width (negative refused)
//   22      4     height: positive for bottom-up rows, negative for top-down
//   26      2     planes
//   28      2     bits per pixel
//   30      4     compression: 0 uncompressed (anything else refused)
//   34      4     image size
//   38      8     resolutions
//   46      4     colours used (0: all 256 for 8-bit pictures)
//   50      4     colours important
//   14+header size     colour table, 4 bytes (blue, green, red, reserved) per colour
//   pixel-data offset  rows, each padded to a multiple of 4 bytes
#include "assets/Image.h"

#include <climits>
#include <cstring>
#include <vector>

#include "assets/AssetErrors.h"
#include "assets/formats/StreamAccess.h"
#include "foundation/FileStream.h"
#include "foundation/LastError.h"

namespace {

constexpr uint32_t FileHeaderBytes = 14;
constexpr uint32_t InfoHeaderBytes = 40;
constexpr uint16_t BmpType = 0x4D42; // "BM"

uint16_t readU16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t readU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putU32(uint8_t* p, uint32_t v)
{
    putU16(p, v);
    putU16(p + 2, v >> 16);
}

bool readExactly(PFileStream* stream, void* buffer, uint32_t size)
{
    return size == 0 || stream->read(buffer, size) == size;
}

bool writeExactly(PFileStream* stream, const void* buffer, uint32_t size)
{
    return size == 0 || stream->write(buffer, size) == size;
}

} // namespace

bool CImage::openBMP(PFileStream* stream)
{
    if (!streamCanRead(stream)) {
        setLastErrorCode(MEDIAERR_OPEN_MODE);
        return false;
    }
    clear();
    uint8_t fileHeader[FileHeaderBytes];
    uint8_t info[InfoHeaderBytes];
    if (!readExactly(stream, fileHeader, sizeof fileHeader) || readU16(fileHeader) != BmpType)
        return false;
    if (!readExactly(stream, info, sizeof info))
        return false;
    const uint32_t pixelOffset = readU32(fileHeader + 10);
    const uint32_t headerSize = readU32(info);
    const int32_t width = int32_t(readU32(info + 4));
    const int32_t height = int32_t(readU32(info + 8));
    const uint16_t bitCount = readU16(info + 14);
    const uint32_t compression = readU32(info + 16);
    const uint32_t coloursUsed = readU32(info + 32);

    PixelFormat format;
    uint32_t key;
    if (bitCount == 8) {
        format = PixelFormatIndexed8;
        key = 0;
    } else if (bitCount == 16) {
        format = PixelFormatRgb555;
        key = defaultKeyColour(PixelFormatRgb555);
    } else {
        return false;
    }
    if (compression != 0 || headerSize < InfoHeaderBytes || width < 0 || height == INT_MIN)
        return false;
    const bool topDown = height < 0;
    const int32_t rows = topDown ? -height : height;
    // The rows must be in the file before any memory is taken for them.
    const int64_t stride = ((int64_t(bitCount) * width + 31) >> 3) & ~int64_t(3);
    const int64_t rowBytes = int64_t(width) * (bitCount / 8);
    if (rows > 0 && int64_t(pixelOffset) + stride * (rows - 1) + rowBytes > int64_t(stream->size()))
        return false;
    if (!create(width, rows, format, key))
        return false;

    if (format == PixelFormatIndexed8) {
        const uint32_t colours = coloursUsed == 0 || coloursUsed > 256 ? 256 : coloursUsed;
        uint8_t table[256 * 4];
        const int64_t tablePosition = int64_t(FileHeaderBytes) + headerSize;
        if (tablePosition > INT_MAX
            || int64_t(stream->seek(int(tablePosition), PFileStream::SeekBegin)) != tablePosition
            || !readExactly(stream, table, colours * 4)) {
            clear();
            return false;
        }
        for (uint32_t i = 0; i < colours; ++i)
            setPaletteEntry(int(i), table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 0);
    }

    if (pixelOffset > uint32_t(INT_MAX)) {
        clear();
        return false;
    }
    stream->seek(int(pixelOffset), PFileStream::SeekBegin);
    const int64_t padding = stride - buffer.pitch;
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t* row = pixels + int64_t(topDown ? i : rows - 1 - i) * buffer.pitch;
        if (!readExactly(stream, row, uint32_t(buffer.pitch))) {
            clear();
            return false;
        }
        if (padding > 0)
            stream->seek(int(padding), PFileStream::SeekCurrent);
    }
    if (format == PixelFormatRgb555 && pixels) {
        uint16_t* p = reinterpret_cast<uint16_t*>(pixels);
        const int64_t count = int64_t(width) * rows;
        for (int64_t i = 0; i < count; ++i)
            p[i] &= 0x7FFF;
    }
    matchDisplayFormat();
    return true;
}

bool CImage::saveBMP(PFileStream* stream)
{
    if (!streamCanWrite(stream)) {
        setLastErrorCode(MEDIAERR_OPEN_MODE);
        return false;
    }
    if (!pixels)
        return true;
    const bool indexed = buffer.format == PixelFormatIndexed8;
    const uint32_t offset = FileHeaderBytes + InfoHeaderBytes + (indexed ? 1024 : 0);
    const uint32_t stride = (uint32_t(buffer.pitch) + 3) & ~3u;
    const uint32_t fileSize = uint32_t(buffer.height) * stride + offset;

    uint8_t headers[FileHeaderBytes + InfoHeaderBytes] = {};
    putU16(headers, BmpType);
    putU32(headers + 2, fileSize);
    putU32(headers + 10, offset);
    uint8_t* info = headers + FileHeaderBytes;
    putU32(info, InfoHeaderBytes);
    putU32(info + 4, uint32_t(buffer.width));
    putU32(info + 8, uint32_t(buffer.height));
    putU16(info + 12, 1);
    putU16(info + 14, uint32_t(8 * bytesPerPixel(buffer.format)));
    bool written = writeExactly(stream, headers, sizeof headers);

    if (indexed) {
        uint8_t table[1024] = {};
        if (palette && palette->entries) {
            for (int i = 0; i < 256; ++i) {
                const uint8_t* entry = palette->entries + i * 4;
                table[i * 4] = entry[3];
                table[i * 4 + 1] = entry[2];
                table[i * 4 + 2] = entry[1];
            }
        }
        written = written && writeExactly(stream, table, sizeof table);
    }

    // A compression-0 16-bit BMP is 5-5-5 to every reader: 5-6-5 rows are narrowed on the way out.
    const bool narrow = buffer.format == PixelFormatRgb565;
    std::vector<uint8_t> row(stride, 0);
    for (int32_t y = buffer.height - 1; y >= 0 && written; --y) {
        const uint8_t* source = pixels + int64_t(y) * buffer.pitch;
        if (narrow) {
            for (int32_t x = 0; x < buffer.width; ++x) {
                const uint16_t p = uint16_t(source[x * 2] | source[x * 2 + 1] << 8);
                putU16(&row[size_t(x) * 2], uint32_t((p >> 11) << 10 | ((p >> 6) & 31) << 5 | (p & 31)));
            }
        } else {
            std::memcpy(row.data(), source, size_t(buffer.pitch));
        }
        written = writeExactly(stream, row.data(), stride);
    }
    return written;
}
