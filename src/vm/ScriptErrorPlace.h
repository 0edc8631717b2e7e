// Where a script error happened: the method being interpreted and the instruction running in it,
// as one line for the developer beside the error's own text.
#pragma once

#include <string>

// "Script error in <class>:<method> at line <n>" with the source line of the running instruction
// where its class has trace data for it, else "Script error in <class>:<method> at code offset
// <n>" with the offset of the instruction's opcode byte in the class's code. Empty when no script
// method is being interpreted. Never reports anything itself.
std::string scriptErrorPlace();
