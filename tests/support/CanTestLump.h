// Test helper: bytes held in a lump record of a given kind, with the engine's lump-kind mapping
// installed so that asset code accepts the kind.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/Lump.h"

class TestLump {
public:
    TestLump(std::vector<uint8_t> bytes, uint32_t kind);
    TestLump(const TestLump&) = delete;
    TestLump& operator=(const TestLump&) = delete;

    CLump* operator->() { return &m_lump; }
    CLump* get() { return &m_lump; }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    CLump m_lump;
};

// A small CAN file written by the project's writer: one animation (id 9, origin 2, 3) whose frame 1
// has its two cels right of and below the origin: a 3×2 block of index 4 at (10, 8) and a 2×1
// strip of index 6 at (14, 12), key 0; palette entry i is 0xFF000000 | (i × 16 mod 256) << 16 |
// (255 - i) << 8 | i.
std::vector<uint8_t> twoCelCanFile();
