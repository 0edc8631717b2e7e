// Calling natives in tests, the two ways a native is reached: its handler called directly with
// values pushed on the stack, and a syscall from a class written in the assembler's text run by
// the real VM (MethodRunner: "push_int32 5|syscall 90008|syscall 990001" records the result).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "vm/SyscallTable.h"
#include "vm/VeskoValue.h"

// Argument values: an INT32, a FLOAT, a new script string (null text: the null string), an array
// handle or an object handle.
CVeskoValue intArg(int32_t value);
CVeskoValue floatArg(float value);
CVeskoValue textArg(const char* text);
// A new script string of exactly these bytes, zeros included.
CVeskoValue textBytesArg(const std::string& bytes);
CVeskoValue arrayArg(uint32_t elementType, uint32_t handle);
CVeskoValue objectArg(uint32_t handle);
// INT32 values in order: arguments, or what a native is expected to leave.
std::vector<CVeskoValue> intArgs(std::initializer_list<int32_t> values);

// Empties the value stack, pushes args in script order (the first argument first), calls the
// handler and returns what it left on the stack, bottom first; the stack is empty afterwards.
std::vector<CVeskoValue> callNative(SyscallFunc handler, const std::vector<CVeskoValue>& args);
// The same through the native registry (fails the test when the number is not registered).
std::vector<CVeskoValue> callNative(int number, const std::vector<CVeskoValue>& args);
// The single INT32 a native leaves; fails the test for anything else.
int32_t callForInt(int number, const std::vector<CVeskoValue>& args);

class MethodRunner;
// The native reached from a title instead: a script method that pushes args in order (INT32 and
// FLOAT values as literals, any other value through the supply native), makes the syscall and
// records `results` values. What it left, bottom first, as callNative gives it.
std::vector<CVeskoValue> callFromTitle(
    MethodRunner& runner, int number, const std::vector<CVeskoValue>& args, size_t results);
// The same with a sentinel pushed before the arguments, which must still be there, just below the
// native's results, after the call: the results (in push order) and the reports, as a title meets
// them.
struct SentinelCall {
    std::vector<CVeskoValue> results;
    bool sentinelKept = false;
    std::vector<std::string> errors;
};
SentinelCall callAroundSentinel(MethodRunner& runner, int number, const std::vector<CVeskoValue>& args, size_t results);

// The numbers of family (family × 10000 + 1 .. + 9999) now in the native registry, ascending.
std::vector<int> registeredNumbersOf(int family);
// The natives of family now registered, as number -> script name ("-" for the unnamed ones).
std::map<int, std::string> registeredNamesOf(int family);
// The same as the program list_natives prints them (the engine's whole surface).
std::map<int, std::string> listedNamesOf(int family);
// The text of a string value; "" for the null string.
std::string textOf(CVeskoValue value);
// The texts of the strings of an array of strings (CHAR[][]), lo to hi.
std::vector<std::string> stringsOf(CVeskoValue list);
// The elements of a 1-D INT32 or FLOAT array as 32-bit words, lo to hi (none for the null array).
std::vector<int32_t> arrayWordsOf(CVeskoValue array);
// Bytes as lower-case hexadecimal digits ("" for no bytes): how tests hand bytes to a Python model.
std::string hexOf(const std::string& bytes);
// The bytes hexadecimal digits stand for (a Python peer's answer, a record written out); an odd
// last digit is left out.
std::string bytesOfHex(const std::string& hex);
