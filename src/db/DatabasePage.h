// The debugger's "database" page: one row per connection, newest first, with its handle, state,
// null-value text, column and row counts and last diagnostic.
#pragma once

class CDebugPageWriter;

// args[0] -1: the page's entry in the debugger's list of pages; -2: nothing; else the table.
void databasePage(CDebugPageWriter* writer, int* args);
