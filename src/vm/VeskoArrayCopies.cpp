// Arrays built from other arrays: whole copies, linear and rectangular ranges, pastes, the
// reference assignment that gives a handle a fresh copy, and the text dump. An array with an
// int-key map is read and written by key here: element i is key i.
//
// STRUCT records are copied whole between arrays of the same record size.
#include "vm/VeskoArray.h"

#include "foundation/FormattedText.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"

#include <algorithm>
#include <cstring>
#include <string>

// Gives the new array's handle, or 0 when create refused it (after its report). A 2-D array has no
// slack, so all of its storage is one block of elementCount elements and is copied in one go.
uint32_t CVeskoArray::clone()
{
    if (m_dimensions == 2) {
        CVeskoArray* copy = create(m_type, m_rowLo, m_rowHi, m_lo, m_hi);
        if (!copy)
            return 0;
        if (m_data)
            std::memcpy(copy->m_data, m_data, size_t(elementCount() * m_elementSize));
        return copy->m_handle;
    }
    CVeskoArray* copy = create(m_type, m_lo, m_hi);
    if (!copy)
        return 0;
    // Without an int-key map, the elements sit side by side from lo in both arrays, because the
    // copy starts with no slack. They are copied as one block, and an empty array skips the copy.
    if (!m_intKeys) {
        if (elementCount() > 0)
            std::memcpy(copy->elements(), elements(), size_t(elementCount() * m_elementSize));
        return copy->m_handle;
    }
    // With an int-key map, element i of the copy takes the value of key i: through getByIntKey
    // (the default for a missing key), or, for STRUCT arrays, as the whole record through
    // recordByIntKey. The copy is written by index. i is 64-bit so the loop ends even at hi =
    // INT32_MAX.
    for (int64_t i = m_lo; i <= m_hi; ++i) {
        auto index = static_cast<int32_t>(i);
        if (m_fieldCount > 0)
            std::memcpy(copy->at(index), recordByIntKey(index), size_t(m_elementSize));
        else
            copy->set(index, getByIntKey(index));
    }
    return copy->m_handle;
}

uint32_t CVeskoArray::range1(int32_t a, int32_t b)
{
    if (!requireOneDimension())
        return 0;
    // The bounds may come in either order and are clipped to lo..hi. With lo 1 and hi 10,
    // range1(12, 4) gives from 4, to 10 and count 7, so the new array is 1..7.
    int64_t from = std::max<int64_t>(std::min(a, b), m_lo);
    int64_t to = std::min<int64_t>(std::max(a, b), m_hi);
    bool string = isString();
    // A string's range stops at its last character before the first 0. The new string gets one
    // more element, left zero by create, as its terminator. Example: "abc" in 1..4 with a = 2, b =
    // 9: to becomes 3, count is 2, and the new array 1..3 holds "bc" and 0.
    if (string)
        to = std::min<int64_t>(to, stringLength());
    // Crossed bounds give an empty range (a string keeps its terminator).
    int64_t count = std::max<int64_t>(to - from + 1, 0);
    CVeskoArray* range = create(m_type, 1, static_cast<int32_t>(count + (string ? 1 : 0)));
    if (!range)
        return 0;
    for (int64_t k = 1; k <= count; ++k) {
        auto source = static_cast<int32_t>(from + k - 1);
        auto target = static_cast<int32_t>(k);
        // Records are copied whole, read by key when the array is int-keyed. Other elements go
        // through readElement and the new array's set.
        if (m_fieldCount > 0)
            std::memcpy(range->at(target), m_intKeys ? recordByIntKey(source) : record(source), size_t(m_elementSize));
        else
            range->set(target, readElement(source));
    }
    return range->m_handle;
}

uint32_t CVeskoArray::range2(int32_t r1, int32_t r2, int32_t c1, int32_t c2)
{
    if (m_dimensions == 1) {
        scriptError("Accessing [n] as [n,n]");
        return 0;
    }
    // Rows are clipped to rowLo..rowHi and columns to lo..hi, either order accepted, and the
    // result is 1..rows by 1..columns. Example: rows 2..5 of 3..4 and columns 0..9 of 1..3 give
    // rows 3..4 and columns 1..3, a 2 by 3 array.
    int64_t top = std::min<int64_t>(std::max(r1, r2), m_rowHi);
    int64_t bottom = std::max<int64_t>(std::min(r1, r2), m_rowLo);
    int64_t right = std::min<int64_t>(std::max(c1, c2), m_hi);
    int64_t left = std::max<int64_t>(std::min(c1, c2), m_lo);
    // An empty clip gives 0 rows or columns, so create makes an empty array and the loops below do
    // nothing.
    int64_t rows = std::max<int64_t>(top - bottom + 1, 0);
    int64_t columns = std::max<int64_t>(right - left + 1, 0);
    CVeskoArray* range = create(m_type, 1, static_cast<int32_t>(rows), 1, static_cast<int32_t>(columns));
    if (!range)
        return 0;
    for (int64_t r = bottom; r <= top; ++r) {
        for (int64_t c = left; c <= right; ++c) {
            auto row = static_cast<int32_t>(r - bottom + 1);
            auto column = static_cast<int32_t>(c - left + 1);
            // Inside the clipped ranges every (r, c) is in bounds, so records are copied straight
            // through at2 without the bounds rules.
            if (m_fieldCount > 0)
                std::memcpy(range->at2(row, column), at2(static_cast<int32_t>(r), static_cast<int32_t>(c)),
                    size_t(m_elementSize));
            else
                range->set2(row, column, get2(static_cast<int32_t>(r), static_cast<int32_t>(c)));
        }
    }
    return range->m_handle;
}

void CVeskoArray::paste1(int32_t index, uint32_t sourceHandle)
{
    if (!requireOneDimension())
        return;
    CVeskoArray* source = vmArrayPtr(sourceHandle);
    if (!source)
        return;
    // Records are copied whole only between 1-D arrays of the same field count. Anything else goes
    // element by element through writeElement, which applies this array's bounds rules.
    bool records = m_fieldCount > 0 && source->m_fieldCount == m_fieldCount && source->m_dimensions == 1;
    // Reaching a string's terminator is reported too.
    int64_t last = isString() ? int64_t(m_hi) - 1 : m_hi;
    // The source's bounds as they are now: writes by key can grow it when it is this array.
    const int64_t sourceLo = source->m_lo;
    const int64_t sourceHi = source->m_hi;
    int64_t target = index;
    // The target index is 64-bit, so a run past INT32_MAX is reported and then skipped instead of
    // wrapping to a negative index.
    for (int64_t j = sourceLo; j <= sourceHi; ++j, ++target) {
        if (target > last)
            scriptError("Set %d[%lld] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle),
                static_cast<long long>(target), m_lo, m_hi);
        if (target > INT32_MAX)
            continue; // past every index: nothing to write
        auto t = static_cast<int32_t>(target);
        if (records) {
            // memcpy into at() checks nothing, so record writes check the bounds here. An
            // out-of-bounds record is dropped, with a report unless the out-of-bounds flag is set.
            if (isValidIndex(t))
                std::memcpy(at(t), source->record(static_cast<int32_t>(j)), size_t(m_elementSize));
            else if (!m_outOfBounds)
                scriptError("Set %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle), t, m_lo, m_hi);
        } else {
            writeElement(t, source->readElement(static_cast<int32_t>(j)));
        }
    }
}

void CVeskoArray::paste2(int32_t row, int32_t column, uint32_t sourceHandle)
{
    if (m_dimensions == 1) {
        scriptError("Accessing [n] as [n,n]");
        return;
    }
    CVeskoArray* source = vmArrayPtr(sourceHandle);
    if (!source)
        return;
    // A 2-D source is written column by column from (row, column). Source element (r, c) goes to
    // row row + r - rowLo and column column + c - lo of this array, through set2 and its bounds
    // rules.
    if (source->m_dimensions == 2) {
        int64_t t = column;
        for (int64_t c = source->m_lo; c <= source->m_hi; ++c, ++t) {
            int64_t q = row;
            for (int64_t r = source->m_rowLo; r <= source->m_rowHi; ++r, ++q) {
                if (t > m_hi || q > m_rowHi)
                    scriptError("Set %d[%d] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle), column,
                        m_lo, m_hi);
                if (t > INT32_MAX || q > INT32_MAX)
                    continue;
                set2(static_cast<int32_t>(q), static_cast<int32_t>(t),
                    source->get2(static_cast<int32_t>(r), static_cast<int32_t>(c)));
            }
        }
        return;
    }
    // A 1-D source is written along the single row row, from column on.
    const int64_t sourceLo = source->m_lo;
    const int64_t sourceHi = source->m_hi;
    int64_t t = column;
    for (int64_t j = sourceLo; j <= sourceHi; ++j, ++t) {
        if (t > m_hi)
            scriptError("Set %d[%lld] out of bounds dimmed[%d..%d]", static_cast<int32_t>(m_handle),
                static_cast<long long>(t), m_lo, m_hi);
        if (t > INT32_MAX)
            continue;
        set2(row, static_cast<int32_t>(t), source->readElement(static_cast<int32_t>(j)));
    }
}

// The target's record is destroyed and the copy takes over its handle and lock count, so
// everything holding that handle reaches the copy from now on.
void replaceArrayWithCopy(CVeskoArray* target, CVeskoArray* source)
{
    if (!target || !source || target == source)
        return;
    // Copy first: when no copy can be made the target stays as it was.
    uint32_t copyHandle = source->clone();
    auto copy = static_cast<CVeskoArray*>(vmArrayTable.get(copyHandle));
    if (!copy)
        return;
    uint32_t handle = target->m_handle;
    int32_t lockCount = target->m_lockCount;
    // destroy returns the record to the pool but leaves the handle's slot alone, so setSlot can
    // hand the slot to the copy.
    target->destroy();
    copy->m_handle = handle;
    copy->m_lockCount = lockCount;
    vmArrayTable.setSlot(handle, copy);
    // clone registered the copy under a handle of its own. Once the target's slot names the copy,
    // that second handle is released, so the copy has one handle only.
    vmArrayTable.release(copyHandle);
}

// Shows the elements from lo up to the smaller of hi and limit - 1. A 2-D array shows only its
// first row, rowLo.
void CVeskoArray::dump(bool header, int32_t limit)
{
    // The pieces make one line: the debugger's console takes each trace report as a line of its
    // own, so the line goes out whole, in reports of at most a report's size.
    std::string line;
    auto handle = static_cast<int32_t>(m_handle);
    if (header) {
        if (m_dimensions == 2)
            line += formatText("Array %d %6s[%d..%d, %d..%d] = ", handle, veskoTypeName(m_type), m_rowLo, m_rowHi, m_lo, m_hi);
        else
            line += formatText("Array %d %6s[%d..%d] = ", handle, veskoTypeName(m_type), m_lo, m_hi);
    }
    bool string = isString();
    if (string) {
        line += '"';
    } else {
        if (m_intKeys)
            line += "int map ";
        if (m_strKeys)
            line += "str map ";
        line += "[ ";
    }
    int64_t i = m_lo;
    for (; i <= m_hi && i < limit; ++i) {
        auto index = static_cast<int32_t>(i);
        bool valid = m_dimensions == 2 ? isValidIndex2(m_rowLo, index) : isValidIndex(index);
        // For a 2-D array without rows, isValidIndex2 fails for every index, so no element is
        // shown.
        if (!valid)
            continue;
        if (string) {
            uint8_t c = *at(index);
            // Bytes outside 32..127 show as '.', so control characters cannot break the line.
            line += c >= 32 && c <= 127 ? char(c) : '.';
            continue;
        }
        if (m_fieldCount > 0) {
            const uint32_t* fields = m_dimensions == 2 ? record2(m_rowLo, index) : record(index);
            line += '{';
            for (int f = 0; f < m_fieldCount; ++f) {
                // Fields print as signed 32-bit numbers, and a record prints as {f1,f2,...}.
                line += std::to_string(static_cast<int32_t>(fields[f]));
                line += f + 1 < m_fieldCount ? ',' : '}';
            }
        } else {
            line += payloadText(m_type, m_dimensions == 2 ? get2(m_rowLo, index) : get(index));
        }
        if (i < m_hi)
            line += ',';
    }
    line += string ? "\"" : " ]";
    // i ends at or below hi only when limit stopped the loop early; the dots show that more
    // elements follow.
    if (i <= m_hi)
        line += "...";
    line += '\n';
    // Each report carries at most SCRIPT_REPORT_SIZE - 1 characters. "%.*s" prints exactly that
    // many, so the pieces need no terminator of their own.
    for (size_t at = 0; at < line.size(); at += SCRIPT_REPORT_SIZE - 1)
        scriptTrace(
            "%.*s", static_cast<int>(std::min<size_t>(line.size() - at, SCRIPT_REPORT_SIZE - 1)), line.data() + at);
}
