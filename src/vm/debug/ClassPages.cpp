// The class pages and dumps. Names and texts from class files reach a page escaped, as data.
#include "vm/debug/ClassPages.h"

#include "foundation/HtmlText.h"
#include "vm/ClassTable.h"
#include "vm/ScriptError.h"
#include "vm/VeskoClass.h"
#include "vm/debug/PageLists.h"
#include "vm/debug/VariableRows.h"

#include <string>
#include <vector>

namespace {

// Brackets each full dump that dumpClass writes.
constexpr const char* DASHES = "--------------------------------------------------------\n";

// The text of string n of a class, "" for a bad index (never reported: pages only read).
const char* stringOrEmpty(const CVeskoClass* cls, int n)
{
    const char* text = cls->stringAt(n);
    return text ? text : "";
}

// The name of ref i, "" for a bad index.
const char* refNameOrEmpty(const CVeskoClass* cls, int i)
{
    // refs count from 1 to RefCount, so i = 0 or any index past the end gives ""; otherwise the
    // name is the ref's nameI string.
    if (i < 1 || i > cls->RefCount)
        return "";
    return stringOrEmpty(cls, cls->refs[static_cast<size_t>(i)].nameI);
}

// The name of each static 1..StaticCount (null when none): the first StaticVar ref of the class
// itself with the Static flag whose data index is the static's.
std::vector<const char*> staticNames(const CVeskoClass* cls)
{
    // There is one entry per static plus an unused entry 0, so the names are indexed by static
    // number directly.
    std::vector<const char*> names(static_cast<size_t>(cls->StaticCount) + 1, nullptr);
    for (int i = 1; i <= cls->RefCount; ++i) {
        const RefEntry& ref = cls->refs[static_cast<size_t>(i)];
        // Skips any ref that is not a StaticVar, that points at another class (classI other than
        // 1), or that lacks the Static flag.
        if (ref.type != REF_STATICVAR || ref.classI != 1 || !(ref.flags & REF_STATIC))
            continue;
        // A dataI outside 1..StaticCount is ignored, and a name once set is kept: with two refs to
        // static 2, the first ref's name wins.
        if (ref.dataI >= 1 && ref.dataI <= cls->StaticCount && !names[static_cast<size_t>(ref.dataI)])
            names[static_cast<size_t>(ref.dataI)] = stringOrEmpty(cls, ref.nameI);
    }
    return names;
}

const char* refTypeName(int32_t type)
{
    // Any other type value shows as "Unknown".
    switch (type) {
    case REF_STRING: return "String";
    case REF_CLASS: return "Class";
    case REF_METHOD: return "Method";
    case REF_MEMBER: return "Member";
    case REF_STATICVAR: return "StaticVar";
    default: return "Unknown";
    }
}

std::string refFlagWords(int32_t flags)
{
    // Each flag adds its word followed by a space; with no flags the result is an empty string.
    std::string words;
    if (flags & REF_PRIVATE)
        words += "Private ";
    if (flags & REF_STATIC)
        words += "Static ";
    if (flags & REF_FRAMEWORK)
        words += "Framework ";
    if (flags & REF_SCRIPT)
        words += "Script ";
    return words;
}

CVeskoClass* classAt(size_t index)
{
    // Bounds-checked: an index past the table gives null, as an empty slot does.
    return index < vmClassTable.size() ? vmClassTable[index].cls : nullptr;
}

void writeClassList(CDebugPageWriter* writer, int a1, int a2)
{
    // The total is the table size, which counts entry 0 and empty slots, while the rows below are
    // numbered only among the classes present.
    const int64_t total = static_cast<int64_t>(vmClassTable.size());
    const ListPageRange range = listPageRange(a1, a2, total);
    beginListPage(writer, "Classes", range, total, "vesko://classes(0,%d)");
    // n counts the present classes from 1, and range.first and range.last are positions in that
    // count, not handles: with 11..20 the first ten present classes are skipped and the walk stops
    // at the 21st.
    int64_t n = 0;
    for (size_t index = 1; index < vmClassTable.size(); ++index) {
        CVeskoClass* cls = classAt(index);
        if (!cls)
            continue;
        if (++n < range.first)
            continue;
        if (n > range.last)
            break;
        // The handle is the table index offset by CLASS_HANDLE_BASE, the reverse of the
        // subtraction in writeClass.
        const int handle = CLASS_HANDLE_BASE + static_cast<int>(index);
        writer->beginRow();
        writer->cell("%s", writer->link(writer->format("vesko://classes(1,%d)", handle), writer->format("%d", handle)));
        // The class name comes from the class file, so it is escaped before it reaches the page.
        writer->cell("%s", htmlEscaped(cls->name).c_str());
        writer->endRow();
    }
    endListPage(writer, range, total, "vesko://classes(0,%d)");
}

void writeValueLines(CDebugPageWriter* writer, const std::vector<CVeskoValue>& values, int32_t count)
{
    // Stops at count or at the end of the vector, whichever comes first, so a count larger than
    // the stored values reads nothing past them; entry 0 is never shown.
    for (int32_t i = 1; i <= count && static_cast<size_t>(i) < values.size(); ++i) {
        const CVeskoValue value = values[static_cast<size_t>(i)];
        writer->writeLine("&nbsp&nbsp[%d] = ( %s , %s )", i, veskoTypeName(value.type),
            payloadText(value.type, value.payload).c_str());
    }
}

// One line of the member or static table in the class dump: the type word as it is, the value as
// the number it holds.
void traceValueEntry(const char* table, int32_t i, CVeskoValue value)
{
    // The type is traced as its number and the payload through payloadText.
    scriptTrace("  %s[%d] = (%d,%s)\n", table, i, static_cast<int32_t>(value.type),
        payloadText(value.type, value.payload).c_str());
}

void writeClass(CDebugPageWriter* writer, int handle)
{
    // isValidClassHandle is checked before the subtraction and classAt; an empty slot still gives
    // null and the invalid title.
    CVeskoClass* cls = isValidClassHandle(handle) ? classAt(static_cast<size_t>(handle - CLASS_HANDLE_BASE)) : nullptr;
    if (!cls) {
        writer->title("Class handle %d invalid", handle);
        return;
    }
    writer->beginTitle();
    writer->printf("Class %d (%s)", handle, htmlEscaped(cls->name).c_str());
    const int parent = cls->ParentHandle;
    // A parent of 0 means none. An invalid parent handle leaves out the "from" part, and a valid
    // but empty parent slot shows an empty name.
    if (parent != 0 && isValidClassHandle(parent)) {
        CVeskoClass* parentClass = classAt(static_cast<size_t>(parent - CLASS_HANDLE_BASE));
        writer->printf(" from %s (%s)",
            writer->link(writer->format("vesko://classes(1,%d)", parent), writer->format("%d", parent)),
            htmlEscaped(parentClass ? parentClass->name.c_str() : "").c_str());
    }
    writer->endTitle();
    writer->heading("Static variables:");
    dumpClassStatics(cls, writer);
    writer->heading("Advanced information:");

    // This section shows the stored tables as they are: frameworks counted from 0, members,
    // statics, refs, code and strings counted from 1.
    writer->writeLine("Framework count: %d", static_cast<int>(cls->Frameworks.size()));
    for (size_t i = 0; i < cls->Frameworks.size(); ++i)
        writer->writeLine("&nbsp&nbsp Frameworks[%d] = %d", static_cast<int>(i), cls->Frameworks[i]);
    writer->writeLine("<br>Member variables: %d", cls->MemberCount);
    writeValueLines(writer, cls->MemberVars, cls->MemberCount);
    writer->writeLine("<br>Static variables: %d", cls->StaticCount);
    writeValueLines(writer, cls->StaticVars, cls->StaticCount);

    writer->writeLine("<br>RefCount: %d", cls->RefCount);
    writer->beginTable();
    // These are the header cells of the ref table; the first column holds the ref number.
    for (const char* header : { "", "type", "ref", "fixup", "data", "flags" })
        writer->cell("%s", header);
    for (int i = 1; i <= cls->RefCount; ++i) {
        const RefEntry& ref = cls->refs[static_cast<size_t>(i)];
        writer->beginRow();
        writer->cell("%03d", i);
        writer->cell("%s", refTypeName(ref.type));
        // The class part of a ref is the name of the ref at classI, and the member part is the
        // string at nameI; both are escaped.
        writer->cell("%s:%s", htmlEscaped(refNameOrEmpty(cls, ref.classI)).c_str(),
            htmlEscaped(stringOrEmpty(cls, ref.nameI)).c_str());
        writer->cell("%d", ref.fixupR);
        writer->cell("%d", ref.dataI);
        writer->cell("%s", refFlagWords(ref.flags).c_str());
        writer->endRow();
    }
    writer->endTable();

    writer->writeLine("<br>CodeCount: %d", cls->CodeCount);
    for (int i = 1; i <= cls->CodeCount; ++i) {
        const CodeEntry& entry = cls->CodeEntries[static_cast<size_t>(i)];
        writer->writeLine("&nbsp&nbsp[%03d] = offset=%8d, types=%8d, class=%8d\n", i, entry.codeOffset,
            entry.typesOffset, entry.classHandle);
    }
    writer->writeLine("<br>StringCount: %d\n", cls->StringCount);
    for (int i = 1; i <= cls->StringCount; ++i) {
        // Each string shows its StringEntries value and then its escaped text.
        writer->printText("&nbsp&nbsp[%03d] = %d '%s'", i, cls->StringEntries[static_cast<size_t>(i)],
            htmlEscaped(stringOrEmpty(cls, i)).c_str());
        writer->writeLine("%s", "");
    }
}

}

void classesPage(CDebugPageWriter* writer, int* args)
{
    // args[0] chooses the view. The list reads args[1] and args[2] as its first and last
    // positions, and the class page reads args[1] as the handle.
    switch (args[0]) {
    case -1:
        // The link asks for the list from position 1 to 999999; the count shown is the table size.
        writer->writeLine("&nbsp&nbsp<a href='vesko://classes(0,1,999999)'>Show All Classes (%d total)</a>",
            static_cast<int>(vmClassTable.size()));
        break;
    case 0:
        writeClassList(writer, args[1], args[2]);
        break;
    case 1:
        writeClass(writer, args[1]);
        break;
    default:
        break;
    }
}

void dumpClassStatics(CVeskoClass* cls, CDebugPageWriter* writer)
{
    // Names are worked out once for all statics before any row is written.
    const std::vector<const char*> names = staticNames(cls);
    if (writer)
        writer->beginVariables();
    for (int32_t i = 1; i <= cls->StaticCount; ++i) {
        const char* name = names[static_cast<size_t>(i)];
        const CVeskoValue value = cls->StaticVars[static_cast<size_t>(i)];
        // Without a writer, each static becomes a trace line named by class and static, or by its
        // number when no ref names it.
        if (!writer) {
            if (name)
                scriptTrace(" %s:%s = %s\n", cls->name.c_str(), name, valueText(value, false));
            else
                scriptTrace(" %s:%d = %s\n", cls->name.c_str(), i, valueText(value, false));
            continue;
        }
        // An unnamed static shows as [i]; a named one is escaped because its name comes from the
        // class file.
        writeVariableRow(writer, (name ? htmlEscaped(name) : "[" + std::to_string(i) + "]") + "&nbsp&nbsp", value);
    }
    if (writer)
        writer->endVariables();
}

void dumpClassLine(CVeskoClass* cls)
{
    // One line per class (handle, quoted name and parent handle), followed by its statics.
    scriptTrace("Class %d \"%s\" from %d\n", cls->ClassHandle, cls->name.c_str(), cls->ParentHandle);
    dumpClassStatics(cls, nullptr);
}

void dumpClassCount()
{
    int count = 0;
    // Entry 0 and empty slots are skipped, so the total counts only the classes present.
    for (size_t index = 1; index < vmClassTable.size(); ++index) {
        if (CVeskoClass* cls = classAt(index)) {
            dumpClassLine(cls);
            ++count;
        }
    }
    scriptTrace("Total Classes = %d\n", count);
}

void dumpClass(CVeskoClass* cls)
{
    // Traces every table of the class in the same order as the class page, with raw numbers, then
    // the statics by name, all between dash lines.
    scriptTrace("%s", DASHES);
    scriptTrace("ClassHandle = %d\n", cls->ClassHandle);
    scriptTrace("ParentHandle = %d\n", cls->ParentHandle);
    scriptTrace("FrameworkCount = %d\n", static_cast<int>(cls->Frameworks.size()));
    for (size_t i = 0; i < cls->Frameworks.size(); ++i)
        scriptTrace("  Frameworks[%d] = %d\n", static_cast<int>(i), cls->Frameworks[i]);
    scriptTrace("MemberCount = %d\n", cls->MemberCount);
    for (int32_t i = 1; i <= cls->MemberCount; ++i)
        traceValueEntry("MemberVars", i, cls->MemberVars[static_cast<size_t>(i)]);
    scriptTrace("StaticCount = %d\n", cls->StaticCount);
    for (int32_t i = 1; i <= cls->StaticCount; ++i)
        traceValueEntry("StaticVars", i, cls->StaticVars[static_cast<size_t>(i)]);
    scriptTrace("RefCount = %d\n", cls->RefCount);
    for (int i = 1; i <= cls->RefCount; ++i) {
        const RefEntry& ref = cls->refs[static_cast<size_t>(i)];
        scriptTrace("  RefEntry[%03d] = type=%02d classI=%03d nameI=%03d fixupR=%03d dataI=%03d flags=%04x\n", i,
            ref.type, ref.classI, ref.nameI, ref.fixupR, ref.dataI, static_cast<unsigned>(ref.flags));
    }
    scriptTrace("CodeCount = %d\n", cls->CodeCount);
    for (int i = 1; i <= cls->CodeCount; ++i) {
        const CodeEntry& entry = cls->CodeEntries[static_cast<size_t>(i)];
        scriptTrace("  CodeEntries[%03d] = offset=%8d, types=%8d, class=%8d\n", i, entry.codeOffset, entry.typesOffset,
            entry.classHandle);
    }
    scriptTrace("StringCount = %d\n", cls->StringCount);
    for (int i = 1; i <= cls->StringCount; ++i)
        scriptTrace("  StringEntries[%03d] = %d '%s'\n", i, cls->StringEntries[static_cast<size_t>(i)],
            stringOrEmpty(cls, i));
    scriptTrace("Static Count = %d\n", cls->StaticCount);
    dumpClassStatics(cls, nullptr);
    scriptTrace("%s", DASHES);
}
