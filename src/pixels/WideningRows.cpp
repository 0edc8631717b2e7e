// Widening 16-bit rows to the 32-bit store through channel tables read from SDL.
#include "pixels/SdlRowConversion.h"
#include "pixels/WideningRows.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The bit position of each channel's byte in a widened pixel, in red, green, blue order: red in
// bits 16-23, green in 8-15, blue in 0-7. prepare refuses a target format that moves a channel
// anywhere else.
constexpr int kTargetShift[3] = {16, 8, 0};

#if defined(__x86_64__)
// The table bytes of sixteen channel values (below 64, one a 16-bit lane), in the low byte of
// each lane: 16-entry shuffles chosen by the value's bits 4 and 5 (bit 5 only for six-bit
// channels; five-bit ones never set it).
__attribute__((target("avx2"))) inline __m256i lookChannel(const __m256i tables[4], __m256i values, bool sixBits)
{
    const __m256i bit4 = _mm256_slli_epi16(values, 3); // bit 4 to bit 7 of the low byte
    // _mm256_shuffle_epi8 indexes by the low four bits of each byte, so each of the four tables
    // covers sixteen entries; the blend takes tables[1] where bit 4 is set.
    __m256i looked = _mm256_blendv_epi8(_mm256_shuffle_epi8(tables[0], values),
        _mm256_shuffle_epi8(tables[1], values), bit4);
    if (sixBits) {
        const __m256i bit5 = _mm256_slli_epi16(values, 2);
        const __m256i high = _mm256_blendv_epi8(_mm256_shuffle_epi8(tables[2], values),
            _mm256_shuffle_epi8(tables[3], values), bit4);
        // Example: value 37 has bit 5 set, bit 4 clear and low bits 5, so it ends up as byte 5 of
        // tables[2], which is entry 32 + 5 of the channel table.
        looked = _mm256_blendv_epi8(looked, high, bit5);
    }
    // A value below 64 has a zero high byte, so the shuffles fill each lane's high byte from a
    // table's byte 0; the mask clears it and leaves only the looked-up byte.
    return _mm256_and_si256(looked, _mm256_set1_epi16(0xFF));
}

// The rows' common arguments, as the converter holds them.
struct Channels {
    // One 64-entry lookup table per channel, in red, green, blue order; prepare fills entries 0 to
    // the channel's mask.
    const uint8_t (*table)[64];
    const uint8_t* shift;
    // The channel masks after shifting; prepare keeps each at most 63, which every lookup relies
    // on.
    const uint16_t* mask;
    // The bits of every widened pixel that lie outside the three channel bytes.
    uint32_t fixed;
};

// Converts whole 16-pixel blocks starting at from and returns the first index left unconverted, at
// most 15 pixels before width; the caller converts the rest. Example: from 0 and width 40 converts
// pixels 0-31 and returns 32.
__attribute__((target("avx2"))) uint32_t widenAvx2(uint32_t* dst, const uint16_t* src, uint32_t from,
    uint32_t width, const Channels& channels, const WidenedCopy* copy)
{
    // Each channel's 64 entries become four 16-byte tables, each copied into both 128-bit halves,
    // because the byte shuffle indexes only within a half.
    __m256i tables[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            tables[c][k] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(channels.table[c] + 16 * k)));
    const __m256i redMask = _mm256_set1_epi16(short(channels.mask[0]));
    const __m256i greenMask = _mm256_set1_epi16(short(channels.mask[1]));
    const __m256i blueMask = _mm256_set1_epi16(short(channels.mask[2]));
    const __m128i redShift = _mm_cvtsi32_si128(channels.shift[0]);
    const __m128i greenShift = _mm_cvtsi32_si128(channels.shift[1]);
    const __m128i blueShift = _mm_cvtsi32_si128(channels.shift[2]);
    const __m256i fixedLow = _mm256_set1_epi16(short(channels.fixed & 0xFFFF));
    const __m256i fixedHigh = _mm256_set1_epi16(short(channels.fixed >> 16));
    const __m256i keep = _mm256_set1_epi32(int(copy ? copy->keep : 0));
    const __m256i copyFixed = _mm256_set1_epi32(int(copy ? copy->fixed : 0));
    // A channel whose mask is above 31 has six bits and needs the second pair of tables; five-bit
    // channels skip those shuffles.
    const bool redSixBits = channels.mask[0] > 31, greenSixBits = channels.mask[1] > 31,
               blueSixBits = channels.mask[2] > 31;
    uint32_t i = from;
    for (; i + 16 <= width; i += 16) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i red
            = lookChannel(tables[0], _mm256_and_si256(_mm256_srl_epi16(pixels, redShift), redMask), redSixBits);
        const __m256i green = lookChannel(
            tables[1], _mm256_and_si256(_mm256_srl_epi16(pixels, greenShift), greenMask), greenSixBits);
        const __m256i blue
            = lookChannel(tables[2], _mm256_and_si256(_mm256_srl_epi16(pixels, blueShift), blueMask), blueSixBits);
        // Each pixel is built as two 16-bit words: the low word holds blue in its low byte and
        // green in its high byte, the high word holds red and the fixed bits; interleaving the
        // words rebuilds the 32-bit pixel.
        const __m256i lowWords = _mm256_or_si256(fixedLow, _mm256_or_si256(blue, _mm256_slli_epi16(green, 8)));
        const __m256i highWords = _mm256_or_si256(fixedHigh, red);
        // In-lane interleaves give pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i first = _mm256_unpacklo_epi16(lowWords, highWords);
        const __m256i second = _mm256_unpackhi_epi16(lowWords, highWords);
        // The low halves of both interleaves give pixels 0-7, the high halves give pixels 8-15.
        const __m256i low = _mm256_permute2x128_si256(first, second, 0x20);
        const __m256i high = _mm256_permute2x128_si256(first, second, 0x31);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), high);
        // The copy gets the same pixels with only the keep bits kept and the copy's fixed bits
        // set, as in the scalar loop.
        if (copy) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy->pixels + i),
                _mm256_or_si256(_mm256_and_si256(low, keep), copyFixed));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy->pixels + i + 8),
                _mm256_or_si256(_mm256_and_si256(high, keep), copyFixed));
        }
    }
    return i;
}

// The table bytes of thirty-two channel values (below 64, one a 16-bit lane) in the low byte of
// each lane, the high byte cleared: one byte permute.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i lookChannel(__m512i table, __m512i values)
{
    // The byte permute indexes by the low six bits of each byte, so one 64-byte register holds a
    // channel's whole table for five- and six-bit channels alike; the mask keeps the even bytes,
    // the low byte of each lane, and zeroes the high bytes.
    return _mm512_maskz_permutexvar_epi8(0x5555555555555555ull, values, table);
}

// Thirty-two pixels at a time, to the end of the row.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) uint32_t widenAvx512(uint32_t* dst, const uint16_t* src,
    uint32_t from, uint32_t width, const Channels& channels, const WidenedCopy* copy)
{
    // Unaligned loads of each channel's whole 64-entry table.
    __m512i tables[3];
    for (int c = 0; c < 3; ++c)
        tables[c] = _mm512_loadu_si512(channels.table[c]);
    __m512i masks[3];
    __m128i shifts[3];
    for (int c = 0; c < 3; ++c) {
        masks[c] = _mm512_set1_epi16(short(channels.mask[c]));
        shifts[c] = _mm_cvtsi32_si128(channels.shift[c]);
    }
    const __m512i fixedLow = _mm512_set1_epi16(short(channels.fixed & 0xFFFF));
    const __m512i fixedHigh = _mm512_set1_epi16(short(channels.fixed >> 16));
    const __m512i keep = _mm512_set1_epi32(int(copy ? copy->keep : 0));
    const __m512i copyFixed = _mm512_set1_epi32(int(copy ? copy->fixed : 0));
    // The interleaves give pixels 0-3, 8-11, 16-19, 24-27 and 4-7, 12-15, 20-23, 28-31: these
    // quadword orders put them back in row order.
    const __m512i firstHalf = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i secondHalf = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    // Whole blocks, then the last few pixels under masks (nothing is read or written past the row).
    for (uint32_t i = from; i < width; i += 32) {
        // Example: width 40 from 0 runs one full block, then count 8 gives read 0xFF, firstWritten
        // 0xFF and secondWritten 0, so only pixels 32-39 are loaded and stored.
        const uint32_t count = std::min(width - i, 32u);
        // The full mask is written out because shifting a 32-bit one by 32 is undefined.
        const __mmask32 read = count == 32 ? ~__mmask32(0) : (__mmask32(1) << count) - 1;
        const __mmask16 firstWritten = __mmask16(read), secondWritten = __mmask16(read >> 16);
        // Masked-off lanes load as zero; they are looked up but never stored.
        const __m512i pixels = _mm512_maskz_loadu_epi16(read, src + i);
        const __m512i red = lookChannel(tables[0], _mm512_and_si512(_mm512_srl_epi16(pixels, shifts[0]), masks[0]));
        const __m512i green = lookChannel(tables[1], _mm512_and_si512(_mm512_srl_epi16(pixels, shifts[1]), masks[1]));
        const __m512i blue = lookChannel(tables[2], _mm512_and_si512(_mm512_srl_epi16(pixels, shifts[2]), masks[2]));
        const __m512i lowWords = _mm512_or_si512(fixedLow, _mm512_or_si512(blue, _mm512_slli_epi16(green, 8)));
        const __m512i highWords = _mm512_or_si512(fixedHigh, red);
        const __m512i first = _mm512_unpacklo_epi16(lowWords, highWords);
        const __m512i second = _mm512_unpackhi_epi16(lowWords, highWords);
        // firstHalf takes first's quadwords 0-1, then second's 0-1, then first's 2-3, then
        // second's 2-3: pixels 0-3, 4-7, 8-11 and 12-15.
        const __m512i low = _mm512_permutex2var_epi64(first, firstHalf, second);
        const __m512i high = _mm512_permutex2var_epi64(first, secondHalf, second);
        _mm512_mask_storeu_epi32(dst + i, firstWritten, low);
        _mm512_mask_storeu_epi32(dst + i + 16, secondWritten, high);
        if (copy) {
            _mm512_mask_storeu_epi32(
                copy->pixels + i, firstWritten, _mm512_or_si512(_mm512_and_si512(low, keep), copyFixed));
            _mm512_mask_storeu_epi32(
                copy->pixels + i + 16, secondWritten, _mm512_or_si512(_mm512_and_si512(high, keep), copyFixed));
        }
    }
    // The masked tail means every pixel is converted, so the AVX2 pass and the scalar loop that
    // follow in widenOn find nothing left.
    return width;
}
#endif

} // namespace

// Reads the widening tables from SDL itself: it converts a probe row of pixel 0 followed by every
// value of each channel alone, then records the target byte each value produces. Example: for
// 5-6-5 the masks give shifts 11, 5, 0 and masks 31, 63, 31, so the row holds 1 + 32 + 64 + 32 =
// 129 pixels.
bool WideningRows::prepare(uint32_t sourceFormat, uint32_t targetFormat)
{
    // Cleared first so that every failing return below leaves it at 0; it is set again only after
    // all the tables are filled.
    m_sourceFormat = 0;
    SDL_PixelFormat* source = SDL_AllocFormat(sourceFormat);
    if (!source)
        return false;
    const uint32_t masks[3] = {source->Rmask, source->Gmask, source->Bmask};
    // Only 16-bit direct-colour sources qualify; an indexed format's pixels are palette indices,
    // not channel bits.
    const bool sixteenBit = source->BytesPerPixel == 2 && !SDL_ISPIXELFORMAT_INDEXED(sourceFormat);
    SDL_FreeFormat(source);
    if (!sixteenBit)
        return false;
    // Pixel 0, then every value of each channel alone.
    std::vector<uint16_t> pixels{0};
    for (int c = 0; c < 3; ++c) {
        // __builtin_ctz is undefined for zero, hence the guard; a zero mask is then refused below.
        m_shift[c] = uint8_t(masks[c] ? __builtin_ctz(masks[c]) : 0);
        m_mask[c] = uint16_t(masks[c] >> m_shift[c]);
        // Masks above 63 are refused because the tables and the vector lookups take only channel
        // values below 64.
        if (m_mask[c] == 0 || m_mask[c] > 63)
            return false;
        for (uint32_t value = 0; value <= m_mask[c]; ++value)
            pixels.push_back(uint16_t(value << m_shift[c]));
    }
    std::vector<uint32_t> colours;
    if (!convertRowWithSdl(pixels.data(), int(pixels.size()), 16, sourceFormat, targetFormat, colours))
        return false;
    uint32_t channelBytes = 0;
    for (int shift : kTargetShift)
        channelBytes |= 0xFFu << shift;
    // Pixel 0's bits outside bytes 0-23 become the constant part of every widened pixel.
    m_fixed = colours[0] & ~channelBytes;
    size_t at = 1;
    for (int c = 0; c < 3; ++c) {
        const uint32_t own = 0xFFu << kTargetShift[c];
        for (uint32_t value = 0; value <= m_mask[c]; ++value, ++at) {
            // A channel may move only its own byte; every other byte keeps pixel 0's value.
            if ((colours[at] & ~own) != (colours[0] & ~own))
                return false;
            // Only the channel's own byte is kept, shifted down, as the table entry for this
            // value.
            m_table[c][value] = uint8_t(colours[at] >> kTargetShift[c]);
        }
    }
    m_sourceFormat = sourceFormat;
    return true;
}

void WideningRows::widenOn(VectorPath path, uint32_t* dst, const uint16_t* src, uint32_t width,
    const WidenedCopy* copy) const
{
    uint32_t i = 0;
#if defined(__x86_64__)
    const Channels channels{m_table, m_shift, m_mask, m_fixed};
    // i carries the progress from pass to pass: the AVX-512 pass ends at width, the AVX2 pass
    // resumes at i in 16-pixel blocks, and the scalar loop finishes what remains; the paths are
    // tested from the widest down by the enum's order.
    if (path >= VectorPath::Avx512)
        i = widenAvx512(dst, src, i, width, channels, copy);
    if (path >= VectorPath::Avx2)
        i = widenAvx2(dst, src, i, width, channels, copy);
#else
    (void)path;
#endif
    // Converts the remaining pixels, or all of them off x86-64, with the same lookups as the
    // vector code. Example: for 5-6-5, pixel 0xF800 reads red entry 31, green entry 0 and blue
    // entry 0.
    for (; i < width; ++i) {
        const uint32_t pixel = src[i];
        dst[i] = m_fixed | uint32_t(m_table[0][(pixel >> m_shift[0]) & m_mask[0]]) << 16
                 | uint32_t(m_table[1][(pixel >> m_shift[1]) & m_mask[1]]) << 8
                 | m_table[2][(pixel >> m_shift[2]) & m_mask[2]];
        if (copy)
            copy->pixels[i] = (dst[i] & copy->keep) | copy->fixed;
    }
}

// Converts along whichever path vectorPath() returns.
void WideningRows::widen(uint32_t* dst, const uint16_t* src, uint32_t width, const WidenedCopy* copy) const
{
    widenOn(vectorPath(), dst, src, width, copy);
}
