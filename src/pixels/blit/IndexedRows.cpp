// Palette lookups of whole rows: the plain loops, the AVX2 forms and the AVX-512 byte-permute form.
#include "pixels/blit/IndexedRows.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Each index picks one of the 256 palette entries, and the uint16_t cast keeps only its low 16
// bits. A width of 0 writes nothing.
void lookupPlain(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table)
{
    for (uint32_t i = 0; i < width; ++i)
        dst[i] = uint16_t(table[src[i]]);
}

void keyedLookupPlain(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table, uint8_t key)
{
    for (uint32_t i = 0; i < width; ++i) {
        const uint16_t value = uint16_t(table[src[i]]);
        // The lookup runs for every pixel, keys included. A keyed pixel stores the target's own
        // value back, so every pixel of the row is written either way.
        dst[i] = src[i] != key ? value : dst[i];
    }
}

#if defined(__x86_64__)
// Four looked-up colours packed in pixel order, from one 32-bit read of their indices.
inline uint64_t lookFour(const uint8_t* src, const uint32_t* table)
{
    // Reading the four indices with memcpy allows an unaligned src. On little-endian x86-64 the
    // lowest byte is pixel 0, and its colour lands in bits 0-15 of the result.
    uint32_t indices;
    std::memcpy(&indices, src, 4);
    return uint64_t(uint16_t(table[indices & 0xFF])) | uint64_t(uint16_t(table[(indices >> 8) & 0xFF])) << 16
           | uint64_t(uint16_t(table[(indices >> 16) & 0xFF])) << 32 | uint64_t(uint16_t(table[indices >> 24])) << 48;
}

__attribute__((target("avx2"))) inline __m256i lookSixteen(const uint8_t* src, const uint32_t* table)
{
    // _mm256_set_epi64x takes the highest quadword first, so src + 12 is passed first and pixels
    // 0-3 end up in the lowest 64 bits, in the same order as dst.
    return _mm256_set_epi64x(int64_t(lookFour(src + 12, table)), int64_t(lookFour(src + 8, table)),
        int64_t(lookFour(src + 4, table)), int64_t(lookFour(src, table)));
}

// The key is tested sixteen pixels at a time with one vector compare: runs of keys are skipped,
// runs without keys stored whole, mixed runs blended with the target under the compare's mask.
__attribute__((target("avx2"))) void keyedLookupAvx2(uint16_t* dst, const uint8_t* src, uint32_t width,
    const uint32_t* table, uint8_t key)
{
    const __m128i keys = _mm_set1_epi8(char(key));
    uint32_t i = 0;
    for (; i + 16 <= width; i += 16) {
        // Each byte becomes 0xFF where its index equals the key.
        const __m128i isKey = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), keys);
        const int keyBits = _mm_movemask_epi8(isKey);
        // All sixteen are keys: the target stays as it is and no palette entry is read.
        if (keyBits == 0xFFFF)
            continue;
        const __m256i colours = lookSixteen(src + i, table);
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        // For mixed groups, _mm256_cvtepi8_epi16 sign-extends each 0xFF mask byte to 0xFFFF, so
        // both bytes of a keyed pixel take the target's value in the blend.
        if (keyBits == 0)
            _mm256_storeu_si256(out, colours);
        else
            _mm256_storeu_si256(out, _mm256_blendv_epi8(colours, _mm256_loadu_si256(out), _mm256_cvtepi8_epi16(isKey)));
    }
    // The last 0 to 15 pixels go through the plain loop. For example, a width of 40 takes two
    // vector steps of 16 and then 8 plain pixels.
    keyedLookupPlain(dst + i, src + i, width - i, table, key);
}

// GCC 12 reports the deliberately undefined pass-through operand inside its own AVX-512
// intrinsics (_mm512_undefined_epi32) as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

AVX512_VBMI void splitPlanes(const uint32_t* table, uint8_t* low, uint8_t* high)
{
    // Sixteen passes of sixteen entries each. _mm512_cvtepi32_epi8 keeps each entry's low byte,
    // and after the shift by 8 it keeps bits 8-15. The aligned stores rely on the alignas(64) of
    // m_low and m_high.
    for (int i = 0; i < 256; i += 16) {
        const __m512i entries = _mm512_loadu_si512(table + i);
        _mm_store_si128(reinterpret_cast<__m128i*>(low + i), _mm512_cvtepi32_epi8(entries));
        _mm_store_si128(reinterpret_cast<__m128i*>(high + i), _mm512_cvtepi32_epi8(_mm512_srli_epi32(entries, 8)));
    }
}

// The 64 colours of up to 64 indices, split in two vectors of 32 pixels in pixel order.
struct Planes {
    // low[k] and high[k] hold the bytes of entries 64k to 64k+63, so four vectors cover all 256
    // entries.
    __m512i low[4], high[4];
};

AVX512_VBMI inline Planes loadPlanes(const uint8_t* low, const uint8_t* high)
{
    Planes p;
    for (int i = 0; i < 4; ++i) {
        p.low[i] = _mm512_load_si512(low + 64 * i);
        p.high[i] = _mm512_load_si512(high + 64 * i);
    }
    return p;
}

AVX512_VBMI inline void lookSixtyFour(const Planes& p, __m512i indices, __m512i& first, __m512i& second)
{
    // Quadwords reordered 0 4 1 5 2 6 3 7, so that the in-lane byte interleave below yields pixels
    // 0-31 in the first vector and 32-63 in the second.
    const __m512i order = _mm512_set_epi64(7, 3, 6, 2, 5, 1, 4, 0);
    const __m512i x = _mm512_permutexvar_epi64(order, indices);
    // Bit 7 of each index picks the pair of vectors that holds entries 128-255.
    const __mmask64 top = _mm512_movepi8_mask(x);
    // The two-source byte permute uses the low 7 bits of an index. For example, index 200 has bit
    // 7 set, and 72 = 64 + 8 selects byte 8 of low[3], which is entry 192 + 8 = 200.
    const __m512i low = _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(p.low[0], x, p.low[1]),
        _mm512_permutex2var_epi8(p.low[2], x, p.low[3]));
    const __m512i high = _mm512_mask_blend_epi8(top, _mm512_permutex2var_epi8(p.high[0], x, p.high[1]),
        _mm512_permutex2var_epi8(p.high[2], x, p.high[3]));
    first = _mm512_unpacklo_epi8(low, high);
    second = _mm512_unpackhi_epi8(low, high);
}

AVX512_VBMI void lookupAvx512(uint16_t* dst, const uint8_t* src, uint32_t width, const uint8_t* lowPlane,
    const uint8_t* highPlane)
{
    // The eight plane vectors are loaded once per row and reused for every group of 64.
    const Planes p = loadPlanes(lowPlane, highPlane);
    __m512i first, second;
    uint32_t i = 0;
    for (; i + 64 <= width; i += 64) {
        lookSixtyFour(p, _mm512_loadu_si512(src + i), first, second);
        _mm512_storeu_si512(dst + i, first);
        _mm512_storeu_si512(dst + i + 32, second);
    }
    if (i == width)
        return;
    // Here 1 to 63 pixels remain, so the shift stays in range. The masked load reads nothing past
    // the row and zeroes the rest. For example, a width of 100 leaves 36 pixels: the first store
    // writes 32 and the second writes 4.
    const __mmask64 inRow = (__mmask64(1) << (width - i)) - 1;
    lookSixtyFour(p, _mm512_maskz_loadu_epi8(inRow, src + i), first, second);
    _mm512_mask_storeu_epi16(dst + i, __mmask32(inRow), first);
    _mm512_mask_storeu_epi16(dst + i + 32, __mmask32(inRow >> 32), second);
}

AVX512_VBMI void keyedLookupAvx512(uint16_t* dst, const uint8_t* src, uint32_t width, const uint8_t* lowPlane,
    const uint8_t* highPlane, uint8_t key)
{
    const Planes p = loadPlanes(lowPlane, highPlane);
    const __m512i keys = _mm512_set1_epi8(char(key));
    for (uint32_t i = 0; i < width; i += 64) {
        const uint32_t count = width - i < 64 ? width - i : 64;
        // A full group of 64 is special-cased because shifting a 64-bit one by 64 is undefined.
        const __mmask64 inRow = count == 64 ? ~__mmask64(0) : (__mmask64(1) << count) - 1;
        const __m512i indices = _mm512_maskz_loadu_epi8(inRow, src + i);
        // A pixel is drawn only if it lies inside the row and its index differs from the key.
        const __mmask64 drawn = _mm512_mask_cmpneq_epi8_mask(inRow, indices, keys);
        if (drawn == 0)
            continue;
        __m512i first, second;
        lookSixtyFour(p, indices, first, second);
        // The masked stores leave keyed pixels untouched without reading the target, unlike the
        // AVX2 blend.
        _mm512_mask_storeu_epi16(dst + i, __mmask32(drawn), first);
        _mm512_mask_storeu_epi16(dst + i + 32, __mmask32(drawn >> 32), second);
    }
}
#endif

} // namespace

// The AVX-512 paths read only the planes made here. Later changes to the table do not reach them,
// while the other paths read the table on every call.
PaletteRows::PaletteRows(const uint32_t* table, VectorPath path)
    : m_table(table)
    , m_path(path)
{
#if defined(__x86_64__)
    if (path == VectorPath::Avx512)
        splitPlanes(table, m_low, m_high);
#else
    (void)path;
#endif
}

void PaletteRows::lookup(uint16_t* dst, const uint8_t* src, uint32_t width) const
{
#if defined(__x86_64__)
    // Unkeyed rows have no AVX2 form, so that path takes the plain loop.
    if (m_path == VectorPath::Avx512)
        return lookupAvx512(dst, src, width, m_low, m_high);
#endif
    lookupPlain(dst, src, width, m_table);
}

void PaletteRows::keyedLookup(uint16_t* dst, const uint8_t* src, uint32_t width, uint8_t key) const
{
#if defined(__x86_64__)
    if (m_path == VectorPath::Avx512)
        return keyedLookupAvx512(dst, src, width, m_low, m_high, key);
    if (m_path == VectorPath::Avx2)
        return keyedLookupAvx2(dst, src, width, m_table, key);
#endif
    keyedLookupPlain(dst, src, width, m_table, key);
}
