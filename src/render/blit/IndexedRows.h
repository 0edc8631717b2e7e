// One row of 8-bit indices looked up in a converted palette (the low 16 bits of each entry),
// plain or skipping a key index. On processors with AVX2 the lookups run sixteen at a time with
// vector gathers; elsewhere one at a time. Both give the same pixels.
#pragma once

#include <cstdint>

void lookupRow(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table);
void keyedLookupRow(uint16_t* dst, const uint8_t* src, uint32_t width, const uint32_t* table, uint8_t key);
