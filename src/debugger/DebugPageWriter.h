// The writer a debugger page handler is given: formatted output into the page being built.
#pragma once

#include "foundation/Logger.h"

class CDebugPageWriter {
public:
    virtual ~CDebugPageWriter() = default;

    // printf-style text into the page.
    virtual void printf(const char* fmt, ...) GORVAX_PRINTF(2, 3) = 0;
};
