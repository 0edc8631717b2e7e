// Base64 with a switchable alphabet (CodecConstants.h holds the standard and the engine one).
// Users switch to the engine alphabet for one call and back at once.
#pragma once

// Makes a 65-character alphabet (64 symbols, then the pad) current; null restores the standard
// one, a shorter text changes nothing.
void setBase64Alphabet(const char* alphabet);

// Writes the encoding of length bytes to out (no terminator, no line breaks) and returns the
// characters written: never more than outSize. A length below 1 gives 0.
int base64Encode(const unsigned char* in, int length, char* out, int outSize);

// Decodes up to length characters into out and returns the bytes written: never more than
// outSize. The pad ends the input; characters outside the alphabet are skipped; an incomplete
// last group without a pad is dropped. A length below 1 gives 0.
int base64Decode(const char* in, int length, unsigned char* out, int outSize);
