// What the debugger shows of the live arrays: the page "arrays" (a paged list with a preview of
// each array's first row, and a page per array listing every element of its first row) and the
// text dumps that the console prints through the trace channel. Nothing here changes an array.
//
// An array that a native holds locked (a positive lock count) is kept: the pages list it, the text
// dumps pass over it.
#pragma once

#include "vm/debug/DebugPageWriter.h"

#include <cstdint>

// vesko://arrays(-1): the view link; (0, first, last): the list; (1, handle): one array.
void arraysPage(CDebugPageWriter* writer, int* args);
// An integer as a link to the class, array or object whose handle it is, else as "%d".
void writeHandleLink(CDebugPageWriter* writer, int32_t value);
// The text dump of one array (elements with an index below limit); a handle outside the table is
// traced as illegal, an empty slot or a kept array dumps nothing.
void dumpArrayByHandle(int32_t handle, bool header, int32_t limit);
// Every array that is not kept, then "Total Arrays = %d of %d". The debugger polls its window
// messages after each array: the walk goes by handle and looks every slot up again.
void dumpAllArrays();
