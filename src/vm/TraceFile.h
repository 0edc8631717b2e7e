// Trace files: a class's source information (source lines of code offsets, the source file name,
// local variable names), embedded in the class file or in a separate "<class>.trace" file.
#pragma once

class CVeskoClass;

// Reads the trace of className from "<className>.trace", else "Trace\<className>.trace", through
// a new code stream. A missing file is not an error. Always 1.
int loadTraceFile(const char* className, CVeskoClass* cls);
