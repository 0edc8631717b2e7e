// The characters a window delivers, as the engine reads them: Windows-1252 bytes. Typed text
// arrives from SDL as UTF-8; the control characters that Windows sends for Enter, Backspace, Tab,
// Escape and Ctrl+letter come from the key presses themselves.
#pragma once

#include <string>

// The character code of a key press that SDL sends no text for: 13 Enter (either), 8 Backspace,
// 9 Tab, 27 Escape, 1 to 26 Ctrl+A to Ctrl+Z (without Alt); -1 for every other press.
int controlCharacterOf(int scancode, int modifiers);

// The Windows-1252 bytes of UTF-8 text; a character the code page lacks becomes "?", a malformed
// sequence one "?" per byte. Control characters below 0x20 and 0x7F are left out.
std::string windows1252OfUtf8(const char* text);

// The UTF-8 form of Windows-1252 text (window titles, text handed to the system); bytes the code
// page leaves empty become "?".
std::string utf8OfWindows1252(const char* text);

// Text from the system (clipboard, environment) as scripts hold it: valid UTF-8 whose characters
// all exist in Windows-1252 becomes those bytes, control characters included; anything else stays
// as the bytes it was, so that nothing is lost either way.
std::string engineTextOfHost(const char* text);
