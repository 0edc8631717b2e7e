// The keyboard tables: key-down translation, the engine-code table isKeyDown uses, scancodes, and
// the characters of key presses and of typed text.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "host/CharacterInput.h"
#include "host/KeyCodes.h"

namespace {

TEST(KeyCodes, KeyDownTranslation)
{
    // Each case pairs a virtual key with the action translateKeyDown should choose and, for
    // QueueCode only, the engine code it should queue.
    struct Case {
        int virtualKey;
        KeyDownAction action;
        int code;
    };
    // Keys from 0x70 upward queue 210 plus their distance from 0x70, so 0x78 gives 218 and 0x7B
    // gives 221. Keys 0x73, 0x79 and 0x7A take other actions instead, and 0x7C is past the range
    // and does nothing.
    const Case cases[] = {
        { VK_PRIOR, KeyDownAction::QueueCode, 200 },
        { VK_NEXT, KeyDownAction::QueueCode, 201 },
        { VK_END, KeyDownAction::QueueCode, 202 },
        { VK_HOME, KeyDownAction::QueueCode, 203 },
        { VK_LEFT, KeyDownAction::QueueCode, 204 },
        { VK_UP, KeyDownAction::QueueCode, 205 },
        { VK_RIGHT, KeyDownAction::QueueCode, 206 },
        { VK_DOWN, KeyDownAction::QueueCode, 207 },
        { VK_INSERT, KeyDownAction::QueueCode, 208 },
        { VK_DELETE, KeyDownAction::QueueCode, 209 },
        { 0x70, KeyDownAction::QueueCode, 210 },
        { 0x71, KeyDownAction::QueueCode, 211 },
        { 0x72, KeyDownAction::QueueCode, 212 },
        { 0x73, KeyDownAction::AltF4, 0 },
        { 0x74, KeyDownAction::QueueCode, 214 },
        { 0x78, KeyDownAction::QueueCode, 218 },
        { 0x79, KeyDownAction::BreakKey, 0 },
        { 0x7A, KeyDownAction::BreakKey, 0 },
        { 0x7B, KeyDownAction::QueueCode, 221 },
        { VK_TAB, KeyDownAction::BreakKey, 0 },
        { VK_OEM_3, KeyDownAction::BreakKey, 0 },
        { 'A', KeyDownAction::Nothing, 0 },
        { VK_RETURN, KeyDownAction::Nothing, 0 },
        { 0x7C, KeyDownAction::Nothing, 0 },
    };
    for (const Case& c : cases) {
        const KeyDownTranslation t = translateKeyDown(c.virtualKey);
        EXPECT_EQ(t.action, c.action) << std::hex << c.virtualKey;
        // Only QueueCode carries a meaningful code; the other actions are listed with 0 and their
        // code field is not checked.
        if (c.action == KeyDownAction::QueueCode) {
            EXPECT_EQ(t.code, c.code) << std::hex << c.virtualKey;
        }
    }
}

TEST(KeyCodes, EngineCodesNameTheKeysIsKeyDownAsksAbout)
{
    // keyCodeTable is filled by buildKeyCodeTable, so it must run before any lookup below.
    buildKeyCodeTable();
    // Both 97 and 65 name the same key, so a script asking about the lower-case letter sees the
    // upper-case virtual key.
    EXPECT_EQ(keyCodeTable[97], 'A');
    EXPECT_EQ(keyCodeTable[65], 'A');
    EXPECT_EQ(keyCodeTable[int('z')], 'Z');
    // Engine codes 200 to 209 map back to the virtual keys that translateKeyDown queues them for,
    // closing the loop with the first test.
    EXPECT_EQ(keyCodeTable[204], VK_LEFT);
    EXPECT_EQ(keyCodeTable[200], VK_PRIOR);
    EXPECT_EQ(keyCodeTable[209], VK_DELETE);
    EXPECT_EQ(keyCodeTable[210], 210) << "function-key codes name no function key";
    EXPECT_EQ(keyCodeTable[int('1')], '1');
    EXPECT_FALSE(isKeyDown(65)) << "no key is down without video";
}

TEST(KeyCodes, ScancodesAndVirtualKeys)
{
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_A), 'A');
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_7), '7');
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_LEFT), VK_LEFT);
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_F11), VK_F11);
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_GRAVE), VK_OEM_3);
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_RSHIFT), VK_SHIFT);
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_KP_ENTER), VK_RETURN);
    // A scancode with no virtual key in the table yields 0.
    EXPECT_EQ(virtualKeyOfScancode(SDL_SCANCODE_AUDIOMUTE), 0);
}

TEST(CharacterInput, ControlCharactersOfKeyPresses)
{
    struct Case {
        int scancode;
        int modifiers;
        int character;
    };
    // A result of -1 means the press yields no control character. Ctrl with a letter gives its
    // place in the alphabet (A is 1, Z is 26), and either Ctrl key counts. Ctrl together with Alt,
    // Ctrl with a digit, or a plain letter all give -1. Shift does not stop Tab.
    const Case cases[] = {
        { SDL_SCANCODE_RETURN, 0, 13 },
        { SDL_SCANCODE_KP_ENTER, 0, 13 },
        { SDL_SCANCODE_BACKSPACE, 0, 8 },
        { SDL_SCANCODE_TAB, KMOD_SHIFT, 9 },
        { SDL_SCANCODE_ESCAPE, 0, 27 },
        { SDL_SCANCODE_A, KMOD_LCTRL, 1 },
        { SDL_SCANCODE_Z, KMOD_RCTRL, 26 },
        { SDL_SCANCODE_C, KMOD_LCTRL | KMOD_LALT, -1 },
        { SDL_SCANCODE_A, 0, -1 },
        { SDL_SCANCODE_1, KMOD_LCTRL, -1 },
        { SDL_SCANCODE_LEFT, 0, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlCharacterOf(c.scancode, c.modifiers), c.character) << c.scancode;
}

TEST(CharacterInput, TypedTextBecomesWindows1252)
{
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    // A character outside the code page becomes one '?', while each byte of malformed UTF-8
    // becomes its own '?'. Control bytes are dropped, so only the x survives in its case.
    const Case cases[] = {
        { "abc", "abc" },
        { "\xC3\xA9t\xC3\xA9", "\xE9t\xE9" },
        { "\xE2\x82\xAC", "\x80" },
        { "\xC5\x93", "\x9C" },
        { "\xE6\x97\xA5", "?" },
        { "\xF0\x9F\x98\x80", "?" },
        { "a\xC3", "a?" },
        { "\xFF" "b", "?b" },
        { "\x1B" "x\x7F", "x" },
        { "\xC1\x81", "??" },     // a longer form than needed
        { "\xED\xA0\x80", "???" }, // a surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(windows1252OfUtf8(c.utf8), c.bytes) << c.utf8;
    // The reverse conversion turns a byte it cannot map into '?'.
    EXPECT_EQ(utf8OfWindows1252("\xE9\x80\x81z"), "\xC3\xA9\xE2\x82\xAC?z");
}

// Text from the system converts only when nothing is lost: control characters stay, and text
// with a character outside the code page or malformed UTF-8 keeps its bytes.
TEST(CharacterInput, SystemTextConvertsOnlyWhenNothingIsLost)
{
    struct Case {
        const char* host;
        std::string engine;
    };
    // Each case either converts fully or comes back byte for byte. A literal '?' passes unchanged,
    // and empty text stays empty.
    const Case cases[] = {
        { "plain\ttext\r\n", "plain\ttext\r\n" },
        { "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80" },
        { "Caf\xC3\xA9 \xE6\x97\xA5", "Caf\xC3\xA9 \xE6\x97\xA5" },
        { "bad \xC3", "bad \xC3" },
        { "\xC1\x81", "\xC1\x81" },
        { "?", "?" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(engineTextOfHost(c.host), c.engine) << c.host;
}

}
