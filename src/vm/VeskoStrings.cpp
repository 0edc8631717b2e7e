// String length, comparison, concatenation and appending on CHAR arrays.
#include "vm/VeskoStrings.h"

#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"

#include <cstring>
#include <string>

namespace {

// The characters of the string named by handle, and their count; the empty string after a report.
struct StringView {
    CVeskoArray* array = nullptr;
    const char* text = "";
    int32_t length = 0;
};

StringView viewString(uint32_t handle)
{
    StringView view;
    view.array = vmArrayPtr(handle);
    if (!view.array)
        return view;
    if (const char* text = view.array->stringText(&view.length))
        view.text = text;
    return view;
}

// A new string of the two texts one after the other.
uint32_t newJoinedString(const char* first, int32_t firstLength, const char* second, int32_t secondLength)
{
    CVeskoArray* joined = CVeskoArray::createString(int64_t(firstLength) + secondLength);
    if (!joined)
        return 0;
    auto out = reinterpret_cast<char*>(joined->elements());
    std::memcpy(out, first, size_t(firstLength));
    std::memcpy(out + firstLength, second, size_t(secondLength));
    return joined->handle();
}

}

const char* CVeskoArray::stringText(int32_t* length)
{
    if (!requireString())
        return nullptr;
    if (m_dimensions == 2) {
        scriptError("Accessing [n,n] as [n]");
        return nullptr;
    }
    auto text = reinterpret_cast<const char*>(elements());
    const auto* end = text ? static_cast<const char*>(std::memchr(text, 0, size_t(elementCount()))) : nullptr;
    if (!end) {
        scriptError("No EOS on string %d", static_cast<int32_t>(m_handle));
        return nullptr;
    }
    if (length)
        *length = static_cast<int32_t>(end - text);
    return text;
}

int32_t CVeskoArray::stringLength()
{
    if (m_type != VESKO_CHAR) {
        requireString();
        scriptError("Can't do string operations on non-string array %d", static_cast<int32_t>(m_handle));
        return 0;
    }
    int32_t length = 0;
    stringText(&length);
    return length;
}

bool CVeskoArray::endsWithTerminator() const
{
    return isString() && m_hi >= m_lo && *at(m_hi) == 0;
}

int stringCompare(uint32_t handle1, uint32_t handle2)
{
    StringView first = viewString(handle1);
    StringView second = viewString(handle2);
    int order = std::strcmp(first.text, second.text);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

uint32_t stringAddChar(uint32_t handle, uint32_t ch)
{
    StringView view = viewString(handle);
    if (!view.array)
        return 0;
    char added = static_cast<char>(ch);
    return newJoinedString(view.text, view.length, &added, 1);
}

uint32_t stringAdd(uint32_t handle1, uint32_t handle2)
{
    StringView first = viewString(handle1);
    StringView second = viewString(handle2);
    if (!first.array || !second.array)
        return 0;
    return newJoinedString(first.text, first.length, second.text, second.length);
}

void stringAppend(uint32_t handle1, uint32_t handle2)
{
    CVeskoArray* first = vmArrayPtr(handle1);
    // Appends keep the terminator last: a string that ends with it needs no scan for its 0, so
    // that appending costs what is appended, not the length of the string.
    if (!first || (!first->endsWithTerminator() && !first->stringText()))
        return;
    StringView second = viewString(handle2);
    if (second.length == 0)
        return;
    // Keep the appended characters: the second string may be the first one.
    std::string appended(second.text, size_t(second.length));
    first->appendAtEnd(appended.data(), second.length);
}

uint8_t* CVeskoArray::extendString(int64_t count)
{
    if (!requireString() || !requireOneDimension())
        return nullptr;
    if (m_hi < m_lo) {
        scriptError("No EOS on string %d", static_cast<int32_t>(m_handle));
        return nullptr;
    }
    if (!canGrowBy(count, false) || !makeRoom(count, false))
        return nullptr;
    uint8_t* first = at(m_hi);
    m_hi = static_cast<int32_t>(m_hi + count);
    m_backSlack = static_cast<int32_t>(m_backSlack - count);
    // Spare places may hold what a removal left there.
    *at(m_hi) = 0;
    return first;
}

void CVeskoArray::appendAtEnd(const char* characters, int32_t count)
{
    if (uint8_t* first = extendString(count))
        std::memcpy(first, characters, size_t(count));
}

void CVeskoArray::appendRepeated(uint8_t character, int32_t count)
{
    // As stringAppend: the run goes over the terminator at hi, so a CHAR array that holds no 0 is
    // refused ("No EOS on string") rather than losing its last character.
    if (count < 1 || (!endsWithTerminator() && !stringText()))
        return;
    if (uint8_t* first = extendString(count))
        std::memset(first, character, size_t(count));
}
