// The Input natives on SDL's dummy video driver: the family's numbers and names, the main-window
// check of every native, the mouse and key bytes, and the input event callbacks: newest first, the
// rule for "consumed", reordering, prototypes, keys pressed together offered in the order they
// were pressed (SDL's events through the message pump and the tick), keys put back behind the
// queue, latches left for the natives, records of deleted objects, callbacks that change the list
// while it is walked, and cursors made from bitmaps (their masks and their failures).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "assets/Image.h"
#include "engine/IdTables.h"
#include "engine/NativeArgs.h"
#include "engine/WindowSystem.h"
#include "foundation/SystemServices.h"
#include "host/Window.h"
#include "natives/EngineHooks.h"
#include "natives/InputCallbacks.h"
#include "shell/Engine.h"
#include "support/MethodRunner.h"
#include "support/NativeCalls.h"
#include "support/NativesWorld.h"
#include "support/TestNatives.h"
#include "vm/GarbageCollector.h"
#include "vm/VmInterface.h"

#include <SDL.h>

namespace {

using Texts = std::vector<std::string>;
using Ints = std::vector<int32_t>;

enum : int {
    CREATE_CURSOR = 40001, DESTROY_CURSOR = 40002, SET_CURSOR = 40003, SHIFT_DOWN = 40004, CONTROL_DOWN = 40005,
    IS_KEY_DOWN = 40007, MOUSE_X = 40008, MOUSE_Y = 40009, LEFT_BUTTON = 40010, RIGHT_BUTTON = 40011,
    LEFT_CLICK = 40012, RIGHT_CLICK = 40013, SHOW_CURSOR = 40014, HIDE_CURSOR = 40015, CLEAR_BUTTONS = 40016,
    ADD_CALLBACK = 40017, REMOVE_CALLBACK = 40018, STANDARD_CURSOR = 40019, LOWER_CALLBACK = 40020,
    RAISE_CALLBACK = 40021, SET_MOUSE_POS = 40022, LEFT_DOUBLE_CLICK = 40023, RIGHT_DOUBLE_CLICK = 40024,
};

// Callback methods: each records its marker and its arguments; the "I" ones then return the next
// supplied value, the "V" ones have no result.
const std::string kHandlers = ".class Handlers\n"
                              ".method clickA(II)I\n.locals INT32 INT32\n.args 2\n  push_int32 1\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  push_local 2\n  syscall 990001\n  syscall 990004\n  return\n"
                              ".method clickB(II)I\n.locals INT32 INT32\n.args 2\n  push_int32 2\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  push_local 2\n  syscall 990001\n  syscall 990004\n  return\n"
                              ".method clickV(II)V\n.locals INT32 INT32\n.args 2\n  push_int32 3\n  syscall 990001\n  return\n"
                              ".method key(I)I\n.locals INT32\n.args 1\n  push_int32 4\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  syscall 990004\n  return\n"
                              ".method keyV(I)V\n.locals INT32\n.args 1\n  push_int32 5\n  syscall 990001\n"
                              "  push_local 1\n  syscall 990001\n  return\n";

class InputNatives : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(world.openWindow(64, 48));
        registerTestNatives();
        handlers = uint32_t(runner.world.load(kHandlers, "Handlers"));
        recordedValues.clear();
        valuesToSupply.clear();
    }

    int32_t add(int32_t event, uint32_t target, const char* method)
    {
        return callForInt(ADD_CALLBACK, { intArg(event), objectArg(target), textArg(method) });
    }
    void click(int32_t x, int32_t y)
    {
        world.engine().mouseX = x;
        world.engine().mouseY = y;
        world.engine().leftClick = true;
    }
    static CVeskoValue supply(int32_t value) { return intArg(value); }

    NativesWorld world;
    MethodRunner runner;
    uint32_t handlers = 0;
};

TEST(InputNativesFamily, RegisterExactlyTheFamilysNumbers)
{
    NativesWorld world;
    std::vector<int> expected = { 40001, 40002, 40003, 40004, 40005 };
    for (int n = 40007; n <= 40024; ++n)
        expected.push_back(n);
    EXPECT_EQ(registeredNumbersOf(4), expected);
    const std::vector<std::pair<int, const char*>> names = { { 40001, "Input:createCursor" },
        { 40002, "Input:destroyCursor" }, { 40003, "Input:setCursor" }, { 40004, "Input:shiftDown" },
        { 40005, "Input:controlDown" }, { 40007, "Input:isKeyDown" }, { 40008, "Input:mouseX" },
        { 40009, "Input:mouseY" }, { 40010, "Input:leftButton" }, { 40011, "Input:rightButton" },
        { 40012, "Input:leftClick" }, { 40013, "Input:rightClick" }, { 40014, "Input:showCursor" },
        { 40015, "Input:hideCursor" }, { 40016, "Input:clearButtons" }, { 40017, "Input:addCallback" },
        { 40018, "Input:removeCallback" }, { 40019, "Input:standardCursor" }, { 40020, "Input:lowerCallback" },
        { 40021, "Input:raiseCallback" }, { 40022, "Input:setMousePos" }, { 40023, "Input:leftDoubleClick" },
        { 40024, "Input:rightDoubleClick" } };
    for (const auto& [number, name] : names)
        EXPECT_STREQ(nativeName(number), name);
}

// Without the main window every native reports and leaves its neutral result, its arguments popped.
TEST(InputNativesFamily, EveryNativeNeedsTheMainWindow)
{
    NativesWorld world;
    struct Case {
        int number;
        std::vector<CVeskoValue> args;
        bool pushesInt;
    };
    const Case cases[] = {
        { CREATE_CURSOR, intArgs({ 1, 0, 0 }), true }, { DESTROY_CURSOR, intArgs({ 1 }), false },
        { SET_CURSOR, intArgs({ 1 }), false }, { SHIFT_DOWN, {}, true }, { CONTROL_DOWN, {}, true },
        { IS_KEY_DOWN, intArgs({ 65 }), true }, { MOUSE_X, {}, true }, { MOUSE_Y, {}, true },
        { LEFT_BUTTON, {}, true }, { RIGHT_BUTTON, {}, true }, { LEFT_CLICK, {}, true }, { RIGHT_CLICK, {}, true },
        { SHOW_CURSOR, {}, false }, { HIDE_CURSOR, {}, false }, { CLEAR_BUTTONS, {}, false },
        { ADD_CALLBACK, { intArg(10001), intArg(0), textArg("m(II)V") }, true }, { REMOVE_CALLBACK, intArgs({ 1 }), false },
        { STANDARD_CURSOR, intArgs({ 1 }), true }, { LOWER_CALLBACK, intArgs({ 1 }), false },
        { RAISE_CALLBACK, intArgs({ 1 }), false }, { SET_MOUSE_POS, intArgs({ 1, 2 }), false },
        { LEFT_DOUBLE_CLICK, {}, true }, { RIGHT_DOUBLE_CLICK, {}, true },
    };
    for (const Case& c : cases) {
        world.reports.clear();
        EXPECT_EQ(callNative(c.number, c.args), c.pushesInt ? intArgs({ 0 }) : std::vector<CVeskoValue> {}) << c.number;
        EXPECT_EQ(world.reports.errors(), Texts { MAIN_WINDOW_MISSING }) << c.number;
    }
    EXPECT_FALSE(hasInputCallbacks());
}

TEST_F(InputNatives, MouseAndKeyBytes)
{
    CEngine& engine = world.engine();
    engine.mouseX = 12;
    engine.mouseY = -3;
    engine.leftDown = true;
    engine.rightDoubleClick = true;
    engine.shiftDown = true;
    engine.controlDown = true;
    struct Case {
        int number;
        int32_t value;
    };
    for (const Case& c : { Case { MOUSE_X, 12 }, Case { MOUSE_Y, -3 }, Case { LEFT_BUTTON, 1 }, Case { RIGHT_BUTTON, 0 },
             Case { LEFT_CLICK, 0 }, Case { RIGHT_CLICK, 0 }, Case { LEFT_DOUBLE_CLICK, 0 },
             Case { RIGHT_DOUBLE_CLICK, 1 }, Case { SHIFT_DOWN, 1 }, Case { CONTROL_DOWN, 1 } })
        EXPECT_EQ(callForInt(c.number, {}), c.value) << c.number;

    // clearButtons clears the six button and click bytes, not shift or control.
    engine.rightDown = engine.leftClick = engine.rightClick = engine.leftDoubleClick = true;
    EXPECT_TRUE(callNative(CLEAR_BUTTONS, {}).empty());
    for (int number : { LEFT_BUTTON, RIGHT_BUTTON, LEFT_CLICK, RIGHT_CLICK, LEFT_DOUBLE_CLICK, RIGHT_DOUBLE_CLICK })
        EXPECT_EQ(callForInt(number, {}), 0) << number;
    EXPECT_EQ(callForInt(SHIFT_DOWN, {}), 1);
    EXPECT_EQ(callForInt(CONTROL_DOWN, {}), 1);
    EXPECT_EQ(callForInt(IS_KEY_DOWN, intArgs({ 65 })), 0); // nothing is held on the dummy driver

    // The cursor's show count goes down and up by one.
    callNative(HIDE_CURSOR, {});
    callNative(SHOW_CURSOR, {});
    EXPECT_TRUE(runner.world.errors().empty());
}

// Input:createCursor gives 0 without a report for a bitmap it cannot read (a compressed one, one
// without pixels) as for an unknown id; Input:setCursor and Input:destroyCursor ignore a handle
// that names no cursor.
TEST_F(InputNatives, ABitmapWithoutPlainPixelsMakesNoCursor)
{
    auto* compressed = new CImage();
    ASSERT_TRUE(compressed->create(8, 8, PixelFormatIndexed8, 0));
    compressed->header->compression = ImageTagData;
    auto* empty = new CImage();
    for (CImage* image : { compressed, empty })
        image->refCount = 1; // the table's reference
    addBitmap(10000901, compressed);
    addBitmap(10000902, empty);
    for (const int32_t id : { 10000901, 10000902, 10000903 })
        EXPECT_EQ(callForInt(CREATE_CURSOR, intArgs({ id, 0, 0 })), 0) << id;
    EXPECT_TRUE(callNative(SET_CURSOR, intArgs({ 77 })).empty());
    EXPECT_TRUE(callNative(DESTROY_CURSOR, intArgs({ 77 })).empty());
    EXPECT_TRUE(world.reports.errors().empty());
}

// A then B for left clicks: B is offered first; B without a result consumes; B returning 0 passes
// it to A; after lowering B, A is offered first.
TEST_F(InputNatives, CallbacksNewestFirstAndTheRuleForConsumed)
{
    const int32_t a = add(10001, handlers, "clickA(II)I");
    const int32_t b = add(10001, handlers, "clickV(II)V");
    EXPECT_GT(b, a);
    EXPECT_EQ(inputCallbackIds(), (Ints { b, a }));
    click(5, 6);
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), Ints { 3 }); // B only
    EXPECT_FALSE(world.engine().leftClick); // consumed: the latch is cleared

    callNative(REMOVE_CALLBACK, intArgs({ b }));
    const int32_t b2 = add(10001, handlers, "clickB(II)I");
    recordedValues.clear();
    valuesToSupply = { intArg(0), intArg(0) };
    click(7, 8);
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), (Ints { 2, 7, 8, 1, 7, 8 })); // B passes it on, A passes it on
    EXPECT_TRUE(world.engine().leftClick);                 // nobody consumed it: left for the natives
    EXPECT_EQ(callForInt(LEFT_CLICK, {}), 1);

    callNative(LOWER_CALLBACK, intArgs({ b2 }));
    EXPECT_EQ(inputCallbackIds(), (Ints { a, b2 }));
    recordedValues.clear();
    valuesToSupply = { intArg(1) };
    click(9, 9);
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), (Ints { 1, 9, 9 })); // A first, and it consumed it
    callNative(RAISE_CALLBACK, intArgs({ b2 }));
    EXPECT_EQ(inputCallbackIds(), (Ints { b2, a }));

    // Unknown ids are ignored.
    for (int number : { REMOVE_CALLBACK, LOWER_CALLBACK, RAISE_CALLBACK })
        EXPECT_TRUE(callNative(number, intArgs({ 9999 })).empty());
    EXPECT_EQ(inputCallbackIds(), (Ints { b2, a }));
    EXPECT_TRUE(runner.world.errors().empty());
}

TEST_F(InputNatives, EachEventGoesToItsOwnCallbacks)
{
    add(10002, handlers, "clickA(II)I");
    add(10005, handlers, "clickB(II)I");
    add(10003, handlers, "clickV(II)V"); // registered, never offered
    add(10004, handlers, "clickV(II)V");
    add(12345, handlers, "clickV(II)V");
    CEngine& engine = world.engine();
    engine.mouseX = 1;
    engine.mouseY = 2;
    engine.rightClick = engine.leftDoubleClick = engine.rightDoubleClick = true;
    valuesToSupply = { intArg(1), intArg(1) };
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), (Ints { 1, 1, 2, 2, 1, 2 })); // right click, then left double click
    EXPECT_FALSE(engine.rightClick);
    EXPECT_FALSE(engine.leftDoubleClick);
    EXPECT_TRUE(engine.rightDoubleClick); // nobody listens: left set
    EXPECT_FALSE(dispatchInputEvent(10003, 0, 0));
    EXPECT_FALSE(dispatchInputEvent(12345, 0, 0));
}

TEST_F(InputNatives, APrototypeThatDoesNotFitIsRefused)
{
    EXPECT_EQ(add(10000, handlers, "keyWrong(II)V"), 0);
    EXPECT_EQ(runner.world.errors(), Texts { "Invalid prototype for callback keyWrong(II)V, expecting (I)" });
    runner.world.clearReports();
    EXPECT_EQ(add(10001, handlers, "clickOne(I)V"), 0);
    EXPECT_EQ(runner.world.errors(), Texts { "Invalid prototype for callback clickOne(I)V, expecting (II)" });
    EXPECT_FALSE(hasInputCallbacks());
}

// One key per tick; a key nobody consumed goes behind the keys still queued.
TEST_F(InputNatives, KeysNobodyConsumedGoBackBehindTheQueue)
{
    CEngine& engine = world.engine();
    add(10000, handlers, "key(I)I");
    engine.pushKey('A');
    engine.pushKey('B');
    valuesToSupply = { intArg(0), intArg(0) };
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), (Ints { 4, 'A' }));
    EXPECT_EQ(engine.keyQueue, (std::deque<uint8_t> { 'B', 'A' }));
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), (Ints { 4, 'A', 4, 'B' }));
    EXPECT_EQ(engine.keyQueue, (std::deque<uint8_t> { 'A', 'B' }));

    // A method without a result consumes the key.
    add(10000, handlers, "keyV(I)V");
    recordedValues.clear();
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), (Ints { 5, 'A' }));
    EXPECT_EQ(engine.keyQueue, (std::deque<uint8_t> { 'B' }));
}

// Key presses as SDL reports them (a key down, then the text of a character key) pass the message
// pump into the queue and reach the callback, one per tick, in the order they were pressed.
TEST_F(InputNatives, KeysPressedTogetherReachTheCallbackInTheirOrder)
{
    add(10000, handlers, "keyV(I)V");
    const uint32_t window = SDL_GetWindowID(getMainPWindow()->handle);
    const auto press = [window](SDL_Scancode scancode, const char* text) {
        SDL_Event down {};
        down.type = SDL_KEYDOWN;
        down.key.windowID = window;
        down.key.state = SDL_PRESSED;
        down.key.keysym.scancode = scancode;
        down.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        ASSERT_EQ(SDL_PushEvent(&down), 1) << SDL_GetError();
        if (!text)
            return;
        SDL_Event typed {};
        typed.type = SDL_TEXTINPUT;
        typed.text.windowID = window;
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", text);
        ASSERT_EQ(SDL_PushEvent(&typed), 1) << SDL_GetError();
    };
    press(SDL_SCANCODE_A, "a");
    press(SDL_SCANCODE_PAGEUP, nullptr);
    press(SDL_SCANCODE_B, "b");
    press(SDL_SCANCODE_RETURN, nullptr);
    press(SDL_SCANCODE_F9, nullptr);
    pumpMessages();
    CEngine& engine = world.engine();
    EXPECT_EQ(engine.keyQueue, (std::deque<uint8_t> { 'a', 200, 'b', 13, 218 }));
    for (int tick = 0; tick < 5; ++tick)
        engine.tick();
    EXPECT_EQ(recordedInts(), (Ints { 5, 'a', 5, 200, 5, 'b', 5, 13, 5, 218 }));
    EXPECT_FALSE(engine.hasKey());
}

TEST_F(InputNatives, WithoutCallbacksKeysAndLatchesStay)
{
    CEngine& engine = world.engine();
    engine.pushKey('x');
    engine.pushKey('y');
    click(3, 4);
    engine.rightDoubleClick = true;
    deliverInputEvents();
    EXPECT_EQ(engine.keyQueue, (std::deque<uint8_t> { 'x', 'y' }));
    EXPECT_TRUE(engine.leftClick);
    EXPECT_TRUE(engine.rightDoubleClick);
}

// A callback naming a method its target lacks: its arguments are taken back and the event goes on
// to the next callback.
TEST_F(InputNatives, AMissingMethodPassesTheEventOn)
{
    add(10001, handlers, "clickA(II)I");
    add(10001, handlers, "absent(II)I");
    valuesToSupply = { intArg(1) };
    click(1, 1);
    const int depth = vmStackDepth();
    deliverInputEvents();
    EXPECT_EQ(vmStackDepth(), depth);
    EXPECT_EQ(recordedInts(), (Ints { 1, 1, 1 }));
    EXPECT_FALSE(world.engine().leftClick);
}

// An object target is locked while it has records; deleting it removes all its records; removing
// its last record unlocks it.
TEST_F(InputNatives, RecordsOfObjectTargets)
{
    const uint32_t object = vmNewObject(handlers, nullptr);
    ASSERT_TRUE(vmIsObject(object));
    const int32_t first = add(10001, object, "clickA(II)I");
    add(10002, object, "clickB(II)I");
    const int32_t other = add(10001, handlers, "clickV(II)V");
    vmCollectGarbage();
    ASSERT_TRUE(vmIsObject(object)); // locked
    vmDeleteObject(object, 1);
    EXPECT_EQ(inputCallbackIds(), Ints { other });
    EXPECT_FALSE(dispatchInputEvent(10002, 0, 0));
    callNative(REMOVE_CALLBACK, intArgs({ first })); // already gone: nothing

    const uint32_t kept = vmNewObject(handlers, nullptr);
    const int32_t one = add(10001, kept, "clickA(II)I");
    const int32_t two = add(10001, kept, "clickB(II)I");
    callNative(REMOVE_CALLBACK, intArgs({ one }));
    vmCollectGarbage();
    EXPECT_TRUE(vmIsObject(kept)); // still locked by the second record
    callNative(REMOVE_CALLBACK, intArgs({ two }));
    vmCollectGarbage();
    EXPECT_FALSE(vmIsObject(kept));
    EXPECT_EQ(inputCallbackIds(), Ints { other });
    EXPECT_TRUE(runner.world.errors().empty());
}

// Many records added, removed, lowered, raised and dropped with their objects in a random order:
// the order they are offered events in is that of a plain list handled the same way.
TEST_F(InputNatives, ManyRecordsKeepTheOrderOfAPlainList)
{
    std::mt19937 random(17);
    std::vector<uint32_t> objects;
    for (int i = 0; i < 8; ++i)
        objects.push_back(vmNewObject(handlers, nullptr));
    struct Record {
        int32_t id;
        uint32_t target;
    };
    std::vector<Record> model; // the last is offered events first
    std::vector<int32_t> made { 9999 };
    for (int step = 0; step < 600; ++step) {
        const int32_t id = made[random() % made.size()];
        const auto at = std::find_if(model.begin(), model.end(), [id](const Record& r) { return r.id == id; });
        switch (random() % 6) {
        case 0:
        case 1: {
            const uint32_t target = random() % 3 ? handlers : objects[random() % objects.size()];
            if (!vmIsObject(target) && target != handlers)
                break;
            model.push_back({ add(10001, target, "clickV(II)V"), target });
            made.push_back(model.back().id);
            break;
        }
        case 2:
            if (at != model.end())
                model.erase(at);
            callNative(REMOVE_CALLBACK, intArgs({ id }));
            break;
        case 3:
            if (at != model.end())
                std::rotate(model.begin(), at, at + 1);
            callNative(LOWER_CALLBACK, intArgs({ id }));
            break;
        case 4:
            if (at != model.end())
                std::rotate(at, at + 1, model.end());
            callNative(RAISE_CALLBACK, intArgs({ id }));
            break;
        default:
            if (random() % 8 == 0) {
                const uint32_t object = objects[random() % objects.size()];
                if (vmIsObject(object)) {
                    std::erase_if(model, [object](const Record& r) { return r.target == object; });
                    vmDeleteObject(object, 1);
                }
            }
        }
        Ints expected;
        for (auto record = model.rbegin(); record != model.rend(); ++record)
            expected.push_back(record->id);
        ASSERT_EQ(inputCallbackIds(), expected) << "step " << step;
    }
    EXPECT_TRUE(runner.world.errors().empty());
}

// Callbacks that remove themselves and others, or add new ones, while a click is offered.
TEST_F(InputNatives, CallbacksMayChangeTheListWhileItIsWalked)
{
    const std::string changer = ".class Changer\n"
                                ".method removeNext(II)I\n.locals INT32 INT32\n.args 2\n  push_int32 7\n  syscall 990001\n"
                                "  syscall 990004\n  syscall 40018\n  syscall 990004\n  syscall 40018\n  push_int32 0\n  return\n"
                                ".method addOne(II)I\n.locals INT32 INT32\n.args 2\n  push_int32 8\n  syscall 990001\n"
                                "  push_int32 10001\n  syscall 990004\n  push_string \"clickA(II)I\"\n  syscall 40017\n"
                                "  syscall 990001\n  push_int32 0\n  return\n";
    const uint32_t changerClass = uint32_t(runner.world.load(changer, "Changer"));
    const int32_t a = add(10001, handlers, "clickA(II)I");
    const int32_t b = add(10001, handlers, "clickB(II)I");
    const int32_t remover = add(10001, changerClass, "removeNext(II)I");
    // The remover removes itself and B; A is offered next and consumes.
    valuesToSupply = { intArg(remover), intArg(b), intArg(1) };
    click(2, 2);
    deliverInputEvents();
    EXPECT_EQ(recordedInts(), (Ints { 7, 1, 2, 2 }));
    EXPECT_EQ(inputCallbackIds(), Ints { a });

    const int32_t adder = add(10001, changerClass, "addOne(II)I");
    recordedValues.clear();
    valuesToSupply = { intArg(handlers), intArg(1) };
    click(3, 3);
    deliverInputEvents();
    ASSERT_EQ(recordedValues.size(), 5u);
    const int32_t added = int32_t(recordedValues[1].payload);
    EXPECT_EQ(recordedInts(), (Ints { 8, added, 1, 3, 3 })); // the new one waits for the next event
    EXPECT_EQ(inputCallbackIds(), (Ints { added, adder, a }));
    EXPECT_TRUE(runner.world.errors().empty());
}

}
