// The array pages and dumps. Every loop over bounds runs in 64 bits: bounds near INT_MAX end.
#include "vm/debug/ArrayPages.h"

#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoObject.h"
#include "vm/debug/PageLists.h"
#include "vm/debug/VeskoDebugger.h"

#include <cstring>

namespace {

// The list's preview shows the elements whose index is below this.
constexpr int64_t PREVIEW_INDEX_LIMIT = 100;

// Slots count from 0 and handles from the table's first handle, and the sum is taken in 64 bits:
// slot 3 is handle firstHandle + 3, with no overflow near INT_MAX.
CVeskoArray* arrayAtSlot(int32_t slot)
{
    return static_cast<CVeskoArray*>(vmArrayTable.get(int64_t(vmArrayTable.firstHandle()) + slot));
}

// A positive lock count means a native holds the array; the text dumps skip such arrays.
bool isKept(const CVeskoArray* array)
{
    return array->lockCount() > 0;
}

bool isCharArray(const CVeskoArray* array)
{
    // Only a CHAR type without VESKO_ARRAY_BIT is shown as text.
    return veskoBaseType(array->type()) == VESKO_CHAR && !(array->type() & VESKO_ARRAY_BIT);
}

bool isStructArray(const CVeskoArray* array)
{
    return array->fieldCount() > 0;
}

// For two dimensions only the row at rowLo is checked, which is the row the pages show; i comes
// from lo..hi, so it fits the int32 cast.
bool isValidInFirstRow(const CVeskoArray* array, int64_t i)
{
    const auto index = static_cast<int32_t>(i);
    return array->dimensions() == 2 ? array->isValidIndex2(array->rowLo(), index) : array->isValidIndex(index);
}

// The place of element i of the first row from the element at lo (a valid index).
int64_t placeOf(const CVeskoArray* array, int64_t i)
{
    // With lo = 5, element 7 is at place 2: byte 2 for a CHAR array and byte 8 for 4-byte
    // elements.
    return i - array->lo();
}

// Element i of the first row: bytes unsigned, 4-byte elements as they are, other sizes 0.
uint32_t elementOf(const CVeskoArray* array, int64_t i)
{
    const uint8_t* elements = array->elements();
    if (!elements)
        return 0;
    const int64_t place = placeOf(array, i);
    if (array->elementSize() == 1)
        return elements[place];
    if (array->elementSize() == 4) {
        uint32_t value;
        // memcpy reads the 4 bytes without depending on their alignment.
        std::memcpy(&value, elements + place * 4, sizeof value);
        return value;
    }
    return 0;
}

// The k fields of the STRUCT record at i of the first row.
const uint8_t* recordOf(const CVeskoArray* array, int64_t i)
{
    const uint8_t* elements = array->elements();
    // Each record is fieldCount fields of 4 bytes: with lo = 1 and 2 fields, record 3 starts at
    // byte (3-1)*2*4 = 16. The result is null when the array has no element storage.
    return elements ? elements + placeOf(array, i) * array->fieldCount() * 4 : nullptr;
}

uint32_t fieldOf(const uint8_t* record, int field)
{
    uint32_t value;
    std::memcpy(&value, record + field * 4, sizeof value);
    return value;
}

// One byte of a string as page text: printable ASCII as itself (markup characters escaped),
// anything else as ".".
const char* charText(uint8_t c, char (&buffer)[2])
{
    // Bytes outside 32..127 become "."; the plain-character case is written into the caller's
    // buffer, so that text lives only as long as the buffer does.
    if (c < 32 || c > 127)
        return ".";
    switch (c) {
    case '<': return "&lt";
    case '>': return "&gt";
    case '&': return "&amp;";
    default:
        buffer[0] = static_cast<char>(c);
        buffer[1] = '\0';
        return buffer;
    }
}

// An element of an array other than CHAR and STRUCT: a float as its number, anything else as
// writeHandleLink shows it.
void writeElement(CDebugPageWriter* writer, const CVeskoArray* array, uint32_t value)
{
    // Float element types are printed through payloadText; any other value may be a handle, so
    // writeHandleLink decides whether it becomes a link.
    if (veskoHoldsFloat(array->type()))
        writer->printf("%s", payloadText(array->type(), value).c_str());
    else
        writeHandleLink(writer, static_cast<int32_t>(value));
}

void writeBoundsCell(CDebugPageWriter* writer, const CVeskoArray* array)
{
    // A two-dimensional array shows its row range first, then the index range inside each row.
    if (array->dimensions() == 2)
        writer->cell("[%d...%d,%d...%d] ", array->rowLo(), array->rowHi(), array->lo(), array->hi());
    else
        writer->cell("[%d...%d] ", array->lo(), array->hi());
}

void writePreviewCell(CDebugPageWriter* writer, const CVeskoArray* array)
{
    const bool chars = isCharArray(array);
    writer->beginCell();
    if (chars) {
        writer->printf("\"");
    } else {
        if (array->hasIntKeyMap())
            writer->printf("int map ");
        if (array->hasStrKeyMap())
            writer->printf("str map ");
        writer->printf("[ ");
    }
    // The preview stops below index 100 whatever the bounds: bounds 0..150 show 0..99 followed by
    // "...", and bounds 200..300 show only "...".
    const int64_t hi = array->hi();
    int64_t i = array->lo();
    for (; i <= hi && i < PREVIEW_INDEX_LIMIT; ++i) {
        // An index that is not valid in the first row is skipped and leaves no mark.
        if (!isValidInFirstRow(array, i))
            continue;
        if (isStructArray(array)) {
            writer->printf("{struct}");
        } else if (chars) {
            char buffer[2];
            writer->printf("%s", charText(static_cast<uint8_t>(elementOf(array, i)), buffer));
        } else {
            writeElement(writer, array, elementOf(array, i));
        }
        // Elements other than characters get a comma unless they sit at hi; characters run
        // together inside the quotes.
        if (i != hi && !chars)
            writer->printf(", ");
    }
    // i ends at hi+1 when the whole row fitted, so "..." marks only a cut preview; an empty array
    // (lo > hi) gets none.
    if (i <= hi)
        writer->printf("...");
    writer->printf(chars ? "\"" : " ]");
    writer->endCell();
}

void writeArrayList(CDebugPageWriter* writer, int a1, int a2)
{
    // The lambda writes one row per array: its handle as a link to the single-array page, then its
    // type, bounds and preview.
    writeTableListPage<CVeskoArray>(writer, "Arrays", vmArrayTable, a1, a2, "vesko://arrays(0,%d)",
        [writer](CVeskoArray* array) {
            const int handle = static_cast<int>(array->handle());
            writer->beginRow();
            writer->beginCell();
            writer->printf("<a href='vesko://arrays(1,%d)'>%d</a>", handle, handle);
            writer->endCell();
            writer->cell("%s ", veskoTypeName(array->type()));
            writeBoundsCell(writer, array);
            writePreviewCell(writer, array);
            writer->endRow();
        });
}

void writeArray(CDebugPageWriter* writer, int handle)
{
    // Any handle the table does not resolve gets the "Invalid Array" title.
    auto* array = static_cast<CVeskoArray*>(vmArrayTable.get(handle));
    if (!array) {
        writer->title("Invalid Array %d", handle);
        return;
    }
    if (array->dimensions() == 2)
        writer->title("Array %d[%d...%d,%d...%d]", handle, array->rowLo(), array->rowHi(), array->lo(), array->hi());
    else
        writer->title("Array %d[%d...%d]", handle, array->lo(), array->hi());
    // Bounds with lo above hi mean there are no elements; the title still shows those bounds.
    if (array->lo() > array->hi()) {
        writer->writeLine("empty");
        return;
    }
    const bool chars = isCharArray(array);
    const int64_t hi = array->hi();
    // Unlike the preview, this lists every index of the first row, one line each, with no cap.
    for (int64_t i = array->lo(); i <= hi; ++i) {
        writer->printf("[%lld] = ", static_cast<long long>(i));
        if (!isValidInFirstRow(array, i)) {
            writer->writeLine("&ltinvalid index&gt");
        } else if (isStructArray(array)) {
            const uint8_t* record = recordOf(array, i);
            writer->printf("{ ");
            for (int field = 0; record && field < array->fieldCount(); ++field)
                writeHandleLink(writer, static_cast<int32_t>(fieldOf(record, field)));
            writer->writeLine("}");
        } else if (chars) {
            const auto c = static_cast<uint8_t>(elementOf(array, i));
            char buffer[2];
            // This is the same printable range that charText uses, and the byte's numeric value
            // follows the character.
            if (c >= 32 && c <= 127)
                writer->writeLine("%s (%d)", charText(c, buffer), c);
            else
                writer->writeLine(". (%d)", c);
        } else {
            writeElement(writer, array, elementOf(array, i));
            // Ends the line that writeElement began.
            writer->writeLine("%s", "");
        }
    }
}

}

void arraysPage(CDebugPageWriter* writer, int* args)
{
    // args[0] chooses the view. The list reads args[1] and args[2] as its first and last entries,
    // and the single-array view reads args[1] as the handle.
    switch (args[0]) {
    case -1:
        writer->writeLine("&nbsp&nbsp<a href='vesko://arrays(0,1,999999)'>Show All Arrays (%d total)</a>",
            vmArrayTable.liveCount());
        break;
    case 0:
        writeArrayList(writer, args[1], args[2]);
        break;
    case 1:
        writeArray(writer, args[1]);
        break;
    default:
        break;
    }
}

void writeHandleLink(CDebugPageWriter* writer, int32_t value)
{
    // The subtraction runs in 64 bits, so values near INT_MIN do not wrap. Index 0 is not a class,
    // so a value equal to CLASS_HANDLE_BASE falls through to the array and object checks.
    const int64_t classIndex = int64_t(value) - CLASS_HANDLE_BASE;
    // Classes are checked first, then arrays, then objects: a value that resolves in more than one
    // table links to the first match.
    if (classIndex > 0 && classIndex < static_cast<int64_t>(vmClassTable.size()))
        writer->printf("<a href='vesko://classes(1,%d)'>%d</a>", value, value);
    else if (vmArrayTable.get(value))
        writer->printf("<a href='vesko://arrays(1,%d)'>%d</a>", value, value);
    else if (vmObjectTable.get(value))
        writer->printf("<a href='vesko://objects(1,%d)'>%d</a>", value, value);
    else
        writer->printf("%d", value);
}

void dumpArrayByHandle(int32_t handle, bool header, int32_t limit)
{
    // A handle outside the table is traced with the range firstHandle..firstHandle+slotCount-1; a
    // handle in range whose slot is empty traces nothing.
    if (!vmArrayTable.inRange(handle)) {
        scriptTrace("Illegal array handle %d (%d,%d)\n", handle, vmArrayTable.firstHandle(),
            vmArrayTable.firstHandle() + vmArrayTable.slotCount() - 1);
        return;
    }
    auto* array = static_cast<CVeskoArray*>(vmArrayTable.get(handle));
    if (!array || isKept(array))
        return;
    array->dump(header, limit);
}

void dumpAllArrays()
{
    int count = 0;
    // The walk goes over slots, not live handles, so the total sets the number dumped beside the
    // slot count; each array dumps its elements below index 1000.
    for (int32_t slot = 0; slot < vmArrayTable.slotCount(); ++slot) {
        CVeskoArray* array = arrayAtSlot(slot);
        if (!array || isKept(array))
            continue;
        array->dump(true, 1000);
        ++count;
        // The debugger polls between arrays, and each slot is looked up afresh afterwards, so the
        // next step sees any change made while polling.
        if (vmDebugger)
            vmDebugger->poll();
    }
    scriptTrace("Total Arrays = %d of %d\n", count, vmArrayTable.slotCount());
}
