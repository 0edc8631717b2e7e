// Palette lookups of whole rows, with an AVX2 form chosen once per process.
#include "render/blit/IndexedRows.h"

#include <immintrin.h>

namespace {

// Writes the low 16 bits of table[src[i]] for each of the width pixels. It also finishes the
// vector forms' rows, taking the last width % 16 pixels; for example, 37 pixels are 32 by vector
// and 5 here. A width of 0 writes nothing.
void lookupScalar(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table)
{
    for (uint32_t i = 0; i < width; ++i)
        dst[i] = uint16_t(table[src[i]]);
}

// Pixels whose index equals key keep what dst already holds. The colour is still read for them,
// but it is thrown away.
void keyedLookupScalar(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table, uint8_t key)
{
    for (uint32_t i = 0; i < width; ++i) {
        const uint16_t value = uint16_t(table[src[i]]);
        dst[i] = src[i] != key ? value : dst[i];
    }
}

// Sixteen looked-up colours of src[0..15], packed to 16 bits in pixel order.
__attribute__((target("avx2"))) __m256i gatherSixteen(const uint8_t* src, const uint32_t* table)
{
    // The loop that calls this only passes src when 16 more bytes remain in the row, so this
    // unaligned load stays inside it.
    const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m256i low = _mm256_cvtepu8_epi32(indices);
    // Shifting by 8 bytes moves indices 8..15 down, so low and high each widen eight indices to
    // 32-bit lanes.
    const __m256i high = _mm256_cvtepu8_epi32(_mm_srli_si128(indices, 8));
    const __m256i mask = _mm256_set1_epi32(0xFFFF);
    // Each entry is masked to its low 16 bits before packing. The unsigned-saturating pack then
    // never saturates, and a colour with high bits set cannot become 0xFFFF.
    const __m256i a = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), low, 4), mask);
    const __m256i b = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(table), high, 4), mask);
    // The pack works inside each 128-bit half, giving a0-3 b0-3 | a4-7 b4-7. Selector 0xD8 takes
    // 64-bit quarters 0,2,1,3, which gives a0-7 then b0-7 in pixel order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
}

__attribute__((target("avx2"))) void lookupAvx2(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table)
{
    uint32_t i = 0;
    for (; i + 16 <= width; i += 16)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), gatherSixteen(src + i, table));
    lookupScalar(dst + i, src + i, width - i, table);
}

__attribute__((target("avx2"))) void keyedLookupAvx2(uint16_t* dst, const uint8_t* src, uint32_t width,
    const uint32_t* table, uint8_t key)
{
    uint32_t i = 0;
    const __m128i keys = _mm_set1_epi8(char(key));
    // Sixteen pixels a pass; the scalar call after the loop takes the tail.
    for (; i + 16 <= width; i += 16) {
        const __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i isKey = _mm_cmpeq_epi8(indices, keys);
        const int keyBits = _mm_movemask_epi8(isKey);
        // Every index in this block is the key, so the gathers and the store are skipped and dst
        // stays as it is.
        if (keyBits == 0xFFFF)
            continue;
        const __m256i colours = gatherSixteen(src + i, table);
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        if (keyBits == 0) {
            _mm256_storeu_si256(out, colours);
            continue;
        }
        // Sign extension turns each 0xFF key byte into a 0xFFFF pixel mask, so blendv takes the
        // old dst pixel exactly where the index was the key.
        const __m256i keep = _mm256_cvtepi8_epi16(isKey);
        _mm256_storeu_si256(out, _mm256_blendv_epi8(colours, _mm256_loadu_si256(out), keep));
    }
    keyedLookupScalar(dst + i, src + i, width - i, table, key);
}

// Read once when the process's static data is set up; every later call to the two row functions
// reuses the answer.
const bool hasAvx2 = __builtin_cpu_supports("avx2");

} // namespace

void lookupRow(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table)
{
    if (hasAvx2)
        lookupAvx2(dst, src, width, table);
    else
        lookupScalar(dst, src, width, table);
}

void keyedLookupRow(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table, uint8_t key)
{
    if (hasAvx2)
        keyedLookupAvx2(dst, src, width, table, key);
    else
        keyedLookupScalar(dst, src, width, table, key);
}
