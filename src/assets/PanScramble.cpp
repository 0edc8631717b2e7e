// Bulk byte permutation through a 256-entry table.
//
// AVX-512 VBMI: a 64-byte vector goes through the table as two 128-entry two-table permutes,
// chosen by each byte's top bit.
//
// AVX2 has only 16-entry shuffles (vpshufb, which gives 0 for an index byte with its top bit set).
// A byte x = 16h + l of the lower half (h < 8) is looked up as the exclusive-or of
//     shuffle(D_k, x +sat (112 - 16k))   for k = 0..7,
// with D_7 = T_7 and D_k = T_k ^ T_(k+1) the differences of the table's 16-entry rows T_h. The
// saturating sum is 16(h + 7 - k) + l: its top bit is clear exactly for k >= h, so the terms
// telescope to T_h[l]; a byte of the upper half sets the top bit of every sum and adds nothing.
// The upper half is looked up the same way on x ^ 0x80 with rows 8 to 15.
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

__attribute__((target("avx2"))) size_t permuteAvx2(const uint8_t table[256], uint8_t* data, size_t size)
{
    __m256i rows[16];
    for (int k = 0; k < 16; ++k) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k));
        const __m128i next = k % 8 == 7 ? _mm_setzero_si128()
                                        : _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * (k + 1)));
        rows[k] = _mm256_broadcastsi128_si256(_mm_xor_si128(row, next));
    }
    const __m256i topBit = _mm256_set1_epi8(char(0x80));
    size_t done = 0;
    for (; done + 32 <= size; done += 32) {
        const __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + done));
        const __m256i upper = _mm256_xor_si256(lower, topBit);
        __m256i fromLower = _mm256_setzero_si256();
        __m256i fromUpper = _mm256_setzero_si256();
        for (int k = 0; k < 8; ++k) {
            const __m256i offset = _mm256_set1_epi8(char(112 - 16 * k));
            fromLower = _mm256_xor_si256(fromLower, _mm256_shuffle_epi8(rows[k], _mm256_adds_epu8(lower, offset)));
            fromUpper = _mm256_xor_si256(fromUpper, _mm256_shuffle_epi8(rows[8 + k], _mm256_adds_epu8(upper, offset)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + done), _mm256_xor_si256(fromLower, fromUpper));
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
