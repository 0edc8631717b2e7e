// The mouse as the engine reads it: the poll of position, buttons and click latches once per tick,
// moving the cursor, and the cursor's show count.
#pragma once

#include <cstdint>

class CEngineState;

// Fills the engine's mouse position (client coordinates of the display, also outside the window)
// and button bytes, turns the press and double-click latches into the click bytes and clears them.
// Nothing without a display.
void pollMouse(CEngineState& engine);
// Forgets the buttons held and the clicks and double clicks seen until the next poll; Shift and
// Control are kept.
void clearMouseButtons(CEngineState& engine);
// Moves the cursor to a client position of the main window.
void setCursorPos(int32_t x, int32_t y);
// The cursor's show count up or down by one; it shows while the count is 0 or more.
void showCursor();
void hideCursor();
int cursorShowCount();
