// The mouse state of the engine, read once per tick.
#pragma once

class CEngine;

// Fills the engine's mouse position and button bytes from the main window; nothing without one.
void pollMouse(CEngine& engine);
// The system cursor's show count up by one.
void showCursor();
