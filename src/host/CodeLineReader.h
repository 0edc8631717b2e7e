// The readLine rule shared by the code stream kinds.
#pragma once

#include <cstdint>

// One line over the bytes from position to end (see CCodeStream::readLine): position moves past
// what was read; reachedEnd is set when a read found no more data.
char* readCodeLine(const uint8_t*& position, const uint8_t* end, char* buffer, int size, bool& reachedEnd);
