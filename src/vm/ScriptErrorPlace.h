// Where a script error happened: the method being interpreted and the instruction running in it,
// as one line for the developer beside the error's own text. scriptError (ScriptError.h) hands it
// to the place hook, when one is installed, before it reports the error.
#pragma once

#include <string>

// Receives the place of every script error made while a script method runs; the engine installs
// one that writes it to standard error. Without a hook (the start value) places are not even
// computed.
using ScriptErrorPlaceHook = void (*)(const std::string& place);
void setScriptErrorPlaceHook(ScriptErrorPlaceHook hook);

// "Script error in <class>:<method> at line <n>" with the source line of the running instruction
// where its class has trace data for it, else "Script error in <class>:<method> at code offset
// <n>" with the offset of the instruction's opcode byte in the class's code. Empty when no script
// method is being interpreted. Never reports anything itself.
std::string scriptErrorPlace();

// Hands scriptErrorPlace to the hook when one is installed and a script method runs; scriptError
// calls it before it reports the error.
void reportScriptErrorPlace();
