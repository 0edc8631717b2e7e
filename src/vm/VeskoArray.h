// Script arrays: one- or two-dimensional, arbitrary integer bounds, elements of one type stored
// without their type words, growth at both ends, an optional out-of-bounds default, and optional
// maps from text keys or integer keys to element indexes. Strings are CHAR arrays whose last
// element is 0. Arrays are named by handles 4000000..4999999 through vmArrayTable; the records
// come from vmArrayPool and the element storage from the heap.
//
// Storage of a 1-D array (element size s):
//
//   data: [ front slack ][ lo ... hi ][ back slack ]
//   element i at data + (front slack + i - lo) * s
//
// Storage of a 2-D array, rows rowLo..rowHi of columns lo..hi, row after row, no slack:
//
//   element (r, c) at data + ((hi - lo + 1) * (r - rowLo) + (c - lo)) * s
//
// A STRUCT element is a record of field-count 32-bit words. 32-bit reads (get, getByStrKey...)
// treat a record like a plain element of its size (a one-field record reads as its word); the
// record itself is reached through record(), record2() and recordByIntKey(), and the removal
// operations copy a removed record into vmDeletedRecord.
//
// Every size is computed in 64 bits; bounds with hi < lo make an empty array, and arrays whose
// storage would pass MAX_ARRAY_BYTES are refused before anything is allocated.
#pragma once

#include "vm/FixedAllocator.h"
#include "vm/VeskoValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// What the key lookups give for a key that is not in the map.
constexpr int32_t VESKO_MISSING_KEY = -123456789;
// The largest element storage one array may have.
constexpr int64_t MAX_ARRAY_BYTES = int64_t(256) << 20;
// The fewest spare places a 1-D array has at either end after it grew, where the size cap leaves
// room for them; an array that grows gets spare places in proportion to its length (half of it)
// at the end that grows, so that appends at either end cost amortised constant time, and keeps up
// to as many at the other end. Growth is refused only where the elements themselves would pass
// the cap.
constexpr int32_t ARRAY_GROWTH_SLACK = 100;
// Words of the shared zero record and the removed-record buffer (the largest STRUCT has 255).
constexpr int VESKO_RECORD_WORDS = 256;

class CVeskoArray {
public:
    // New arrays, registered in vmArrayTable, zero-filled. Each returns null after its report
    // when the element type is refused ("Illegal array type 0x%08x"), the storage would pass the
    // cap, no pool block or no handle could be had. An element type with VESKO_2D_BIT is stored
    // with that bit cleared and VESKO_ARRAY_BIT set (an array of arrays).
    static CVeskoArray* create(uint32_t type, int32_t lo, int32_t hi);
    static CVeskoArray* create(uint32_t type, int32_t rowLo, int32_t rowHi, int32_t lo, int32_t hi);
    // The string 1..length + 1 holding text and its 0; null text gives the empty string.
    static CVeskoArray* create(const char* text);
    // The string 1..length + 1 whose first length characters the caller writes at once: only
    // its 0 is written here (the rest is not cleared first). Null after the report, as create.
    static CVeskoArray* createString(int64_t length);

    // Bytes per element of an element type; 0 for types an array cannot hold.
    static int elementSizeOf(uint32_t type);

    ~CVeskoArray();
    CVeskoArray(const CVeskoArray&) = delete;
    CVeskoArray& operator=(const CVeskoArray&) = delete;

    // 1-D element access with the bounds rules: an index outside lo..hi reads the default value
    // and drops the write silently when the out-of-bounds flag is set, else it is reported.
    // Bytes read zero-extended.
    uint32_t get(int32_t i);
    void set(int32_t i, uint32_t value);
    // 2-D element access, same rules.
    uint32_t get2(int32_t row, int32_t column);
    void set2(int32_t row, int32_t column, uint32_t value);
    // The record at i (row, column) of a STRUCT array. Outside the bounds: vmZeroRecord, after
    // the report unless the out-of-bounds flag is set. Never null.
    const uint32_t* record(int32_t i);
    const uint32_t* record2(int32_t row, int32_t column);

    // lo <= i <= hi of a 1-D array (false for 2-D); for 2-D also rowLo <= row <= rowHi.
    bool isValidIndex(int32_t i) const;
    bool isValidIndex2(int32_t row, int32_t column) const;
    // True for a CHAR array (type word exactly CHAR); reports "Array %d is not a string" else.
    bool requireString();
    // True for an array of 1 dimension; reports "Accessing [n,n] as [n]" for a 2-D one.
    bool requireOneDimension();
    // True for a 1-D CHAR array.
    bool isString() const;

    // Keyed maps. Text keys compare ignoring the case of ASCII letters; each key is a copy.
    int32_t findStrKey(const char* key) const;
    int32_t findIntKey(int32_t key) const;
    void setStrKey(const char* key, int32_t index);
    // Makes the array integer-keyed before its first key: an empty int-key map.
    void startIntKeyMap();
    // The key's index; a new key appends one zero element and maps to the new hi.
    int32_t strKeyIndex(const char* key);
    int32_t intKeyIndex(int32_t key);
    bool removeIntKey(int32_t key);
    // Keyed reads give bytes sign-extended and the default for anything missing.
    uint32_t getByStrKey(const char* key);
    uint32_t getByIntKey(int32_t key);
    const uint32_t* recordByIntKey(int32_t key);
    void setByStrKey(const char* key, uint32_t value);
    void setByIntKey(int32_t key, uint32_t value);

    // 1-D growth. reserve re-lays the storage with front and back spare places, whose contents
    // are left as they come (every insertion writes its element or record whole); the elements
    // move inside the block, which is resized where the heap can. The insert
    // operations return the address of the new element (record), null after a report.
    bool reserve(int32_t front, int32_t back);
    void* insertUpper(uint32_t value);
    void* insertLower(uint32_t value);
    void* insertBefore(int32_t index, uint32_t value);
    void* insertAfter(int32_t index, uint32_t value);
    // Inserts every element of another array before index (clamped); a string's terminator is
    // not copied into a string. An empty source changes nothing.
    void insertArray(int32_t index, uint32_t sourceHandle);
    // Appends count copies of character to a string (before its terminator), growing the storage
    // at most once; a count below 1 does nothing, and a count the array cannot take is refused
    // whole, with the size report, before anything changes. An array that is no string is refused
    // with requireString's report, one without elements (it holds no terminator) with "No EOS on
    // string %d".
    void appendRepeated(uint8_t character, int32_t count);

    // 1-D removal; each returns the removed element (the default when nothing was removed). For
    // STRUCT arrays the removed record (zeros when none) is copied into vmDeletedRecord.
    uint32_t deleteLower();
    uint32_t deleteUpper();
    // Removes the elements between a and b (either order, clipped, never a string's terminator)
    // and returns the first one. With an int-key map, removes key a instead.
    uint32_t deleteIndex(int32_t a, int32_t b);

    // First index holding value, 0 when absent (as for a hit at index 0).
    int32_t indexOf(uint32_t value);
    // First index whose record equals the field-count words at record; 0 when absent.
    int32_t findRecord(const uint32_t* record);
    // Picks an index in lo..hi (lo..hi - 1 for a string) never equal to the previous pick; false
    // when there is nothing to pick.
    bool randomIndex(int32_t& index);
    // The element at randomIndex (the default when there is none).
    uint32_t randomElement();

    // Copies and ranges: the handle of a new array (0 after a report).
    uint32_t clone();
    uint32_t range1(int32_t a, int32_t b);
    uint32_t range2(int32_t r1, int32_t r2, int32_t c1, int32_t c2);
    // Writes another array's elements into this one from index (row, column) on.
    void paste1(int32_t index, uint32_t sourceHandle);
    void paste2(int32_t row, int32_t column, uint32_t sourceHandle);

    // Characters before the first 0; 0 after a report for a non-string or a missing 0.
    int32_t stringLength();
    // True for a 1-D CHAR array whose last element is 0, where appends keep the terminator: such a
    // string is known to hold its 0 without a scan. No report.
    bool endsWithTerminator() const;
    // The characters of a string, or null after the report when it holds no 0 in its bounds;
    // length (when given) gets the count before the first 0, found by the same scan.
    const char* stringText(int32_t* length = nullptr);

    // Text dump through scriptTrace of the elements with an index below limit.
    void dump(bool header, int32_t limit);

    uint32_t handle() const { return m_handle; }
    uint32_t type() const { return m_type; }
    int elementSize() const { return m_elementSize; }
    int dimensions() const { return m_dimensions; }
    int32_t lo() const { return m_lo; }
    int32_t hi() const { return m_hi; }
    int32_t rowLo() const { return m_rowLo; }
    int32_t rowHi() const { return m_rowHi; }
    int32_t frontSlack() const { return m_frontSlack; }
    int32_t backSlack() const { return m_backSlack; }
    int fieldCount() const { return m_fieldCount; }
    // Elements held: hi - lo + 1 (times the rows of a 2-D array), never negative.
    int64_t elementCount() const;
    // The address of the element at lo (the first element of a 2-D array); null without storage.
    uint8_t* elements() const { return m_data ? m_data + int64_t(m_frontSlack) * m_elementSize : nullptr; }

    bool outOfBoundsFlag() const { return m_outOfBounds; }
    uint32_t defaultValue() const { return m_defaultValue; }
    // Out-of-bounds reads give value from now on; out-of-bounds writes are dropped.
    void setOutOfBoundsDefault(uint32_t value);
    int32_t lockCount() const { return m_lockCount; }
    void setLockCount(int32_t count) { m_lockCount = count; }
    int32_t mark() const { return m_mark; }
    void setMark(int32_t mark) { m_mark = mark; }
    bool hasStrKeyMap() const { return m_strKeys != nullptr; }
    bool hasIntKeyMap() const { return m_intKeys != nullptr; }

    friend void freeArray(uint32_t handle);
    friend void replaceArrayWithCopy(CVeskoArray* target, CVeskoArray* source);
    friend void stringAppend(uint32_t handle1, uint32_t handle2);

private:
    struct KeyLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using StrKeyMap = std::map<std::string, int32_t, KeyLess>;
    using IntKeyMap = std::map<int32_t, int32_t>;

    explicit CVeskoArray(uint32_t type);
    static CVeskoArray* construct(uint32_t type);
    bool allocate(int64_t count, bool zeroed = true);
    // The record goes back to vmArrayPool; its handle is left alone.
    void destroy();

    uint8_t* at(int32_t i) const;
    uint8_t* at2(int32_t row, int32_t column) const;
    uint32_t readAt(const uint8_t* element);
    bool writeAt(uint8_t* element, uint32_t value);
    // An inserted element: a record zeroed, any other element set to value.
    void initializeInserted(uint8_t* element, uint32_t value);
    uint32_t readKeyedAt(const uint8_t* element);
    uint32_t readElement(int32_t i);
    void writeElement(int32_t i, uint32_t value);
    uint32_t emptyResult();
    uint32_t removedResult(const uint8_t* element);
    // Room for count more elements at one end; reported when it would pass the cap or the bounds.
    bool canGrowBy(int64_t count, bool atLower);
    // Spare places for count more elements at one end, after canGrowBy: when that end has fewer,
    // the storage is re-laid once with count places there and spare ones in proportion to the
    // length, the other end keeping its own up to as many (at least ARRAY_GROWTH_SLACK), all
    // under the cap; where the cap leaves fewer, the growing end takes its ARRAY_GROWTH_SLACK
    // first.
    bool makeRoom(int64_t count, bool atLower);
    void* insertAt(int64_t place, uint32_t value);
    // Sets hi after a removal (the slack already counts the removed places); an array emptied at
    // lo = INT32_MIN, whose hi cannot be lo - 1, becomes INT32_MIN + 1..INT32_MIN.
    void shrinkTo(int64_t hi);
    void reportSizeIllegal();
    void appendAtEnd(const char* characters, int32_t count);
    // Room for count characters before a string's terminator: hi moves up by count and the new
    // last element is the 0. The address of the first new place (where the terminator was), for
    // the caller to fill; null after a report (not a CHAR array, 2-D, no elements to hold a
    // terminator, or past the cap or the bounds).
    uint8_t* extendString(int64_t count);

    uint32_t m_handle = 0;
    uint32_t m_type = 0;
    int m_elementSize = 0;
    uint8_t* m_data = nullptr;
    int m_dimensions = 1;
    int32_t m_lo = -1;
    int32_t m_hi = -1;
    int32_t m_rowLo = 0;
    int32_t m_rowHi = -1;
    int32_t m_frontSlack = 0;
    int32_t m_backSlack = 0;
    int32_t m_mark = 0;
    bool m_outOfBounds = false;
    uint32_t m_defaultValue = 0;
    int32_t m_lockCount = 0;
    bool m_hasLastPick = false;
    int32_t m_lastPick = 0;
    int m_fieldCount = 0;
    std::unique_ptr<StrKeyMap> m_strKeys;
    std::unique_ptr<IntKeyMap> m_intKeys;
};

// The pool of array records, 255 per chunk.
extern CFixedAllocator vmArrayPool;
// Zeros: what out-of-bounds and empty reads of STRUCT arrays give.
extern const uint32_t vmZeroRecord[VESKO_RECORD_WORDS];
// The record removed by the last removal from a STRUCT array.
extern uint32_t vmDeletedRecord[VESKO_RECORD_WORDS];

// The array of handle, or null after "Array handle %d out of range (%d..%d)" or "Array handle %d
// was deleted".
CVeskoArray* vmArrayPtr(uint32_t handle);
// True when handle's slot holds an array; no report.
bool isLiveArrayHandle(uint32_t handle);
// Destroys the array and releases its handle; 0 does nothing, a bad handle is reported.
void freeArray(uint32_t handle);
// Destroys every live array and releases its handle (the machine's shutdown), visiting only the
// blocks of the table that hold one.
void freeAllArrays();
// The address of the element at lo; null after a bad-handle report.
void* vmArrayElements(uint32_t handle);
// The characters of a string; the empty string after a report (bad handle, not a string, no 0).
const char* vmStringChars(uint32_t handle);
// The array when it is a string, null after the report.
CVeskoArray* asStringArray(CVeskoArray* array);

// target's handle names a fresh copy of source from now on (same lock count); assigning an array
// to itself does nothing.
void replaceArrayWithCopy(CVeskoArray* target, CVeskoArray* source);
