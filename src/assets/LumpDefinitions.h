// The lumps that a definitions file (ASSETS.DEF) lists: the one reading of that file, shared by the
// loose-file source and the archive tool.
//
// The text is split at blanks, tabs and line ends (LF, CR or CR LF). Everything but lumps is
// ignored token by token, so the file may be a C header. A lump is a "#define" followed, on its own
// line, by a symbol and a value that begins with a name and '(' (ASSET(12), or ASSET (12) as a C
// compiler reads it); any other "#define" (without a value on its line, as an include guard's, or
// with a value such as 5 or (5)) is no lump and is ignored. A lump goes on, on the same line, with
// the tokens
//
//   #define SYMBOL ASSET(<id>) // TYPE PATH
//   #define SYMBOL ASSET(<id>) // STR "inline text"
//
// The id is the number right after the value's first '(', read like atoi, and must not be 0. TYPE
// goes through the type table (unknown: kind 0). For the STR kind, a double-quoted text on the rest
// of the TYPE's line is the lump itself; the words of that text are then met as ordinary tokens and
// skipped. Otherwise PATH, the next token (on the next line when the TYPE's line ends with the
// TYPE), names a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/TypeTable.h"

struct LumpDefinition {
    int line = 0; // of its "#define", from 1
    std::string symbol;
    std::string value; // as written, "ASSET(12)"
    uint32_t id = 0;
    std::string type;
    uint32_t kind = 0; // the type table's kind of type, 0 when it has none
    bool isInline = false;
    std::string text; // the PATH as written, or the inline text
};

// How a lump is written, for the messages that say so.
constexpr char kLumpDefinitionForm[] = "a lump is written #define SYMBOL ASSET(id) // TYPE file";

// A lump that is not written as one.
struct LumpDefinitionFault {
    int line = 0; // of its "#define"
    std::string what;
};

// Appends the lumps of text (zero-terminated) to lumps in the order written, with their kinds from
// types. False at the first lump that is not written as one, with fault set; the lumps before it
// stay in lumps.
bool readLumpDefinitions(
    const char* text, const CTypeTable& types, std::vector<LumpDefinition>& lumps, LumpDefinitionFault& fault);
