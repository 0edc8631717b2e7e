// Script arrays: construction, element access, keyed maps, growth, insertion and removal.
#include "vm/VeskoArray.h"

#include "foundation/Memory.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoRandom.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

// Pool of fixed blocks for CVeskoArray objects: construct places each array in one block, and
// destroy hands the block back.
CFixedAllocator vmArrayPool(255, sizeof(CVeskoArray));
// All-zero record returned by record, record2 and recordByIntKey when there is no record to show,
// such as a non-record array, a bad index or a missing key.
const uint32_t vmZeroRecord[VESKO_RECORD_WORDS] = {};
// Record left by the last removal from a record array: the removed record is copied here, or zeros
// when nothing was removed, while the call itself returns 0.
uint32_t vmDeletedRecord[VESKO_RECORD_WORDS];

namespace {

// Label given to vmAlloc, vmAllocZeroed and vmResize for every block of element storage.
const char* const storageTag = "CVeskoArray array data";

// a * b, or INT64_MAX when that passes it (both non-negative).
int64_t saturatingProduct(int64_t a, int64_t b)
{
    // For a > 0, a × b passes INT64_MAX exactly when b > INT64_MAX / a (division rounds down); for
    // example, a = 3 and b = INT64_MAX / 3 + 1 gives INT64_MAX. With a = 0 the product is 0.
    if (a != 0 && b > INT64_MAX / a)
        return INT64_MAX;
    return a * b;
}

// Elements from lo to hi, never negative.
int64_t boundsCount(int32_t lo, int32_t hi)
{
    // Counted in 64 bits, so INT32_MIN..INT32_MAX gives 2^32 without overflow; for example, -2..2
    // gives 5 and 5..4 gives 0.
    return hi < lo ? 0 : int64_t(hi) - lo + 1;
}

// hi of an array lo..hi: an inverted pair makes the empty array lo..lo - 1.
int32_t emptyWhenInverted(int32_t lo, int32_t hi)
{
    // For example, lo = 1, hi = -3 gives hi = 0, so the array is 1..0 and holds nothing.
    return hi < lo ? lo - 1 : hi;
}

// Goes through memcpy, so an element need not be aligned to 4 bytes; the word is in the machine's
// byte order.
uint32_t readWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void writeWord(uint8_t* at, uint32_t word)
{
    std::memcpy(at, &word, sizeof word);
}

// Only ASCII letters fold; bytes above 127 compare as they are.
unsigned char foldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}

// Case-insensitive order for the string-key map: "Key" and "key" are one key. The first differing
// folded byte decides; otherwise the shorter string comes first, so "ab" < "ABC".
bool CVeskoArray::KeyLess::operator()(const std::string& a, const std::string& b) const
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = foldAscii(static_cast<unsigned char>(a[i]));
        unsigned char y = foldAscii(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Arrays of arrays hold 4-byte handles, whatever the base type. A record takes 4 bytes a field.
// Any other type gives 0, which construct rejects.
int CVeskoArray::elementSizeOf(uint32_t type)
{
    if (type & VESKO_ARRAY_BIT)
        return 4;
    switch (veskoBaseType(type)) {
    case VESKO_BYTE:
    case VESKO_CHAR:
        return 1;
    case VESKO_INT32:
    case VESKO_FLOAT:
    case VESKO_OBJECT:
    case VESKO_ANY:
        return 4;
    case VESKO_STRUCT:
        return 4 * veskoFieldCount(type);
    default:
        return 0;
    }
}

// m_fieldCount is nonzero only for arrays whose elements are records; the rest of the class uses
// it to tell record arrays from value arrays.
CVeskoArray::CVeskoArray(uint32_t type)
    : m_type(type)
    , m_elementSize(elementSizeOf(type))
    , m_fieldCount(veskoBaseType(type) == VESKO_STRUCT && !(type & VESKO_ARRAY_BIT) ? veskoFieldCount(type) : 0)
{
}

// Frees only the element storage; the pool block itself goes back through destroy.
CVeskoArray::~CVeskoArray()
{
    vmFree(m_data);
}

// Makes an empty array with a handle and no storage; create and createString then set bounds and
// allocate. Returns null after an error report, or on a failed pool allocation with no report.
CVeskoArray* CVeskoArray::construct(uint32_t type)
{
    // A type with the 2-D bit is built with the array bit in its place, so its elements are 4
    // bytes.
    if (type & VESKO_2D_BIT)
        type = (type & ~uint32_t(VESKO_2D_BIT)) | VESKO_ARRAY_BIT;
    if (elementSizeOf(type) == 0) {
        // Also a STRUCT without fields: its records would have no room.
        scriptError("Illegal array type 0x%08x", type);
        return nullptr;
    }
    // The pool can run out; that is returned as null without a script error.
    void* block = vmArrayPool.alloc();
    if (!block)
        return nullptr;
    // Built in place in the pool block, so it must end through destroy and never through delete.
    auto array = new (block) CVeskoArray(type);
    // A handle of 0 means the table has no free slot.
    array->m_handle = vmArrayTable.registerRecord(array);
    if (array->m_handle == 0) {
        scriptError("Out of Array handles (%d..%d)\n", vmArrayTable.firstHandle(),
            vmArrayTable.firstHandle() + vmArrayTable.slotCount() - 1);
        array->destroy();
        return nullptr;
    }
    return array;
}

// Undoes construct: the destructor runs, then the block returns to the pool. The handle slot is
// not released here; freeArray releases it after this call.
void CVeskoArray::destroy()
{
    this->~CVeskoArray();
    vmArrayPool.free(this);
}

// Called only on freshly constructed arrays. The byte count saturates, so a huge count fails the
// cap check instead of wrapping. Zero bytes succeeds and leaves the array without storage; for
// example, 3 records of 8 bytes ask for 24.
bool CVeskoArray::allocate(int64_t count, bool zeroed)
{
    int64_t bytes = saturatingProduct(count, m_elementSize);
    if (bytes > MAX_ARRAY_BYTES) {
        scriptError("Array %d of %lld bytes is too large", static_cast<int32_t>(m_handle),
            static_cast<long long>(bytes));
        return false;
    }
    if (bytes == 0)
        return true;
    m_data = static_cast<uint8_t*>(
        zeroed ? vmAllocZeroed(static_cast<int>(bytes), storageTag) : vmAlloc(static_cast<int>(bytes), storageTag));
    return m_data != nullptr;
}

// For example, (type, 1, 10) makes 10 elements, and (type, 5, 2) makes the empty 5..4 with no
// storage.
CVeskoArray* CVeskoArray::create(uint32_t type, int32_t lo, int32_t hi)
{
    CVeskoArray* array = construct(type);
    if (!array)
        return nullptr;
    array->m_lo = lo;
    array->m_hi = emptyWhenInverted(lo, hi);
    // On failure freeArray releases both the handle and the object.
    if (!array->allocate(array->elementCount())) {
        freeArray(array->m_handle);
        return nullptr;
    }
    return array;
}

// m_lo..m_hi are the columns and m_rowLo..m_rowHi the rows. Elements lie row after row, so the
// count is rows × columns, saturated, and allocate rejects it when it passes the cap.
CVeskoArray* CVeskoArray::create(uint32_t type, int32_t rowLo, int32_t rowHi, int32_t lo, int32_t hi)
{
    CVeskoArray* array = construct(type);
    if (!array)
        return nullptr;
    array->m_dimensions = 2;
    array->m_rowLo = rowLo;
    array->m_rowHi = emptyWhenInverted(rowLo, rowHi);
    array->m_lo = lo;
    array->m_hi = emptyWhenInverted(lo, hi);
    if (!array->allocate(array->elementCount())) {
        freeArray(array->m_handle);
        return nullptr;
    }
    return array;
}

// A null text is made into an empty string. The length is checked before createString so that
// length + 1 cannot pass the cap's range.
CVeskoArray* CVeskoArray::create(const char* text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length >= size_t(MAX_ARRAY_BYTES)) {
        scriptError("String of %zu characters is too large", length);
        return nullptr;
    }
    CVeskoArray* array = createString(static_cast<int64_t>(length));
    // Copies the characters only; createString has already written the terminator.
    if (array)
        std::memcpy(array->elements(), text, length);
    return array;
}

// The storage is left unzeroed. A string's bounds are 1..length + 1, and its last element is the 0
// terminator: for example, length 3 gives 1..4 with the 0 at index 4.
CVeskoArray* CVeskoArray::createString(int64_t length)
{
    CVeskoArray* array = construct(VESKO_CHAR);
    if (!array)
        return nullptr;
    // The cap on the storage keeps every bound that passes it in range.
    if (!array->allocate(length + 1, false)) {
        freeArray(array->m_handle);
        return nullptr;
    }
    array->m_lo = 1;
    array->m_hi = static_cast<int32_t>(length + 1);
    array->elements()[length] = 0;
    return array;
}

// A 2-D array counts rows × columns (saturated); a 1-D array counts its columns.
int64_t CVeskoArray::elementCount() const
{
    int64_t columns = boundsCount(m_lo, m_hi);
    return m_dimensions == 2 ? saturatingProduct(boundsCount(m_rowLo, m_rowHi), columns) : columns;
}

// Storage offset of index i, past the front slack: (frontSlack + i - lo) × size. For example,
// slack 2, lo 1, i 3 and size 4 give byte 16. No bounds check is made; callers check.
uint8_t* CVeskoArray::at(int32_t i) const
{
    return m_data + (int64_t(m_frontSlack) + i - m_lo) * m_elementSize;
}

// Row-major without a slack term: reserve and every insert or delete path require one dimension,
// so a 2-D array's slack never changes. For example, rowLo 1, lo 1, 4 columns and size 4 put [2,3]
// at (4 × 1 + 2) × 4 = 24.
uint8_t* CVeskoArray::at2(int32_t row, int32_t column) const
{
    int64_t columns = boundsCount(m_lo, m_hi);
    return m_data + (columns * (int64_t(row) - m_rowLo) + (int64_t(column) - m_lo)) * m_elementSize;
}

// Reached when record elements (neither 1 nor 4 bytes) are read or written as one value.
void CVeskoArray::reportSizeIllegal()
{
    scriptError("Array %d data size (%d) is illegal", static_cast<int32_t>(m_handle), m_elementSize);
}

// A 1-byte element is zero-extended: 0xFF reads as 255. A record size reports an error and gives
// 0.
uint32_t CVeskoArray::readAt(const uint8_t* element)
{
    if (m_elementSize == 1)
        return *element;
    if (m_elementSize == 4)
        return readWord(element);
    reportSizeIllegal();
    return 0;
}

// A new record is zeroed whole and value is ignored; any other element gets value.
void CVeskoArray::initializeInserted(uint8_t* element, uint32_t value)
{
    if (m_fieldCount > 0)
        std::memset(element, 0, size_t(m_elementSize));
    else
        writeAt(element, value);
}

// A 1-byte element keeps only the low byte of value: 0x1234 stores 0x34.
bool CVeskoArray::writeAt(uint8_t* element, uint32_t value)
{
    if (m_elementSize == 1) {
        *element = static_cast<uint8_t>(value);
        return true;
    }
    if (m_elementSize == 4) {
        writeWord(element, value);
        return true;
    }
    reportSizeIllegal();
    return false;
}

// False for any 2-D array, so the keyed, record and delete paths that use it refuse 2-D arrays.
bool CVeskoArray::isValidIndex(int32_t i) const
{
    return m_dimensions == 1 && i >= m_lo && i <= m_hi;
}

// A 1-D array passes with any row; only its column is checked.
bool CVeskoArray::isValidIndex2(int32_t row, int32_t column) const
{
    if (column < m_lo || column > m_hi)
        return false;
    return m_dimensions == 1 || (row >= m_rowLo && row <= m_rowHi);
}

uint32_t CVeskoArray::get(int32_t i)
{
    if (m_dimensions == 2)
        scriptError("Accessing [n,n] as [n]");
    // A 2-D array read this way sees its first row.
    if (i >= m_lo && i <= m_hi && m_data)
        return readAt(at(i));
    // With a default set, an out-of-bounds read gives it silently. For example, bounds 1..3,
    // default 7 and get(4) give 7.
    if (m_outOfBounds)
        return m_defaultValue;
    scriptError("Get %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle), i, m_lo, m_hi);
    return 0;
}

void CVeskoArray::set(int32_t i, uint32_t value)
{
    if (m_dimensions == 2)
        scriptError("Accessing [n,n] as [n]");
    if (i >= m_lo && i <= m_hi && m_data) {
        writeAt(at(i), value);
        return;
    }
    // The write is dropped either way; it is reported only when no default is set.
    if (!m_outOfBounds)
        scriptError("Set %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle), i, m_lo, m_hi);
}

uint32_t CVeskoArray::get2(int32_t row, int32_t column)
{
    if (m_dimensions == 1) {
        scriptError("Accessing [n] as [n,n]");
        // The reported misuse still yields the default when one is set.
        return m_outOfBounds ? m_defaultValue : 0;
    }
    if (isValidIndex2(row, column))
        return readAt(at2(row, column));
    if (m_outOfBounds)
        return m_defaultValue;
    scriptError("Get %d[%d,%d] out of bounds dimmed[%d:%d, %d:%d]", static_cast<int32_t>(m_handle), row, column,
        m_rowLo, m_rowHi, m_lo, m_hi);
    return 0;
}

void CVeskoArray::set2(int32_t row, int32_t column, uint32_t value)
{
    if (m_dimensions == 1) {
        scriptError("Accessing [n] as [n,n]");
        return;
    }
    if (isValidIndex2(row, column)) {
        writeAt(at2(row, column), value);
        return;
    }
    if (!m_outOfBounds)
        scriptError("Set %d[%d,%d] out of bounds dimmed[%d..%d, %d..%d]", static_cast<int32_t>(m_handle), row,
            column, m_rowLo, m_rowHi, m_lo, m_hi);
}

// Non-record arrays give the zero record with no error. The returned pointer points into the
// storage and is good only until reserve resizes it.
const uint32_t* CVeskoArray::record(int32_t i)
{
    if (m_fieldCount == 0)
        return vmZeroRecord;
    if (isValidIndex(i))
        return reinterpret_cast<const uint32_t*>(at(i));
    if (!m_outOfBounds)
        scriptError("Get %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle), i, m_lo, m_hi);
    return vmZeroRecord;
}

const uint32_t* CVeskoArray::record2(int32_t row, int32_t column)
{
    if (m_fieldCount == 0 || m_dimensions == 1)
        return vmZeroRecord;
    if (isValidIndex2(row, column))
        return reinterpret_cast<const uint32_t*>(at2(row, column));
    if (!m_outOfBounds)
        scriptError("Get %d[%d,%d] out of bounds dimmed[%d:%d, %d:%d]", static_cast<int32_t>(m_handle), row, column,
            m_rowLo, m_rowHi, m_lo, m_hi);
    return vmZeroRecord;
}

// Checks the type alone, so a 2-D character array passes here, while isString also requires one
// dimension.
bool CVeskoArray::requireString()
{
    if (m_type == VESKO_CHAR)
        return true;
    scriptError("Array %d is not a string", static_cast<int32_t>(m_handle));
    return false;
}

bool CVeskoArray::isString() const
{
    return m_type == VESKO_CHAR && m_dimensions == 1;
}

// From then on, out-of-bounds reads give value and out-of-bounds writes are dropped without a
// report. The keyed getters give m_defaultValue for missing keys whether or not this was called.
void CVeskoArray::setOutOfBoundsDefault(uint32_t value)
{
    m_defaultValue = value;
    m_outOfBounds = true;
}

bool CVeskoArray::requireOneDimension()
{
    if (m_dimensions == 1)
        return true;
    scriptError("Accessing [n,n] as [n]");
    return false;
}

// ---- Keyed maps ----

int32_t CVeskoArray::findStrKey(const char* key) const
{
    // No map or a null key means no key. Otherwise the lookup ignores ASCII case through KeyLess,
    // and the mapped value is an index into the array.
    if (!m_strKeys || !key)
        return VESKO_MISSING_KEY;
    auto found = m_strKeys->find(key);
    return found == m_strKeys->end() ? VESKO_MISSING_KEY : found->second;
}

int32_t CVeskoArray::findIntKey(int32_t key) const
{
    if (!m_intKeys)
        return VESKO_MISSING_KEY;
    auto found = m_intKeys->find(key);
    return found == m_intKeys->end() ? VESKO_MISSING_KEY : found->second;
}

void CVeskoArray::setStrKey(const char* key, int32_t index)
{
    // A null key is ignored; the map is made on first use, and a key that is already there is
    // moved to the new index.
    if (!key)
        return;
    if (!m_strKeys)
        m_strKeys = std::make_unique<StrKeyMap>();
    (*m_strKeys)[key] = index;
}

// Returns the key's index, or appends an element of 0 at the upper end and maps the key to the new
// hi. For example, with 1..3 a new key "x" gets index 4. A null key gives VESKO_MISSING_KEY.
int32_t CVeskoArray::strKeyIndex(const char* key)
{
    int32_t index = findStrKey(key);
    if (index != VESKO_MISSING_KEY || !key)
        return index;
    if (!insertUpper(0))
        return VESKO_MISSING_KEY;
    setStrKey(key, m_hi);
    return m_hi;
}

int32_t CVeskoArray::intKeyIndex(int32_t key)
{
    int32_t index = findIntKey(key);
    if (index != VESKO_MISSING_KEY)
        return index;
    // A failed append gives VESKO_MISSING_KEY and leaves the key unmapped.
    if (!insertUpper(0))
        return VESKO_MISSING_KEY;
    if (!m_intKeys)
        m_intKeys = std::make_unique<IntKeyMap>();
    (*m_intKeys)[key] = m_hi;
    return m_hi;
}

// Even an empty map switches readElement and writeElement to keyed access.
void CVeskoArray::startIntKeyMap()
{
    if (!m_intKeys)
        m_intKeys = std::make_unique<IntKeyMap>();
}

// True only when the key was present; its element stays in the array.
bool CVeskoArray::removeIntKey(int32_t key)
{
    return m_intKeys && m_intKeys->erase(key) > 0;
}

// Unlike readAt, 1-byte elements are sign-extended, so 0xFF reads as 0xFFFFFFFF; a record size
// reports and gives the default.
uint32_t CVeskoArray::readKeyedAt(const uint8_t* element)
{
    if (m_elementSize == 1)
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*element)));
    if (m_elementSize == 4)
        return readWord(element);
    reportSizeIllegal();
    return m_defaultValue;
}

uint32_t CVeskoArray::getByStrKey(const char* key)
{
    if (m_dimensions == 2) {
        scriptError("Accessing [n,n] as [\"\"]");
        return m_defaultValue;
    }
    int32_t index = findStrKey(key);
    // A missing key, or a mapped index that a removal has left past hi, gives the default without
    // a report.
    if (index == VESKO_MISSING_KEY || !isValidIndex(index))
        return m_defaultValue;
    return readKeyedAt(at(index));
}

uint32_t CVeskoArray::getByIntKey(int32_t key)
{
    if (m_dimensions == 2) {
        scriptError("Accessing [n,n] as [\"\"]");
        return m_defaultValue;
    }
    int32_t index = findIntKey(key);
    if (index == VESKO_MISSING_KEY || !isValidIndex(index))
        return m_defaultValue;
    return readKeyedAt(at(index));
}

const uint32_t* CVeskoArray::recordByIntKey(int32_t key)
{
    int32_t index = findIntKey(key);
    // A 2-D array also ends here, because isValidIndex fails for it.
    if (m_fieldCount == 0 || index == VESKO_MISSING_KEY || !isValidIndex(index))
        return vmZeroRecord;
    return reinterpret_cast<const uint32_t*>(at(index));
}

void CVeskoArray::setByStrKey(const char* key, uint32_t value)
{
    if (m_dimensions == 2) {
        scriptError("Accessing [n,n] as [\"\"]");
        return;
    }
    // The key is made when missing; the index is invalid only when the append failed.
    int32_t index = strKeyIndex(key);
    if (isValidIndex(index))
        writeAt(at(index), value);
    else
        scriptError("Set %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle), index, m_lo, m_hi);
}

void CVeskoArray::setByIntKey(int32_t key, uint32_t value)
{
    if (m_dimensions == 2) {
        scriptError("Accessing [n,n] as [\"\"]");
        return;
    }
    int32_t index = intKeyIndex(key);
    if (isValidIndex(index))
        writeAt(at(index), value);
    else
        scriptError("Set %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle), index, m_lo, m_hi);
}

uint32_t CVeskoArray::readElement(int32_t i)
{
    // With an int-key map, i is a key and not a position: readElement(7) looks up key 7.
    return m_intKeys ? getByIntKey(i) : get(i);
}

void CVeskoArray::writeElement(int32_t i, uint32_t value)
{
    if (m_intKeys)
        setByIntKey(i, value);
    else
        set(i, value);
}

// ---- Growth ----

bool CVeskoArray::canGrowBy(int64_t count, bool atLower)
{
    // The bounds must stay within int32: growing down needs lo - count ≥ INT32_MIN, growing up
    // needs hi + count ≤ INT32_MAX.
    bool boundsFit = atLower ? int64_t(m_lo) - count >= INT32_MIN : int64_t(m_hi) + count <= INT32_MAX;
    // The byte cap applies to all elements after the growth; slack is not counted here.
    if (boundsFit && saturatingProduct(elementCount() + count, m_elementSize) <= MAX_ARRAY_BYTES)
        return true;
    scriptError("Array %d of %lld elements is too large", static_cast<int32_t>(m_handle),
        static_cast<long long>(elementCount() + count));
    return false;
}

bool CVeskoArray::reserve(int32_t front, int32_t back)
{
    if (!requireOneDimension())
        return false;
    // Negative requests count as no slack.
    front = std::max(front, 0);
    back = std::max(back, 0);
    int64_t count = elementCount();
    int64_t bytes = saturatingProduct(count + front + back, m_elementSize);
    if (bytes > MAX_ARRAY_BYTES) {
        scriptError("Array %d of %lld bytes is too large", static_cast<int32_t>(m_handle),
            static_cast<long long>(bytes));
        return false;
    }
    // Reached only for an empty array with no slack asked: the storage is freed and the array
    // holds none.
    if (bytes == 0) {
        vmFree(m_data);
        m_data = nullptr;
        m_frontSlack = 0;
        m_backSlack = 0;
        return true;
    }
    // from and to are the byte offsets of the first element in the current and the wanted layout.
    const auto used = size_t(count * m_elementSize);
    const int64_t from = int64_t(m_frontSlack) * m_elementSize;
    const int64_t to = int64_t(front) * m_elementSize;
    if (to < from) {
        // Fewer places in front: the elements move down inside the block before it is resized, so
        // that nothing is copied to a new block. The array holds that layout should the resize fail.
        std::memmove(m_data + to, m_data + from, used);
        m_backSlack = static_cast<int32_t>(m_backSlack + (m_frontSlack - front));
        m_frontSlack = front;
    }
    // Resized where the heap can, so that what is kept is neither copied nor paged in anew; the
    // elements then move up to their place when the front grew.
    auto storage = static_cast<uint8_t*>(
        vmResize(m_data, size_t(std::min(from, to)) + used, static_cast<int>(bytes), storageTag));
    if (!storage)
        return false;
    if (to > from)
        std::memmove(storage + to, storage + from, used);
    m_data = storage;
    m_frontSlack = front;
    // The back slack is set as asked; whatever lay beyond it is gone with the resize.
    m_backSlack = back;
    return true;
}

bool CVeskoArray::makeRoom(int64_t count, bool atLower)
{
    // Enough slack at that end already means no reallocation.
    if ((atLower ? m_frontSlack : m_backSlack) >= count)
        return true;
    int64_t length = elementCount();
    // The growing end gets about half the length more, at least ARRAY_GROWTH_SLACK. For example,
    // with length 100, count 1, growing up and no front slack far below the cap, the back gets 1 +
    // max(ARRAY_GROWTH_SLACK, 50) and the front ARRAY_GROWTH_SLACK, when that is at most 50.
    int64_t proportional = std::max<int64_t>(ARRAY_GROWTH_SLACK, length / 2);
    // The places the cap leaves beyond the count (canGrowBy saw that the count fits). The other end
    // keeps its spare room up to the same share (what removals there left beyond it, as in a queue,
    // is given back), but near the cap no more than leaves the growing end ARRAY_GROWTH_SLACK.
    int64_t spare = MAX_ARRAY_BYTES / m_elementSize - length - count;
    int64_t other = std::clamp<int64_t>(atLower ? m_backSlack : m_frontSlack, ARRAY_GROWTH_SLACK, proportional);
    other = std::max<int64_t>(0, std::min(other, spare - ARRAY_GROWTH_SLACK));
    int64_t growing = count + std::min(proportional, spare - other);
    auto growingSlack = static_cast<int32_t>(growing);
    auto otherSlack = static_cast<int32_t>(other);
    // reserve takes the front first, so the arguments swap with the growing end.
    return atLower ? reserve(growingSlack, otherSlack) : reserve(otherSlack, growingSlack);
}

// Puts value at place (lo..hi + 1), moving the elements from place on up by one.
void* CVeskoArray::insertAt(int64_t place, uint32_t value)
{
    // The elements from place on move up, so the room is needed at the upper end.
    if (!makeRoom(1, false))
        return nullptr;
    uint8_t* element = m_data + (m_frontSlack + place - m_lo) * m_elementSize;
    // For example, with 1..5 and place 3, the three elements 3, 4 and 5 move up one place.
    int64_t moved = int64_t(m_hi) - place + 1;
    if (moved > 0)
        std::memmove(element + m_elementSize, element, size_t(moved * m_elementSize));
    ++m_hi;
    --m_backSlack;
    initializeInserted(element, value);
    return element;
}

void* CVeskoArray::insertUpper(uint32_t value)
{
    if (!requireOneDimension() || !canGrowBy(1, false))
        return nullptr;
    if (!makeRoom(1, false))
        return nullptr;
    // An empty string (with no terminator) takes the new element as it is.
    bool string = isString() && m_hi >= m_lo;
    ++m_hi;
    --m_backSlack;
    uint8_t* element = at(m_hi);
    if (string) {
        // The character takes the terminator's place; the new last element is the 0.
        *at(m_hi - 1) = static_cast<uint8_t>(value);
        *element = 0;
    } else {
        initializeInserted(element, value);
    }
    return element;
}

void* CVeskoArray::insertLower(uint32_t value)
{
    if (!requireOneDimension() || !canGrowBy(1, true))
        return nullptr;
    if (!makeRoom(1, true))
        return nullptr;
    // Takes the first place of the front slack; the element is then at the new lo.
    --m_lo;
    --m_frontSlack;
    uint8_t* element = at(m_lo);
    initializeInserted(element, value);
    return element;
}

void* CVeskoArray::insertBefore(int32_t index, uint32_t value)
{
    if (!requireOneDimension() || !canGrowBy(1, false))
        return nullptr;
    // The place is clamped to lo..hi, and an empty array takes it at lo. For example, index 100 on
    // 1..5 goes in at 5, and the old 5 moves to 6; on a string this keeps the terminator last.
    int64_t place = m_hi < m_lo ? m_lo : std::clamp(index, m_lo, m_hi);
    return insertAt(place, value);
}

void* CVeskoArray::insertAfter(int32_t index, uint32_t value)
{
    if (!requireOneDimension() || !canGrowBy(1, false))
        return nullptr;
    if (m_hi < m_lo)
        return insertAt(m_lo, value);
    int32_t k = std::clamp(index, m_lo, m_hi);
    // Nothing goes after a string's terminator: it goes before it.
    if (isString() && k == m_hi)
        return insertAt(k, value);
    // For example, index 2 on 1..5 goes in at 3.
    return insertAt(int64_t(k) + 1, value);
}

void CVeskoArray::insertArray(int32_t index, uint32_t sourceHandle)
{
    // vmArrayPtr reports a bad or deleted handle.
    CVeskoArray* source = vmArrayPtr(sourceHandle);
    if (!source)
        return;
    if (m_dimensions == 2 || source->m_dimensions == 2) {
        scriptError("Accessing [n,n] as [n]");
        return;
    }
    // A mismatch between string and non-string is reported, but the insert still goes on.
    bool targetString = isString();
    if (source->isString() && !targetString)
        scriptError("Inserting string into a non-string array");
    else if (!source->isString() && targetString)
        scriptError("Inserting non-string array into a string");
    // Into a string, the source's last element is left out, so a string source gives its
    // characters without its 0: "ab" (1..3) gives 2.
    int64_t count = source->elementCount() - (targetString ? 1 : 0);
    if (count <= 0 || !canGrowBy(count, false))
        return;

    // Read the source first: it may be this very array.
    bool records = m_fieldCount > 0 && source->m_elementSize == m_elementSize;
    std::vector<uint8_t> recordBytes;
    std::vector<uint32_t> values;
    if (records) {
        recordBytes.assign(source->elements(), source->elements() + count * m_elementSize);
    } else if (m_fieldCount == 0) {
        values.reserve(size_t(count));
        for (int64_t j = 0; j < count; ++j)
            values.push_back(source->readAt(source->at(static_cast<int32_t>(source->m_lo + j))));
    }

    // As in insertBefore, the block goes in before the clamped place.
    int64_t place = m_hi < m_lo ? m_lo : std::clamp(index, m_lo, m_hi);
    // makeRoom may move this array's storage, which is why the source was copied first.
    if (!makeRoom(count, false))
        return;
    uint8_t* element = m_data + (m_frontSlack + place - m_lo) * m_elementSize;
    int64_t moved = int64_t(m_hi) - place + 1;
    if (moved > 0)
        std::memmove(element + count * m_elementSize, element, size_t(moved * m_elementSize));
    m_hi = static_cast<int32_t>(m_hi + count);
    m_backSlack = static_cast<int32_t>(m_backSlack - count);
    if (records)
        std::memcpy(element, recordBytes.data(), recordBytes.size());
    else if (m_fieldCount > 0)
        std::memset(element, 0, size_t(count * m_elementSize));
    else
        for (int64_t j = 0; j < count; ++j)
            writeAt(element + j * m_elementSize, values[size_t(j)]);
}

// ---- Removal ----

void CVeskoArray::shrinkTo(int64_t hi)
{
    // Only an array at the lowest index can go below INT32_MIN: deleting the one element of
    // INT32_MIN..INT32_MIN asks for INT32_MIN - 1.
    if (hi >= INT32_MIN) {
        m_hi = static_cast<int32_t>(hi);
        return;
    }
    // Empty at the lowest index: lo..lo - 1 cannot be written, so the empty array starts one
    // place higher, where its next element would go.
    m_lo = INT32_MIN + 1;
    m_hi = INT32_MIN;
}

// Record arrays give 0 and clear the deleted record; value arrays give the default.
uint32_t CVeskoArray::emptyResult()
{
    if (m_fieldCount > 0) {
        std::memset(vmDeletedRecord, 0, sizeof vmDeletedRecord);
        return 0;
    }
    return m_defaultValue;
}

// The result is read before bounds or slack change.
uint32_t CVeskoArray::removedResult(const uint8_t* element)
{
    if (m_fieldCount > 0) {
        std::memcpy(vmDeletedRecord, element, size_t(m_elementSize));
        return 0;
    }
    return readAt(element);
}

uint32_t CVeskoArray::deleteLower()
{
    if (!requireOneDimension())
        return emptyResult();
    // An empty array, or a string holding only its terminator, has nothing to remove.
    if (m_hi < m_lo || (isString() && m_hi == m_lo))
        return emptyResult();
    uint32_t result = removedResult(at(m_lo));
    // lo stays: the remaining elements keep their order, the storage window moves up one place.
    ++m_frontSlack;
    shrinkTo(int64_t(m_hi) - 1);
    return result;
}

uint32_t CVeskoArray::deleteUpper()
{
    if (!requireOneDimension())
        return emptyResult();
    if (m_hi < m_lo || (isString() && m_hi == m_lo))
        return emptyResult();
    uint32_t result;
    // A string loses its last character: the 0 is written there, and the old terminator's place
    // falls outside hi. For example, "abc" (1..4) gives 'c' and becomes 1..3.
    if (isString()) {
        uint8_t* last = at(m_hi - 1);
        result = *last;
        *last = 0;
    } else {
        result = removedResult(at(m_hi));
    }
    ++m_backSlack;
    shrinkTo(int64_t(m_hi) - 1);
    return result;
}

uint32_t CVeskoArray::deleteIndex(int32_t a, int32_t b)
{
    if (!requireOneDimension())
        return emptyResult();
    // The range may be given in either order.
    int32_t p = std::min(a, b);
    int32_t q = std::max(a, b);
    // With an int-key map only p is used, as a key: the key is removed, and a value element is
    // overwritten with the default and stays in place.
    if (m_intKeys) {
        int32_t index = findIntKey(p);
        if (index == VESKO_MISSING_KEY)
            return emptyResult();
        uint32_t result = emptyResult();
        if (isValidIndex(index)) {
            result = removedResult(at(index));
            if (m_fieldCount == 0)
                writeAt(at(index), m_defaultValue);
        }
        removeIntKey(p);
        return result;
    }
    // Nothing of p..q lies in lo..hi.
    if (m_hi < m_lo || p > m_hi || (p == q && (p < m_lo || p > m_hi)) || q < m_lo)
        return emptyResult();
    p = std::max(p, m_lo);
    q = std::min(q, m_hi);
    uint32_t result = removedResult(at(p));
    // The terminator stays: a string's last removable place is hi - 1 (below lo for the empty one).
    const int64_t last = isString() ? std::min<int64_t>(q, int64_t(m_hi) - 1) : q;
    int64_t count = last - p + 1;
    if (count <= 0)
        return result;
    // For example, 1..10 and (3, 5): 3 are removed, elements 6..10 move down to 3, and hi becomes
    // 7. In the string "abc" (1..4), (2, 9) removes 2..3 and leaves "a" as 1..2.
    int64_t moved = int64_t(m_hi) - last;
    if (moved > 0)
        std::memmove(at(p), at(static_cast<int32_t>(last)) + m_elementSize, size_t(moved * m_elementSize));
    m_backSlack = static_cast<int32_t>(m_backSlack + count);
    shrinkTo(int64_t(m_hi) - count);
    return result;
}

// ---- Searches ----

int32_t CVeskoArray::indexOf(uint32_t value)
{
    // Gives 0 for a 2-D array, for records, or when nothing matches. A 1-byte element compares
    // zero-extended, and the 64-bit index lets hi = INT32_MAX end the loop.
    if (m_dimensions != 1 || (m_elementSize != 1 && m_elementSize != 4))
        return 0;
    for (int64_t i = m_lo; i <= m_hi; ++i) {
        const uint8_t* element = at(static_cast<int32_t>(i));
        uint32_t held = m_elementSize == 1 ? *element : readWord(element);
        if (held == value)
            return static_cast<int32_t>(i);
    }
    return 0;
}

int32_t CVeskoArray::findRecord(const uint32_t* wanted)
{
    if (m_dimensions != 1 || m_hi < m_lo)
        return 0;
    // A non-empty value array gives lo without comparing; record arrays compare whole records byte
    // for byte.
    if (m_fieldCount == 0)
        return m_lo;
    if (!wanted)
        return 0;
    for (int64_t i = m_lo; i <= m_hi; ++i) {
        if (std::memcmp(at(static_cast<int32_t>(i)), wanted, size_t(m_elementSize)) == 0)
            return static_cast<int32_t>(i);
    }
    return 0;
}

bool CVeskoArray::randomIndex(int32_t& index)
{
    if (m_dimensions != 1)
        return false;
    // A string never picks its terminator.
    int64_t top = isString() ? int64_t(m_hi) - 1 : m_hi;
    if (m_lo > top)
        return false;
    int64_t pick;
    if (m_lo == top && m_lo <= 0)
        pick = m_lo; // (0, 0) and (-n, -n) are commands of the generator, not ranges
    else
        pick = std::clamp<int64_t>(randomRange(m_lo, static_cast<int32_t>(top)), m_lo, top);
    // The same pick twice in a row moves to the next index, wrapping to lo: with 1..3 and last
    // pick 3, a 3 becomes 1.
    if (m_hasLastPick && pick == m_lastPick)
        pick = pick + 1 > top ? m_lo : pick + 1;
    m_hasLastPick = true;
    m_lastPick = static_cast<int32_t>(pick);
    index = m_lastPick;
    return true;
}

uint32_t CVeskoArray::randomElement()
{
    int32_t index;
    if (!randomIndex(index))
        return emptyResult();
    const uint8_t* element = at(index);
    // Record arrays give 0 here.
    if (m_elementSize == 1)
        return *element;
    if (m_elementSize == 4)
        return readWord(element);
    return 0;
}

// ---- Handles ----

CVeskoArray* vmArrayPtr(uint32_t handle)
{
    // The report gives the span of valid handles.
    if (!vmArrayTable.inRange(handle)) {
        scriptError("Array handle %d out of range (%d..%d)", static_cast<int32_t>(handle),
            vmArrayTable.firstHandle(), vmArrayTable.firstHandle() + vmArrayTable.slotCount() - 1);
        return nullptr;
    }
    auto array = static_cast<CVeskoArray*>(vmArrayTable.get(handle));
    if (!array)
        scriptError("Array handle %d was deleted", static_cast<int32_t>(handle));
    return array;
}

bool isLiveArrayHandle(uint32_t handle)
{
    // No range check and no report, unlike vmArrayPtr.
    return vmArrayTable.get(handle) != nullptr;
}

void freeArray(uint32_t handle)
{
    // Handle 0 is never registered, so it is ignored.
    if (handle == 0)
        return;
    CVeskoArray* array = vmArrayPtr(handle);
    if (!array)
        return;
    // The object goes first, then the handle slot.
    array->destroy();
    vmArrayTable.release(handle);
}

void freeAllArrays()
{
    // Each live handle goes through freeArray, so each is destroyed and released.
    vmArrayTable.forEachLive([](void*, uint32_t handle) { freeArray(handle); });
}

void* vmArrayElements(uint32_t handle)
{
    CVeskoArray* array = vmArrayPtr(handle);
    return array ? array->elements() : nullptr;
}

const char* vmStringChars(uint32_t handle)
{
    CVeskoArray* array = vmArrayPtr(handle);
    const char* text = array ? array->stringText() : nullptr;
    // A bad handle or no text gives an empty string, never null.
    return text ? text : "";
}

CVeskoArray* asStringArray(CVeskoArray* array)
{
    // Null for a null array, and null with a report for a non-character array.
    return array && array->requireString() ? array : nullptr;
}
