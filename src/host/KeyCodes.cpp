// The keyboard tables: virtual keys and SDL scancodes, key-down translation, engine codes to keys.
#include "host/KeyCodes.h"

#include <SDL.h>

#include <array>
#include <iterator>

namespace {

// One row of keyPairs: a virtual key and one scancode that produces it.
struct KeyPair {
    int virtualKey;
    SDL_Scancode scancode;
};

// The one table between virtual keys and scancodes. A virtual key may have several scancodes (the
// generic Shift, Control and Alt stand for both sides); a scancode's virtual key is its first row.
const KeyPair keyPairs[] = {
    { VK_BACK, SDL_SCANCODE_BACKSPACE },
    { VK_TAB, SDL_SCANCODE_TAB },
    { VK_RETURN, SDL_SCANCODE_RETURN },
    { VK_RETURN, SDL_SCANCODE_KP_ENTER },
    { VK_SHIFT, SDL_SCANCODE_LSHIFT },
    { VK_SHIFT, SDL_SCANCODE_RSHIFT },
    { VK_CONTROL, SDL_SCANCODE_LCTRL },
    { VK_CONTROL, SDL_SCANCODE_RCTRL },
    { VK_MENU, SDL_SCANCODE_LALT },
    { VK_MENU, SDL_SCANCODE_RALT },
    { 0x13, SDL_SCANCODE_PAUSE },
    { 0x14, SDL_SCANCODE_CAPSLOCK },
    { VK_ESCAPE, SDL_SCANCODE_ESCAPE },
    { VK_SPACE, SDL_SCANCODE_SPACE },
    { VK_PRIOR, SDL_SCANCODE_PAGEUP },
    { VK_NEXT, SDL_SCANCODE_PAGEDOWN },
    { VK_END, SDL_SCANCODE_END },
    { VK_HOME, SDL_SCANCODE_HOME },
    { VK_LEFT, SDL_SCANCODE_LEFT },
    { VK_UP, SDL_SCANCODE_UP },
    { VK_RIGHT, SDL_SCANCODE_RIGHT },
    { VK_DOWN, SDL_SCANCODE_DOWN },
    { 0x2C, SDL_SCANCODE_PRINTSCREEN },
    { VK_INSERT, SDL_SCANCODE_INSERT },
    { VK_DELETE, SDL_SCANCODE_DELETE },
    { '0', SDL_SCANCODE_0 },
    { '1', SDL_SCANCODE_1 },
    { '2', SDL_SCANCODE_2 },
    { '3', SDL_SCANCODE_3 },
    { '4', SDL_SCANCODE_4 },
    { '5', SDL_SCANCODE_5 },
    { '6', SDL_SCANCODE_6 },
    { '7', SDL_SCANCODE_7 },
    { '8', SDL_SCANCODE_8 },
    { '9', SDL_SCANCODE_9 },
    { 'A', SDL_SCANCODE_A },
    { 'B', SDL_SCANCODE_B },
    { 'C', SDL_SCANCODE_C },
    { 'D', SDL_SCANCODE_D },
    { 'E', SDL_SCANCODE_E },
    { 'F', SDL_SCANCODE_F },
    { 'G', SDL_SCANCODE_G },
    { 'H', SDL_SCANCODE_H },
    { 'I', SDL_SCANCODE_I },
    { 'J', SDL_SCANCODE_J },
    { 'K', SDL_SCANCODE_K },
    { 'L', SDL_SCANCODE_L },
    { 'M', SDL_SCANCODE_M },
    { 'N', SDL_SCANCODE_N },
    { 'O', SDL_SCANCODE_O },
    { 'P', SDL_SCANCODE_P },
    { 'Q', SDL_SCANCODE_Q },
    { 'R', SDL_SCANCODE_R },
    { 'S', SDL_SCANCODE_S },
    { 'T', SDL_SCANCODE_T },
    { 'U', SDL_SCANCODE_U },
    { 'V', SDL_SCANCODE_V },
    { 'W', SDL_SCANCODE_W },
    { 'X', SDL_SCANCODE_X },
    { 'Y', SDL_SCANCODE_Y },
    { 'Z', SDL_SCANCODE_Z },
    { 0x5B, SDL_SCANCODE_LGUI },
    { 0x5C, SDL_SCANCODE_RGUI },
    { 0x5D, SDL_SCANCODE_APPLICATION },
    { 0x60, SDL_SCANCODE_KP_0 },
    { 0x61, SDL_SCANCODE_KP_1 },
    { 0x62, SDL_SCANCODE_KP_2 },
    { 0x63, SDL_SCANCODE_KP_3 },
    { 0x64, SDL_SCANCODE_KP_4 },
    { 0x65, SDL_SCANCODE_KP_5 },
    { 0x66, SDL_SCANCODE_KP_6 },
    { 0x67, SDL_SCANCODE_KP_7 },
    { 0x68, SDL_SCANCODE_KP_8 },
    { 0x69, SDL_SCANCODE_KP_9 },
    { 0x6A, SDL_SCANCODE_KP_MULTIPLY },
    { 0x6B, SDL_SCANCODE_KP_PLUS },
    { 0x6D, SDL_SCANCODE_KP_MINUS },
    { 0x6E, SDL_SCANCODE_KP_PERIOD },
    { 0x6F, SDL_SCANCODE_KP_DIVIDE },
    { VK_F1, SDL_SCANCODE_F1 },
    { 0x71, SDL_SCANCODE_F2 },
    { 0x72, SDL_SCANCODE_F3 },
    { VK_F4, SDL_SCANCODE_F4 },
    { 0x74, SDL_SCANCODE_F5 },
    { 0x75, SDL_SCANCODE_F6 },
    { 0x76, SDL_SCANCODE_F7 },
    { 0x77, SDL_SCANCODE_F8 },
    { 0x78, SDL_SCANCODE_F9 },
    { VK_F10, SDL_SCANCODE_F10 },
    { VK_F11, SDL_SCANCODE_F11 },
    { VK_F12, SDL_SCANCODE_F12 },
    { 0x90, SDL_SCANCODE_NUMLOCKCLEAR },
    { 0x91, SDL_SCANCODE_SCROLLLOCK },
    { 0xA0, SDL_SCANCODE_LSHIFT },
    { 0xA1, SDL_SCANCODE_RSHIFT },
    { 0xA2, SDL_SCANCODE_LCTRL },
    { 0xA3, SDL_SCANCODE_RCTRL },
    { 0xA4, SDL_SCANCODE_LALT },
    { 0xA5, SDL_SCANCODE_RALT },
    { 0xBA, SDL_SCANCODE_SEMICOLON },
    { 0xBB, SDL_SCANCODE_EQUALS },
    { 0xBC, SDL_SCANCODE_COMMA },
    { 0xBD, SDL_SCANCODE_MINUS },
    { 0xBE, SDL_SCANCODE_PERIOD },
    { 0xBF, SDL_SCANCODE_SLASH },
    { VK_OEM_3, SDL_SCANCODE_GRAVE },
    { 0xDB, SDL_SCANCODE_LEFTBRACKET },
    { 0xDC, SDL_SCANCODE_BACKSLASH },
    { 0xDD, SDL_SCANCODE_RIGHTBRACKET },
    { 0xDE, SDL_SCANCODE_APOSTROPHE },
    { 0xE2, SDL_SCANCODE_NONUSBACKSLASH },
};

// The keys of engine codes 200 to 209, in code order.
constexpr int navigationKeys[] = { VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_INSERT,
    VK_DELETE };

// Every code starts by mapping to itself, so digits and capitals rely on the engine code equalling
// the virtual key. Lowercase letters then map to their capitals, e.g. 'a' (97) to 'A' (65). Codes
// 200 to 209 map to the navigation keys, e.g. 204 to VK_LEFT (0x25). Being constexpr lets it fill
// the constinit table.
constexpr std::array<uint8_t, 256> makeKeyCodeTable()
{
    std::array<uint8_t, 256> table {};
    for (int code = 0; code < 256; ++code)
        table[code] = uint8_t(code);
    for (int code = 'a'; code <= 'z'; ++code)
        table[code] = uint8_t(code - 'a' + 'A');
    for (int i = 0; i < int(std::size(navigationKeys)); ++i)
        table[KEY_PAGE_UP + i] = uint8_t(navigationKeys[i]);
    return table;
}

}

// Filled before anything runs, so that the key state is right even before the start-up builds it.
constinit std::array<uint8_t, 256> keyCodeTable = makeKeyCodeTable();

KeyDownTranslation translateKeyDown(int virtualKey)
{
    // Navigation keys are checked first and give 200 plus their index. VK_HOME is index 3, so it
    // gives 203.
    for (int i = 0; i < int(std::size(navigationKeys)); ++i) {
        if (navigationKeys[i] == virtualKey)
            return { KeyDownAction::QueueCode, uint8_t(KEY_PAGE_UP + i) };
    }
    // F4, Tab, F10, F11 and back-quote are caught before the function-key range, so none of them
    // becomes a queued code.
    switch (virtualKey) {
    case VK_F4:
        return { KeyDownAction::AltF4, 0 };
    case VK_TAB:
    case VK_F10:
    case VK_F11:
    case VK_OEM_3:
        return { KeyDownAction::BreakKey, 0 };
    default:
        break;
    }
    // F1 to F3, F5 to F9 and F12 give 210 + their distance from F1.
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        return { KeyDownAction::QueueCode, uint8_t(KEY_F1 + (virtualKey - VK_F1)) };
    // Letters, digits and every other key give no code here.
    return { KeyDownAction::Nothing, 0 };
}

int virtualKeyOfScancode(int scancode)
{
    // This is a linear search where the first row wins. SDL_SCANCODE_LSHIFT therefore finds
    // VK_SHIFT before its later side-specific row.
    for (const KeyPair& pair : keyPairs) {
        if (pair.scancode == scancode)
            return pair.virtualKey;
    }
    return 0;
}

void buildKeyCodeTable()
{
    // Rebuilds from the same constant recipe, returning the table to its start-up contents.
    keyCodeTable = makeKeyCodeTable();
}

bool isVirtualKeyDown(int virtualKey)
{
    // Without video, every key and button reads as up.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    // The two mouse buttons are not in keyPairs. Their state comes from SDL's mouse state.
    if (virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON) {
        const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
        return (buttons & (virtualKey == VK_LBUTTON ? SDL_BUTTON_LMASK : SDL_BUTTON_RMASK)) != 0;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // Every row for the key is checked, so VK_SHIFT is down when either side is. Scancodes at or
    // past count are skipped, which keeps the index inside SDL's state array.
    for (const KeyPair& pair : keyPairs) {
        if (pair.virtualKey == virtualKey && pair.scancode < count && state[pair.scancode])
            return true;
    }
    return false;
}

bool isKeyDown(int code)
{
    // The mask keeps any int inside the 256 entries, e.g. code 321 reads entry 65.
    return isVirtualKeyDown(keyCodeTable[code & 0xFF]);
}
