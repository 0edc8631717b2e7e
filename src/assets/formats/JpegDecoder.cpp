// The JPEG decoder: memory source, error exit and the row conversion to 16-bit pixels.
#include "assets/formats/JpegDecoder.h"

#include <algorithm>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "assets/Image.h"
#include "assets/formats/JpegErrors.h"

namespace {

struct MemorySource {
    jpeg_source_mgr manager;
    const JOCTET* data;
    size_t size;
    bool handedOver;
};

// JPEG pixels the decoder accepts: whole-picture buffers of progressive files grow with the
// pixel count, so the limit is tighter than the image limit.
constexpr int64_t MaxJpegPixels = int64_t(1) << 24;
// A progressive picture may hold any number of scans, each one a pass over the whole picture;
// more than this many is refused as damaged.
constexpr int MaxJpegScans = 1000;

struct Decoder {
    bool busy = false;
    jpeg_decompress_struct decompressor = {};
    jpeg_progress_mgr progress = {};
};
Decoder decoder;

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
    if (!source->handedOver && source->size > 0) {
        source->handedOver = true;
        source->manager.next_input_byte = source->data;
        source->manager.bytes_in_buffer = source->size;
        return TRUE;
    }
    source->handedOver = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->manager.next_input_byte = endOfImage;
    source->manager.bytes_in_buffer = sizeof endOfImage;
    return TRUE;
}

// Skips n bytes; a skip past the end uses the data up, so that the next read ends the picture.
void jpegSkipInput(j_decompress_ptr cinfo, long n)
{
    if (n < 1)
        return;
    jpeg_source_mgr* manager = cinfo->src;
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
    auto* source = static_cast<MemorySource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    source->manager.init_source = initSource;
    source->manager.fill_input_buffer = jpegFillInput;
    source->manager.skip_input_data = jpegSkipInput;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = termSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->data = data;
    source->size = size;
    source->handedOver = false;
    cinfo->src = &source->manager;
}

void abandonDecode()
{
    jpeg_destroy_decompress(&decoder.decompressor);
    decoder.busy = false;
}

// A pixel's three channels side by side in one word, 16 bits a channel: red in bits 0-15, green
// in 16-31, blue in 32-47, bits 48-63 always 0. Sums over a word add every channel at once as long
// as no channel reaches bit 16; the ditherer's values stay below 2^9 (see below).
using ChannelLanes = uint64_t;

constexpr ChannelLanes channelLanes(unsigned red, unsigned green, unsigned blue)
{
    return ChannelLanes(red) | ChannelLanes(green) << 16 | ChannelLanes(blue) << 32;
}

// The bits each channel keeps in a pixel of the format, the bits it drops, and the packing of
// kept channels (their dropped bits 0) into the 16-bit pixel.
template <bool Rgb555>
struct PixelLanes {
    static constexpr ChannelLanes Kept = channelLanes(0xF8, Rgb555 ? 0xF8 : 0xFC, 0xF8);
    static constexpr ChannelLanes Dropped = channelLanes(7, Rgb555 ? 7 : 3, 7);

    // One multiplication places all three channels: red shifted by 43 (5-5-5: 42), green by 22
    // (21) and blue by 0 make the pixel, red << 8 | green << 3 | blue >> 3 (5-5-5: red << 7 |
    // green << 2 | blue >> 3), in bits 35-50. The other products lie below bit 30 (together
    // too small to carry into bit 35) or above bit 50.
    static uint16_t pack(ChannelLanes kept)
    {
        constexpr ChannelLanes Placing = Rgb555 ? (ChannelLanes(1) << 42 | ChannelLanes(1) << 21 | 1)
                                                : (ChannelLanes(1) << 43 | ChannelLanes(1) << 22 | 1);
        return uint16_t(kept * Placing >> 35);
    }
};

ChannelLanes readSample(const JSAMPLE* rgb)
{
    return channelLanes(rgb[0], rgb[1], rgb[2]);
}

// Floyd–Steinberg in serpentine order: even rows left to right reading errors from one row and
// writing the other, odd rows right to left with the roles swapped. Position p of an error row
// holds pixel p - 1; positions 0 and width + 1 are margins.
//
// The channels travel together as lanes. A pixel's error is its value's dropped bits, 0 to 7; a
// pixel receives at most 7e from the pixel before it and 3e + 5e + e from the row above, so
// 112, and its value (sample plus received / 16) stays below 2^9: no lane carries into the next,
// and the received sum, never negative, truncates toward zero by a shift.
struct Ditherer {
    ChannelLanes* rowA;
    ChannelLanes* rowB;
    uint32_t width;

    template <bool Rgb555>
    void convertRow(const JSAMPLE* source, uint16_t* out, uint32_t row) const
    {
        constexpr ChannelLanes LowBytes = channelLanes(0xFF, 0xFF, 0xFF);
        constexpr ChannelLanes Ninth = channelLanes(0x100, 0x100, 0x100);
        const bool forward = row % 2 == 0;
        const ChannelLanes* incoming = forward ? rowA : rowB;
        ChannelLanes* outgoing = forward ? rowB : rowA;
        const int64_t d = forward ? 1 : -1;
        ChannelLanes carry = 0, pending1 = 0, pending2 = 0;
        int64_t p = forward ? 1 : int64_t(width);
        for (uint32_t n = 0; n < width; ++n, p += d) {
            const ChannelLanes value = readSample(source + (p - 1) * 3) + (((incoming[p] + carry) >> 4) & LowBytes);
            // A lane over 255 has its ninth bit set; filling its low byte makes it 255 once masked.
            const ChannelLanes over = value & Ninth;
            const ChannelLanes clamped = value | (over - (over >> 8));
            const ChannelLanes error = clamped & PixelLanes<Rgb555>::Dropped;
            out[p - 1] = PixelLanes<Rgb555>::pack(clamped & PixelLanes<Rgb555>::Kept);
            outgoing[p - d] = pending1 + 3 * error;
            pending1 = pending2 + 5 * error;
            pending2 = error;
            carry = 7 * error;
        }
        outgoing[p - d] = pending1;
    }
};

template <bool Rgb555>
void convertRowDirect(const JSAMPLE* source, uint16_t* out, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i)
        out[i] = PixelLanes<Rgb555>::pack(readSample(source + size_t(i) * 3) & PixelLanes<Rgb555>::Kept);
}

} // namespace

bool jpegDecoderBusy()
{
    return decoder.busy;
}

bool jpegBeginDecode(const uint8_t* data, uint32_t size, uint32_t* width, uint32_t* height)
{
    if (decoder.busy || !data)
        return false;
    decoder.busy = true;
    j_decompress_ptr d = &decoder.decompressor;
    d->err = jpegErrorManager();
    if (!jpegGuard([&] { jpeg_create_decompress(d); })) {
        decoder.busy = false;
        return false;
    }
    int header = 0;
    if (!jpegGuard([&] {
            jpegMemorySource(d, data, size);
            header = jpeg_read_header(d, TRUE);
        })
        || header != JPEG_HEADER_OK || d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK
        || d->image_width > ImageMaxSide || d->image_height > ImageMaxSide
        || int64_t(d->image_width) * d->image_height > MaxJpegPixels) {
        abandonDecode();
        return false;
    }
    d->out_color_space = JCS_RGB;
    decoder.progress.progress_monitor = limitScans;
    d->progress = &decoder.progress;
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
        scanline = (*d->mem->alloc_sarray)(common, JPOOL_IMAGE, width * 3, 1);
        if (mode == 0) {
            const size_t bytes = (size_t(width) + 2) * sizeof(ChannelLanes);
            ditherer.rowA = static_cast<ChannelLanes*>((*d->mem->alloc_large)(common, JPOOL_IMAGE, bytes));
            ditherer.rowB = static_cast<ChannelLanes*>((*d->mem->alloc_large)(common, JPOOL_IMAGE, bytes));
            std::fill_n(ditherer.rowA, size_t(width) + 2, 0);
            std::fill_n(ditherer.rowB, size_t(width) + 2, 0);
        }
    });
    if (!ready)
        return false;
    while (d->output_scanline < d->output_height) {
        const uint32_t row = d->output_scanline;
        JDIMENSION read = 0;
        if (!jpegGuard([&] { read = jpeg_read_scanlines(d, scanline, 1); }))
            return false;
        if (read != 1)
            return false;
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
    if (d->output_scanline >= d->output_height)
        jpegGuard([&] { jpeg_finish_decompress(d); });
    abandonDecode();
}
