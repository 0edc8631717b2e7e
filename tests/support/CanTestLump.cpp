// Test helper: bytes held in a lump record of a given kind.
#include "support/CanTestLump.h"

#include "assets/LumpKind.h"

TestLump::TestLump(std::vector<uint8_t> bytes, uint32_t kind)
    : m_bytes(std::move(bytes))
{
    installLumpKindHook(lumpKindHook);
    m_lump.data = m_bytes.data();
    m_lump.size = uint32_t(m_bytes.size());
    m_lump.kind = kind;
}
