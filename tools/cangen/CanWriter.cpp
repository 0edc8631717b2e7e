// Writes CAN animation files.
#include "cangen/CanWriter.h"

#include "cangen/RleEncoder.h"

#include <cstring>

namespace cangen {

namespace {

// writeCan writes tagAcan as the first header word; encodeCel writes tagXrl6 or tagXrl8 as each
// cel's third word, depending on picture.sixteenBit.
constexpr std::uint32_t tagAcan = 0x4143414E;
constexpr std::uint32_t tagXrl8 = 0x58524C38;
constexpr std::uint32_t tagXrl6 = 0x58524C36;

// Appends the four bytes low byte first, so 0x01020304 becomes 04 03 02 01.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Overwrites four bytes that were already reserved, in the same little-endian order as putU32. It
// fills table slots whose values are known only after later data has been appended, and bytes at
// through at+3 must already exist.
void setU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Frames and layers are written as separate blocks: first the trigger lists of all frames, then
// the layer ids and palettes, then for each frame its cels, positions and link points. Every frame
// gets exactly layerIds.size() placements and linkIds.size() link points. Missing entries are
// padded and extra entries are dropped.
std::vector<std::uint8_t> animationRecord(const CanAnimationSpec& a)
{
    std::vector<std::uint8_t> out;
    putU32(out, static_cast<std::uint32_t>(a.frames.size()));
    putU32(out, static_cast<std::uint32_t>(a.layerIds.size()));
    putU32(out, 0);
    // The signed values are stored as two's complement words, so -1 is written as 0xFFFFFFFF.
    for (std::int32_t v : { a.originX, a.originY, a.left, a.top, a.right, a.bottom })
        putU32(out, static_cast<std::uint32_t>(v));
    putU32(out, a.defaultPalette);
    putU32(out, static_cast<std::uint32_t>(a.linkIds.size()));
    for (std::uint32_t id : a.linkIds)
        putU32(out, id);
    putU32(out, 0);
    for (const CanFrame& f : a.frames) {
        putU32(out, static_cast<std::uint32_t>(f.triggers.size()));
        for (std::uint32_t t : f.triggers)
            putU32(out, t);
    }
    for (std::uint32_t id : a.layerIds)
        putU32(out, id);
    // When layerPalettes is shorter than layerIds, the remaining layers are padded with
    // 0xFFFFFFFF.
    for (std::size_t i = 0; i < a.layerIds.size(); ++i)
        putU32(out, i < a.layerPalettes.size() ? a.layerPalettes[i] : 0xFFFFFFFFu);
    // A frame with fewer placements than layers gets cel 0 at 0, 0 for the missing layers.
    // Positions are interleaved x, y for each layer, and link points are interleaved the same way.
    for (const CanFrame& f : a.frames) {
        for (std::size_t i = 0; i < a.layerIds.size(); ++i)
            putU32(out, i < f.layers.size() ? f.layers[i].cel : 0);
        for (std::size_t i = 0; i < a.layerIds.size(); ++i) {
            putU32(out, static_cast<std::uint32_t>(i < f.layers.size() ? f.layers[i].x : 0));
            putU32(out, static_cast<std::uint32_t>(i < f.layers.size() ? f.layers[i].y : 0));
        }
        for (std::size_t i = 0; i < a.linkIds.size(); ++i) {
            putU32(out, static_cast<std::uint32_t>(i < f.links.size() ? f.links[i][0] : 0));
            putU32(out, static_cast<std::uint32_t>(i < f.links.size() ? f.links[i][1] : 0));
        }
    }
    return out;
}

}

// The row table holds one word per row, followed by the encoded rows. Each word is measured from
// the start of the table, not from the start of the cel. For a height of 2 the table starts at 16
// and takes 8 bytes, so the first row's word is 8.
std::vector<std::uint8_t> encodeCel(const CanPicture& picture, std::uint32_t key)
{
    std::vector<std::uint8_t> out;
    putU32(out, picture.width);
    putU32(out, picture.height);
    putU32(out, picture.sixteenBit ? tagXrl6 : tagXrl8);
    putU32(out, 0);
    std::size_t table = out.size();
    // The table space is reserved before any row is encoded, because a row's offset is only known
    // once the rows before it have been appended.
    out.resize(table + 4u * picture.height);
    std::vector<std::uint8_t> row8(picture.width);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        setU32(out, table + 4u * y, static_cast<std::uint32_t>(out.size() - table));
        const std::uint16_t* row = picture.pixels.data() + std::size_t(y) * picture.width;
        // For 8-bit cels, each pixel and the key are cut to their low byte before encoding.
        if (picture.sixteenBit) {
            encodeXrl6Row(row, picture.width, static_cast<std::uint16_t>(key), out);
        } else {
            for (std::uint32_t x = 0; x < picture.width; ++x)
                row8[x] = static_cast<std::uint8_t>(row[x]);
            encodeXrl8Row(row8.data(), picture.width, static_cast<std::uint8_t>(key), out);
        }
    }
    return out;
}

// The header holds the tag, the version, three zero words and the key. It is followed by three
// count-and-table pairs: animations (8-byte id/offset entries), palettes and cels. Every offset
// written into a table is absolute from the start of the file.
std::vector<std::uint8_t> writeCan(const CanFileSpec& spec)
{
    std::vector<std::uint8_t> out;
    putU32(out, tagAcan);
    putU32(out, spec.version);
    for (int i = 0; i < 3; ++i)
        putU32(out, 0);
    putU32(out, spec.key);
    putU32(out, static_cast<std::uint32_t>(spec.animations.size()));
    std::size_t animationTable = out.size();
    // The tables are zero-filled here and patched once their targets have been appended.
    out.resize(out.size() + 8 * spec.animations.size());
    putU32(out, static_cast<std::uint32_t>(spec.palettes.size()));
    std::size_t paletteTable = out.size();
    out.resize(out.size() + 4 * spec.palettes.size());
    // Encoded cels come first and raw cels follow, which sets placement indices: with 2 cels and 1
    // raw cel, the raw one is cel 2.
    const std::size_t celCount = spec.cels.size() + spec.rawCels.size();
    putU32(out, static_cast<std::uint32_t>(celCount));
    std::size_t celTable = out.size();
    out.resize(out.size() + 4 * celCount);
    // The extra header word is written only when the version is 6. For any other version, data
    // follows the cel table directly.
    if (spec.version == 6)
        putU32(out, spec.classCodeOffset);

    for (std::size_t i = 0; i < spec.palettes.size(); ++i) {
        // Each palette takes 1024 bytes, so palette i starts 1024 × i bytes after the first one.
        setU32(out, paletteTable + 4 * i, static_cast<std::uint32_t>(out.size()));
        for (std::uint32_t c : spec.palettes[i])
            putU32(out, c);
    }
    for (std::size_t i = 0; i < spec.animations.size(); ++i) {
        const CanAnimationSpec& a = spec.animations[i];
        setU32(out, animationTable + 8 * i, a.id);
        // An absent animation keeps its id, but its offset stays at the zero left by the resize
        // and no record is written for it.
        if (a.absent)
            continue;
        setU32(out, animationTable + 8 * i + 4, static_cast<std::uint32_t>(out.size()));
        std::vector<std::uint8_t> record = animationRecord(a);
        out.insert(out.end(), record.begin(), record.end());
    }
    for (std::size_t i = 0; i < celCount; ++i) {
        setU32(out, celTable + 4 * i, static_cast<std::uint32_t>(out.size()));
        // Raw cels are copied unchanged, without the key or any encoding.
        std::vector<std::uint8_t> cel
            = i < spec.cels.size() ? encodeCel(spec.cels[i], spec.key) : spec.rawCels[i - spec.cels.size()];
        out.insert(out.end(), cel.begin(), cel.end());
    }
    return out;
}

}
