// The line reader shared by every code stream kind.
#include "host/CodeLineReader.h"

char* readCodeLine(const uint8_t*& position, const uint8_t* end, char* buffer, int size, bool& reachedEnd)
{
    if (position >= end) {
        reachedEnd = true;
        return nullptr;
    }
    if (!buffer || size < 2)
        return nullptr;
    int stored = 0;
    uint8_t last = 0;
    bool lineEnded = false;
    while (position < end && stored < size - 1) {
        last = *position++;
        if (last == '\r' || last == '\n') {
            lineEnded = true;
            break;
        }
        buffer[stored++] = static_cast<char>(last);
    }
    if (!lineEnded && stored == size - 1) {
        // The line fills the buffer: the rest of it is dropped so that it cannot be taken for
        // a line of its own.
        while (position < end && *position != '\r' && *position != '\n')
            ++position;
        if (position < end) {
            last = *position++;
            lineEnded = true;
        }
    }
    if (position >= end && !lineEnded)
        reachedEnd = true;
    if (stored == 0)
        return nullptr;
    buffer[stored] = 0;
    if (lineEnded && last == '\r' && position < end && *position == '\n')
        ++position;
    return buffer;
}
