// The Keyboard natives. None needs the main window; without an engine the key queue reads as
// empty and takes nothing.
#include "natives/KeyboardNatives.h"

#include "engine/EngineState.h"
#include "engine/NativeArgs.h"
#include "engine/NativeDeclarations.h"
#include "vm/ScriptError.h"
#include "vm/debug/VeskoDebugger.h"

namespace {

// Console output of Keyboard:print: the text's colour flags, and the longest text written.
constexpr uint32_t kPrintFlags = 200;
// Used as the precision of "%.*s", so at most 1023 characters reach the console; the text goes in
// as an argument rather than as the format, which is why a '%' in it prints as is.
constexpr int kPrintLimit = 1023;

// Masks the popped code to its low byte, so every result lies in 0..255; with no engine it gives
// 0, the same value that stands for an empty queue.
int32_t keyboardGetKey()
{
    CEngineState* engine = getEngineState();
    return engine ? engine->popKey() & 0xFF : 0;
}

int32_t keyboardKeyAvailable()
{
    CEngineState* engine = getEngineState();
    return engine && engine->hasKey() ? 1 : 0;
}

// A code of 0 is dropped because Keyboard:getKey uses 0 for an empty queue; the uint8_t cast keeps
// only the low 8 bits, so 300 queues 44.
void keyboardUngetKey(int32_t code)
{
    CEngineState* engine = getEngineState();
    if (engine && code != 0)
        engine->pushKey(uint8_t(code));
}

// Without a debugger nothing is printed; the text is written with the family's print flags and the
// line end with flags 0.
void keyboardPrint(Text text, int32_t newline)
{
    if (!vmDebugger)
        return;
    vmDebugger->printFlags(kPrintFlags, "%.*s", kPrintLimit, text.chars);
    if (newline != 0)
        vmDebugger->printFlags(0, "\n");
}

PushText keyboardNullString()
{
    return { nullptr };
}

void keyboardDropString(Unused) { }

int32_t keyboardZero()
{
    return 0;
}

void keyboardNothing() { }

// Entries with a null name are the family's stubs; each entry gives number, script name, argument
// list, result list, window requirement, function and description.
constexpr NativeDeclaration kKeyboardNatives[] = {
    NATIVE(10001, "Keyboard:getKey", "", "INT32", ANY_WINDOW, keyboardGetKey,
        "Takes the oldest engine key code from the key queue: a typed character's Windows-1252 byte (a character "
        "Windows-1252 lacks as ?; Enter 13, Backspace 8, Tab 9, Esc 27, Ctrl+A to Ctrl+Z 1 to 26), or 200 to 209 "
        "for Page Up, Page Down, End, Home, Left, Up, Right, Down, Insert, Delete, 210 to 212 for F1 to F3, 214 to "
        "218 for F5 to F9, 221 for F12; 0 when the queue is empty."),
    NATIVE(10002, nullptr, "", "STRING", ANY_WINDOW, keyboardNullString, "A stub: pushes the null string."),
    NATIVE(10003, nullptr, "text:STRING", "", ANY_WINDOW, keyboardDropString,
        "A stub: pops its string and does nothing with it."),
    NATIVE(10004, "Keyboard:keyAvailable", "", "INT32", ANY_WINDOW, keyboardKeyAvailable,
        "1 when a key code is waiting in the key queue, else 0."),
    NATIVE(10005, nullptr, "", "", ANY_WINDOW, keyboardNothing, "A stub: pops and pushes nothing."),
    NATIVE(10006, nullptr, "", "INT32", ANY_WINDOW, keyboardZero, "A stub: pushes 0."),
    NATIVE(10007, nullptr, "", "", ANY_WINDOW, keyboardNothing, "A stub: pops and pushes nothing."),
    NATIVE(10008, nullptr, "", "", ANY_WINDOW, keyboardNothing, "A stub: pops and pushes nothing."),
    NATIVE(10009, "Keyboard:ungetKey", "code:INT32", "", ANY_WINDOW, keyboardUngetKey,
        "Puts a key code back at the end of the key queue (read after the keys already waiting); 0 is ignored, and "
        "only the code's low 8 bits are queued (256 queues a 0, which Keyboard:getKey cannot tell from an empty "
        "queue)."),
    NATIVE(10010, "Keyboard:print", "text:STRING, newline:INT32", "", ANY_WINDOW, keyboardPrint,
        "Writes the text (at most 1023 characters, '%' printed as is) to the debugger's console, then a line end "
        "when newline is not 0; nothing without a debugger; the null string prints as empty."),
};

}

// Adds every entry of the table above; the family record below names this as its registration
// function.
void registerKeyboardNatives()
{
    registerNatives(kKeyboardNatives);
}

const NativeFamily keyboardNativeFamily = { "Keyboard", registerKeyboardNatives, nullptr };
