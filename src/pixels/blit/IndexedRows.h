// Rows of 8-bit indices looked up in a converted palette (the low 16 bits of each entry), plain or
// leaving the target pixel under a key index. The palette is prepared once per blit for the
// process's vector path (foundation/VectorPaths.h):
// - AVX-512 (VBMI): the palette is split into a plane of low bytes and one of high bytes, and 64
//   pixels at a time go through each plane with two 128-entry byte permutes; row ends use masked
//   loads and stores, so narrow rows take the vector path too.
// - AVX2, keyed rows: the key is tested sixteen pixels at a time with one vector compare, runs of
//   keys are skipped, and the sixteen colours, read one a pixel and packed four to a register, are
//   stored whole or blended with the target under the compare's mask.
// - otherwise one lookup a pixel. (AVX2 has no 256-entry byte lookup: vector gathers and lookups
//   built from 16-entry shuffles both ran slower than plain lookups for 16-bit pixels.)
// Every path gives the same pixels.
#pragma once

#include <cstdint>

#include "foundation/VectorPaths.h"

class PaletteRows {
public:
    // table: 256 entries, kept by pointer for the life of this object. path: one the processor runs.
    explicit PaletteRows(const uint32_t* table, VectorPath path = vectorPath());

    void lookup(uint16_t* dst, const uint8_t* src, uint32_t width) const;
    void keyedLookup(uint16_t* dst, const uint8_t* src, uint32_t width, uint8_t key) const;

private:
    const uint32_t* m_table;
    VectorPath m_path;
    // The low and high bytes of the palette's colours, filled for the AVX-512 path only.
    alignas(64) uint8_t m_low[256];
    alignas(64) uint8_t m_high[256];
};
