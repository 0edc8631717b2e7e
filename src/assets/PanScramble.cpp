// Bulk byte permutation. With AVX-512 VBMI a 64-byte vector goes through the 256-entry table as
// two 128-entry two-table permutes chosen by each byte's top bit; otherwise one lookup per byte.
#include "assets/PanScramble.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t permuteVbmi(const uint8_t table[256], uint8_t* data,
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

bool hasVbmi()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                            && __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

} // namespace

void permuteBytesPlain(const uint8_t table[256], uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = table[data[i]];
}

void permuteBytes(const uint8_t table[256], uint8_t* data, size_t size)
{
    size_t done = 0;
#if defined(__x86_64__)
    if (hasVbmi())
        done = permuteVbmi(table, data, size);
#endif
    permuteBytesPlain(table, data + done, size - done);
}
