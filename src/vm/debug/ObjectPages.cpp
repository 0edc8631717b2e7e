// The object pages and dumps. Class and member names reach a page escaped, as data.
#include "vm/debug/ObjectPages.h"

#include "foundation/HtmlText.h"
#include "vm/ClassTable.h"
#include "vm/HandleTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/VeskoObject.h"
#include "vm/debug/PageLists.h"
#include "vm/debug/VariableRows.h"
#include "vm/debug/VeskoDebugger.h"

#include <string>
#include <vector>

namespace {

// The name of each member 1..count (null when none): the first Member ref of the class itself
// without the Static flag whose data index is the member's. No names for a class that is gone.
std::vector<const char*> memberNames(const CVeskoClass* cls, int32_t count)
{
    // The vector is indexed by member number, so entry 0 stays unused and a negative count leaves
    // just that entry; with count 3 there are 4 entries, all null until a ref fills one.
    std::vector<const char*> names(static_cast<size_t>(count < 0 ? 0 : count) + 1, nullptr);
    if (!cls)
        return names;
    // Refs are read from index 1 through RefCount inclusive, so entry 0 of refs is never looked
    // at.
    for (int i = 1; i <= cls->RefCount; ++i) {
        const RefEntry& ref = cls->refs[static_cast<size_t>(i)];
        if (ref.type != REF_MEMBER || ref.classI != 1 || (ref.flags & REF_STATIC))
            continue;
        // The null check keeps the first ref found for a data index, and a data index outside
        // 1..count is skipped, so no ref can write past the vector.
        if (ref.dataI >= 1 && ref.dataI <= count && !names[static_cast<size_t>(ref.dataI)]) {
            const char* text = cls->stringAt(ref.nameI);
            // An empty text instead of null keeps the member counted as named, so a later ref with
            // the same data index cannot replace it.
            names[static_cast<size_t>(ref.dataI)] = text ? text : "";
        }
    }
    return names;
}

// slot is an offset from the table's first handle, so slot 0 is firstHandle(); dumpAllObjects
// treats a null result as an empty slot.
CVeskoObject* objectAtSlot(int32_t slot)
{
    return static_cast<CVeskoObject*>(vmObjectTable.get(int64_t(vmObjectTable.firstHandle()) + slot));
}

void writeObjectList(CDebugPageWriter* writer, int a1, int a2)
{
    // Each page link fills the %d with a first entry, giving objectsPage case 0 with args[1] set
    // and args[2] 0, which listPageRange turns into 250 entries from there.
    writeTableListPage<CVeskoObject>(writer, "Objects", vmObjectTable, a1, a2, "vesko://objects(0,%d)",
        [writer](CVeskoObject* object) {
            const int handle = static_cast<int>(object->handle);
            writer->beginRow();
            writer->beginCell();
            // The handle goes into the link, so that case 1 of objectsPage opens this object, and
            // again as the text shown.
            writer->printf("<a href='vesko://objects(1,%d)'>%d</a>", handle, handle);
            writer->endCell();
            writer->cell("%s ", htmlEscaped(object->className).c_str());
            // Only objects with a destructor list get this third cell, so rows can have two or
            // three cells.
            if (object->nativeDestructors)
                writer->cell("Destructors attached: %d", static_cast<int>(object->nativeDestructors->size()));
            writer->endRow();
        });
}

void writeObject(CDebugPageWriter* writer, int handle)
{
    // An unknown or freed handle gives null, and the page then holds only the title.
    CVeskoObject* object = objectOfHandle(static_cast<uint32_t>(handle));
    if (!object) {
        writer->title("Object %d <b>Invalid</b>", handle);
        return;
    }
    const int classHandle = static_cast<int>(object->classHandle);
    // Both format results are made before link runs, in either order of evaluation, and each stays
    // valid through the other format and the link call; the link's result is used at once as the
    // first %s.
    writer->title("Object %d class %s (%s)", handle,
        writer->link(writer->format("vesko://classes(1,%d)", classHandle), writer->format("%d", classHandle)),
        htmlEscaped(object->className).c_str());
    writer->heading("Member variables:");
    dumpObjectMembers(object, writer);
}

}

void objectsPage(CDebugPageWriter* writer, int* args)
{
    // args[0] picks the mode; -2 (command links) and any other value write nothing.
    switch (args[0]) {
    case -1:
        // The link asks for entries 1..999999, and listPageRange cuts a range over 500 entries to
        // 251 from first, so with 800 objects this page shows 1..251.
        writer->writeLine("&nbsp&nbsp<a href='vesko://objects(0,1,999999)'>Show All Objects (%d total)</a>",
            vmObjectTable.liveCount());
        break;
    case 0:
        writeObjectList(writer, args[1], args[2]);
        break;
    case 1:
        writeObject(writer, args[1]);
        break;
    default:
        break;
    }
}

void dumpObjectMembers(CVeskoObject* object, CDebugPageWriter* writer)
{
    const int classHandle = static_cast<int>(object->classHandle);
    CVeskoClass* cls = nullptr;
    // A bad class handle leaves cls null, so memberNames returns only nulls and the members are
    // still listed, by number, after the warning.
    if (isValidClassHandle(classHandle))
        cls = vmClassTable[static_cast<size_t>(classHandle - CLASS_HANDLE_BASE)].cls;
    else
        scriptWarning("Class handle %d out of range (%d..%d)", classHandle, CLASS_HANDLE_BASE + 1,
            CLASS_HANDLE_BASE + static_cast<int>(vmClassTable.size()) - 1);
    const std::vector<const char*> names = memberNames(cls, object->memberCount);
    if (writer)
        writer->beginVariables();
    // Members are numbered from 1, matching names; members[0] is never shown.
    for (int32_t i = 1; i <= object->memberCount; ++i) {
        const char* name = names[static_cast<size_t>(i)];
        const CVeskoValue value = object->members[i];
        if (!writer) {
            if (name)
                scriptTrace(" %s.%s = %s\n", object->className, name, valueText(value, false));
            else
                scriptTrace(" %s.%d = %s\n", object->className, i, valueText(value, false));
            continue;
        }
        // On a page a nameless member shows as "[3]", followed by the padding spaces.
        writeVariableRow(writer, " " + (name ? htmlEscaped(name) : "[" + std::to_string(i) + "]") + "&nbsp&nbsp", value);
    }
    if (writer)
        writer->endVariables();
}

void dumpObject(CVeskoObject* object)
{
    scriptTrace("Object %d \"%s\":\n", static_cast<int>(object->handle), object->className);
    // The null writer makes dumpObjectMembers write trace lines after this header.
    dumpObjectMembers(object, nullptr);
    if (object->nativeDestructors)
        scriptTrace("Destructors attached: %d\n", static_cast<int>(object->nativeDestructors->size()));
}

void dumpAllObjects()
{
    int count = 0;
    // slotCount() is read again on each pass, so the walk is bounded by the table's size at that
    // moment even if poll changes it.
    for (int32_t slot = 0; slot < vmObjectTable.slotCount(); ++slot) {
        CVeskoObject* object = objectAtSlot(slot);
        if (!object)
            continue;
        // Only the header line of each object is written, not its members as dumpObject would.
        scriptTrace("Object %d \"%s\":\n", static_cast<int>(object->handle), object->className);
        ++count;
        // The poll runs only when a debugger object exists; otherwise the walk just traces.
        if (vmDebugger)
            vmDebugger->poll();
    }
    scriptTrace("Total Objects = %d\n", count);
}
