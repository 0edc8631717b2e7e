// The number conversions of the script machine: integer to float, numbers to text and text to
// numbers, as itof, itos, ftos, stoi and stof perform them (float to integer: FloatToInt.h).
// Texts are read and written in the C locale whatever the process's locale is.
#pragma once

#include "vm/opcodes/FloatToInt.h"

#include <cstdint>

// Room of a number's text: the longest, a float's "%f" form, takes 48 characters.
constexpr int NUMBER_TEXT_SIZE = 256;

// The nearest single-precision value, ties to even.
inline float veskoIntToFloat(int32_t value)
{
    return static_cast<float>(value);
}
// Signed decimal, as "%d" writes it.
void veskoIntToText(int32_t value, char (&text)[NUMBER_TEXT_SIZE]);
// The value widened to double precision in fixed notation with six decimals, as "%f" writes it
// ("inf", "-inf", "nan" and "-nan" for the special values).
void veskoFloatToText(float value, char (&text)[NUMBER_TEXT_SIZE]);
// Leading white space, an optional sign and decimal digits up to the first other character, as
// atoi reads them; no digits give 0 and a number beyond the 32-bit range gives the nearest bound.
int32_t veskoTextToInt(const char* text);
// The number at the start of text as atof reads it (white space, sign, digits with an optional
// point and exponent, also "inf", "nan" and hexadecimal forms), rounded to single precision;
// no number gives 0.0.
float veskoTextToFloat(const char* text);
