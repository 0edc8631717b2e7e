// Calling natives in tests.
#include "support/NativeCalls.h"

#include "support/CommandOutput.h"

#include "engine/NativeArgs.h"

#include <sstream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/MethodRunner.h"
#include "vm/VeskoStack.h"
#include "vm/VmInterface.h"

CVeskoValue intArg(int32_t value)
{
    // A negative value keeps its two's-complement bits: -1 becomes the payload 0xffffffff.
    return { VESKO_INT32, static_cast<uint32_t>(value) };
}

std::vector<CVeskoValue> intArgs(std::initializer_list<int32_t> values)
{
    std::vector<CVeskoValue> out;
    for (int32_t v : values)
        out.push_back(intArg(v));
    return out;
}

CVeskoValue floatArg(float value)
{
    return { VESKO_FLOAT, payloadOfFloat(value) };
}

CVeskoValue textArg(const char* text)
{
    if (!text)
        return { VESKO_STRING, 0 };
    // A null text becomes payload 0, which textOf reads back as "".
    return { VESKO_STRING, vmNewStringFrom(text).handle };
}

CVeskoValue textBytesArg(const std::string& bytes)
{
    // The bytes are copied as they are, so zeros inside them survive, unlike textArg, which takes
    // a C string.
    const VeskoArrayInfo text = vmNewString(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(text.data, bytes.data(), bytes.size());
    return { VESKO_STRING, text.handle };
}

CVeskoValue arrayArg(uint32_t elementType, uint32_t handle)
{
    // An array's type is its element type with VESKO_ARRAY_BIT set.
    return { VESKO_ARRAY_BIT | elementType, handle };
}

CVeskoValue objectArg(uint32_t handle)
{
    return { VESKO_OBJECT, handle };
}

std::vector<CVeskoValue> callNative(SyscallFunc handler, const std::vector<CVeskoValue>& args)
{
    // Clearing first keeps values left by an earlier call from being read back as this call's
    // results.
    vmDefaultStack.clear();
    for (const CVeskoValue& value : args)
        vmPushValue(value.type, value.payload);
    handler();
    std::vector<CVeskoValue> left;
    // Pops come top first, and inserting each at the front turns them bottom first: pushes 1 then
    // 2 give {1, 2}.
    while (vmStackDepth() > 0)
        left.insert(left.begin(), vmPopRaw());
    return left;
}

std::vector<CVeskoValue> callNative(int number, const std::vector<CVeskoValue>& args)
{
    // Checked before lookupSyscall, so an unknown number fails the test and gives no values
    // instead of being called.
    if (!isSyscallRegistered(number)) {
        ADD_FAILURE() << "native " << number << " is not registered";
        return {};
    }
    return callNative(lookupSyscall(number), args);
}

int32_t callForInt(int number, const std::vector<CVeskoValue>& args)
{
    std::vector<CVeskoValue> left = callNative(number, args);
    // After ADD_FAILURE the test goes on with 0, so later checks still run.
    if (left.size() != 1 || left[0].type != VESKO_INT32) {
        ADD_FAILURE() << "native " << number << " left " << left.size() << " values, not one INT32";
        return 0;
    }
    return static_cast<int32_t>(left[0].payload);
}

std::vector<int> registeredNumbersOf(int family)
{
    std::vector<int> numbers;
    for (int number : registeredSyscallNumbers())
        if (number > family * 10000 && number < (family + 1) * 10000)
            numbers.push_back(number);
    return numbers;
}

std::map<int, std::string> registeredNamesOf(int family)
{
    std::map<int, std::string> names;
    for (const int number : registeredNumbersOf(family)) {
        const char* name = nativeName(number);
        names[number] = name ? name : "-";
    }
    return names;
}

std::map<int, std::string> listedNamesOf(int family)
{
    std::map<int, std::string> names;
    // The path is quoted so a build folder whose name has spaces stays one word to the shell.
    std::istringstream lines(commandOutput("'" + std::string(GORVAX_BINARY_DIR) + "/tools/list_natives/list_natives'"));
    for (std::string line; std::getline(lines, line);)
        if (const int number = std::stoi(line); number / 10000 == family) {
            const size_t tab = line.find('\t');
            names[number] = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        }
    return names;
}

std::string textOf(CVeskoValue value)
{
    // Payload 0 is the null string; a handle the VM does not know also gives "" through the
    // nullptr fallback.
    if (value.payload == 0)
        return "";
    const char* text = static_cast<const char*>(vmArrayDataOr(value.payload, nullptr));
    return text ? text : "";
}

std::vector<std::string> stringsOf(CVeskoValue list)
{
    std::vector<std::string> texts;
    const VeskoArrayInfo info = vmGetArrayInfo(list.payload);
    // A null or unknown array has no handle, so the loop gives no texts.
    for (int32_t i = info.lo; info.handle && i <= info.hi; ++i)
        texts.push_back(textOf({ VESKO_STRING, vmArrayGet(list.payload, i) }));
    return texts;
}

std::vector<int32_t> arrayWordsOf(CVeskoValue array)
{
    std::vector<int32_t> words;
    // The null array skips vmGetArrayInfo, and the empty info has no handle, so nothing is read.
    const VeskoArrayInfo info = array.payload ? vmGetArrayInfo(array.payload) : VeskoArrayInfo {};
    for (int32_t i = info.lo; info.handle && i <= info.hi; ++i)
        words.push_back(int32_t(vmArrayGet(array.payload, i)));
    return words;
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // The high four bits come first: the byte 0xa5 gives "a5".
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    // The loop stops before a lone last digit: "abc" gives the single byte 0xab.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

namespace {

// Lines of a script method that push args in order: INT32 and FLOAT values as literals, any other
// value through the supply native, to which it is added in supplied.
std::string pushesOf(const std::vector<CVeskoValue>& args, std::vector<CVeskoValue>& supplied)
{
    std::string body;
    char literal[32];
    for (const CVeskoValue& value : args) {
        // An INT32 becomes a decimal literal; a FLOAT becomes the hexadecimal of its payload bits,
        // so its exact bits reach the stack without a decimal round trip.
        if (value.type == VESKO_INT32 || value.type == VESKO_FLOAT) {
            if (value.type == VESKO_INT32)
                std::snprintf(literal, sizeof literal, "push_int32 %d|", static_cast<int>(value.payload));
            else
                std::snprintf(literal, sizeof literal, "push_float 0x%08x|", static_cast<unsigned>(value.payload));
            body += literal;
        } else {
            // Each other value is fetched by one supply call, in the order it was added to
            // supplied.
            body += "syscall 990004|";
            supplied.push_back(value);
        }
    }
    return body;
}

}

std::vector<CVeskoValue> callFromTitle(
    MethodRunner& runner, int number, const std::vector<CVeskoValue>& args, size_t results)
{
    std::vector<CVeskoValue> supplied;
    // The lines are separated by '|', which MethodRunner turns into line breaks.
    std::string body = pushesOf(args, supplied) + "syscall " + std::to_string(number);
    // Each record call takes the top value, so the values are recorded top first; the reversal
    // below makes them bottom first.
    for (size_t k = 0; k < results; ++k)
        body += "|syscall 990001";
    MethodOutcome outcome = runner.run("", "", body, supplied);
    // Any report from the run fails the test and names the native.
    EXPECT_EQ(outcome.errors, std::vector<std::string> {}) << "native " << number;
    std::reverse(outcome.values.begin(), outcome.values.end());
    return outcome.values;
}

SentinelCall callAroundSentinel(MethodRunner& runner, int number, const std::vector<CVeskoValue>& args, size_t results)
{
    constexpr int32_t kSentinel = 0x5E471E1;
    std::vector<CVeskoValue> supplied;
    std::string body = "push_int32 " + std::to_string(kSentinel) + "|" + pushesOf(args, supplied) + "syscall "
        + std::to_string(number);
    // results + 1 records: the native's results and then the value beneath them, which should be
    // the sentinel.
    for (size_t k = 0; k <= results; ++k)
        body += "|syscall 990001";
    MethodOutcome outcome = runner.run("", "", body, supplied);
    SentinelCall call;
    call.errors = outcome.errors;
    // With results 2 and a native that leaves a and b, the records are b, a and the sentinel:
    // three values whose last is the sentinel.
    call.sentinelKept = outcome.values.size() == results + 1 && outcome.values.back() == intArg(kSentinel);
    // The first `results` records are walked backwards, so b, a gives a, b in push order; min
    // guards a run that recorded fewer.
    for (size_t k = std::min(results, outcome.values.size()); k-- > 0;)
        call.results.push_back(outcome.values[k]);
    return call;
}
