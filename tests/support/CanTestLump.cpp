// Test helper: bytes held in a lump record of a given kind.
#include "support/CanTestLump.h"

#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"

// m_bytes is filled before the lump points into it. Copying is deleted, and that also suppresses
// the implicit move, so the pointer stays tied to this object's vector.
TestLump::TestLump(std::vector<uint8_t> bytes, uint32_t kind)
    : m_bytes(std::move(bytes))
{
    // The hook is installed on every construction, so any single lump is enough for asset code to
    // accept the kind.
    installLumpKindHook(lumpKindHook);
    m_lump.data = m_bytes.data();
    m_lump.size = uint32_t(m_bytes.size());
    m_lump.kind = kind;
}

std::vector<uint8_t> twoCelCanFile()
{
    cangen::CanFileSpec spec;
    cangen::CanPalette palette;
    // For example, i = 1 gives 0xFF10FE01 and i = 16 gives 0xFF00EF10, because i × 16 is masked to
    // 8 bits before it is shifted.
    for (uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (i * 16 & 0xFF) << 16 | (255 - i) << 8 | i;
    spec.palettes = { palette };
    // Cel 0 is 3×2 with all six pixels set to 4; cel 1 is a 2×1 strip of 6s.
    spec.cels.push_back({ 3, 2, false, std::vector<uint16_t>(6, 4) });
    spec.cels.push_back({ 2, 1, false, { 6, 6 } });
    cangen::CanAnimationSpec animation;
    animation.id = 9;
    animation.originX = 2;
    animation.originY = 3;
    animation.layerIds = { 1, 2 };
    animation.layerPalettes = { 0xFFFFFFFF, 0xFFFFFFFF };
    // Frame 0 puts both cels at 0, 0; frame 1 places them at 10, 8 and 14, 12.
    animation.frames.push_back({ { { 0, 0, 0 }, { 1, 0, 0 } }, {}, {} });
    animation.frames.push_back({ { { 0, 10, 8 }, { 1, 14, 12 } }, {}, {} });
    spec.animations = { animation };
    return cangen::writeCan(spec);
}
