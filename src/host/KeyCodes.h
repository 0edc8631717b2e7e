// Engine key codes and the keyboard: the virtual-key codes the window reports, the one table that
// ties them to SDL scancodes, the translation of a pressed key into an engine code or an action,
// the table from engine codes to the keys isKeyDown asks about, and the key state itself.
#pragma once

#include <array>
#include <cstdint>

// Virtual-key codes as the window reports them in key-down events.
enum : int {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12, // Alt
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21, // Page Up
    VK_NEXT = 0x22,  // Page Down
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F4 = 0x73,
    VK_F10 = 0x79,
    VK_F11 = 0x7A,
    VK_F12 = 0x7B,
    VK_OEM_3 = 0xC0, // back-quote
};

// Engine key codes of the keys that have no character.
enum : uint8_t {
    KEY_PAGE_UP = 200,
    KEY_PAGE_DOWN = 201,
    KEY_END = 202,
    KEY_HOME = 203,
    KEY_LEFT = 204,
    KEY_UP = 205,
    KEY_RIGHT = 206,
    KEY_DOWN = 207,
    KEY_INSERT = 208,
    KEY_DELETE = 209,
    KEY_F1 = 210,
    KEY_F2 = 211,
    KEY_F3 = 212,
    KEY_F5 = 214,
    KEY_F6 = 215,
    KEY_F7 = 216,
    KEY_F8 = 217,
    KEY_F9 = 218,
    KEY_F12 = 221,
};

// What a pressed key does in the main window's listener.
enum class KeyDownAction {
    Nothing,   // its character, if any, arrives as a character
    QueueCode, // the engine code goes to the key queue
    BreakKey,  // the debugger's break key (Tab, F10, F11, back-quote)
    AltF4,     // ends the program when Alt is down
};

struct KeyDownTranslation {
    KeyDownAction action;
    uint8_t code; // for QueueCode
};

KeyDownTranslation translateKeyDown(int virtualKey);

// The virtual key of an SDL scancode; 0 for keys without one.
int virtualKeyOfScancode(int scancode);

// Engine key code → virtual key that isKeyDown asks about; built once by buildKeyCodeTable.
extern std::array<uint8_t, 256> keyCodeTable;
void buildKeyCodeTable();

// Whether the key of an engine code (through keyCodeTable) is held down now.
bool isKeyDown(int code);
// Whether a virtual key (either of a left/right pair for Shift, Control and Alt; the mouse buttons
// for 0x01 and 0x02) is held down now.
bool isVirtualKeyDown(int virtualKey);
