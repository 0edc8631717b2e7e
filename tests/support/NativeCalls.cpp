// Calling natives in tests.
#include "support/NativeCalls.h"

#include <gtest/gtest.h>

#include "vm/VeskoStack.h"
#include "vm/VmInterface.h"

CVeskoValue intArg(int32_t value)
{
    return { VESKO_INT32, static_cast<uint32_t>(value) };
}

CVeskoValue floatArg(float value)
{
    return { VESKO_FLOAT, payloadOfFloat(value) };
}

CVeskoValue textArg(const char* text)
{
    if (!text)
        return { VESKO_STRING, 0 };
    return { VESKO_STRING, vmNewStringFrom(text).handle };
}

CVeskoValue arrayArg(uint32_t elementType, uint32_t handle)
{
    return { VESKO_ARRAY_BIT | elementType, handle };
}

CVeskoValue objectArg(uint32_t handle)
{
    return { VESKO_OBJECT, handle };
}

std::vector<CVeskoValue> callNative(SyscallFunc handler, const std::vector<CVeskoValue>& args)
{
    vmDefaultStack.clear();
    for (const CVeskoValue& value : args)
        vmPushValue(value.type, value.payload);
    handler();
    std::vector<CVeskoValue> left;
    while (vmStackDepth() > 0)
        left.insert(left.begin(), vmPopRaw());
    return left;
}

std::vector<CVeskoValue> callNative(int number, const std::vector<CVeskoValue>& args)
{
    if (!isSyscallRegistered(number)) {
        ADD_FAILURE() << "native " << number << " is not registered";
        return {};
    }
    return callNative(lookupSyscall(number), args);
}

int32_t callForInt(int number, const std::vector<CVeskoValue>& args)
{
    std::vector<CVeskoValue> left = callNative(number, args);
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

std::string textOf(CVeskoValue value)
{
    if (value.payload == 0)
        return "";
    const char* text = static_cast<const char*>(vmArrayDataOr(value.payload, nullptr));
    return text ? text : "";
}
