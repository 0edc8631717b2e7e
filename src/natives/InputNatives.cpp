// The Input natives. Every one needs the main window. Cursors are SDL cursors that scripts hold
// by number: a number that names no cursor reaches nothing.
#include "natives/InputNatives.h"

#include <map>

#include "assets/Image.h"
#include "engine/EngineState.h"
#include "engine/IdTables.h"
#include "engine/Mouse.h"
#include "engine/NativeArgs.h"
#include "host/Cursors.h"
#include "host/KeyCodes.h"
#include "natives/BitmapPixels.h"
#include "natives/InputCallbacks.h"
#include "engine/NativeDeclarations.h"

namespace {

// The cursor masks: 32 rows of 4 bytes, the leftmost pixel in the high bit.
constexpr int kCursorSide = 32;
constexpr int kMaskRowBytes = kCursorSide / 8;
constexpr int kMaskBytes = kCursorSide * kMaskRowBytes;

// Cursor handles count up from 1; 0 names none.
std::map<int32_t, SDL_Cursor*>& cursors()
{
    static std::map<int32_t, SDL_Cursor*> table;
    return table;
}
int32_t lastCursorHandle = 0;

int32_t keepCursor(SDL_Cursor* cursor)
{
    if (!cursor)
        return 0;
    do
        lastCursorHandle = lastCursorHandle == INT32_MAX ? 1 : lastCursorHandle + 1;
    while (cursors().count(lastCursorHandle));
    cursors()[lastCursorHandle] = cursor;
    return lastCursorHandle;
}

CEngineState& engine()
{
    return *getEngineState();
}

// A query native: the main-window check, then the value.
template <int32_t (*value)()>
void query()
{
    if (requireMainWindow(0, NativeResult::INT))
        vmPushInt(value());
}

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

void inputClearButtons()
{
    if (!requireMainWindow(0))
        return;
    CEngineState& state = engine();
    state.leftDown = state.rightDown = false;
    state.leftClick = state.rightClick = false;
    state.leftDoubleClick = state.rightDoubleClick = false;
}

void inputIsKeyDown()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const auto [code] = popInts<1>();
    vmPushInt(isKeyDown(code) ? 1 : 0);
}

void inputSetMousePos()
{
    if (!requireMainWindow(2))
        return;
    const auto [x, y] = popInts<2>();
    setCursorPos(x, y);
}

void inputShowCursor()
{
    if (requireMainWindow(0))
        showCursor();
}

void inputHideCursor()
{
    if (requireMainWindow(0))
        hideCursor();
}

void inputStandardCursor()
{
    if (!requireMainWindow(1, NativeResult::INT))
        return;
    const auto [shape] = popInts<1>();
    vmPushInt(keepCursor(standardCursor(shape)));
}

// The masks of a bitmap's top-left 32 × 32 pixels by their raw values: 0 transparent (AND 1,
// XOR 0), 1 black (AND 0, XOR 0), anything else white (AND 0, XOR 1). False for a bitmap without
// plain pixels (a compressed one).
bool cursorMasks(const CImage& bitmap, uint8_t (&andMask)[kMaskBytes], uint8_t (&xorMask)[kMaskBytes])
{
    if (!bitmap.pixels || !bitmap.header || bitmap.header->compression != ImageTagNone)
        return false;
    std::fill(std::begin(andMask), std::end(andMask), 0xFF);
    std::fill(std::begin(xorMask), std::end(xorMask), 0x00);
    const int width = int(std::min<uint32_t>(bitmap.header->width, kCursorSide));
    const int height = int(std::min<uint32_t>(bitmap.header->height, kCursorSide));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int32_t value = readBitmapPixel(bitmap, x, y);
            const int byte = y * kMaskRowBytes + x / 8;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (value == 0)
                continue;
            andMask[byte] &= uint8_t(~bit);
            if (value != 1)
                xorMask[byte] |= bit;
        }
    }
    return true;
}

void inputCreateCursor()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    const auto [bitmapId, hotX, hotY] = popInts<3>();
    const CImage* bitmap = findBitmap(uint32_t(bitmapId));
    uint8_t andMask[kMaskBytes];
    uint8_t xorMask[kMaskBytes];
    if (!bitmap || !cursorMasks(*bitmap, andMask, xorMask)) {
        vmPushInt(0);
        return;
    }
    vmPushInt(keepCursor(Createcursor(andMask, xorMask, hotX, hotY)));
}

void inputSetCursor()
{
    if (!requireMainWindow(1))
        return;
    const auto [handle] = popInts<1>();
    auto found = cursors().find(handle);
    if (found != cursors().end())
        setCurrentCursor(found->second);
}

void inputDestroyCursor()
{
    if (!requireMainWindow(1))
        return;
    const auto [handle] = popInts<1>();
    auto found = cursors().find(handle);
    if (found == cursors().end())
        return;
    SDL_Cursor* cursor = found->second;
    cursors().erase(found);
    destroyCursor(cursor);
}

void inputAddCallback()
{
    if (!requireMainWindow(3, NativeResult::INT))
        return;
    const std::string method(popText());
    const uint32_t target = vmPopRaw().payload;
    const auto [event] = popInts<1>();
    vmPushInt(addInputCallback(event, target, method.c_str()));
}

// A native on one callback id.
template <void (*operation)(int32_t)>
void onCallback()
{
    if (!requireMainWindow(1))
        return;
    const auto [id] = popInts<1>();
    operation(id);
}

constexpr NativeDeclaration kInputNatives[] = {
    DECLARED(40001, "Input:createCursor", "bitmapId:BITMAP, hotspotX:INT32, hotspotY:INT32", "INT32", MAIN_WINDOW, inputCreateCursor,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(40002, "Input:destroyCursor", "cursorHandle:INT32", "", MAIN_WINDOW, inputDestroyCursor,
        "DestroyCursor(handle)."),
    DECLARED(40003, "Input:setCursor", "cursorHandle:INT32", "", MAIN_WINDOW, inputSetCursor,
        "SetCurrentCursor(handle): it becomes the engine's current cursor (the window shows it whenever the pointer is over the client area) and is shown now."),
    DECLARED(40004, "Input:shiftDown", "", "INT32", MAIN_WINDOW, query<shiftDown>,
        "Shift down."),
    DECLARED(40005, "Input:controlDown", "", "INT32", MAIN_WINDOW, query<controlDown>,
        "Control down."),
    DECLARED(40007, "Input:isKeyDown", "engineKeyCode:INT32", "INT32", MAIN_WINDOW, inputIsKeyDown,
        "IsKeyDown(code): 1 while the key is held."),
    DECLARED(40008, "Input:mouseX", "", "INT32", MAIN_WINDOW, query<mouseX>,
        "Mouse x."),
    DECLARED(40009, "Input:mouseY", "", "INT32", MAIN_WINDOW, query<mouseY>,
        "Mouse y."),
    DECLARED(40010, "Input:leftButton", "", "INT32", MAIN_WINDOW, query<leftButton>,
        "Left button down."),
    DECLARED(40011, "Input:rightButton", "", "INT32", MAIN_WINDOW, query<rightButton>,
        "Right button down."),
    DECLARED(40012, "Input:leftClick", "", "INT32", MAIN_WINDOW, query<leftClick>,
        "Left click latch."),
    DECLARED(40013, "Input:rightClick", "", "INT32", MAIN_WINDOW, query<rightClick>,
        "Right click latch."),
    DECLARED(40014, "Input:showCursor", "", "", MAIN_WINDOW, inputShowCursor,
        "ShowCursor (the system's display count goes up by one)."),
    DECLARED(40015, "Input:hideCursor", "", "", MAIN_WINDOW, inputHideCursor,
        "HideCursor (down by one)."),
    DECLARED(40016, "Input:clearButtons", "", "", MAIN_WINDOW, inputClearButtons,
        "Sets the six button and click bytes to 0 (not shift or control)."),
    DECLARED(40017, "Input:addCallback", "eventCode:INT32, target:OBJECT, method:STRING", "INT32", MAIN_WINDOW, inputAddCallback,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(40018, "Input:removeCallback", "callbackId:INT32", "", MAIN_WINDOW, onCallback<removeInputCallback>,
        "Not yet described: this family still has hand-written handlers."),
    DECLARED(40019, "Input:standardCursor", "shape:INT32", "INT32", MAIN_WINDOW, inputStandardCursor,
        "StandardCursor(shape): a copy of a standard cursor: 1 arrow, 2 wait, 3 no, 4 I-beam, 5 cross, any other arrow."),
    DECLARED(40020, "Input:lowerCallback", "callbackId:INT32", "", MAIN_WINDOW, onCallback<lowerInputCallback>,
        "Moves the record to the front of the list: it is offered events last."),
    DECLARED(40021, "Input:raiseCallback", "callbackId:INT32", "", MAIN_WINDOW, onCallback<raiseInputCallback>,
        "Moves the record to the end of the list: it is offered events first."),
    DECLARED(40022, "Input:setMousePos", "x:INT32, y:INT32", "", MAIN_WINDOW, inputSetMousePos,
        "SetCursorPos(x, y): moves the cursor to that client position."),
    DECLARED(40023, "Input:leftDoubleClick", "", "INT32", MAIN_WINDOW, query<leftDoubleClick>,
        "Left double-click latch."),
    DECLARED(40024, "Input:rightDoubleClick", "", "INT32", MAIN_WINDOW, query<rightDoubleClick>,
        "Right double-click latch."),
};

}

void registerInputNatives()
{
    clearInputCallbacks();
    // Cursors of an earlier run belong to the SDL that made them (freed when its video ends).
    cursors().clear();
    registerNatives(kInputNatives);
}

const NativeFamily inputNativeFamily = { "Input", registerInputNatives, nullptr };
