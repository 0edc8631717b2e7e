// The engine's two scramblers: a reversible in-place text scrambler that scripts can call, and
// the byte permutation with which archives and their INI block are scrambled. Their constants
// live in CodecConstants.h.
#pragma once

// Scrambles or unscrambles text in place: each printable byte (32 to 127) is combined with the
// key byte at its index modulo the key's length, staying printable; other bytes are kept but
// count for the index. Applying it twice with the same key restores the text. A null or empty
// key changes nothing.
char* xorScrambleText(const char* key, char* text);

// Builds a 256-entry byte permutation from a key and, when inverse is given, its inverse. With
// keyLength 0 (or below) the key runs to its terminator and is folded to lower case (at most 255
// characters); otherwise keyLength bytes are used as they are. A writer scrambles each byte b as
// table[b]; a reader restores it as inverse[b].
void buildPermutationTable(const char* key, int keyLength, unsigned char* table,
    unsigned char* inverse);
