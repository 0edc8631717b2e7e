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
