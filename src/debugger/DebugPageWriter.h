// The writer a debugger page handler is given (formatted output into the page being built), and
// the handler that a page registers.
#pragma once

#include "foundation/Logger.h"

class CDebugPageWriter {
public:
    virtual ~CDebugPageWriter() = default;

    // printf-style text into the page.
    virtual void printf(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
};

// Writes a page: args[0] -1 asks for its view link, -2 for its command links, other values for its
// content with the link's arguments in order.
using DebugPageHandler = void (*)(CDebugPageWriter* writer, int* args);
