// The Keyboard natives. None needs the main window; without an engine the key queue reads as
// empty and takes nothing.
#include "natives/KeyboardNatives.h"

#include <cstring>
#include <string>

#include "engine/EngineState.h"
#include "engine/NativeArgs.h"
#include "vm/ScriptError.h"
#include "vm/debug/VeskoDebugger.h"

namespace {

// Console output of Keyboard:print: the text's colour flags, and the longest text written.
constexpr uint32_t kPrintFlags = 200;
constexpr size_t kPrintLimit = 1023;

CEngineState* engineState()
{
    return getEngineState();
}

void keyboardGetKey()
{
    CEngineState* engine = engineState();
    vmPushInt(engine ? engine->popKey() & 0xFF : 0);
}

void keyboardKeyAvailable()
{
    CEngineState* engine = engineState();
    vmPushInt(engine && engine->hasKey() ? 1 : 0);
}

void keyboardUngetKey()
{
    const auto [code] = popInts<1>();
    CEngineState* engine = engineState();
    if (engine && code != 0)
        engine->pushKey(uint8_t(code));
}

void keyboardPrint()
{
    const auto [newline] = popInts<1>();
    const std::string text(popText());
    if (!vmDebugger)
        return;
    vmDebugger->printFlags(kPrintFlags, "%s", text.substr(0, kPrintLimit).c_str());
    if (newline != 0)
        vmDebugger->printFlags(0, "\n");
}

void keyboardNullString()
{
    vmPushString(nullptr);
}

void keyboardDropString()
{
    dropArguments(1);
}

void keyboardZero()
{
    vmPushInt(0);
}

void keyboardNothing() { }

constexpr NativeEntry kKeyboardNatives[] = {
    { 10001, "Keyboard:getKey", keyboardGetKey },
    { 10002, nullptr, keyboardNullString },
    { 10003, nullptr, keyboardDropString },
    { 10004, "Keyboard:keyAvailable", keyboardKeyAvailable },
    { 10005, nullptr, keyboardNothing },
    { 10006, nullptr, keyboardZero },
    { 10007, nullptr, keyboardNothing },
    { 10008, nullptr, keyboardNothing },
    { 10009, "Keyboard:ungetKey", keyboardUngetKey },
    { 10010, "Keyboard:print", keyboardPrint },
};

}

void registerKeyboardNatives()
{
    registerNatives(kKeyboardNatives);
}

const NativeFamily keyboardNativeFamily = { "Keyboard", registerKeyboardNatives, nullptr };
