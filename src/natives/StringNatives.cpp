// The string natives. A string is a CHAR array lo..hi whose element hi is the terminating 0;
// positions taken and returned are array indexes. Searches read the characters before the first
// 0 (a string with a 0 inside ends there for them) and never look past hi; the null string reads
// as the empty string 1..1. Most natives change the string they are given in place.
#include "natives/StringNatives.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/NativeArgs.h"
#include "foundation/Base64.h"
#include "foundation/CodecConstants.h"
#include "foundation/Scramblers.h"
#include "vm/VeskoArray.h"

namespace {

// A string argument: its array (null for the null string or after a report) and its elements.
class ScriptText {
public:
    explicit ScriptText(uint32_t handle)
    {
        if (handle == 0)
            return;
        m_array = asStringArray(vmArrayPtr(handle));
        if (!m_array || m_array->elementCount() == 0) {
            m_array = nullptr;
            return;
        }
        m_elements = m_array->elements();
        m_lo = m_array->lo();
        m_hi = m_array->hi();
    }

    CVeskoArray* array() const { return m_array; }
    int32_t lo() const { return m_lo; }
    int32_t hi() const { return m_hi; }
    bool contains(int32_t index) const { return index >= m_lo && index <= m_hi; }
    uint8_t operator[](int32_t index) const { return m_elements[int64_t(index) - m_lo]; }
    const uint8_t* at(int32_t index) const { return m_elements + (int64_t(index) - m_lo); }
    // The characters from index (inside lo..hi) up to the first 0 or the end of the elements.
    size_t lengthFrom(int32_t index) const
    {
        const size_t available = size_t(int64_t(m_hi) - index + 1);
        const void* zero = std::memchr(at(index), 0, available);
        return zero ? size_t(static_cast<const uint8_t*>(zero) - at(index)) : available;
    }
    size_t length() const { return lengthFrom(m_lo); }
    std::string text() const { return std::string(reinterpret_cast<const char*>(at(m_lo)), length()); }

private:
    static constexpr uint8_t kEmpty[1] = { 0 };
    CVeskoArray* m_array = nullptr;
    const uint8_t* m_elements = kEmpty;
    int32_t m_lo = 1;
    int32_t m_hi = 1;
};

ScriptText popString()
{
    return ScriptText(vmPopValue(VESKO_ANY));
}

bool isBlank(uint8_t c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

uint8_t asciiLower(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
}

// The index of the first occurrence of pattern in text at or after start (inside lo..hi); 0 when
// there is none. An empty pattern is found at start.
int32_t findAt(const ScriptText& text, int32_t start, const uint8_t* pattern, size_t patternLength)
{
    const uint8_t* from = text.at(start);
    const void* hit = memmem(from, text.lengthFrom(start), pattern, patternLength);
    return hit ? int32_t(start + (static_cast<const uint8_t*>(hit) - from)) : 0;
}

// ---- Editing in place ----

// appendChar(text, count, character)
void appendChar()
{
    auto [count, character] = popInts<2>();
    ScriptText text = popString();
    if (!text.array())
        return;
    const uint32_t handle = text.array()->handle();
    for (int32_t i = 0; i < count; ++i)
        if (!vmArrayAppend(handle, uint32_t(character)))
            break;
}

// stripLineEnd(text)
void stripLineEnd()
{
    ScriptText text = popString();
    CVeskoArray* array = text.array();
    while (array && array->hi() > array->lo()) {
        const uint8_t last = array->elements()[array->hi() - 1 - array->lo()];
        if (last != '\r' && last != '\n')
            break;
        array->deleteUpper();
    }
}

// trim(text, ignored)
void trim()
{
    vmPopInt();
    ScriptText text = popString();
    CVeskoArray* array = text.array();
    if (!array)
        return;
    int32_t first = text.lo();
    const int32_t end = text.hi(); // the terminator
    while (first < end && isBlank(text[first]))
        ++first;
    int32_t last = end - 1;
    while (last >= first && isBlank(text[last]))
        --last;
    if (last + 1 < end)
        array->deleteIndex(last + 1, end - 1);
    if (first > text.lo())
        array->deleteIndex(text.lo(), first - 1);
}

// toUpper(text), toLower(text): ASCII letters only.
void changeCase(bool upper)
{
    ScriptText text = popString();
    if (!text.array())
        return;
    uint8_t* c = text.array()->elements();
    for (int64_t i = 0, n = text.array()->elementCount(); i < n; ++i) {
        if (upper && c[i] >= 'a' && c[i] <= 'z')
            c[i] = uint8_t(c[i] - 32);
        else if (!upper && c[i] >= 'A' && c[i] <= 'Z')
            c[i] = uint8_t(c[i] + 32);
    }
}

void toUpper()
{
    changeCase(true);
}

void toLower()
{
    changeCase(false);
}

// replaceChar(text, from, to) -> count. The terminator is never replaced.
void replaceChar()
{
    auto [from, to] = popInts<2>();
    ScriptText text = popString();
    int32_t replaced = 0;
    if (text.array()) {
        uint8_t* c = text.array()->elements();
        for (int64_t i = 0, n = text.array()->elementCount() - 1; i < n; ++i) {
            if (uint32_t(c[i]) == uint32_t(from)) {
                c[i] = uint8_t(to);
                ++replaced;
            }
        }
    }
    vmPushInt(replaced);
}

// delete(text, from, to)
void deleteRange()
{
    auto [from, to] = popInts<2>();
    ScriptText text = popString();
    if (text.array())
        text.array()->deleteIndex(from, to);
}

// insert(text, index, other)
void insert()
{
    const uint32_t other = vmPopValue(VESKO_ANY);
    const int32_t index = vmPopInt();
    ScriptText text = popString();
    if (text.array() && other != 0)
        text.array()->insertArray(index, other);
}

// scramble(text, key)
void scramble()
{
    ScriptText key = popString();
    ScriptText text = popString();
    if (!text.array() || !key.array())
        return;
    const char* characters = text.array()->stringText();
    if (characters)
        xorScrambleText(key.text().c_str(), const_cast<char*>(characters));
}

// ---- Splitting ----

// split(text, delimiters) -> array of strings
void split()
{
    const uint32_t delimiterHandle = vmPopValue(VESKO_ANY);
    ScriptText text = popString();
    bool delimiter[256] = {};
    if (delimiterHandle == 0) {
        delimiter[uint8_t(' ')] = delimiter[uint8_t('\t')] = true;
    } else {
        ScriptText delimiters(delimiterHandle);
        for (size_t i = 0, n = delimiters.length(); i < n; ++i)
            delimiter[delimiters[int32_t(delimiters.lo() + int64_t(i))]] = true;
    }
    const std::string all = text.text();
    std::vector<std::string> tokens;
    size_t position = 0;
    while (position < all.size()) {
        while (position < all.size() && delimiter[uint8_t(all[position])])
            ++position;
        size_t end = position;
        while (end < all.size() && !delimiter[uint8_t(all[end])])
            ++end;
        if (end > position)
            tokens.push_back(all.substr(position, end - position));
        position = end;
    }
    pushStringList(tokens);
}

// ---- Comparing ----

// compare(a, b) -> -1, 0 or 1, as unsigned bytes.
void compare()
{
    ScriptText b = popString();
    ScriptText a = popString();
    const int order = std::strcmp(a.text().c_str(), b.text().c_str());
    vmPushInt(order < 0 ? -1 : order > 0 ? 1 : 0);
}

// compareNoCase(a, b) -> the difference of the first pair of unequal characters, ASCII letters
// compared in lower case.
void compareNoCase()
{
    ScriptText b = popString();
    ScriptText a = popString();
    const std::string left = a.text(), right = b.text();
    int difference = 0;
    for (size_t i = 0;; ++i) {
        const uint8_t x = i < left.size() ? asciiLower(uint8_t(left[i])) : 0;
        const uint8_t y = i < right.size() ? asciiLower(uint8_t(right[i])) : 0;
        difference = int(x) - int(y);
        if (difference != 0 || x == 0)
            break;
    }
    vmPushInt(difference);
}

// ---- Searching ----

// indexOfChar(text, start, character) -> index or 0; the terminator counts.
void indexOfChar()
{
    auto [start, character] = popInts<2>();
    ScriptText text = popString();
    int32_t found = 0;
    if (start >= text.lo())
        for (int32_t i = start; i <= text.hi() && !found; ++i)
            if (uint32_t(text[i]) == uint32_t(character))
                found = i;
    vmPushInt(found);
}

// lastIndexOfChar(text, start, character) -> index, 0 when none, -1 for a start outside lo..hi.
void lastIndexOfChar()
{
    auto [start, character] = popInts<2>();
    ScriptText text = popString();
    int32_t found = text.contains(start) ? 0 : -1;
    if (found == 0)
        for (int32_t i = start; i >= text.lo() && !found; --i)
            if (uint32_t(text[i]) == uint32_t(character))
                found = i;
    vmPushInt(found);
}

// find(text, start, pattern) -> index or 0.
void find()
{
    ScriptText pattern = popString();
    const int32_t start = vmPopInt();
    ScriptText text = popString();
    vmPushInt(text.contains(start) ? findAt(text, start, pattern.at(pattern.lo()), pattern.length()) : 0);
}

// findLast(text, pattern) -> the last occurrence that does not start at the last character; 0 when
// there is none, for an empty pattern and for an empty text.
void findLast()
{
    ScriptText pattern = popString();
    ScriptText text = popString();
    const size_t patternLength = pattern.length();
    const int32_t lastCharacter = int32_t(text.lo() + int64_t(text.length()) - 1);
    int32_t remembered = 0;
    if (patternLength > 0) {
        for (int32_t hit = findAt(text, text.lo(), pattern.at(pattern.lo()), patternLength);
             hit != 0 && hit < lastCharacter; hit = findAt(text, hit + 1, pattern.at(pattern.lo()), patternLength))
            remembered = hit;
    }
    vmPushInt(remembered);
}

// findAnyOf(text, start, characters) -> index, 0 when the terminator comes first, -1 for a start
// outside lo..hi.
void findAnyOf()
{
    ScriptText set = popString();
    const int32_t start = vmPopInt();
    ScriptText text = popString();
    if (!text.contains(start)) {
        vmPushInt(-1);
        return;
    }
    bool member[256] = {};
    for (size_t i = 0, n = set.length(); i < n; ++i)
        member[set[int32_t(set.lo() + int64_t(i))]] = true;
    const size_t length = text.lengthFrom(start);
    int32_t found = 0;
    for (size_t i = 0; i < length && !found; ++i)
        if (member[text[int32_t(start + int64_t(i))]])
            found = int32_t(start + int64_t(i));
    vmPushInt(found);
}

// ---- Base64 with the engine alphabet ----

// Selects the engine alphabet while it lives.
class EngineAlphabet {
public:
    EngineAlphabet() { setBase64Alphabet(ENGINE_BASE64_ALPHABET); }
    ~EngineAlphabet() { setBase64Alphabet(nullptr); }
    EngineAlphabet(const EngineAlphabet&) = delete;
    EngineAlphabet& operator=(const EngineAlphabet&) = delete;
};

// base64Encode(array) -> string: every element's bytes (a string with its terminator).
void base64EncodeNative()
{
    const uint32_t handle = vmPopValue(VESKO_ANY);
    CVeskoArray* array = handle ? vmArrayPtr(handle) : nullptr;
    const int64_t bytes = array && array->elements() ? array->elementCount() * array->elementSize() : 0;
    std::vector<char> encoded(size_t(bytes + bytes / 2 + 4) + 1, '\0');
    EngineAlphabet alphabet;
    base64Encode(array ? array->elements() : nullptr, int(bytes), encoded.data(), int(encoded.size() - 1));
    vmPushString(encoded.data());
}

// base64Decode(type, text) -> the decoded bytes as an array of the type's elements.
void base64DecodeNative()
{
    ScriptText text = popString();
    const int32_t type = vmPopInt() & 0xFF;
    const size_t length = text.length();
    std::vector<unsigned char> decoded(length + 1);
    int count;
    {
        EngineAlphabet alphabet;
        count = base64Decode(reinterpret_cast<const char*>(text.at(text.lo())), int(length), decoded.data(), int(length));
    }
    switch (type) {
    case 1:
        vmPushArray(VESKO_BYTE, decoded.data(), count);
        break;
    case 2:
        vmPushArray(VESKO_INT32, decoded.data(), count / 4);
        break;
    case 3:
        vmPushArray(VESKO_FLOAT, decoded.data(), count / 4);
        break;
    case 4:
        vmPushArray(VESKO_CHAR, decoded.data(), count);
        break;
    default: // an unknown type still leaves its one result: the null array
        vmPushValue(VESKO_ARRAY_BIT | VESKO_BYTE, 0);
        break;
    }
}

constexpr NativeEntry kStringNatives[] = {
    { 140001, "zfkstring:appendChar", appendChar },
    { 140002, "zfkstring:stripLineEnd", stripLineEnd },
    { 140003, "zfkstring:trim", trim },
    { 140004, "zfkstring:split", split },
    { 140005, "zfkstring:toUpper", toUpper },
    { 140006, "zfkstring:toLower", toLower },
    { 140007, "zfkstring:compareNoCase", compareNoCase },
    { 140008, "zfkstring:indexOfChar", indexOfChar },
    { 140009, "zfkstring:find", find },
    { 140010, "zfkstring:lastIndexOfChar", lastIndexOfChar },
    { 140011, "zfkstring:findLast", findLast },
    { 140012, "zfkstring:findAnyOf", findAnyOf },
    { 140013, "zfkstring:delete", deleteRange },
    { 140014, "zfkstring:insert", insert },
    { 140015, "zfkstring:compare", compare },
    { 140016, "zfkstring:replaceChar", replaceChar },
    { 140017, "zfkstring:scramble", scramble },
    { 140018, "zfkstring:base64Encode", base64EncodeNative },
    { 140019, "zfkstring:base64Decode", base64DecodeNative },
};

}

void registerStringNatives()
{
    registerNatives(kStringNatives);
}

const NativeFamily stringNativeFamily = { "string", registerStringNatives, nullptr };
