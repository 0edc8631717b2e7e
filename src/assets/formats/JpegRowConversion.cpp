// The JPEG decoder's row conversion to 16-bit pixels: direct, and dithered in its portable and its
// SSE2 form.
#include "assets/formats/JpegRowConversion.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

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
    static constexpr ChannelLanes Placing = Rgb555 ? (ChannelLanes(1) << 42 | ChannelLanes(1) << 21 | 1)
                                                   : (ChannelLanes(1) << 43 | ChannelLanes(1) << 22 | 1);
    static uint16_t pack(ChannelLanes kept, ChannelLanes placing = Placing)
    {
        return uint16_t(kept * placing >> 35);
    }
};

ChannelLanes readSample(const uint8_t* rgb)
{
    return channelLanes(rgb[0], rgb[1], rgb[2]);
}

} // namespace

template <bool Rgb555>
void Ditherer::convertRowPortable(const uint8_t* source, uint16_t* out, uint32_t row) const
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

#ifdef __SSE2__
// The lanes of a pixel in the low half of a register, lanes 0-2 as in ChannelLanes; the high half
// and lane 3 may hold anything until masked by Kept and Dropped, which clear them, so the error
// words written keep lane 3 at 0. The error goes to both halves, so that one multiplication makes
// thrice it (for the word behind the pixel) and five times it (under the pixel); the pending
// errors travel as one register, its low half for the next error word written and its high half
// for the one after.
template <bool Rgb555>
void Ditherer::convertRowSse2(const uint8_t* source, uint16_t* out, uint32_t row) const
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(255);
    const __m128i dropped = _mm_set_epi64x(0, int64_t(PixelLanes<Rgb555>::Dropped));
    const __m128i behindUnder = _mm_set_epi64x(int64_t(channelLanes(5, 5, 5)), int64_t(channelLanes(3, 3, 3)));
    const __m128i ahead = _mm_set1_epi16(7);
    const bool forward = row % 2 == 0;
    const ChannelLanes* incoming = forward ? rowA : rowB;
    ChannelLanes* outgoing = forward ? rowB : rowA;
    const int64_t d = forward ? 1 : -1;
    const int64_t end = forward ? int64_t(width) + 1 : 0;
    // Hidden from the compiler, which would otherwise place by shifts and adds (five instructions
    // a pixel where the multiplication takes one).
    ChannelLanes placing = PixelLanes<Rgb555>::Placing;
    __asm__("" : "+r"(placing));
    __m128i carry = zero, pending = zero;
    int64_t p = forward ? 1 : int64_t(width);
    for (; p != end; p += d) {
        // Four bytes: the fourth lands in lane 3.
        int32_t rgbx;
        std::memcpy(&rgbx, source + (p - 1) * 3, sizeof rgbx);
        const __m128i sample = _mm_unpacklo_epi8(_mm_cvtsi32_si128(rgbx), zero);
        const __m128i received = _mm_srli_epi16(
            _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(incoming + p)), carry), 4);
        const __m128i clamped = _mm_min_epi16(_mm_add_epi16(sample, received), top);
        const ChannelLanes kept = ChannelLanes(_mm_cvtsi128_si64(clamped)) & PixelLanes<Rgb555>::Kept;
        out[p - 1] = PixelLanes<Rgb555>::pack(kept, placing);
        const __m128i error = _mm_and_si128(clamped, dropped);
        const __m128i errorTwice = _mm_unpacklo_epi64(error, error);
        const __m128i spread = _mm_add_epi16(pending, _mm_mullo_epi16(errorTwice, behindUnder));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outgoing + p - d), spread);
        pending = _mm_unpackhi_epi64(spread, errorTwice);
        carry = _mm_mullo_epi16(errorTwice, ahead);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(outgoing + p - d), pending);
}
#endif

template <bool Rgb555>
void convertRowDirect(const uint8_t* source, uint16_t* out, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i)
        out[i] = PixelLanes<Rgb555>::pack(readSample(source + size_t(i) * 3) & PixelLanes<Rgb555>::Kept);
}

template void Ditherer::convertRowPortable<true>(const uint8_t*, uint16_t*, uint32_t) const;
template void Ditherer::convertRowPortable<false>(const uint8_t*, uint16_t*, uint32_t) const;
#ifdef __SSE2__
template void Ditherer::convertRowSse2<true>(const uint8_t*, uint16_t*, uint32_t) const;
template void Ditherer::convertRowSse2<false>(const uint8_t*, uint16_t*, uint32_t) const;
#endif
template void convertRowDirect<true>(const uint8_t*, uint16_t*, uint32_t);
template void convertRowDirect<false>(const uint8_t*, uint16_t*, uint32_t);
