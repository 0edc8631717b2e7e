// What the debugger shows of the live objects: the page "objects" (a paged list of the objects and
// a page per object with its members) and the text dumps that the console prints through the
// trace channel. Nothing here changes an object.
#pragma once

#include "vm/debug/DebugPageWriter.h"

class CVeskoObject;

// vesko://objects(-1): the view link; (0, first, last): the list; (1, handle): one object.
void objectsPage(CDebugPageWriter* writer, int* args);
// The members of an object: rows of a variable list with a writer, else trace lines
// " Class.name = value".
void dumpObjectMembers(CVeskoObject* object, CDebugPageWriter* writer);
// "Object %d "class":", the members and the destructor count, as trace lines.
void dumpObject(CVeskoObject* object);
// One line per live object, then "Total Objects = %d". The debugger polls its window messages
// after each line (a collection may run there): the walk goes by handle and looks every slot up
// again.
void dumpAllObjects();
