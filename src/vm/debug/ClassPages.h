// What the debugger shows of the loaded classes: the page "classes" (a paged list of the classes,
// and a page per class with its statics and the raw tables of its class file) and the text dumps
// that the console prints through the trace channel. Nothing here changes a class.
#pragma once

#include "vm/debug/DebugPageWriter.h"

class CVeskoClass;

// vesko://classes(-1): the view link; (0, first, last): the list; (1, handle): one class.
void classesPage(CDebugPageWriter* writer, int* args);
// The statics of a class: rows of a variable list with a writer, else trace lines
// " Class:name = value".
void dumpClassStatics(CVeskoClass* cls, CDebugPageWriter* writer);
// "Class %d "name" from %d" and the statics, as trace lines.
void dumpClassLine(CVeskoClass* cls);
// dumpClassLine for every class, then "Total Classes = %d".
void dumpClassCount();
// Every table of the class, as trace lines.
void dumpClass(CVeskoClass* cls);
