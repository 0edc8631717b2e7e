// The constants of the engine's own encodings. Preference files, archives, INI blocks and trace
// files written by our tools depend on every value here: never change one.
#pragma once

// Base64 alphabets: 64 symbols and the pad character. The engine alphabet replaces "/" and "="
// with characters that the preference text syntax and key paths never treat specially.
constexpr const char STANDARD_BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr const char ENGINE_BASE64_ALPHABET[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-$";

// CRC-32 register arithmetic: polynomial, most significant bit first, no reflection.
constexpr unsigned CRC32_POLYNOMIAL = 0x04C11DB7u;

// xorScrambleText combines each printable byte with the key byte masked to its low five bits,
// which keeps the byte inside its block of 32 and so inside 32..127.
constexpr unsigned XOR_SCRAMBLE_MASK = 0x1Fu;

// buildPermutationTable: the key folds into a seed as the sum of byte << (index % SEED_SHIFT_SPAN),
// cut to 31 bits; a 16-bit linear congruential generator (state = state * MULTIPLIER + INCREMENT,
// value = (state >> 16) & 0x7FFF) draws PASS_BASE + value % PASS_SPREAD shuffle passes and, for
// each position, the partner value >> POSITION_SHIFT (0..255).
constexpr unsigned SCRAMBLER_SEED_SHIFT_SPAN = 8;
constexpr unsigned SCRAMBLER_SEED_MASK = 0x7FFFFFFFu;
constexpr unsigned SCRAMBLER_EMPTY_KEY_SEED = 0x2A5F1C3Bu; // a key that folds to 0 (empty)
constexpr unsigned SCRAMBLER_LCG_MULTIPLIER = 214013u;
constexpr unsigned SCRAMBLER_LCG_INCREMENT = 2531011u;
constexpr unsigned SCRAMBLER_PASS_BASE = 2;
constexpr unsigned SCRAMBLER_PASS_SPREAD = 3;
constexpr unsigned SCRAMBLER_POSITION_SHIFT = 7;
