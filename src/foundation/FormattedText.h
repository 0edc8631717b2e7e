// printf-style formatting into a string of any length.
#pragma once

#include "foundation/Logger.h"

#include <cstdarg>
#include <string>

// The text fmt gives with args under printf's rules, however long; "" for a null fmt or a format
// that fails.
std::string formatTextV(const char* fmt, va_list args);
// The same with the arguments given directly.
std::string formatText(const char* fmt, ...) GORVAX_PRINTF(1, 2);
