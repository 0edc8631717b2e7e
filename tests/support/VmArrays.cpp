// Array helpers for VM tests.
#include "support/VmArrays.h"

#include "vm/HandleTable.h"

CVeskoArray* makeIntArray(int32_t lo, std::initializer_list<uint32_t> values)
{
    // In 64 bits: the last index may be INT32_MAX.
    CVeskoArray* array
        = CVeskoArray::create(VESKO_INT32, lo, static_cast<int32_t>(int64_t(lo) + int64_t(values.size()) - 1));
    // A 64-bit counter: after an element at INT32_MAX, i++ does not wrap. An empty list asks
    // create for hi = lo - 1.
    int64_t i = lo;
    for (uint32_t value : values)
        array->set(static_cast<int32_t>(i++), value);
    return array;
}

std::vector<uint32_t> elementsOf(CVeskoArray* array)
{
    std::vector<uint32_t> values;
    // A 64-bit index, so a hi of INT32_MAX ends the loop instead of wrapping.
    for (int64_t i = array->lo(); i <= array->hi(); ++i)
        values.push_back(array->get(static_cast<int32_t>(i)));
    return values;
}

std::string charsOf(CVeskoArray* array)
{
    std::string text;
    for (int64_t i = array->lo(); i <= array->hi(); ++i)
        text += static_cast<char>(array->get(static_cast<int32_t>(i)));
    return text;
}
