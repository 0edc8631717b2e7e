// Script values: the type word every datum carries, the printable type names used by every type
// error, and the display text of one value (debugger pages and dumps).
//
// A value is two 32-bit words:
//
//   +----------------+----------------+
//   | type word (u32)| payload (u32)  |
//   +----------------+----------------+
//
// Type word:
//   bits 0-7   base type (VESKO_NONE .. VESKO_STRUCT, VESKO_ANY)
//   bit  8     VESKO_2D_BIT    second array level ("[][]" together with the array bit)
//   bit  16    VESKO_ARRAY_BIT the payload is an array handle; the rest is the element type
//   bits 20-27 STRUCT field count (32-bit words per record)
//
// The payload is an integer, the bits of a single-precision float, or a handle (object, array or
// class); 0 means "none" for every handle kind. No address is ever kept in a payload.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

struct CVeskoValue {
    uint32_t type;
    uint32_t payload;
};
static_assert(sizeof(CVeskoValue) == 8);

enum VeskoType : uint32_t {
    VESKO_NONE = 0,
    VESKO_INT1 = 1,
    VESKO_INT2 = 2,
    VESKO_INT4 = 3,
    VESKO_BYTE = 4,
    VESKO_CHAR = 5,
    VESKO_INT16 = 6,
    VESKO_INT32 = 7,
    VESKO_FLOAT = 8,
    VESKO_OBJECT = 9,
    VESKO_STRUCT = 10,
    VESKO_ANY = 12, // matches every type in typed pops and stores

    VESKO_2D_BIT = 0x100,
    VESKO_ARRAY_BIT = 0x10000,

    VESKO_STRING = VESKO_ARRAY_BIT | VESKO_CHAR, // "CHAR[]"
    VESKO_STRING_LIST = VESKO_ARRAY_BIT | VESKO_2D_BIT | VESKO_CHAR, // "CHAR[][]"
};

constexpr uint32_t VESKO_BASE_MASK = 0xFF;
constexpr int VESKO_FIELD_COUNT_SHIFT = 20;
constexpr uint32_t VESKO_FIELD_COUNT_MASK = 0xFFu << VESKO_FIELD_COUNT_SHIFT;

constexpr uint32_t veskoBaseType(uint32_t type)
{
    return type & VESKO_BASE_MASK;
}

constexpr int veskoFieldCount(uint32_t type)
{
    return static_cast<int>((type & VESKO_FIELD_COUNT_MASK) >> VESKO_FIELD_COUNT_SHIFT);
}

// The type word of a STRUCT with fieldCount 32-bit fields (0..255).
constexpr uint32_t veskoStructType(int fieldCount)
{
    return VESKO_STRUCT | (static_cast<uint32_t>(fieldCount) << VESKO_FIELD_COUNT_SHIFT);
}

// "NONE" .. "STRUCT" or "UNKNOWN", followed by "[]" when exactly one of the array and 2-D bits is
// set and "[][]" when both are; the field-count bits never matter. The text is a constant.
const char* veskoTypeName(uint32_t type);

// Whether a value of the type holds a float itself: FLOAT without the array bits. A FLOAT array's
// value is its handle, as any array's is.
constexpr bool veskoHoldsFloat(uint32_t type)
{
    return (type & (VESKO_BASE_MASK | VESKO_ARRAY_BIT | VESKO_2D_BIT)) == VESKO_FLOAT;
}

// The number a value of the type holds, as the debugger shows it: a float with "%f" ("1.500000"),
// anything else (an integer, a handle, an array's handle) with "%d".
std::string payloadText(uint32_t type, uint32_t payload);

// One value as display text, e.g. "(INT32) 5", "(FLOAT) 1.500000", "(FLOAT[]) 4000002",
// "(CHAR[]) 4000001 \"hi\"". In HTML form non-zero handles become vesko:// links. The text lives
// in one process-wide buffer that the next call overwrites.
const char* valueText(CVeskoValue value, bool html);

class CDebugPageWriter;
// The HTML form of valueText written to a debugger page as plain text ("%" stays "%").
void writeValueText(CVeskoValue value, CDebugPageWriter* writer);

// A FLOAT payload is the bits of a single-precision float.
inline float floatOfPayload(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}
inline uint32_t payloadOfFloat(float value)
{
    return std::bit_cast<uint32_t>(value);
}
