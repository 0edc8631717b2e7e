// The formatter behind format_string: a printf-style format over up to 20 script values, parsed
// here and formatted one conversion at a time with an argument of the conversion's own type.
//
// Conversions: %d %i (signed), %u %o %x %X (unsigned), %c (the low byte), %s (a string's text,
// "(null)" for the null string) and %%; flags - + blank # 0; a width and a precision, either
// of which may be "*" (taken from the next argument); the length modifiers h and hh, and l,
// which changes nothing (words are 32 bits). Every other conversion, %n included, is reported
// and copied into the result as it stands. An argument is never converted to suit its
// conversion: a float given to %d prints its bit pattern, a string given to %d its handle.
//
// Widths and precisions are capped at FORMAT_RESULT_SIZE - 1, and the result at
// FORMAT_RESULT_SIZE - 1 characters; what does not fit is cut off, and the format is not read
// further once the result is full.
#pragma once

#include <cstdint>

constexpr int FORMAT_ARGUMENT_SLOTS = 20;
constexpr int FORMAT_RESULT_SIZE = 4096;

// One argument: the value's payload, and for a string argument its text.
struct FormatArgument {
    uint32_t word = 0;
    const char* text = nullptr;
};

// Writes the formatted text and its 0 to result (FORMAT_RESULT_SIZE bytes) and returns the
// number of characters written. A conversion without an argument left is reported and gets 0.
int formatString(const char* format, const FormatArgument* arguments, int argumentCount, char* result);
