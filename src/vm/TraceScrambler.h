// The line scrambler of trace text. Each trace line is scrambled on its own with the trace key
// and its line number; the operation is its own inverse, so the tool that writes traces uses the
// same routine.
#pragma once

// The trace key: eleven lowercase letters shared with the tools that write traces.
extern const char* const TRACE_KEY;

// Unscrambles line in place with key and lineNumber and returns it; bytes outside 32..127 stay as
// they are; a null or empty key leaves the line unchanged.
char* unscrambleTraceLine(const char* key, int lineNumber, char* line);
