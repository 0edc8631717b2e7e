// Run-length encoder for the rows of XRL8 and XRL6 cels: turns a picture in which one value means
// "transparent" into the cel row operations skip, run, literal and keyed literal.
#pragma once

#include <cstdint>
#include <vector>

namespace cangen {

// Appends the operations of one row to out. XRL8 rows store opcode, count and values as bytes;
// XRL6 rows store them as little-endian u16. Pixels equal to key become skips, or keyed-literal
// entries when a single transparent pixel sits between drawn ones. Runs of three or more equal
// drawn pixels become runs; the rest literals. Counts never exceed 255.
void encodeXrl8Row(const std::uint8_t* pixels, std::uint32_t width, std::uint8_t key,
    std::vector<std::uint8_t>& out);
void encodeXrl6Row(const std::uint16_t* pixels, std::uint32_t width, std::uint16_t key,
    std::vector<std::uint8_t>& out);

}
