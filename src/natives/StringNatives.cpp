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
#include "engine/NativeDeclarations.h"
#include "vm/VeskoArray.h"

namespace {

// A string argument: its array (null for the null string or after a report) and its elements.
class ScriptText {
public:
    // As a native's argument (engine/NativeDeclarations.h).
    static constexpr std::string_view nativeType = "STRING";
    static ScriptText pop() { return ScriptText(vmPopValue(VESKO_ANY)); }

    ScriptText() = default;
    explicit ScriptText(uint32_t handle)
    {
        if (handle == 0)
            return;
        m_array = asStringArray(vmArrayPtr(handle));
        // A 2-D array's lo..hi are column bounds: as a string it would be read by one row's bounds.
        if (m_array && !m_array->requireOneDimension())
            m_array = nullptr;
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
void appendChar(ScriptText text, int32_t count, int32_t character)
{
    if (text.array())
        text.array()->appendRepeated(uint8_t(character), count);
}

// stripLineEnd(text)
void stripLineEnd(ScriptText text)
{
    CVeskoArray* array = text.array();
    while (array && array->hi() > array->lo()) {
        const uint8_t last = array->elements()[array->hi() - 1 - array->lo()];
        if (last != '\r' && last != '\n')
            break;
        array->deleteUpper();
    }
}

// trim(text, ignored)
void trim(ScriptText text, int32_t /*ignored*/)
{
    CVeskoArray* array = text.array();
    if (!array)
        return;
    // In 64 bits: the bounds may be the first and the last of the 32-bit indexes.
    int64_t first = text.lo();
    const int64_t end = text.hi(); // the terminator
    while (first < end && isBlank(text[int32_t(first)]))
        ++first;
    int64_t last = end - 1;
    while (last >= first && isBlank(text[int32_t(last)]))
        --last;
    if (last + 1 < end)
        array->deleteIndex(int32_t(last + 1), int32_t(end - 1));
    if (first > text.lo())
        array->deleteIndex(text.lo(), int32_t(first - 1));
}

// toUpper(text), toLower(text): ASCII letters only.
void changeCase(const ScriptText& text, bool upper)
{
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

void toUpper(ScriptText text)
{
    changeCase(text, true);
}

void toLower(ScriptText text)
{
    changeCase(text, false);
}

// replaceChar(text, from, to) -> count. The terminator is never replaced.
int32_t replaceChar(ScriptText text, int32_t from, int32_t to)
{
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
    return replaced;
}

// delete(text, from, to)
void deleteRange(ScriptText text, int32_t from, int32_t to)
{
    if (text.array())
        text.array()->deleteIndex(from, to);
}

// insert(text, index, other)
void insert(ScriptText text, int32_t index, ArrayHandle other)
{
    if (text.array() && other.handle != 0)
        text.array()->insertArray(index, other.handle);
}

// scramble(text, key)
void scramble(ScriptText text, ScriptText key)
{
    if (!text.array() || !key.array())
        return;
    const char* characters = text.array()->stringText();
    if (characters)
        xorScrambleText(key.text().c_str(), const_cast<char*>(characters));
}

// ---- Splitting ----

// split(text, delimiters) -> array of strings
Pushed split(ScriptText text, ArrayHandle delimiterHandle)
{
    bool delimiter[256] = {};
    if (delimiterHandle.handle == 0) {
        delimiter[uint8_t(' ')] = delimiter[uint8_t('\t')] = true;
    } else {
        ScriptText delimiters(delimiterHandle.handle);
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
    return {};
}

// ---- Comparing ----

// compare(a, b) -> -1, 0 or 1, as unsigned bytes.
int32_t compare(ScriptText a, ScriptText b)
{
    const int order = std::strcmp(a.text().c_str(), b.text().c_str());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// compareNoCase(a, b) -> the difference of the first pair of unequal characters, ASCII letters
// compared in lower case.
int32_t compareNoCase(ScriptText a, ScriptText b)
{
    const std::string left = a.text(), right = b.text();
    int difference = 0;
    for (size_t i = 0;; ++i) {
        const uint8_t x = i < left.size() ? asciiLower(uint8_t(left[i])) : 0;
        const uint8_t y = i < right.size() ? asciiLower(uint8_t(right[i])) : 0;
        difference = int(x) - int(y);
        if (difference != 0 || x == 0)
            break;
    }
    return difference;
}

// ---- Searching ----

// indexOfChar(text, start, character) -> index or 0; the terminator counts.
int32_t indexOfChar(ScriptText text, int32_t start, int32_t character)
{
    // The index runs in 64 bits: hi may be the last 32-bit index.
    int32_t found = 0;
    if (start >= text.lo())
        for (int64_t i = start; i <= text.hi() && !found; ++i)
            if (uint32_t(text[int32_t(i)]) == uint32_t(character))
                found = int32_t(i);
    return found;
}

// lastIndexOfChar(text, start, character) -> index, 0 when none, -1 for a start outside lo..hi.
int32_t lastIndexOfChar(ScriptText text, int32_t start, int32_t character)
{
    // The index runs in 64 bits: lo may be the first 32-bit index.
    int32_t found = text.contains(start) ? 0 : -1;
    if (found == 0)
        for (int64_t i = start; i >= text.lo() && !found; --i)
            if (uint32_t(text[int32_t(i)]) == uint32_t(character))
                found = int32_t(i);
    return found;
}

// find(text, start, pattern) -> index or 0.
int32_t find(ScriptText text, int32_t start, ScriptText pattern)
{
    return text.contains(start) ? findAt(text, start, pattern.at(pattern.lo()), pattern.length()) : 0;
}

// findLast(text, pattern) -> the index of the last occurrence (occurrences may overlap); 0 when there
// is none, for an empty pattern and for an empty text. An occurrence at the last character counts:
// the search from the character after each occurrence stops there.
int32_t findLast(ScriptText text, ScriptText pattern)
{
    const size_t patternLength = pattern.length();
    const int32_t lastCharacter = int32_t(text.lo() + int64_t(text.length()) - 1);
    int32_t remembered = 0;
    if (patternLength > 0) {
        for (int32_t hit = findAt(text, text.lo(), pattern.at(pattern.lo()), patternLength); hit != 0;
             hit = hit < lastCharacter ? findAt(text, hit + 1, pattern.at(pattern.lo()), patternLength) : 0)
            remembered = hit;
    }
    return remembered;
}

// findAnyOf(text, start, characters) -> index, 0 when the terminator comes first, -1 for a start
// outside lo..hi.
int32_t findAnyOf(ScriptText text, int32_t start, ScriptText set)
{
    if (!text.contains(start))
        return -1;
    bool member[256] = {};
    for (size_t i = 0, n = set.length(); i < n; ++i)
        member[set[int32_t(set.lo() + int64_t(i))]] = true;
    const size_t length = text.lengthFrom(start);
    int32_t found = 0;
    for (size_t i = 0; i < length && !found; ++i)
        if (member[text[int32_t(start + int64_t(i))]])
            found = int32_t(start + int64_t(i));
    return found;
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
std::string base64EncodeNative(ArrayHandle source)
{
    CVeskoArray* array = source.handle ? vmArrayPtr(source.handle) : nullptr;
    const int64_t bytes = array && array->elements() ? array->elementCount() * array->elementSize() : 0;
    std::vector<char> encoded(size_t(bytes + bytes / 2 + 4) + 1, '\0');
    EngineAlphabet alphabet;
    base64Encode(array ? array->elements() : nullptr, int(bytes), encoded.data(), int(encoded.size() - 1));
    return encoded.data();
}

// base64Decode(type, text) -> the decoded bytes as an array of the type's elements.
Pushed base64DecodeNative(int32_t selector, ScriptText text)
{
    const int32_t type = selector & 0xFF;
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
    return {};
}

constexpr NativeDeclaration kStringNatives[] = {
    NATIVE(140001, "zfkstring:appendChar", "text:STRING, count:INT32, character:INT32", "", ANY_WINDOW, appendChar,
        "Appends the character (its low 8 bits) count times to the text in place; a count below 1 or the null string "
        "changes nothing, and a CHAR array that holds no 0 is reported (\"No EOS on string ...\") and changes nothing. "
        "A count that would take the string past the largest array (256 MB) appends nothing and is reported as a "
        "script error (\"Array ... of ... elements is too large\")."),
    NATIVE(140002, "zfkstring:stripLineEnd", "text:STRING", "", ANY_WINDOW, stripLineEnd,
        "Removes the CR and LF characters at the end of the text in place, back to the last character that is "
        "neither."),
    NATIVE(140003, "zfkstring:trim", "text:STRING, ignored:INT32", "", ANY_WINDOW, trim,
        "Removes CR, LF, space and tab from both ends of the text in place; the second argument is not used."),
    NATIVE(140004, "zfkstring:split", "text:STRING, delimiters:STRING", "STRING[]", ANY_WINDOW, split,
        "A new list 1..n of the non-empty words between runs of delimiter characters; the null string as delimiters "
        "means space and tab."),
    NATIVE(140005, "zfkstring:toUpper", "text:STRING", "", ANY_WINDOW, toUpper,
        "Turns the ASCII letters a-z of the text upper case in place."),
    NATIVE(140006, "zfkstring:toLower", "text:STRING", "", ANY_WINDOW, toLower,
        "Turns the ASCII letters A-Z of the text lower case in place."),
    NATIVE(140007, "zfkstring:compareNoCase", "a:STRING, b:STRING", "INT32", ANY_WINDOW, compareNoCase,
        "Compares ignoring ASCII case: negative, 0 or positive as a sorts before, with or after b; null reads as "
        "empty."),
    NATIVE(140008, "zfkstring:indexOfChar", "text:STRING, start:INT32, character:INT32", "INT32", ANY_WINDOW,
        indexOfChar,
        "The first index from start on (the terminator included) holding the character; 0 when none or start is "
        "below the first index."),
    NATIVE(140009, "zfkstring:find", "text:STRING, start:INT32, pattern:STRING", "INT32", ANY_WINDOW, find,
        "The index of the first occurrence of the pattern at or after index start (an empty pattern is found at "
        "start); 0 when there is none or start lies outside the string's indexes, terminator included."),
    NATIVE(140010, "zfkstring:lastIndexOfChar", "text:STRING, start:INT32, character:INT32", "INT32", ANY_WINDOW,
        lastIndexOfChar,
        "The last index from start down to the first holding the character; 0 when none, -1 when start is outside "
        "the string's indexes, the terminator's included (a start at the terminator searches from it: the "
        "character 0 is found there)."),
    NATIVE(140011, "zfkstring:findLast", "text:STRING, pattern:STRING", "INT32", ANY_WINDOW, findLast,
        "The index of the last occurrence of the pattern (occurrences may overlap, one at the last character "
        "counts); 0 when there is none or either is empty."),
    NATIVE(140012, "zfkstring:findAnyOf", "text:STRING, start:INT32, characters:STRING", "INT32", ANY_WINDOW, findAnyOf,
        "The first index at or after start holding any of the characters; 0 when none, -1 when start is outside the "
        "string's indexes, the terminator's included (a start at the terminator, one past the last character, gives "
        "0; on the empty or null string only 1 does)."),
    NATIVE(140013, "zfkstring:delete", "text:STRING, from:INT32, to:INT32", "", ANY_WINDOW, deleteRange,
        "Removes the characters at indexes from..to in place, the two in either order, clipped to the characters "
        "(the terminator stays); a range wholly outside them removes nothing. In a CHAR array that holds no 0 the "
        "last element stays as the terminator would."),
    NATIVE(140014, "zfkstring:insert", "text:STRING, index:INT32, other:STRING", "", ANY_WINDOW, insert,
        "Inserts the other string's characters before the index in place (an index below the first inserts at the "
        "start, one above the terminator's before the terminator; a string into itself inserts a copy); a null text "
        "or other changes nothing; an array that is no string is reported by the array operation. In a CHAR array "
        "that holds no 0 the last element stands for the terminator: an index past it inserts before it."),
    NATIVE(140015, "zfkstring:compare", "a:STRING, b:STRING", "INT32", ANY_WINDOW, compare,
        "-1, 0 or 1 as a sorts before, equals or sorts after b, byte by byte unsigned; null reads as empty."),
    NATIVE(140016, "zfkstring:replaceChar", "text:STRING, from:INT32, to:INT32", "INT32", ANY_WINDOW, replaceChar,
        "Replaces every character equal to from (a from outside 0..255 matches none) with to's low 8 bits in place "
        "(never the terminator) and gives how many."),
    NATIVE(140017, "zfkstring:scramble", "text:STRING, key:STRING", "", ANY_WINDOW, scramble,
        "Scrambles the text in place with the key (the engine's own scrambler, its own inverse: the same call "
        "again restores the text); a null text, or a null or empty key, changes nothing; a CHAR array that holds no 0 "
        "is reported (\"No EOS on string ...\") and changes nothing."),
    NATIVE(140018, "zfkstring:base64Encode", "array:ARRAY", "STRING", ANY_WINDOW, base64EncodeNative,
        "A new string of every byte of the array's elements (a string's terminating zero included) in Base64 with "
        "the engine's alphabet (A-Z, a-z, 0-9, + and -, with $ as pad, as encoded preference values use); the "
        "null array gives the empty text."),
    NATIVE(140019, "zfkstring:base64Decode", "type:INT32, text:STRING",
        "BYTE[] or INT32[] or FLOAT[] or STRING; failing BYTE[] or INT32[] or FLOAT[] or STRING", ANY_WINDOW,
        base64DecodeNative,
        "Decodes the engine-alphabet Base64 text into a new array 1..n: characters outside the alphabet (blanks, "
        "line ends, the standard / and =) are skipped, the pad $ ends the text (the group before it gives its "
        "bytes), and a last group of fewer than four characters without a pad is dropped. By the type's low 8 bits: "
        "1 a BYTE array of the bytes, 2 an INT32 or 3 a FLOAT array of their little-endian words (leftover bytes "
        "dropped), 4 a string of the bytes; another type gives the null array. A text that is no string is reported "
        "and decodes as the empty text."),
};

constexpr char kStringNote[]
    = "A string is a CHAR array whose last element is its terminating 0. A 0 inside it (one that "
      "zfkstring:appendChar or zfkstring:replaceChar put there, say) ends its text for the natives that read it as "
      "text: zfkstring:compare, compareNoCase, find, findLast, findAnyOf, split, scramble and base64Decode; "
      "zfkstring:indexOfChar, lastIndexOfChar, base64Encode and the other natives that change a string in place "
      "go over every element.";

}

void registerStringNatives()
{
    registerNatives(kStringNatives);
    registerFamilyNote(14, kStringNote);
}

const NativeFamily stringNativeFamily = { "string", registerStringNatives, nullptr };
