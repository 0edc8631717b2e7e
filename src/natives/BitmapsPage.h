// The debugger page "bitmaps": the bitmap table in its walk order, and one bitmap shown as a
// picture (saved as a JPEG into a private temporary file that the page links by a file:// URL).
#pragma once

class CDebugPageWriter;

// args[0] -1: the page's view link; -2: nothing; 1: the bitmap args[1]; anything else: the table.
void bitmapsPage(CDebugPageWriter* writer, int* args);
