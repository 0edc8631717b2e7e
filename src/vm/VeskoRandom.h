// The script random-number generator behind rand_int, rand_float and array_rand: one 32-bit
// linear congruential state shared by every caller (state = state * 214013 + 2531011, result
// bits 16..30), seeded from the calendar clock on first use.
#pragma once

#include <cstdint>

// A number in lo..hi. Two argument pairs are commands: (0, 0) reseeds from the calendar clock and
// returns the seed; (lo, lo) with lo negative seeds with -lo and returns -lo. For hi < lo - 1 the
// result lies in lo .. lo + (lo - hi) - 2; hi = lo - 1 gives lo.
int32_t randomRange(int32_t lo, int32_t hi);

// A number in [lo, hi) made from two draws of randomRange.
float randomFloat(float lo, float hi);
