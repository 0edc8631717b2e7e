// Cursor shapes for the scripts: the standard system cursors, 32 × 32 cursors from Windows AND/XOR
// masks, and the current script cursor that the window shows over its client area.
#pragma once

struct SDL_Cursor;

// The cursor the window shows over its client area; null for the system arrow.
SDL_Cursor* currentCursor();
// Stores the cursor and shows it now.
void setCurrentCursor(SDL_Cursor* cursor);
// A new system cursor the caller destroys: 1 arrow, 2 wait, 3 no, 4 I-beam, 5 cross, any other
// number the arrow. Null without video.
SDL_Cursor* standardCursor(int kind);
// A 32 × 32 cursor from two masks of 128 bytes each (rows of 4 bytes, top row first, high bit
// leftmost): AND 0 and XOR 0 black, AND 0 and XOR 1 white, AND 1 and XOR 0 transparent, AND 1 and
// XOR 1 inverted. On failure null, with the error code in [Error] "Createcursor".
SDL_Cursor* Createcursor(const unsigned char* andMask, const unsigned char* xorMask, int hotX, int hotY);
// Forgets it as the current cursor when it is, then frees it.
void destroyCursor(SDL_Cursor* cursor);
