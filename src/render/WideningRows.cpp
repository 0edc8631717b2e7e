// Widening 16-bit rows to the 32-bit store through channel tables read from SDL.
#include "render/WideningRows.h"
#include "render/SdlRowConversion.h"

#include <SDL.h>

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Target byte of red, green and blue in the 32-bit pixel (bits 16, 8 and 0). prepare uses it to
// check SDL's results and to cut out each channel's byte, and the scalar loop in widenOn shifts by
// the same amounts.
constexpr int kTargetShift[3] = {16, 8, 0};

#if defined(__x86_64__)
// The table bytes of sixteen channel values (below 64, one a 16-bit lane), in the low byte of
// each lane: four 16-entry shuffles chosen by the value's bits 4 and 5.
__attribute__((target("avx2"))) inline __m256i lookChannel(const __m256i tables[4], __m256i values)
{
    // Each channel value is in the low byte of its 16-bit lane, so its bit 7 is clear and its low
    // four bits pick one of 16 entries in each shuffle. blendv selects on bit 7, so bit 4 is moved
    // there to choose between tables 0/1 and 2/3, and bit 5 (moved by 2) chooses between the
    // pairs. Example: 37 = 0b100101 takes tables[2] at entry 5, which is table entry 32 + 5.
    const __m256i bit4 = _mm256_slli_epi16(values, 3); // bit 4 to bit 7 of the low byte
    const __m256i bit5 = _mm256_slli_epi16(values, 2);
    const __m256i low = _mm256_blendv_epi8(_mm256_shuffle_epi8(tables[0], values),
        _mm256_shuffle_epi8(tables[1], values), bit4);
    const __m256i high = _mm256_blendv_epi8(_mm256_shuffle_epi8(tables[2], values),
        _mm256_shuffle_epi8(tables[3], values), bit4);
    // The high byte of each lane holds whatever the shuffles gave it, so it is cleared to leave
    // only the table byte.
    return _mm256_and_si256(_mm256_blendv_epi8(low, high, bit5), _mm256_set1_epi16(0xFF));
}

// Only whole blocks of 16 pixels are widened here. The count done is returned so that the scalar
// loop finishes the tail: for width 40 it returns 32 and leaves 8.
__attribute__((target("avx2"))) uint32_t widenAvx2(uint32_t* dst, const uint16_t* src, uint32_t width,
    const uint8_t (*table)[64], const uint8_t* shift, const uint16_t* mask, uint32_t fixed)
{
    // shuffle_epi8 works within each 128-bit half, so each 16-entry piece is copied into both
    // halves. The aligned load depends on m_table's alignas(16) and its 64-byte rows.
    __m256i tables[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            tables[c][k] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table[c] + 16 * k)));
    const __m256i redMask = _mm256_set1_epi16(short(mask[0]));
    const __m256i greenMask = _mm256_set1_epi16(short(mask[1]));
    const __m256i blueMask = _mm256_set1_epi16(short(mask[2]));
    // srl_epi16 takes its shift count from the low bits of a 128-bit register, so each shift is
    // placed there once.
    const __m128i redShift = _mm_cvtsi32_si128(shift[0]);
    const __m128i greenShift = _mm_cvtsi32_si128(shift[1]);
    const __m128i blueShift = _mm_cvtsi32_si128(shift[2]);
    // The fixed bits are split into the low and high 16-bit halves of every 32-bit pixel.
    const __m256i fixedLow = _mm256_set1_epi16(short(fixed & 0xFFFF));
    const __m256i fixedHigh = _mm256_set1_epi16(short(fixed >> 16));
    uint32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i red = lookChannel(tables[0], _mm256_and_si256(_mm256_srl_epi16(pixels, redShift), redMask));
        const __m256i green = lookChannel(tables[1], _mm256_and_si256(_mm256_srl_epi16(pixels, greenShift), greenMask));
        const __m256i blue = lookChannel(tables[2], _mm256_and_si256(_mm256_srl_epi16(pixels, blueShift), blueMask));
        // The low word of a pixel is green in bits 8-15 and blue in bits 0-7, and the high word
        // holds red. Together they match kTargetShift.
        const __m256i lowWords = _mm256_or_si256(fixedLow, _mm256_or_si256(blue, _mm256_slli_epi16(green, 8)));
        const __m256i highWords = _mm256_or_si256(fixedHigh, red);
        // In-lane interleaves give pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i first = _mm256_unpacklo_epi16(lowWords, highWords);
        const __m256i second = _mm256_unpackhi_epi16(lowWords, highWords);
        // Selector 0x20 joins the low halves of both vectors (pixels 0-7), and 0x31 joins the high
        // halves (pixels 8-15).
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8), _mm256_permute2x128_si256(first, second, 0x31));
    }
    return i;
}
#endif

} // namespace

// m_sourceFormat is cleared first, so every false return leaves prepared() false, even after an
// earlier successful prepare.
bool WideningRows::prepare(uint32_t sourceFormat, uint32_t targetFormat)
{
    m_sourceFormat = 0;
    SDL_PixelFormat* source = SDL_AllocFormat(sourceFormat);
    if (!source)
        return false;
    const uint32_t masks[3] = {source->Rmask, source->Gmask, source->Bmask};
    const bool sixteenBit = source->BytesPerPixel == 2 && !SDL_ISPIXELFORMAT_INDEXED(sourceFormat);
    SDL_FreeFormat(source);
    if (!sixteenBit)
        return false;
    // Pixel 0, then every value of each channel alone.
    std::vector<uint16_t> pixels{0};
    for (int c = 0; c < 3; ++c) {
        // The shift is the mask's trailing zeros and the mask is right-aligned. For 5-6-5, green
        // 0x07E0 gives shift 5 and mask 63, and red 0xF800 gives shift 11 and mask 31. A zero
        // mask, or one above 63 that would overrun a 64-entry table, is refused.
        m_shift[c] = uint8_t(masks[c] ? __builtin_ctz(masks[c]) : 0);
        m_mask[c] = uint16_t(masks[c] >> m_shift[c]);
        if (m_mask[c] == 0 || m_mask[c] > 63)
            return false;
        for (uint32_t value = 0; value <= m_mask[c]; ++value)
            pixels.push_back(uint16_t(value << m_shift[c]));
    }
    std::vector<uint32_t> colours;
    // Each value is placed alone in its field so that SDL's result for it shows that channel's
    // byte. 5-6-5 sends 1 + 32 + 64 + 32 = 129 pixels.
    if (!convertRowWithSdl(pixels.data(), int(pixels.size()), 16, sourceFormat, targetFormat, colours))
        return false;
    uint32_t channelBytes = 0;
    for (int shift : kTargetShift)
        channelBytes |= 0xFFu << shift;
    // channelBytes is 0x00FFFFFF, so m_fixed keeps only pixel 0's top byte, for example an opaque
    // alpha byte.
    m_fixed = colours[0] & ~channelBytes;
    // at walks the results in the same order the values were pushed: pixel 0 first, then all red
    // values, green values and blue values.
    size_t at = 1;
    for (int c = 0; c < 3; ++c) {
        const uint32_t own = 0xFFu << kTargetShift[c];
        for (uint32_t value = 0; value <= m_mask[c]; ++value, ++at) {
            // A channel may move only its own byte; every other byte keeps pixel 0's value.
            if ((colours[at] & ~own) != (colours[0] & ~own))
                return false;
            m_table[c][value] = uint8_t(colours[at] >> kTargetShift[c]);
        }
    }
    // Set only after every table entry is filled, so prepared() is true only for complete tables.
    m_sourceFormat = sourceFormat;
    return true;
}

// The AVX2 path handles the leading blocks of 16, and the scalar loop continues from i. With any
// other path i stays 0 and the loop does the whole row. Both paths must give identical values.
void WideningRows::widenOn(VectorPath path, uint32_t* dst, const uint16_t* src, uint32_t width) const
{
    uint32_t i = 0;
#if defined(__x86_64__)
    if (path >= VectorPath::Avx2)
        i = widenAvx2(dst, src, width, m_table, m_shift, m_mask, m_fixed);
#else
    (void)path;
#endif
    for (; i < width; ++i) {
        const uint32_t pixel = src[i];
        // Before a successful prepare the masks and tables are zero, so every pixel here becomes
        // m_fixed, which is also 0.
        dst[i] = m_fixed | uint32_t(m_table[0][(pixel >> m_shift[0]) & m_mask[0]]) << 16
                 | uint32_t(m_table[1][(pixel >> m_shift[1]) & m_mask[1]]) << 8
                 | m_table[2][(pixel >> m_shift[2]) & m_mask[2]];
    }
}

void WideningRows::widen(uint32_t* dst, const uint16_t* src, uint32_t width) const
{
    // The path comes from vectorPath(); widenOn can be called directly to force a path.
    widenOn(vectorPath(), dst, src, width);
}
