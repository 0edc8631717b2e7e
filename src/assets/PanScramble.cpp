// Bulk byte permutation through a 256-entry table.
//
// AVX-512 VBMI: a 64-byte vector goes through the table as two 128-entry two-table permutes,
// chosen by each byte's top bit.
//
// AVX2 has only 16-entry shuffles (vpshufb, which gives 0 for an index byte with its top bit set).
// The table's 16 rows T_h of 16 entries each are looked up at once, each at the byte's low four
// bits, and a tree of byte blends picks row h = x >> 4 from them: bit 4 of x chooses between rows
// 2i and 2i+1, bit 5 between those pairs, bit 6 between the fours (vpblendvb tests a mask byte's
// top bit, so the masks are x shifted left by 3, 2 and 1). The rows of the lower half are looked
// up at x and those of the upper half at x ^ 0x80: each half's shuffles give 0 for the other
// half's bytes, so the halves combine by OR.
#include "assets/PanScramble.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

void permutePlain(const uint8_t table[256], uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = table[data[i]];
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t permuteAvx512(const uint8_t table[256], uint8_t* data,
    size_t size)
{
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    size_t done = 0;
    for (; done + 64 <= size; done += 64) {
        const __m512i bytes = _mm512_loadu_si512(data + done);
        const __m512i low = _mm512_permutex2var_epi8(t0, bytes, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, bytes, t3);
        _mm512_storeu_si512(data + done, _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high));
    }
    return done;
}

// Row h of the lower (upper) half of the table for every byte: rows are the half's 8 rows,
// index the bytes with the half's top bit clear, shifted the masks of bits 4, 5 and 6.
__attribute__((target("avx2"))) inline __m256i halfLookup(const __m256i rows[8], __m256i index, const __m256i shifted[3])
{
    __m256i pairs[4];
    for (int i = 0; i < 4; ++i)
        pairs[i] = _mm256_blendv_epi8(_mm256_shuffle_epi8(rows[2 * i], index),
            _mm256_shuffle_epi8(rows[2 * i + 1], index), shifted[0]);
    const __m256i fours[2] = { _mm256_blendv_epi8(pairs[0], pairs[1], shifted[1]),
        _mm256_blendv_epi8(pairs[2], pairs[3], shifted[1]) };
    return _mm256_blendv_epi8(fours[0], fours[1], shifted[2]);
}

__attribute__((target("avx2"))) size_t permuteAvx2(const uint8_t table[256], uint8_t* data, size_t size)
{
    __m256i rows[16];
    for (int h = 0; h < 16; ++h)
        rows[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * h)));
    const __m256i topBit = _mm256_set1_epi8(char(0x80));
    size_t done = 0;
    for (; done + 32 <= size; done += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + done));
        const __m256i shifted[3] = { _mm256_slli_epi16(bytes, 3), _mm256_slli_epi16(bytes, 2),
            _mm256_slli_epi16(bytes, 1) };
        const __m256i lower = halfLookup(rows, bytes, shifted);
        const __m256i upper = halfLookup(rows + 8, _mm256_xor_si256(bytes, topBit), shifted);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + done), _mm256_or_si256(lower, upper));
    }
    return done;
}
#endif

} // namespace

void permuteBytesOn(VectorPath path, const uint8_t table[256], uint8_t* data, size_t size)
{
    size_t done = 0;
#if defined(__x86_64__)
    if (path == VectorPath::Avx512)
        done = permuteAvx512(table, data, size);
    else if (path == VectorPath::Avx2)
        done = permuteAvx2(table, data, size);
#else
    (void)path;
#endif
    permutePlain(table, data + done, size - done);
}

void permuteBytes(const uint8_t table[256], uint8_t* data, size_t size)
{
    permuteBytesOn(vectorPath(), table, data, size);
}
