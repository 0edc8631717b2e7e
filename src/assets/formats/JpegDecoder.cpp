// The JPEG decoder: memory source, error exit and the scanline loop into 16-bit pixels.
#include "assets/formats/JpegDecoder.h"

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "assets/Image.h"
#include "assets/formats/JpegErrors.h"
#include "assets/formats/JpegRowConversion.h"

namespace {

// The library's manager is the first member, so the pointer the library holds in cinfo->src can be
// cast back to the whole source.
struct MemorySource {
    jpeg_source_mgr manager;
    const JOCTET* data;
    size_t size;
    // Set after the first fill; from then on every refill supplies only the end-of-image marker.
    bool handedOver;
};

// JPEG pixels the decoder accepts: whole-picture buffers of progressive files grow with the
// pixel count, so the limit is tighter than the image limit.
constexpr int64_t MaxJpegPixels = int64_t(1) << 24;
// A progressive picture may hold any number of scans, each one a pass over the whole picture;
// more than this many is refused as damaged.
constexpr int MaxJpegScans = 1000;

// The single decompressor and its progress monitor, reused by every decode; busy is true from
// jpegBeginDecode until abandonDecode.
struct Decoder {
    bool busy = false;
    jpeg_decompress_struct decompressor = {};
    jpeg_progress_mgr progress = {};
};
Decoder decoder;

// The library calls the progress monitor during decompression; ERREXIT goes through the error
// exit, so the failing call's jpegGuard returns false.
void limitScans(j_common_ptr cinfo)
{
    const j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->input_scan_number > MaxJpegScans)
        ERREXIT(cinfo, JERR_NOTIMPL);
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

// The first call hands the decoder the whole picture; a decoder that asks again has run off the
// end of truncated data and gets an end-of-image marker, which ends the picture.
boolean jpegFillInput(j_decompress_ptr cinfo)
{
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
    // With no data at all, the first call already takes the end-of-image path below.
    if (!source->handedOver && source->size > 0) {
        source->handedOver = true;
        source->manager.next_input_byte = source->data;
        source->manager.bytes_in_buffer = source->size;
        return TRUE;
    }
    source->handedOver = true;
    // The warning goes through the error manager's message output to the log; decoding continues.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->manager.next_input_byte = endOfImage;
    source->manager.bytes_in_buffer = sizeof endOfImage;
    return TRUE;
}

// Skips n bytes; a skip past the end uses the data up, so that the next read ends the picture.
void jpegSkipInput(j_decompress_ptr cinfo, long n)
{
    // Zero and negative skip lengths are ignored.
    if (n < 1)
        return;
    jpeg_source_mgr* manager = cinfo->src;
    // Skipping past the end empties the buffer, so the next read calls jpegFillInput, which then
    // supplies end-of-image.
    if (size_t(n) > manager->bytes_in_buffer) {
        manager->next_input_byte += manager->bytes_in_buffer;
        manager->bytes_in_buffer = 0;
        return;
    }
    manager->next_input_byte += n;
    manager->bytes_in_buffer -= size_t(n);
}

void jpegMemorySource(j_decompress_ptr cinfo, const uint8_t* data, uint32_t size)
{
    // The source is allocated in the permanent pool, so jpeg_destroy_decompress in abandonDecode
    // frees it.
    auto* source = static_cast<MemorySource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    source->manager.init_source = initSource;
    source->manager.fill_input_buffer = jpegFillInput;
    source->manager.skip_input_data = jpegSkipInput;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = termSource;
    // An empty buffer makes the library's first read call jpegFillInput.
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->data = data;
    source->size = size;
    source->handedOver = false;
    cinfo->src = &source->manager;
}

// Frees all the library's memory for the picture and makes the decoder available to
// jpegBeginDecode again.
void abandonDecode()
{
    jpeg_destroy_decompress(&decoder.decompressor);
    decoder.busy = false;
}

} // namespace

bool jpegDecoderBusy()
{
    return decoder.busy;
}

bool jpegBeginDecode(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height)
{
    // A second begin while busy would reuse the shared decompressor in the middle of a decode.
    if (decoder.busy || !data)
        return false;
    decoder.busy = true;
    j_decompress_ptr d = &decoder.decompressor;
    // The error manager must be in place before jpeg_create_decompress, which reports through it.
    d->err = jpegErrorManager();
    if (!jpegGuard([&] { jpeg_create_decompress(d); })) {
        decoder.busy = false;
        return false;
    }
    int header = 0;
    if (!jpegGuard([&] {
            jpegMemorySource(d, data, size);
            // TRUE makes the library treat a tables-only stream as an error rather than returning
            // without a picture.
            header = jpeg_read_header(d, TRUE);
        })
        || header != JPEG_HEADER_OK || d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK
        || d->image_width > ImageMaxSide || d->image_height > ImageMaxSide
        || int64_t(d->image_width) * d->image_height > MaxJpegPixels) {
        // Every refusal after creation destroys the decompressor. The pixel check passes 4096 ×
        // 4096 = 2^24 and refuses 4097 × 4096.
        abandonDecode();
        return false;
    }
    d->out_color_space = JCS_RGB;
    // Installed before jpeg_start_decompress, so the scan limit applies to every decompression
    // call that follows.
    decoder.progress.progress_monitor = limitScans;
    d->progress = &decoder.progress;
    // The row converters read three samples per pixel, so any other component count is refused.
    if (!jpegGuard([&] { jpeg_start_decompress(d); }) || d->output_components != 3) {
        abandonDecode();
        return false;
    }
    *width = d->output_width;
    *height = d->output_height;
    return true;
}

bool jpegDecodeInto(PixelBuffer* target, int mode)
{
    if (!decoder.busy)
        return false;
    j_decompress_ptr d = &decoder.decompressor;
    const uint32_t width = d->output_width;
    const bool rgb555 = target->format == PixelFormatRgb555;
    JSAMPARRAY scanline = nullptr;
    Ditherer ditherer{nullptr, nullptr, width};
    const bool ready = jpegGuard([&] {
        j_common_ptr common = reinterpret_cast<j_common_ptr>(d);
        // One scanline in the image pool, with padding because the vector ditherer reads four
        // bytes for the last pixel: a width of 10 needs 31 bytes.
        scanline = (*d->mem->alloc_sarray)(common, JPOOL_IMAGE, width * 3 + DitherSourcePadding, 1);
        // This gives the padding byte a defined value.
        std::fill_n(scanline[0] + size_t(width) * 3, DitherSourcePadding, 0);
        if (mode == 0) {
            // Width + 2 error words of 8 bytes each, for the two margins; a width of 640 takes 642
            // words, or 5136 bytes.
            const size_t bytes = (size_t(width) + 2) * sizeof(ChannelLanes);
            ditherer.rowA = static_cast<ChannelLanes*>((*d->mem->alloc_large)(common, JPOOL_IMAGE, bytes));
            ditherer.rowB = static_cast<ChannelLanes*>((*d->mem->alloc_large)(common, JPOOL_IMAGE, bytes));
            // Zeroed, so row 0 receives no error from above.
            std::fill_n(ditherer.rowA, size_t(width) + 2, 0);
            std::fill_n(ditherer.rowB, size_t(width) + 2, 0);
        }
    });
    if (!ready)
        return false;
    while (d->output_scanline < d->output_height) {
        // The row is taken before the read, which advances output_scanline.
        const uint32_t row = d->output_scanline;
        JDIMENSION read = 0;
        if (!jpegGuard([&] { read = jpeg_read_scanlines(d, scanline, 1); }))
            return false;
        // The memory source never suspends, so a read of zero lines means failure; without this
        // check the loop would never advance.
        if (read != 1)
            return false;
        // The pitch is in bytes; the 64-bit product keeps a large row offset from overflowing.
        uint16_t* out = reinterpret_cast<uint16_t*>(target->pixels + int64_t(row) * target->pitch);
        if (mode == 0 && rgb555)
            ditherer.convertRow<true>(scanline[0], out, row);
        else if (mode == 0)
            ditherer.convertRow<false>(scanline[0], out, row);
        else if (rgb555)
            convertRowDirect<true>(scanline[0], out, width);
        else
            convertRowDirect<false>(scanline[0], out, width);
    }
    return true;
}

void jpegEndDecode()
{
    if (!decoder.busy)
        return;
    j_decompress_ptr d = &decoder.decompressor;
    // jpeg_finish_decompress raises an error when rows are left unread, so it runs only after a
    // complete decode.
    if (d->output_scanline >= d->output_height)
        jpegGuard([&] { jpeg_finish_decompress(d); });
    // The decompressor is destroyed in both cases, which leaves the decoder idle.
    abandonDecode();
}
