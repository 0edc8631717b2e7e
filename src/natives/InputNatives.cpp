// The Input natives. Every one needs the main window. Cursors are SDL cursors that scripts hold
// by number: a number that names no cursor reaches nothing.
#include "natives/InputNatives.h"

#include <map>

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/Mouse.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "host/Cursors.h"
#include "host/KeyCodes.h"
#include "natives/BitmapPixels.h"
#include "natives/InputCallbacks.h"

namespace {

// The cursor masks: 32 rows of 4 bytes, the leftmost pixel in the high bit.
constexpr int kCursorSide = 32;
// Each mask row covers the 32 pixels of a cursor row at one bit per pixel, so it takes 32 / 8 = 4
// bytes.
constexpr int kMaskRowBytes = kCursorSide / 8;
// The whole 32-row mask is 32 × 4 = 128 bytes, the size of both the AND and the XOR arrays that
// cursorMasks fills.
constexpr int kMaskBytes = kCursorSide * kMaskRowBytes;

// Cursor handles count up from 1; 0 names none.
std::map<int32_t, SDL_Cursor*>& cursors()
{
    // Maps each handle a script holds to its SDL cursor; a handle leaves the map only through
    // inputDestroyCursor or registerInputNatives.
    static std::map<int32_t, SDL_Cursor*> table;
    return table;
}
// The last handle given out; keepCursor advances it before each use, so the first handle is 1.
int32_t lastCursorHandle = 0;

// Stores a cursor under a fresh handle and returns that handle. A null cursor gives 0 and uses no
// handle, so a failed creation never takes a slot.
int32_t keepCursor(SDL_Cursor* cursor)
{
    if (!cursor)
        return 0;
    // Past INT32_MAX the count wraps to 1, not 0 or a negative value. Handles still in the table
    // are skipped: after a wrap with 1 still held, the next handle is 2.
    do
        lastCursorHandle = lastCursorHandle == INT32_MAX ? 1 : lastCursorHandle + 1;
    while (cursors().count(lastCursorHandle));
    // The handle is known to be free here, so this inserts and never overwrites a cursor.
    cursors()[lastCursorHandle] = cursor;
    return lastCursorHandle;
}

// The engine state must exist when a native runs: the pointer is dereferenced without a check.
CEngineState& engine()
{
    return *getEngineState();
}

// Each getter reads the state as last polled for the frame; the boolean fields come out as 1 or 0.
int32_t mouseX() { return engine().mouseX; }
int32_t mouseY() { return engine().mouseY; }
int32_t leftButton() { return engine().leftDown; }
int32_t rightButton() { return engine().rightDown; }
int32_t leftClick() { return engine().leftClick; }
int32_t rightClick() { return engine().rightClick; }
int32_t leftDoubleClick() { return engine().leftDoubleClick; }
int32_t rightDoubleClick() { return engine().rightDoubleClick; }
int32_t shiftDown() { return engine().shiftDown; }
int32_t controlDown() { return engine().controlDown; }

// Only the engine's button and click state is reset; the next frame's poll fills it again.
void inputClearButtons()
{
    clearMouseButtons(engine());
}

// The key lookup's bool is turned into the 1 or 0 a script expects.
int32_t inputIsKeyDown(int32_t code)
{
    return isKeyDown(code) ? 1 : 0;
}

// A shape the host cannot make gives a null cursor, which keepCursor turns into 0.
int32_t inputStandardCursor(int32_t shape)
{
    return keepCursor(standardCursor(shape));
}

// The masks of a bitmap's top-left 32 × 32 pixels by their raw values: 0 transparent (AND 1,
// XOR 0), 1 black (AND 0, XOR 0), anything else white (AND 0, XOR 1). False for a bitmap without
// plain pixels (a compressed one).
bool cursorMasks(const CImage& bitmap, uint8_t (&andMask)[kMaskBytes], uint8_t (&xorMask)[kMaskBytes])
{
    // Only uncompressed pixel data can be read pixel by pixel. A missing header or pixel buffer
    // gives false before either mask is touched.
    if (!bitmap.pixels || !bitmap.header || bitmap.header->compression != ImageTagNone)
        return false;
    // Every pixel starts transparent (AND bit 1, XOR bit 0), so rows and columns beyond a bitmap
    // smaller than 32 × 32 stay transparent.
    std::fill(std::begin(andMask), std::end(andMask), 0xFF);
    std::fill(std::begin(xorMask), std::end(xorMask), 0x00);
    // Larger bitmaps are cut to their top-left 32 × 32 pixels, so the loops never step outside a
    // mask.
    const int width = int(std::min<uint32_t>(bitmap.header->width, kCursorSide));
    const int height = int(std::min<uint32_t>(bitmap.header->height, kCursorSide));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int32_t value = readBitmapPixel(bitmap, x, y);
            // The leftmost pixel takes the high bit. For x = 10, y = 2 the byte is 2 × 4 + 10 / 8
            // = 9 and the bit is 0x80 >> 2 = 0x20.
            const int byte = y * kMaskRowBytes + x / 8;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            // A raw value of 0 keeps the transparent bits set at the start.
            if (value == 0)
                continue;
            // Any value other than 0 makes the pixel opaque by clearing its AND bit. With XOR 0
            // that shows black.
            andMask[byte] &= uint8_t(~bit);
            // Values other than 0 and 1 also set the XOR bit, which shows white. A value of 5
            // therefore gives AND 0, XOR 1.
            if (value != 1)
                xorMask[byte] |= bit;
        }
    }
    return true;
}

// The bitmap id is looked up quietly: an unknown one gives 0.
int32_t inputCreateCursor(int32_t bitmapId, int32_t hotX, int32_t hotY)
{
    // The id is reinterpreted as unsigned, so a negative id is looked up as a large one. An
    // unknown id gives null and no report.
    const CImage* bitmap = findBitmap(uint32_t(bitmapId));
    uint8_t andMask[kMaskBytes];
    uint8_t xorMask[kMaskBytes];
    // The masks are only read when cursorMasks returned true. On failure they may be
    // uninitialised, but the call returns before using them.
    if (!bitmap || !cursorMasks(*bitmap, andMask, xorMask))
        return 0;
    // The hot spot goes to the host unchecked. If the host makes no cursor, keepCursor gives 0.
    return keepCursor(Createcursor(andMask, xorMask, hotX, hotY));
}

// An unknown handle, including 0, leaves the shown cursor as it is.
void inputSetCursor(int32_t handle)
{
    auto found = cursors().find(handle);
    if (found != cursors().end())
        setCurrentCursor(found->second);
}

// An unknown handle returns at once, so destroying the same handle twice frees its cursor only
// once.
void inputDestroyCursor(int32_t handle)
{
    auto found = cursors().find(handle);
    if (found == cursors().end())
        return;
    // The cursor is taken out of the table before it is destroyed, so its handle can no longer
    // reach the freed cursor.
    SDL_Cursor* cursor = found->second;
    cursors().erase(found);
    destroyCursor(cursor);
}

// Only the raw handle and the characters of the method text reach the callback list; that list
// checks the prototype and whether the target is an object.
int32_t inputAddCallback(int32_t event, ObjectHandle target, Text method)
{
    return addInputCallback(event, target.handle, method.chars);
}

// Each entry gives the native's number, its script name, argument and result signatures, the
// window it needs, the function that runs it and its script-facing text. The numbers run from
// 40001 to 40024 with no 40006.
constexpr NativeDeclaration kInputNatives[] = {
    NATIVE(40001, "Input:createCursor", "bitmapId:BITMAP, hotspotX:INT32, hotspotY:INT32", "INT32", MAIN_WINDOW,
        inputCreateCursor,
        "A new cursor's handle, made of the bitmap's top-left 32 x 32 pixels by their raw values (an 8-bit bitmap's "
        "palette indexes): 0 transparent, 1 black, any other value white; pixels beyond a smaller bitmap are "
        "transparent; the hot spot at hotspotX, hotspotY. 0, without a report, for an unknown or compressed bitmap, "
        "a hot spot outside 0 to 31, or when the cursor cannot be made."),
    NATIVE(40002, "Input:destroyCursor", "cursorHandle:INT32", "", MAIN_WINDOW, inputDestroyCursor,
        "Frees a cursor made by Input:createCursor or Input:standardCursor (the window's default cursor shows in "
        "place of the one shown); an unknown handle is ignored."),
    NATIVE(40003, "Input:setCursor", "cursorHandle:INT32", "", MAIN_WINDOW, inputSetCursor,
        "Makes the cursor the one shown over the window, at once; an unknown handle is ignored."),
    NATIVE(40004, "Input:shiftDown", "", "INT32", MAIN_WINDOW, shiftDown,
        "1 when a Shift key was held at the frame's mouse poll, else 0."),
    NATIVE(40005, "Input:controlDown", "", "INT32", MAIN_WINDOW, controlDown,
        "1 when a Control key was held at the frame's mouse poll, else 0."),
    NATIVE(40007, "Input:isKeyDown", "engineKeyCode:INT32", "INT32", MAIN_WINDOW, inputIsKeyDown,
        "1 when the key was held as of the frame's event pump (the state the window last received while it had "
        "the keyboard, the same all through a frame), else 0. Letters count in either case ('a' to 'z' are the "
        "letter keys, not the keypad and function keys whose virtual-key codes they share), 200 to 209 are the "
        "navigation keys as Keyboard:getKey gives them, and any other code is read as a Windows virtual-key code: "
        "1 and 2 the left and right mouse buttons, 0x08 Backspace, 0x09 Tab, 0x0D Enter, 0x10 Shift, 0x11 Control, "
        "0x12 Alt (each of either side; 160 to 165 the left and right one apart), 0x1B Esc, 0x20 Space, 0x21 to "
        "0x28 the navigation keys too, '0' to '9', 0x60 the keypad's 0, 0x7B F12, 186 to 192 `;` `=` `,` `-` `.` "
        "`/` and the back-quote, 219 to 222 `[` `\\` `]` and `'` (so the function keys' engine codes 219 to 221 "
        "read those keys, and 210 to 218 none). A code that names no key gives 0; only the low 8 bits count."),
    NATIVE(40008, "Input:mouseX", "", "INT32", MAIN_WINDOW, mouseX,
        "The mouse's x in the window's pixels, as polled at the start of the frame (it may lie outside the window)."),
    NATIVE(40009, "Input:mouseY", "", "INT32", MAIN_WINDOW, mouseY,
        "The mouse's y in the window's pixels, as polled at the start of the frame (it may lie outside the window)."),
    NATIVE(40010, "Input:leftButton", "", "INT32", MAIN_WINDOW, leftButton,
        "1 when the left button was held at the frame's mouse poll, else 0."),
    NATIVE(40011, "Input:rightButton", "", "INT32", MAIN_WINDOW, rightButton,
        "1 when the right button was held at the frame's mouse poll, else 0."),
    NATIVE(40012, "Input:leftClick", "", "INT32", MAIN_WINDOW, leftClick,
        "1 when the left button was pressed between the last two mouse polls (one a frame; of a left and a "
        "right press there, only the later counts), else 0; the second press of a double click (a press within "
        "500 ms of the one before, near it, and so every second press of a quick run) counts only for "
        "Input:leftDoubleClick. An input callback that consumed the click, and Input:clearButtons, clear it."),
    NATIVE(40013, "Input:rightClick", "", "INT32", MAIN_WINDOW, rightClick,
        "1 when the right button was pressed between the last two mouse polls (one a frame; of a left and a "
        "right press there, only the later counts), else 0; the second press of a double click (a press within "
        "500 ms of the one before, near it, and so every second press of a quick run) counts only for "
        "Input:rightDoubleClick. An input callback that consumed the click, and Input:clearButtons, clear it."),
    NATIVE(40014, "Input:showCursor", "", "", MAIN_WINDOW, showCursor,
        "Counts the cursor's showing up by one: it shows while the count (0 at start) is 0 or more."),
    NATIVE(40015, "Input:hideCursor", "", "", MAIN_WINDOW, hideCursor,
        "Counts the cursor's showing down by one: it hides while the count (0 at start) is below 0."),
    NATIVE(40016, "Input:clearButtons", "", "", MAIN_WINDOW, inputClearButtons,
        "Reads the buttons as not held and clears the clicks and double clicks until the next frame's mouse poll; "
        "Shift and Control are kept."),
    NATIVE(40017, "Input:addCallback", "eventCode:INT32, target:OBJECT, method:STRING", "INT32", MAIN_WINDOW,
        inputAddCallback,
        "Offers each input event of the code to the method (a name with its signature, such as \"onKey(I)I\") of "
        "the target object, or of a class for a static method: 10000 a key (its code), 10001 and 10002 a left and "
        "right click, 10005 and 10006 a left and right double click (the mouse x, y); other codes are accepted and "
        "never offered. The newest callback is offered an event first; it consumes it unless its method returns "
        "0. Gives the callback's id (from 1 up); the target object is kept alive until the callback is removed. A "
        "method text without the prototype the event needs ((I) for keys, (II) for the others) is reported "
        "(\"Invalid prototype for callback %s, expecting %s\") and gives 0. A target that is neither an object nor "
        "a class (the null object, a number) is accepted, and each event then offered to it is reported "
        "(\"callback scope not a object or class\"); a method the target lacks passes every event on, without a "
        "report. See [the script classes](../script-classes.md)."),
    NATIVE(40018, "Input:removeCallback", "callbackId:INT32", "", MAIN_WINDOW, removeInputCallback,
        "Removes the callback and lets its target object go; an unknown id is ignored."),
    NATIVE(40019, "Input:standardCursor", "shape:INT32", "INT32", MAIN_WINDOW, inputStandardCursor,
        "A new cursor's handle, of a standard shape: 1 arrow, 2 wait, 3 no, 4 I-beam, 5 cross, any other the "
        "arrow; 0 when it cannot be made."),
    NATIVE(40020, "Input:lowerCallback", "callbackId:INT32", "", MAIN_WINDOW, lowerInputCallback,
        "Offers events to the callback after every other; an unknown id is ignored."),
    NATIVE(40021, "Input:raiseCallback", "callbackId:INT32", "", MAIN_WINDOW, raiseInputCallback,
        "Offers events to the callback before every other; an unknown id is ignored."),
    NATIVE(40022, "Input:setMousePos", "x:INT32, y:INT32", "", MAIN_WINDOW, setCursorPos,
        "Moves the mouse pointer to x, y in the window's pixels as far as the window system places it (X keeps it "
        "on the screen and takes 16-bit positions); Input:mouseX and Input:mouseY give it from the next frame's "
        "poll."),
    NATIVE(40023, "Input:leftDoubleClick", "", "INT32", MAIN_WINDOW, leftDoubleClick,
        "1 when the left button was double-clicked between the last two mouse polls (one a frame; of a left and a "
        "right double click there, only the later counts), else 0; an input callback that consumed it, and "
        "Input:clearButtons, clear it."),
    NATIVE(40024, "Input:rightDoubleClick", "", "INT32", MAIN_WINDOW, rightDoubleClick,
        "1 when the right button was double-clicked between the last two mouse polls (one a frame; of a left and a "
        "right double click there, only the later counts), else 0; an input callback that consumed it, and "
        "Input:clearButtons, clear it."),
};

}

// Runs for each new script machine, so no callback of an earlier run can be offered events or keep
// its target locked.
void registerInputNatives()
{
    // The callbacks are forgotten before the natives are registered again, so the ids from
    // Input:addCallback keep counting rather than restart.
    clearInputCallbacks();
    // Cursors of an earlier run belong to the SDL that made them (freed when its video ends).
    cursors().clear();
    // The natives are registered only after both tables are emptied.
    registerNatives(kInputNatives);
}

// The family is named "Input" and is set up through registerInputNatives.
const NativeFamily inputNativeFamily = { "Input", registerInputNatives, nullptr };
